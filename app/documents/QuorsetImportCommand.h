#pragma once

class QWidget;

namespace corvelian {

class CorvelianAppModel;
class DialogService;

// "Quorset Data...": asks for a file (any type), reads it into a new project
// on the calling thread and puts that project into a new document. A
// cancelled panel does nothing; a failed import raises the application
// model's alert "Failed to import Quorset project" and makes no document.
void importQuorsetCommand(CorvelianAppModel& appModel, DialogService& dialogs, QWidget* parent);

}  // namespace corvelian
