#pragma once

#include <QWidget>
#include <functional>

class QListWidget;

namespace paneware {
class MovingHighlight;
}

namespace corvelian {

class CorvelianAppModel;
class DocumentSession;

// The left-hand column of a document window: what it is made of. The
// simulation list of the editing views installs its own maker; until then the
// column is a plain list of the simulations' titles.
using ListColumnMaker = std::function<QWidget*(DocumentSession& session, CorvelianAppModel& appModel, QWidget* parent)>;

// The maker used for every document window made from now on (an empty one
// restores the plain list). Main thread.
void setListColumnMaker(ListColumnMaker maker);
QWidget* makeListColumn(DocumentSession& session, CorvelianAppModel& appModel, QWidget* parent);

// The plain list: one row per simulation, titled, in the project's order. A
// click selects the simulation in the navigation model; a selection made
// elsewhere shows here. It sweeps a busy highlight while the ions are
// unpacked or analysed.
class SimulationTitleList final : public QWidget {
    Q_OBJECT
public:
    SimulationTitleList(DocumentSession& session, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    paneware::MovingHighlight* busyHighlight() const { return busy_; }

private:
    void fill();
    void showSelection();
    void updateBusy();

    DocumentSession& session_;
    QListWidget* list_;
    paneware::MovingHighlight* busy_;
    QList<QMetaObject::Connection> titleConnections_;
    bool filling_ = false;
};

}  // namespace corvelian
