#pragma once

#include "app/common/Category.h"

#include <QWidget>

class QSplitter;
class QUndoStack;

namespace corvelian {

class AnalysisView;
class CorvelianAppModel;
class DataView;
class DialogService;
class DocumentSession;
class DocumentSheets;
class PreferenceManager;
class SimulationListView;

// One document's page in a tab container: the simulation list (120 to 160
// wide, 140 ideally), a divider and the data view, which takes the rest. The
// divider is a splitter's handle: the user drags the list's width within its
// limits, and a new page starts at the width kept in the preferences
// (sidebarState). The page owns the document's undo stack (the rows of its
// views and sheets record there) and its editing sheets. Its title is the
// document's name with the modified mark and the application's name
// ("NAME[*] — Corvelian").
//
// The menu commands act on the current document's page through the commands
// below; each says whether it can act now. Main thread.
class DocumentWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMinimumWidth = 120;
    static constexpr int kListIdealWidth = 140;
    static constexpr int kListMaximumWidth = 160;

    // The services outlive the window.
    DocumentWindow(DocumentSession& session, CorvelianAppModel& appModel, PreferenceManager& preferences,
                   DialogService& dialogs, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    DocumentSession& session() const { return session_; }
    QUndoStack* undoStack() const { return undoStack_; }
    SimulationListView* simulationList() const { return list_; }
    DataView* dataView() const { return dataView_; }
    DocumentSheets& sheets() const { return *sheets_; }
    // The analysis view on show; none while the empty view shows.
    AnalysisView* analysisView() const;

    // The list's width as the preferences keep it (QSplitter::saveState).
    QByteArray sidebarState() const;

    // The text of the page's tab: the name, with "*" while modified.
    QString tabText() const;

    // Import › "SimIon Fly2 Data", Product › "Project".
    void showImportSheet();
    void showProjectDialog();
    // Product › "Simulation Editor": the dialog of the selected simulation.
    bool canEditSimulation() const;
    void showSimulationDialog();
    // File › "Export to PDF...": the plot on show, when it shows a simulation
    // (canExportPdfChanged tells when that changes).
    bool canExportPdf() const;
    void exportPdf();
    // View › "Categories": no undo step.
    void showCategory(Category category);

signals:
    // The name or the modified mark changed.
    void titleChanged();
    void canExportPdfChanged(bool canExport);

private:
    void updateTitle();
    // Follows the export state of the plot view on show.
    void bindExportState();

    DocumentSession& session_;
    QUndoStack* undoStack_;
    DocumentSheets* sheets_;
    QSplitter* splitter_;
    SimulationListView* list_;
    DataView* dataView_;
    QMetaObject::Connection exportState_;
    bool canExportPdf_ = false;
};

}  // namespace corvelian
