#pragma once

#include <QPalette>

namespace paneware {

// A dark palette for the Fusion style, for looking at the widgets in the dark
// appearance where the desktop gives none (renderings, screenshots).
QPalette darkPalette();

}  // namespace paneware
