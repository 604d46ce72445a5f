#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include "EditingTestSupport.h"
#include "support/TestSupport.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/EnergyDistribution.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"

using namespace corvelian;
using editingtest::ListWindow;

namespace {

QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

void trigger(SimulationListView& list, const std::shared_ptr<Simulation>& simulation, const QString& text) {
    std::unique_ptr<QMenu> menu(list.makeContextMenu(simulation, nullptr));
    QAction* action = entry(menu.get(), text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    action->trigger();
}

}  // namespace

TEST(SimulationListView, RowsShowTitleVoltagesAndIonCountAndFollowChanges) {
    auto empty = std::make_shared<Simulation>();
    empty->setTitle(QStringLiteral("Empty"));
    empty->setAccelerationVoltage(2500.4f);
    empty->setReflectronVoltage(2600);
    ListWindow w({empty, shelltest::flightSimulation("Flights")});
    ASSERT_EQ(w.list->list()->count(), 2);
    SimulationItemView* row = w.list->row(0);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Empty"));
    EXPECT_EQ(row->voltageLabel()->text(), QStringLiteral("Uacc: 2500V Uref: 2600V"));
    EXPECT_EQ(row->ionsLabel()->text(), QStringLiteral("0 Ions"));
    EXPECT_EQ(w.list->row(1)->ionsLabel()->text(),
              QString::number(w.data().simulations()[1]->numberOfIons()) + QStringLiteral(" Ions"));
    EXPECT_GT(row->titleLabel()->font().pointSizeF(), row->voltageLabel()->font().pointSizeF());

    empty->setTitle(QStringLiteral("Renamed"));
    empty->setReflectronVoltage(-12.6f);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(row->voltageLabel()->text(), QStringLiteral("Uacc: 2500V Uref: -13V"));
}

TEST(SimulationListView, SelectionFollowsTheNavigationModelBothWays) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    EXPECT_EQ(w.list->list()->currentRow(), 0);  // the window selects the first
    w.list->list()->setCurrentRow(1);
    EXPECT_EQ(w.navigation().selectedSimulationID(), second->id);
    w.navigation().setSelectedSimulationID(first->id);
    EXPECT_EQ(w.list->list()->currentRow(), 0);
}

TEST(SimulationListView, RemoveDeletesTheSelectedSimulationAndSelectsTheFirstLeft) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    w.navigation().setSelectedSimulationID(second->id);
    EXPECT_TRUE(w.list->removeButton()->isEnabled());
    w.list->removeButton()->click();
    ASSERT_EQ(w.data().simulations().size(), 1u);
    EXPECT_EQ(w.project().simulations().size(), 1u);
    EXPECT_EQ(w.navigation().selectedSimulationID(), first->id);
    EXPECT_TRUE(w.session->isModified());
    w.list->removeButton()->click();
    EXPECT_TRUE(w.data().simulations().empty());
    EXPECT_EQ(w.list->list()->count(), 0);
    EXPECT_FALSE(w.navigation().selectedSimulationID().has_value());
    EXPECT_FALSE(w.list->removeButton()->isEnabled());
}

TEST(SimulationListView, WhileProcessingTheButtonsAreOffAndASpinnerStandsForTheSetup) {
    ListWindow w({shelltest::flightSimulation("first")});
    EXPECT_TRUE(w.list->addButton()->isEnabled());
    EXPECT_TRUE(w.list->setupButton()->isVisible());
    EXPECT_FALSE(w.list->spinner()->isVisible());
    EXPECT_EQ(w.list->addButton()->toolTip(), QStringLiteral("Add a Fly2 simulation"));
    EXPECT_EQ(w.list->removeButton()->toolTip(), QStringLiteral("Removes the selected simulation"));
    EXPECT_EQ(w.list->setupButton()->toolTip(), QStringLiteral("Project Setup"));

    bool sawBusyBar = false;
    QObject::connect(&w.data(), &DataModel::isProcessingChanged, [&] {
        if (!w.data().isProcessing()) return;
        sawBusyBar = !w.list->addButton()->isEnabled() && !w.list->removeButton()->isEnabled() &&
                     w.list->spinner()->isVisible() && !w.list->setupButton()->isVisible();
    });
    w.data().setProject(w.document->sharedProject());
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    EXPECT_TRUE(sawBusyBar);
    EXPECT_TRUE(w.list->addButton()->isEnabled());
    EXPECT_TRUE(w.list->setupButton()->isVisible());
}

TEST(SimulationListView, TheHighlightIsOnWhileTheProjectUnpacks) {
    ListWindow w({shelltest::flightSimulation("first")});
    EXPECT_FALSE(w.list->highlight()->isActive());
    w.project().sendIsUnpacking(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.list->highlight()->isActive());
    w.project().sendIsUnpacking(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.list->highlight()->isActive());
}

