#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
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

// The texts of a row of the simulation list, as the list draws them: the
// title; "Uacc: 2500V Uref: 2600V" (each voltage in whole volts, rounded half
// to even, and no text for a voltage that is not a number); "N Ions".
QString voltageLine(float accelerationVoltage, float reflectronVoltage);
QString ionCountLine(qlonglong ions);
QStringList simulationRowLines(const QString& title, const SimulationVoltages& voltages, qlonglong ions);

// What the bar beneath the list offers: adding a simulation while the data
// model is not busy, removing one while also a simulation is selected, and
// the project setup unless busy (a busy sign stands for it meanwhile). The
// busy sign also turns while the document is written (a large one takes
// seconds), then named "Saving" (its tooltip too), else "Processing".
struct SimulationListBar {
    bool canAdd = false;
    bool canRemove = false;
    bool busy = false;
    bool showsSpinner = false;
    QString spinnerName;     // "Processing" or "Saving"
    QString spinnerToolTip;  // "Saving" while saving, else none
    friend bool operator==(const SimulationListBar&, const SimulationListBar&) = default;
};

// The simulations of a document window's data model as a list, one row per
// simulation in the data model's order. The rows follow the data model (its
// list, its busy state) and each simulation's title, voltages and ions; the
// list's bar follows its busy state and the selection. GUI thread.
class SimulationListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,  // QString; also Qt::DisplayRole and Qt::ToolTipRole
        VoltagesRole,                  // SimulationVoltages
        IonCountRole,                  // qlonglong, read through the simulation's lock-guarded count
        BusyRole,                      // bool: the data model analyses (an import or a re-weighting)
        IdRole,                        // QUuid
        LinesRole,                     // QStringList: the row's three lines (simulationRowLines)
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

    // The bar's state with the given simulation selected (or none), while
    // the document is written or not.
    SimulationListBar bar(const std::optional<QUuid>& selected, bool saving = false) const;

    // Whether the project's simulations are being unpacked (the list's busy highlight).
    bool isUnpacking() const;

signals:
    // The data model became busy or idle.
    void busyChanged();
    void isUnpackingChanged(bool unpacking);

private:
    void reset();
    void rowChanged(const Simulation* simulation, const QList<int>& roles);

    DataModel& dataModel_;
    std::vector<std::shared_ptr<Simulation>> rows_;  // the data model's list at its last change
    QList<QMetaObject::Connection> rowConnections_;
};

}  // namespace corvelian

Q_DECLARE_METATYPE(corvelian::SimulationVoltages)
