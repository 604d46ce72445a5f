#pragma once

namespace corvelian {

// What every plot data record is: the computations fill one record per plot
// kind, and a plot casts the record it is given to its own kind
// (dynamic_cast); a record of another kind counts as no data. A record is a
// plain value (annotations and markers included) computed in one theme, its
// `theme`; once published as std::shared_ptr<const PlotData> it does not
// change, and drawing it writes nothing back (what a plot draws stays in the plot).
class PlotData {
public:
    virtual ~PlotData() = default;

protected:
    PlotData() = default;
    PlotData(const PlotData&) = default;
    PlotData& operator=(const PlotData&) = default;
};

}  // namespace corvelian
