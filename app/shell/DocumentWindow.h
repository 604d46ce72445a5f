#pragma once

#include <QWidget>

class QUndoStack;

namespace corvelian {

class CorvelianAppModel;
class DataView;
class DocumentSession;

// One document's page in a tab container: the list column (120 to 160 wide,
// 140 ideally), a divider and the data view, which takes the rest. The page
// owns the document's undo stack (the rows of its views and sheets record
// there). Its title is the document's name with the modified mark ("NAME[*]").
class DocumentWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMinimumWidth = 120;
    static constexpr int kListIdealWidth = 140;
    static constexpr int kListMaximumWidth = 160;

    DocumentWindow(DocumentSession& session, CorvelianAppModel& appModel, QWidget* parent = nullptr);

    DocumentSession& session() const { return session_; }
    QUndoStack* undoStack() const { return undoStack_; }
    QWidget* listColumn() const { return listColumn_; }
    DataView* dataView() const { return dataView_; }

    // The text of the page's tab: the name, with "*" while modified.
    QString tabText() const;

signals:
    // The name or the modified mark changed.
    void titleChanged();

private:
    void updateTitle();

    DocumentSession& session_;
    QUndoStack* undoStack_;
    QWidget* listColumn_;
    DataView* dataView_;
};

}  // namespace corvelian
