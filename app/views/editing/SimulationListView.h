#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QListView;
class QMenu;
class QToolButton;

namespace paneware {
class MovingHighlight;
}

namespace corvelian {

class DocumentSession;
class DocumentSheets;
class Simulation;
class SimulationListModel;

// How a row of the simulation list looks: the title, then "Uacc: 2500V Uref:
// 2600V" and "N Ions" in the footnote font and the secondary colour; a
// selected row on the highlight colour.
class SimulationItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The three lines of the row, as the list model words them.
    static QStringList lines(const QModelIndex& index);
    // The fonts of the title and of the two lines beneath it.
    static QFont titleFont(const QFont& base);
    static QFont footnoteFont(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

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
// row), a moving highlight while the project unpacks, and a bar to add a Fly2
// simulation, remove the selected one and open the project setup (a spinner
// stands in for it while the data model is busy). What the user asks for goes
// to the document's session and sheets.
class SimulationListView final : public QWidget {
    Q_OBJECT
public:
    SimulationListView(DocumentSession& session, DocumentSheets& sheets, QWidget* parent = nullptr);
    ~SimulationListView() override;

    QListView* list() const { return list_; }
    SimulationListModel& model() const { return *model_; }
    paneware::MovingHighlight* highlight() const { return highlight_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    QToolButton* setupButton() const { return setup_; }
    BusySpinner* spinner() const { return spinner_; }

    // The context menu of a row: "Edit", "Delete", "Verify", "Remove Duplicates".
    QMenu* makeContextMenu(const std::shared_ptr<Simulation>& simulation, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection();
    void updateBar();
    // Opens the context menu of the row at `position` (viewport coordinates); nothing off the rows.
    void openContextMenu(const QPoint& position);

    DocumentSession& session_;
    DocumentSheets& sheets_;
    SimulationListModel* model_;
    QListView* list_;
    paneware::MovingHighlight* highlight_;
    QToolButton* add_;
    QToolButton* remove_;
    QToolButton* setup_;
    BusySpinner* spinner_;
};

}  // namespace corvelian
