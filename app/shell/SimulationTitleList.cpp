/*
 * Builds the left-hand column of a document window, either through an installed maker or as a
 * plain list kept in step with the session. The data model's change signal rebuilds the rows, the
 * navigation model's signal moves the current row, and a row picked in the list is written back to
 * the navigation model. The flag filling_ separates the two directions: while it is set, row
 * changes made by this code are not taken for a choice. Row numbers double as indexes into the
 * data model's simulations.
 */
#include "app/shell/SimulationTitleList.h"

#include "Paneware/MovingHighlight.h"
#include "app/viewmodels/DataModel.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace corvelian {

namespace {

// Built on the first call, so a maker can be installed at any point of start-up, even before
// main().
ListColumnMaker& installedMaker() {
    static ListColumnMaker maker;
    return maker;
}

}  // namespace

void setListColumnMaker(ListColumnMaker maker) {
    installedMaker() = std::move(maker);
}

QWidget* makeListColumn(DocumentSession& session, CorvelianAppModel& appModel, QWidget* parent) {
    // Calling an empty std::function would throw, hence the test. A maker that returns null also
    // ends in the plain list.
    if (installedMaker()) {
        if (QWidget* column = installedMaker()(session, appModel, parent)) return column;
    }
    return new SimulationTitleList(session, parent);
}

SimulationTitleList::SimulationTitleList(DocumentSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("simulationTitles"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setAccessibleName(QStringLiteral("Simulations"));
    layout->addWidget(list_);
    busy_ = new paneware::MovingHighlight(list_->viewport());

    connect(&session_.dataModel(), &DataModel::simulationsChanged, this, &SimulationTitleList::fill);
    connect(&session_.dataModel(), &DataModel::isProcessingChanged, this, &SimulationTitleList::updateBusy);
    connect(&session_.project(), &Project::isUnpackingChanged, this, &SimulationTitleList::updateBusy);
    connect(&session_.navigationModel(), &NavigationModel::selectedSimulationIDChanged, this,
            &SimulationTitleList::showSelection);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_) return;
        const auto& simulations = session_.dataModel().simulations();
        // Row -1 means that no row is current; the model then keeps its selection.
        if (row < 0 || row >= static_cast<int>(simulations.size())) return;
        session_.navigationModel().setSelectedSimulationID(simulations[static_cast<std::size_t>(row)]->id);
    });
    fill();
    updateBusy();
}

void SimulationTitleList::fill() {
    filling_ = true;
    // Cut before clear() deletes the items: the title handlers hold raw item pointers, and a
    // simulation that outlives its row would write to a deleted one.
    for (const auto& connection : titleConnections_) disconnect(connection);
    titleConnections_.clear();
    list_->clear();
    for (const auto& simulation : session_.dataModel().simulations()) {
        auto* item = new QListWidgetItem(simulation->title(), list_);
        item->setToolTip(simulation->title());
        titleConnections_.append(connect(simulation.get(), &Simulation::titleChanged, this, [this, item, s = simulation.get()] {
            item->setText(s->title());
            item->setToolTip(s->title());
        }));
    }
    filling_ = false;
    showSelection();
}

void SimulationTitleList::showSelection() {
    const auto& id = session_.navigationModel().selectedSimulationID();
    const auto& simulations = session_.dataModel().simulations();
    int row = -1;
    // Without a selected ID the loop does not run and row stays -1, which leaves no row current.
    // With simulations A, B, C and B selected, row becomes 1.
    for (std::size_t i = 0; id && i < simulations.size(); ++i)
        if (simulations[i]->id == *id) row = static_cast<int>(i);
    filling_ = true;
    list_->setCurrentRow(row);
    filling_ = false;
}

void SimulationTitleList::updateBusy() {
    // Either kind of work is enough, so the end of one does not stop the highlight while the other
    // still runs.
    busy_->setActive(session_.project().isUnpacking() || session_.dataModel().isProcessing());
}

}  // namespace corvelian
