#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace corvelian {

class DialogService;
class DocumentSession;
class PreferenceManager;
class Simulation;

// The editing sheets of one document window: the Fly2 import sheet, the
// project dialog and the simulation dialog, shown one after the other as
// window-modal dialogs on the window, in the order they were asked for. What
// a sheet hands back on its confirming button goes to the document's session
// (the new simulation, the edited simulation) or into the project (the
// project dialog's edit); "Cancel" drops it. Main thread.
class DocumentSheets final : public QObject {
    Q_OBJECT
public:
    // window: the widget the sheets belong to. The services outlive the sheets.
    DocumentSheets(DocumentSession& session, PreferenceManager& preferences, DialogService& dialogs,
                   QWidget* window);
    ~DocumentSheets() override;

    // The sheet on show, or null.
    QDialog* currentSheet() const;

    void presentImportSheet();
    void presentProjectDialog();
    // The simulation dialog for the simulation (nothing without one).
    void presentSimulationDialog(const std::shared_ptr<Simulation>& simulation);

private:
    enum class Kind;
    struct Sheet;
    struct Queue;

    void present(Kind kind, std::function<QDialog*(QWidget*)> make);

    DocumentSession& session_;
    PreferenceManager& preferences_;
    DialogService& dialogs_;
    std::unique_ptr<Queue> queue_;
};

}  // namespace corvelian
