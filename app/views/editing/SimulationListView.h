#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;

namespace paneware {
class MovingHighlight;
}

namespace corvelian {

class CorvelianAppModel;
class DialogService;
class DocumentSession;
class PreferenceManager;
class Simulation;

// One row of the simulation list: the title, "Uacc: 2500V Uref: 2600V" and
// "N Ions", kept up to date while the simulation changes.
class SimulationItemView final : public QWidget {
    Q_OBJECT
public:
    explicit SimulationItemView(std::shared_ptr<Simulation> simulation, QWidget* parent = nullptr);

    const std::shared_ptr<Simulation>& simulation() const { return simulation_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* voltageLabel() const { return voltages_; }
    QLabel* ionsLabel() const { return ions_; }
    void refresh();
    // Draws the texts for a selected (highlighted) row or a plain one.
    void setSelected(bool selected);

private:
    std::shared_ptr<Simulation> simulation_;
    QLabel* title_;
    QLabel* voltages_;
    QLabel* ions_;
};

// "Uacc: 2500V Uref: 2600V" for the voltages (whole volts).
QString voltageLine(float accelerationVoltage, float reflectronVoltage);

// A small turning arc: the list's busy sign.
class BusySpinner final : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int angle_ = 0;
    int timer_ = 0;
};

// The left-hand column of a document window: the simulations of the window's
// data model (selection bound to the navigation model, a context menu per
// row), and a bar to add a Fly2 simulation, remove the selected one and open
// the project setup. It opens the editing sheets (Fly2 import, simulation
// dialog, project dialog), from its own buttons and when the menu asks the
// current document for them, and applies what they hand back.
class SimulationListView final : public QWidget {
    Q_OBJECT
public:
    enum class SheetKind { fly2Import = 0, simulation = 1, project = 2 };

    SimulationListView(DocumentSession& session, CorvelianAppModel& appModel, PreferenceManager& preferences,
                       DialogService& dialogs, QWidget* parent = nullptr);
    ~SimulationListView() override;

    QListWidget* list() const { return list_; }
    SimulationItemView* row(int index) const;
    paneware::MovingHighlight* highlight() const { return highlight_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    QToolButton* setupButton() const { return setup_; }
    BusySpinner* spinner() const { return spinner_; }

    // The sheet on show, or null.
    QDialog* currentSheet() const;

    void presentImportSheet();
    void presentProjectDialog();
    // Opens the simulation dialog for the simulation (nothing without one).
    void presentSimulationDialog(const std::shared_ptr<Simulation>& simulation);
    // Removes the selected simulation and selects the first remaining one.
    void removeSelected();

    // The context menu of a row: "Edit", "Delete", "Verify", "Remove Duplicates".
    QMenu* makeContextMenu(const std::shared_ptr<Simulation>& simulation, QWidget* parent);
    void editSimulation(const std::shared_ptr<Simulation>& simulation) { presentSimulationDialog(simulation); }
    void deleteSimulation(const std::shared_ptr<Simulation>& simulation);
    void verifySimulation(const std::shared_ptr<Simulation>& simulation);
    void removeDuplicates(const std::shared_ptr<Simulation>& simulation);

private:
    struct Sheet;
    struct Sheets;

    void fill();
    void showSelection();
    void updateBar();
    void takeRequest(int request, bool raised);
    void present(SheetKind kind, std::function<QDialog*(QWidget*)> make);
    void applySimulationEdit(const Simulation& edited);

    DocumentSession& session_;
    CorvelianAppModel& appModel_;
    PreferenceManager& preferences_;
    DialogService& dialogs_;
    QListWidget* list_;
    paneware::MovingHighlight* highlight_;
    QToolButton* add_;
    QToolButton* remove_;
    QToolButton* setup_;
    BusySpinner* spinner_;
    std::unique_ptr<Sheets> sheets_;
    QList<QMetaObject::Connection> rowConnections_;
    bool filling_ = false;
};

// Makes the simulation list the list column of every document window made
// from now on; the services must outlive the windows.
void installEditingViews(PreferenceManager& preferences, DialogService& dialogs);

}  // namespace corvelian
