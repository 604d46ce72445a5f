#include "app/shell/DocumentWindow.h"

#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/shell/DataView.h"
#include "app/viewmodels/DataModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/SimulationListView.h"

#include <QHBoxLayout>
#include <QSplitter>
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

DocumentWindow::DocumentWindow(DocumentSession& session, CorvelianAppModel& appModel, PreferenceManager& preferences,
                               DialogService& dialogs, QWidget* parent)
    : QWidget(parent), session_(session), undoStack_(new QUndoStack(this)) {
    sheets_ = new DocumentSheets(session, preferences, dialogs, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The divider is the splitter's handle: the user drags the list's width
    // within the frame's limits.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    auto* frame = new ListFrame(splitter_);
    list_ = new SimulationListView(session, *sheets_, frame);
    frame->layout()->addWidget(list_);
    splitter_->addWidget(frame);
    const AnalysisViewContext views{session, preferences, dialogs};
    dataView_ = new DataView(
        session, appModel, [views](const PlotFactory& plot, QWidget* area) { return makePlotView(plot, views, area); },
        splitter_);
    splitter_->addWidget(dataView_);
    connect(dataView_, &DataView::plotViewChanged, this, &DocumentWindow::bindExportState);
    bindExportState();
    // A line in the palette's divider colour, as the theme has it.
    QSplitterHandle* handle = splitter_->handle(1);
    handle->setBackgroundRole(QPalette::Mid);
    handle->setAutoFillBackground(true);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    row->addWidget(splitter_);
    // The width the user gave the list last; what cannot be read is ignored.
    if (const auto state = preferences.sidebarState()) splitter_->restoreState(*state);

    // Every deletion of the user can be undone from Edit › Undo.
    session_.recordDeletionsOn(undoStack_);
    connect(&session_, &DocumentSession::modifiedChanged, this, &DocumentWindow::updateTitle);
    connect(&session_, &DocumentSession::fileChanged, this, &DocumentWindow::updateTitle);
    updateTitle();
}

DocumentWindow::~DocumentWindow() = default;

QByteArray DocumentWindow::sidebarState() const {
    return splitter_->saveState();
}

// A file's name is shown as it is: an "&" in it marks no shortcut in the tab,
// and a "[*]" in it is no place for the window's changed mark.
QString DocumentWindow::tabText() const {
    QString text = session_.tabTitle();
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void DocumentWindow::updateTitle() {
    // The title starts with the name; Qt shows "[*][*]" as "[*]".
    const QString& name = session_.displayName();
    QString title = session_.windowTitle();
    title.replace(0, name.size(), QString(name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    setWindowTitle(title);
    setWindowModified(session_.isModified());
    emit titleChanged();
}

AnalysisView* DocumentWindow::analysisView() const {
    return qobject_cast<AnalysisView*>(dataView_->plotView());
}

void DocumentWindow::showImportSheet() {
    sheets_->presentImportSheet();
}

void DocumentWindow::showProjectDialog() {
    sheets_->presentProjectDialog();
}

bool DocumentWindow::canEditSimulation() const {
    return session_.selectedSimulation() != nullptr;
}

void DocumentWindow::showSimulationDialog() {
    sheets_->presentSimulationDialog(session_.selectedSimulation());
}

bool DocumentWindow::canExportPdf() const {
    const AnalysisView* view = analysisView();
    return view && view->canExportPdf();
}

void DocumentWindow::bindExportState() {
    disconnect(exportState_);
    const auto follow = [this](bool canExport) {
        if (canExport == canExportPdf_) return;
        canExportPdf_ = canExport;
        emit canExportPdfChanged(canExport);
    };
    if (AnalysisView* view = analysisView()) exportState_ = connect(view, &AnalysisView::canExportPdfChanged, this, follow);
    follow(canExportPdf());
}

void DocumentWindow::exportPdf() {
    if (AnalysisView* view = analysisView()) view->exportPdf();
}

void DocumentWindow::showCategory(Category category) {
    dataView_->showCategory(category);
}

}  // namespace corvelian
