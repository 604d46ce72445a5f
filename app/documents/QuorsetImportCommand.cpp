/*
 * Lets the user pick a file, imports it as a project and opens that project as a new document. An
 * undecodable name or a failed import ends in an alert of the application model, and no document
 * is created.
 */
#include "app/documents/QuorsetImportCommand.h"

#include "app/analysis/QuorsetImport.h"
#include "app/common/AppAlert.h"
#include "app/common/DialogService.h"
#include "app/common/DocumentPaths.h"
#include "app/documents/CorvelianAppModel.h"

#include <filesystem>

namespace corvelian {

void importQuorsetCommand(CorvelianAppModel& appModel, PreferenceManager& preferences, DialogService& dialogs,
                          QWidget* parent) {
    FileDialogOptions options;
    options.title = QStringLiteral("Import Quorset Data");
    const std::optional<QString> path = dialogs.openFile(options, parent);
    // A dismissed dialog ends the command without an alert.
    if (!path || path->isEmpty()) return;
    // A name that is not UTF-8 text reaches us as another name, which no file has.
    if (namesUndecodableFile(*path)) {
        appModel.setAlert(
            AppAlert(QString::fromLatin1(alertTitles::failedToImportQuorsetProject), undecodableFileMessage(*path)));
        return;
    }
    std::unique_ptr<Project> project;
    try {
        // toStdString yields UTF-8 bytes, which is why the name is checked first.
        project = importQuorsetProject(std::filesystem::path(path->toStdString()), preferences);
    } catch (const std::exception& error) {
        appModel.setAlert(AppAlert(QString::fromLatin1(alertTitles::failedToImportQuorsetProject), error));
        return;
    }
    // A null project opens nothing and raises no alert.
    if (project) appModel.createNewDocument(*project);
}

}  // namespace corvelian
