#pragma once

class QWidget;

namespace corvelian {

class CorvelianAppModel;
class DialogService;
class PreferenceManager;

// "Quorset Data...": asks for a file (any type), reads it into a new project
// (with the preferences) on the calling thread and puts that project into a
// new document. A cancelled panel does nothing; a failed import raises the
// application model's alert "Failed to import Quorset project" and makes no
// document.
void importQuorsetCommand(CorvelianAppModel& appModel, PreferenceManager& preferences, DialogService& dialogs,
                          QWidget* parent);

}  // namespace corvelian
