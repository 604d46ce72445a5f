#pragma once

#include "app/colortables/PlotColorTable.h"

namespace corvelian::colortabledetail {

// What PlotColorTable::loadDefaultTable does, with the IDL family given: fills
// `table` with its table 13, or ends the process when the family lacks it.
void loadDefaultTable(PlotColorTable& table, const ColorTableFamily& idl);

}  // namespace corvelian::colortabledetail
