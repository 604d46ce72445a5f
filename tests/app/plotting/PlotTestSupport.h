#pragma once

#include "app/plotting/DataPlot.h"
#include "app/plotting/PlotHostView.h"
#include "plot-gallery/SketchPlot.h"

#include <qcustomplot.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plottest {

using corvelian::PlotTheme;
using corvelian::SketchData;
using corvelian::SketchPlot;

// A sketch plot in a hidden host of `size`, built once with `body` on its figure graph.
struct OneGraph {
    std::unique_ptr<SketchPlot> plot;
    std::unique_ptr<corvelian::PlotHostView> host;
    QCustomPlot* graph = nullptr;
};

[[nodiscard]] inline OneGraph oneGraph(const std::function<void(SketchPlot&, QCustomPlot*)>& body,
                                       PlotTheme theme = PlotTheme::white, SketchData data = {},
                                       QSize size = {480, 360}) {
    OneGraph built;
    data.theme = theme;
    built.plot = std::make_unique<SketchPlot>(
        [body](SketchPlot& plot, const SketchData&, const std::vector<QCustomPlot*>& graphs) {
            if (body) body(plot, graphs.front());
        });
    built.plot->setPlotData(std::make_shared<SketchData>(std::move(data)));
    built.host = std::make_unique<corvelian::PlotHostView>(*built.plot);
    built.host->resize(size);
    built.host->updateHost();
    built.plot->updatePlot();
    built.graph = built.plot->figureGraph();
    return built;
}

// Lays the graph out at its hosting view's size (as drawing does).
inline void layOut(const OneGraph& built) {
    corvelian::layoutNow(built.host->plotView());
    (void)corvelian::renderPlotImage(*built.plot);
}

// What an axis shows: major ticks with their labels (empty when labels are
// off) and minor ticks.
struct AxisView {
    std::vector<double> ticks;
    std::vector<std::string> labels;
    std::vector<double> minor;
};

inline AxisView viewOf(QCPAxis* axis) {
    QVector<double> ticks, minor;
    QVector<QString> labels;
    axis->ticker()->generate(axis->range(), QLocale::c(), 'g', 6, ticks, &minor, &labels);
    AxisView view;
    if (!axis->ticks() && !axis->tickLabels()) return view;
    view.ticks.assign(ticks.begin(), ticks.end());
    if (axis->subTicks()) view.minor.assign(minor.begin(), minor.end());
    for (const QString& label : labels)
        view.labels.push_back(axis->tickLabels() ? label.toStdString() : std::string());
    return view;
}

}  // namespace plottest
