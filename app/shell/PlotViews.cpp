/*
 * Chooses the widget for a plot from a table of builders keyed by the plot's kind. A builder has
 * to be registered before makePlotView is asked for its kind; a later registration replaces it and
 * an empty one removes it. An empty plot, a kind without a builder and a builder that returns null
 * all end in the placeholder view.
 */
#include "app/shell/PlotViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <map>

namespace corvelian {

namespace {

std::map<PlotFactory::Kind, PlotViewBuilder>& builders() {
    // Created on the first call, so registrations that run during static initialisation find it
    // ready.
    static std::map<PlotFactory::Kind, PlotViewBuilder> all;
    return all;
}

}  // namespace

void registerPlotView(PlotFactory::Kind kind, PlotViewBuilder builder) {
    if (builder) {
        builders()[kind] = std::move(builder);
    } else {
        builders().erase(kind);
    }
}

PlotView* makePlotView(const PlotFactory& plot, const PlotViewContext& context, QWidget* parent) {
    if (plot.kind != PlotFactory::Kind::empty) {
        const auto found = builders().find(plot.kind);
        if (found != builders().end()) {
            if (PlotView* view = found->second(plot, context, parent)) return view;
        }
    }
    return new EmptyDetailView(plot, parent);
}

EmptyDetailView::EmptyDetailView(const PlotFactory& plot, QWidget* parent) : PlotView(plot, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    auto* label = new QLabel(QString::fromLatin1(kText), this);
    label->setObjectName(QStringLiteral("emptyDetailText"));
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}

}  // namespace corvelian
