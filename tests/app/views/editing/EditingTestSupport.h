/*
 * Gives the editing tests a window over an in-memory document, together with helpers that type
 * into number fields and copy simulations. ListWindow fills the document first, lets a session set
 * it up, and then builds the sheets and the list on that session. Its accessors go through the
 * same session, so a test reads the state the widgets work on.
 */
#pragma once

#include <QApplication>
#include <QDialog>
#include <QListView>

#include "Paneware/MovingHighlight.h"
#include "Paneware/NumberField.h"
#include "app/viewmodels/SimulationDialogViewModel.h"
#include <QTest>
#include <memory>
#include <numeric>
#include <vector>

#include "ShellTestSupport.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/SimulationListView.h"

namespace editingtest {

// Types the text into the number field and commits it with Return.
inline void commit(paneware::NumberField* field, const QString& text) {
    field->setFocus();
    // With everything selected the typed text replaces the old entry instead of joining it at the
    // cursor.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A simulation with the same values and ions whose results are its own (a plain
// copy of the ions would share them).
inline std::unique_ptr<corvelian::Simulation> detachedCopy(const corvelian::Simulation& simulation) {
    const corvelian::IonArray ions = simulation.ions();
    std::vector<std::size_t> all(ions.size());
    // Every index in order, 0, 1, 2 for three ions, so the selection keeps all ions in their
    // places.
    std::iota(all.begin(), all.end(), std::size_t{0});
    return std::make_unique<corvelian::Simulation>(simulation.parameters(), ions.selecting(all));
}

// A document window's list column and sheets over a document that lives in
// memory, its set-up done, with the test's dialog service and preferences.
struct ListWindow {
    explicit ListWindow(std::vector<std::shared_ptr<corvelian::Simulation>> simulations = {}) {
        const auto set = shelltest::flights();
        document->project().modifyGeometry([&](corvelian::InstrumentGeometry& g) {
            g.target = set.target;
            g.ionSensor = set.sensor;
        });
        document->project().setSimulations(simulations);
        session = std::make_unique<corvelian::DocumentSession>(document, shell.appModel, QString(),
                                                               QStringLiteral("Untitled"));
        session->appear();
        shelltest::waitFor(session->setUpFinished());
        shelltest::waitIdle(*session);
        window.resize(220, 400);
        // The window is the parent of the sheets and the list, so neither is deleted here.
        sheets = new corvelian::DocumentSheets(*session, shell.preferences, shell.dialogs, &window);
        list = new corvelian::SimulationListView(*session, *sheets, &window);
        list->resize(220, 400);
        window.show();
    }
    ~ListWindow() {
        // This body runs before any member is destroyed, so an open sheet closes while its session
        // still exists.
        if (QDialog* sheet = sheets->currentSheet()) sheet->reject();
        QCoreApplication::processEvents();
    }

    corvelian::DataModel& data() const { return session->dataModel(); }
    corvelian::NavigationModel& navigation() const { return session->navigationModel(); }
    corvelian::Project& project() const { return session->project(); }
    template <class Dialog>
    Dialog* sheet() const {
        // Null when no sheet is open or the open one is of another type.
        return qobject_cast<Dialog*>(sheets->currentSheet());
    }

    // The order of the members matters. The document's initializer reads the shell's preferences,
    // so the shell comes first; the window comes after the session, so that it and its children
    // are destroyed before the session they refer to.
    shelltest::Shell shell;
    std::shared_ptr<corvelian::CorvelianDocument> document =
        std::make_shared<corvelian::CorvelianDocument>(shell.preferences);
    std::unique_ptr<corvelian::DocumentSession> session;
    QWidget window;
    corvelian::DocumentSheets* sheets = nullptr;
    corvelian::SimulationListView* list = nullptr;
};

}  // namespace editingtest
