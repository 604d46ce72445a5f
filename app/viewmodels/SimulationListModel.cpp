/*
 * Presents the data model's simulations as a flat Qt list and formats the texts of its rows.
 * reset() takes a fresh snapshot of the list and connects to each simulation in it; from then on a
 * simulation's signal reaches rowChanged(), which tells the views which roles to read again.
 * data() caches nothing and asks the simulation or the data model on every call, so a change shows
 * once its role is announced. The busy state belongs to the data model and is therefore announced
 * for all rows together.
 */
#include "app/viewmodels/SimulationListModel.h"

#include "Paneware/NumberFormatter.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"

namespace corvelian {

QString voltageLine(float accelerationVoltage, float reflectronVoltage) {
    const paneware::NumberFormatter volts(QStringLiteral("#V"), 1, 0, true);
    return QStringLiteral("Uacc: ") + volts.format(accelerationVoltage) + QStringLiteral(" Uref: ") +
           volts.format(reflectronVoltage);
}

QString ionCountLine(qlonglong ions) {
    return QString::number(ions) + QStringLiteral(" Ions");
}

QStringList simulationRowLines(const QString& title, const SimulationVoltages& voltages, qlonglong ions) {
    return {title, voltageLine(voltages.acceleration, voltages.reflectron), ionCountLine(ions)};
}

SimulationListModel::SimulationListModel(DataModel& dataModel, QObject* parent)
    : QAbstractListModel(parent), dataModel_(dataModel) {
    connect(&dataModel_, &DataModel::simulationsChanged, this, &SimulationListModel::reset);
    // Analyses that end may have replaced ions: the counts are read again with the busy state.
    connect(&dataModel_, &DataModel::isProcessingChanged, this, [this] {
        // With no rows the last index would be row -1, which is invalid, so only busyChanged() is
        // sent then.
        if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {BusyRole, IonCountRole, LinesRole});
        emit busyChanged();
    });
    if (const auto project = dataModel_.project())
        connect(project.get(), &Project::isUnpackingChanged, this, &SimulationListModel::isUnpackingChanged);
    reset();
}

SimulationListModel::~SimulationListModel() = default;

void SimulationListModel::reset() {
    beginResetModel();
    // The old connections go first: a simulation that stays in the list would otherwise be
    // connected twice and announce each change twice. They are kept as handles because a lambda
    // slot cannot be named in a disconnect.
    for (const auto& connection : rowConnections_) disconnect(connection);
    rowConnections_.clear();
    rows_ = dataModel_.simulations();
    for (const auto& simulation : rows_) {
        const Simulation* s = simulation.get();
        // The raw pointer stays valid while its connection is in use, since rows_ shares ownership
        // of the simulation until the next reset, which disconnects before it replaces the rows.
        const auto follow = [this, s](auto signal, QList<int> roles) {
            rowConnections_.append(connect(s, signal, this, [this, s, roles] { rowChanged(s, roles); }));
        };
        follow(&Simulation::titleChanged, {TitleRole, Qt::DisplayRole, Qt::ToolTipRole, LinesRole});
        follow(&Simulation::accelerationVoltageChanged, {VoltagesRole, LinesRole});
        follow(&Simulation::reflectronVoltageChanged, {VoltagesRole, LinesRole});
        follow(&Simulation::reload, {IonCountRole, LinesRole});
    }
    endResetModel();
}

void SimulationListModel::rowChanged(const Simulation* simulation, const QList<int>& roles) {
    // The row is looked up when the signal arrives, by object identity and not by id.
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].get() != simulation) continue;
        const QModelIndex at = index(static_cast<int>(row));
        emit dataChanged(at, at, roles);
    }
}

int SimulationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

std::shared_ptr<Simulation> SimulationListModel::simulation(const QModelIndex& index) const {
    // Refuses an index of another model, such as a proxy over this one, and a row past the end, so
    // the access below stays in range.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(index.row())];
}

QModelIndex SimulationListModel::indexOf(const std::optional<QUuid>& id) const {
    if (!id) return {};
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row]->id == *id) return index(static_cast<int>(row));
    return {};
}

SimulationListBar SimulationListModel::bar(const std::optional<QUuid>& selected, bool saving) const {
    const bool busy = dataModel_.isProcessing();
    // Saving alone does not block editing: idle and saving gives canAdd true with a spinner named
    // "Saving". When busy and saving coincide, the name is "Saving" too. The name is filled in
    // even while no spinner shows.
    return {.canAdd = !busy,
            .canRemove = !busy && selected.has_value(),
            .busy = busy,
            .showsSpinner = busy || saving,
            .spinnerName = saving ? tr("Saving") : tr("Processing"),
            .spinnerToolTip = saving ? tr("Saving") : QString()};
}

bool SimulationListModel::isUnpacking() const {
    const auto project = dataModel_.project();
    return project && project->isUnpacking();
}

QVariant SimulationListModel::data(const QModelIndex& index, int role) const {
    const std::shared_ptr<Simulation> s = simulation(index);
    if (!s) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case TitleRole:
            return s->title();
        case VoltagesRole:
            return QVariant::fromValue(SimulationVoltages{s->accelerationVoltage(), s->reflectronVoltage()});
        case IonCountRole:
            return static_cast<qlonglong>(s->numberOfIons());
        case BusyRole:
            return dataModel_.isProcessing();
        case IdRole:
            return s->id;
        case LinesRole:
            return simulationRowLines(s->title(), {s->accelerationVoltage(), s->reflectronVoltage()},
                                      static_cast<qlonglong>(s->numberOfIons()));
        default:
            return {};
    }
}

QHash<int, QByteArray> SimulationListModel::roleNames() const {
    // Replaces Qt's default names instead of adding to them, so QML delegates reach the title as
    // "title", not as "display".
    return {{TitleRole, "title"}, {VoltagesRole, "voltages"}, {IonCountRole, "ionCount"}, {BusyRole, "busy"},
            {IdRole, "id"},       {LinesRole, "lines"}};
}

}  // namespace corvelian