TEST(SimulationListView, MenuRequestsOpenSheetsOnlyForTheCurrentDocument) {
    const auto first = shelltest::flightSimulation("first");
    ListWindow w({first});
    CorvelianAppModel& app = w.shell.appModel;

    app.raise(CorvelianAppModel::Request::projectDialog);
    EXPECT_FALSE(app.isRequested(CorvelianAppModel::Request::projectDialog));
    ASSERT_NE(w.sheet<ProjectDialog>(), nullptr);
    w.list->currentSheet()->reject();
    QCoreApplication::processEvents();

    app.raise(CorvelianAppModel::Request::simulationDialog);
    auto* dialog = w.sheet<SimulationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().simulation()->id, first->id);
    dialog->reject();
    QCoreApplication::processEvents();

    // Without a selection the simulation request opens nothing.
    w.navigation().setSelectedSimulationID(QUuid::createUuid());
    app.raise(CorvelianAppModel::Request::simulationDialog);
    EXPECT_EQ(w.list->currentSheet(), nullptr);

    // Another document is current: nothing opens here.
    auto other = std::make_shared<CorvelianDocument>();
    app.setCurrentDocument(other);
    app.raise(CorvelianAppModel::Request::fly2ImportDialog);
    EXPECT_EQ(w.list->currentSheet(), nullptr);
    app.setCurrentDocument(w.document);
    app.raise(CorvelianAppModel::Request::fly2ImportDialog);
    EXPECT_NE(w.sheet<Fly2ImportSheet>(), nullptr);
}

TEST(SimulationListView, ContextMenuHasItsEntriesInOrder) {
    const auto first = shelltest::flightSimulation("first");
    ListWindow w({first});
    std::unique_ptr<QMenu> menu(w.list->makeContextMenu(first, nullptr));
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(texts, (QStringList{"Edit", "—", "Delete", "—", "Verify", "Remove Duplicates"}));
}

TEST(SimulationListView, EditOpensTheDialogForThatRowNotTheSelectedOne) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    trigger(*w.list, second, QStringLiteral("Edit"));
    auto* dialog = w.sheet<SimulationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().simulation()->id, second->id);
    EXPECT_EQ(dialog->model().title(), QStringLiteral("second"));
}

TEST(SimulationListView, DeleteRemovesThatRowAndMovesTheSelectionOnlyWhenItWasSelected) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    const auto third = shelltest::flightSimulation("third");
    ListWindow w({first, second, third});
    w.navigation().setSelectedSimulationID(third->id);
    trigger(*w.list, second, QStringLiteral("Delete"));
    ASSERT_EQ(w.data().simulations().size(), 2u);
    EXPECT_EQ(w.navigation().selectedSimulationID(), third->id);
    trigger(*w.list, third, QStringLiteral("Delete"));
    EXPECT_EQ(w.navigation().selectedSimulationID(), first->id);
    EXPECT_EQ(w.project().simulations().size(), 1u);
}

TEST(SimulationListView, VerifyAlertsOnlyWhenTheStepsDoNotMatch) {
    testsupport::TempDir dir;
    const auto good = editingtest::importedFlights(dir / "good.dat", QStringLiteral("good"));
    const auto bad = editingtest::importedFlights(dir / "bad.dat", QStringLiteral("bad"));
    ListWindow w({good, bad});
    bad->setEnergyStep(3);
    trigger(*w.list, good, QStringLiteral("Verify"));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.shell.appModel.alert().has_value());
    trigger(*w.list, bad, QStringLiteral("Verify"));
    ASSERT_TRUE(shelltest::waitUntil([&] { return w.shell.appModel.alert().has_value(); }));
    EXPECT_EQ(w.shell.appModel.alert()->title, QStringLiteral("Simulation did not pass verification!"));
    EXPECT_TRUE(w.shell.appModel.alert()->message.value_or("").startsWith(QStringLiteral("Wrong energy step: ")));
}

TEST(SimulationListView, RemoveDuplicatesReweighsUnderTheRowsOwnProjectAndRefreshes) {
    testsupport::TempDir dir;
    const auto first = editingtest::importedFlights(dir / "run.dat", QStringLiteral("first"));
    ListWindow w({first});
    w.project().setEnergyDistribution(EnergyDistribution::kappa(2, 3));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    // A second document, uniform, becomes the current one.
    auto otherDocument = std::make_shared<CorvelianDocument>();
    otherDocument->project().setEnergyDistribution(EnergyDistribution::uniform());
    DocumentSession other(otherDocument, w.shell.appModel, QString(), QStringLiteral("Untitled 2"));
    other.appear();
    ASSERT_EQ(w.shell.appModel.currentDocument(), otherDocument);

    const std::int64_t before = first->numberOfIons();
    QSignalSpy reloads(&w.navigation(), &NavigationModel::reloadPlot);
    trigger(*w.list, first, QStringLiteral("Remove Duplicates"));
    trigger(*w.list, first, QStringLiteral("Remove Duplicates"));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    QCoreApplication::processEvents();
    EXPECT_LT(first->numberOfIons(), before);  // many polar ions per energy before
    // The weights are those of the row's own project (kappa), not the current one's.
    const auto reference = editingtest::detachedCopy(*first);
    for (std::size_t i = 0; i < reference->ions().size(); ++i) reference->ions()[i].setWeight(-1);
    updateWeights(*reference, EnergyDistribution::kappa(2, 3));
    const IonArray ions = first->ions();
    const IonArray expected = reference->ions();
    ASSERT_EQ(ions.size(), expected.size());
    for (std::size_t i = 0; i < ions.size(); ++i) ASSERT_EQ(ions[i].weight(), expected[i].weight()) << i;
    EXPECT_GE(reloads.count(), 2);
    EXPECT_TRUE(w.session->isModified());
    ASSERT_TRUE(shelltest::waitIdle(other));
}
