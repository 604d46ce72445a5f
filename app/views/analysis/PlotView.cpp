#include "app/views/analysis/PlotView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvelian {

EmptyDetailView::EmptyDetailView(const PlotFactory& plot, QWidget* parent) : PlotView(plot, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    auto* label = new QLabel(QString::fromLatin1(kText), this);
    label->setObjectName(QStringLiteral("emptyDetailText"));
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}

}  // namespace corvelian
