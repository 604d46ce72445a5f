/*
 * Builds the placeholder that stands in for a plot: two dimmed lines of text, laid out once in the
 * constructor, with no reaction of its own to a later setPlot.
 */
#include "app/views/analysis/PlotView.h"

#include "app/viewmodels/analysis/AnalysisViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvelian {

EmptyDetailView::EmptyDetailView(const PlotFactory& plot, QWidget* parent) : PlotView(plot, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // This stretch and the equal one after the labels share the spare height, which keeps both
    // lines vertically centred.
    column->addStretch(1);
    auto* label = new QLabel(QString::fromLatin1(kText), this);
    label->setObjectName(QStringLiteral("emptyDetailText"));
    label->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(label);
    // The one reason this view shows: the window's list has no selection.
    auto* reason = new QLabel(emptyReasons::noSimulation, this);
    reason->setObjectName(QStringLiteral("emptyDetailReason"));
    reason->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(reason);
    column->addStretch(1);
    layout->addLayout(column);
}

}  // namespace corvelian
