#include "app/shell/DocumentWindow.h"

#include "app/documents/DocumentSession.h"
#include "app/shell/DataView.h"
#include "app/shell/SimulationTitleList.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QUndoStack>

namespace corvelian {

namespace {

// Holds the list column within its width limits, ideally 140 wide.
class ListFrame final : public QWidget {
public:
    explicit ListFrame(QWidget* parent) : QWidget(parent) {
        setMinimumWidth(DocumentWindow::kListMinimumWidth);
        setMaximumWidth(DocumentWindow::kListMaximumWidth);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QSize sizeHint() const override { return {DocumentWindow::kListIdealWidth, QWidget::sizeHint().height()}; }
};

}  // namespace

DocumentWindow::DocumentWindow(DocumentSession& session, CorvelianAppModel& appModel, QWidget* parent)
    : QWidget(parent), session_(session), undoStack_(new QUndoStack(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* frame = new ListFrame(this);
    listColumn_ = makeListColumn(session, appModel, frame);
    frame->layout()->addWidget(listColumn_);
    row->addWidget(frame);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);
    dataView_ = new DataView(session, appModel, this);
    row->addWidget(dataView_, 1);

    connect(&session_, &DocumentSession::modifiedChanged, this, &DocumentWindow::updateTitle);
    connect(&session_, &DocumentSession::fileChanged, this, &DocumentWindow::updateTitle);
    updateTitle();
}

QString DocumentWindow::tabText() const {
    return session_.displayName() + (session_.isModified() ? QStringLiteral("*") : QString());
}

void DocumentWindow::updateTitle() {
    setWindowTitle(session_.displayName() + QStringLiteral("[*]"));
    setWindowModified(session_.isModified());
    emit titleChanged();
}

}  // namespace corvelian
