#pragma once

namespace corvelian {

// What every plot data record is: the computations fill one record per plot
// kind, and a plot casts the record it is given to its own kind
// (dynamic_cast); a record of another kind counts as no data. Plots hold their
// data as std::shared_ptr<const PlotData>.
class PlotData {
public:
    virtual ~PlotData() = default;

protected:
    PlotData() = default;
    PlotData(const PlotData&) = default;
    PlotData& operator=(const PlotData&) = default;
};

}  // namespace corvelian
