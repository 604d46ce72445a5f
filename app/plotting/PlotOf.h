#pragma once

#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/DataPlot.h"

#include <array>
#include <cstddef>
#include <optional>

namespace corvelian {

// What a plot takes from the type of record it draws. Its data is the plot
// data when that is a `Data` (a record of another kind counts as none), and
// its theme is the data's theme (the empty theme without data), so the figure is always
// drawn in the theme its data was computed in.
template <class Data, class Base = DataPlot>
class PlotOf : public Base {
public:
    using Base::Base;

    const Data* data() const { return dynamic_cast<const Data*>(this->plotData().get()); }

    PlotTheme theme() const override {
        const Data* d = data();
        return d ? d->theme : this->emptyTheme();
    }

protected:
    // The data's x range (its first two values), [0, 1] without data or with fewer values.
    std::array<double, 2> dataXRange() const {
        const Data* d = data();
        if (d == nullptr || d->xRange.size() < 2) return {0.0, 1.0};
        return {static_cast<double>(d->xRange[0]), static_cast<double>(d->xRange[1])};
    }
    // The plots of the data's markers, marker i named base + i (none without data).
    MarkerPlots markerPlots(int base) const {
        const Data* d = data();
        if (d == nullptr) return {{}, base};
        return {d->markers, base};
    }
};

// A figure with a colour bar at its right, drawn from a `Data` that carries
// `xRange`, `colorBar` and `markers`. The bar shows while the data has one;
// the x axis builder's default range is the data's; marker i of the data is
// the plot markerBase + i, answered here (the figure decides which markers it
// draws). An update lays the hosting views out anew, makes the figure graph
// (plot area inset by `figureArea`) and, with a bar, the bar's graph, then
// builds the figure from the data or the empty figure without.
template <class Data>
class ColorbarPlotOf : public PlotOf<Data, ColorbarPlot> {
public:
    static constexpr int markerBase = 2000;

    ColorbarPlotOf(const Paddings& figureArea, QObject* parent)
        : PlotOf<Data, ColorbarPlot>(parent), figureArea_(figureArea) {}

    bool hasColorBar() const override {
        const Data* d = this->data();
        return d && d->colorBar;
    }

    void updatePlot() final {
        if (this->plotView() == nullptr) return;
        this->layoutPlotViews();
        this->setFigureGraph(this->makeGraph(this->figureView(), {}, figureArea_));
        if (hasColorBar())
            this->setColorbarGraph(this->makeGraph(this->colorbarView(), {}, ColorbarPlot::colorbarArea));
        this->setXRange(this->dataXRange());
        QCustomPlot* graph = this->figureGraph();
        if (graph == nullptr) return;
        if (const Data* d = this->data()) {
            buildFigure(graph, *d);
        } else {
            buildEmptyFigure(graph);
        }
    }

    std::size_t recordCount(int identifier) const override {
        return this->markerPlots(markerBase).recordCount(identifier);
    }
    std::optional<double> number(int identifier, int field, std::size_t record) const override {
        return this->markerPlots(markerBase).number(identifier, field, record);
    }
    std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const override {
        return this->markerPlots(markerBase).label(identifier, record, this->theme());
    }

protected:
    // Draws the markers of one kind (symbols, or the lines and labels) as addMarkerPlot does.
    void addMarkerPlots(QCustomPlot* graph, const Data& d, bool symbols) {
        for (std::size_t i = 0; i < d.markers.size() && i < 1000; ++i)
            addMarkerPlot(*this, graph, d.markers[i], markerBase + static_cast<int>(i), symbols);
    }

    virtual void buildFigure(QCustomPlot* graph, const Data& data) = 0;
    virtual void buildEmptyFigure(QCustomPlot* graph) = 0;

private:
    Paddings figureArea_;
};

}  // namespace corvelian
