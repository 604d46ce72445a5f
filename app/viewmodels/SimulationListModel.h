#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace corvelian {

class DataModel;
class Simulation;

// The voltages of one row, in volts.
struct SimulationVoltages {
    float acceleration = 0;
    float reflectron = 0;
    friend bool operator==(const SimulationVoltages&, const SimulationVoltages&) = default;
};

// The simulations of a document window's data model as a list, one row per
// simulation in the data model's order. The rows follow the data model (its
// list, its busy state) and each simulation's title, voltages and ions. GUI
// thread.
class SimulationListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,  // QString; also Qt::DisplayRole and Qt::ToolTipRole
        VoltagesRole,                  // SimulationVoltages
        IonCountRole,                  // qlonglong, read through the simulation's lock-guarded count
        BusyRole,                      // bool: the data model analyses (an import or a re-weighting)
        IdRole,                        // QUuid
    };

    explicit SimulationListModel(DataModel& dataModel, QObject* parent = nullptr);
    ~SimulationListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The simulation of a row; none for an index of no row.
    std::shared_ptr<Simulation> simulation(const QModelIndex& index) const;
    // The row of the simulation with the id; an invalid index for none.
    QModelIndex indexOf(const std::optional<QUuid>& id) const;

private:
    void reset();
    void rowChanged(const Simulation* simulation, const QList<int>& roles);

    DataModel& dataModel_;
    std::vector<std::shared_ptr<Simulation>> rows_;  // the data model's list at its last change
    QList<QMetaObject::Connection> rowConnections_;
};

}  // namespace corvelian

Q_DECLARE_METATYPE(corvelian::SimulationVoltages)
