/*
 * Checks the list model that presents a data model's simulations as rows, together with the state
 * of the bar that belongs to the list. Changes travel from a simulation or the project through the
 * model and come out as Qt signals, which the tests record and compare with what the model
 * returns. Adding or deleting a simulation resets the model, whereas an edit announces just its
 * own row. Analysis runs asynchronously, so the tests that start it wait for its future before
 * they judge the signals collected meanwhile.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/analysis/AnalysisTestSupport.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/SimulationListModel.h"
#include "support/WaitUntil.h"

namespace corvelian {
namespace {

// Builds a simulation with the given number of ions, numbered from 1; zero ions is allowed and
// gives an empty one. The reflectron voltage is 2600 for each simulation made here, which the
// expected voltage lines rely on.
std::shared_ptr<Simulation> simulationTitled(const char* title, float acceleration, std::size_t ions) {
    std::vector<analysistest::IonSpec> specs(ions);
    for (std::size_t i = 0; i < ions; ++i) specs[i].id = static_cast<std::int32_t>(i + 1);
    auto simulation = analysistest::simulationOf(analysistest::ionsOf(specs), 1, 90, 90);
    simulation->setTitle(QString::fromLatin1(title));
    simulation->setAccelerationVoltage(acceleration);
    simulation->setReflectronVoltage(2600);
    return simulation;
}

// Two simulations in a project, with the data model and list model built over them. The
// constructor body runs after the member initialisers, so both simulations exist when the project
// receives them. Members are destroyed in reverse order: the list model goes before the data model
// it was built on, so keep the declarations in this order.
struct ListFixture {
    ListFixture() {
        project->setSimulations({first, second});
        data = std::make_unique<DataModel>(project, std::vector<Category>{});
        model = std::make_unique<SimulationListModel>(*data);
    }
    QVariant at(int row, int role) const { return model->data(model->index(row), role); }

    std::shared_ptr<Project> project = std::make_shared<Project>(PreferenceManager::shared());
    std::shared_ptr<Simulation> first = simulationTitled("first", 2500, 3);
    std::shared_ptr<Simulation> second = simulationTitled("second", 3000.4f, 0);
    std::unique_ptr<DataModel> data;
    std::unique_ptr<SimulationListModel> model;
};

TEST(SimulationListModel, OneRowPerSimulationWithItsTitleVoltagesIonsAndId) {
    ListFixture f;
    ASSERT_EQ(f.model->rowCount(), 2);
    EXPECT_EQ(f.at(0, SimulationListModel::TitleRole).toString(), "first");
    EXPECT_EQ(f.at(0, Qt::DisplayRole).toString(), "first");
    // The role hands out the voltage as stored, 3000.4; rounding to whole volts happens only in
    // the text of the lines.
    EXPECT_EQ(f.at(1, SimulationListModel::VoltagesRole).value<SimulationVoltages>(),
              (SimulationVoltages{3000.4f, 2600}));
    EXPECT_EQ(f.at(0, SimulationListModel::IonCountRole).toLongLong(), 3);
    EXPECT_EQ(f.at(1, SimulationListModel::IonCountRole).toLongLong(), 0);
    EXPECT_EQ(f.at(1, SimulationListModel::IdRole).toUuid(), f.second->id);
    EXPECT_FALSE(f.at(0, SimulationListModel::BusyRole).toBool());
    EXPECT_EQ(f.model->simulation(f.model->index(1)), f.second);
    EXPECT_EQ(f.model->indexOf(f.second->id).row(), 1);
    EXPECT_FALSE(f.model->indexOf(QUuid::createUuid()).isValid());
    EXPECT_FALSE(f.model->indexOf(std::nullopt).isValid());
    EXPECT_EQ(f.model->simulation(QModelIndex()), nullptr);
    // Two rows exist, so row 2 is the first one past the end and must give an invalid variant.
    EXPECT_FALSE(f.at(2, SimulationListModel::TitleRole).isValid());
}

// A change of one simulation announces its own row and roles.
TEST(SimulationListModel, AChangedSimulationAnnouncesItsRow) {
    ListFixture f;
    QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
    struct Case {
        const char* name;
        std::function<void()> change;
        int role;
    };
    // The changes add up on the same second simulation, and the checks after the loop need them
    // all: the new title and both voltages at 1. The "ions" case only emits the signal, so the
    // count stays at 0 while its role is still announced.
    const std::vector<Case> cases = {
        {"title", [&] { f.second->setTitle(QStringLiteral("renamed")); }, SimulationListModel::TitleRole},
        {"acceleration", [&] { f.second->setAccelerationVoltage(1); }, SimulationListModel::VoltagesRole},
        {"reflectron", [&] { f.second->setReflectronVoltage(1); }, SimulationListModel::VoltagesRole},
        {"ions", [&] { emit f.second->reload(); }, SimulationListModel::IonCountRole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed.clear();
        c.change();
        // Exactly one signal for each change; the assertion also protects the indexing of the
        // recorded signal below.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
        EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
        EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(c.role));
        // The row's texts change with any of them.
        EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(SimulationListModel::LinesRole));
    }
    EXPECT_EQ(f.at(1, SimulationListModel::TitleRole).toString(), "renamed");
    EXPECT_EQ(f.at(1, SimulationListModel::LinesRole).toStringList(),
              (QStringList{"renamed", "Uacc: 1V Uref: 1V", "0 Ions"}));
}

// A row's three lines: the title, the voltages in whole volts (rounded half
// to even; a voltage that is no number gives no text), the ion count.
TEST(SimulationListModel, TheRowsLinesWordTheTitleVoltagesAndIons) {
    ListFixture f;
    EXPECT_EQ(f.at(0, SimulationListModel::LinesRole).toStringList(),
              (QStringList{"first", "Uacc: 2500V Uref: 2600V", "3 Ions"}));
    EXPECT_EQ(f.at(1, SimulationListModel::LinesRole).toStringList(),
              (QStringList{"second", "Uacc: 3000V Uref: 2600V", "0 Ions"}));
    EXPECT_FALSE(f.at(2, SimulationListModel::LinesRole).isValid());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float acceleration;
        float reflectron;
        const char* line;
    };
    // Halves go to the even neighbour: 2500.5 becomes 2500 but 2601.5 becomes 2602. A value that
    // rounds to zero from below shows no minus sign, large values are written out without an
    // exponent, and NaN or infinity leaves the place before the next label empty, without its "V".
    const std::vector<Case> cases = {
        {2500.5f, 2601.5f, "Uacc: 2500V Uref: 2602V"},
        {-13.4f, 0.49f, "Uacc: -13V Uref: 0V"},
        {1e9f, -0.5f, "Uacc: 1000000000V Uref: 0V"},
        {nan, 2600, "Uacc:  Uref: 2600V"},
        {2600, -inf, "Uacc: 2600V Uref: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(voltageLine(c.acceleration, c.reflectron), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(ionCountLine(0), "0 Ions");
    // Ten billion does not fit in 32 bits, so the count has to stay 64 bits wide all the way to
    // the text.
    EXPECT_EQ(ionCountLine(10'000'000'000LL), "10000000000 Ions");
    EXPECT_EQ(simulationRowLines("a\nb", {1, 2}, 1), (QStringList{"a\nb", "Uacc: 1V Uref: 2V", "1 Ions"}));
}

// The list follows the data model's: deleted and added rows, and no row left
// following a simulation that is gone.
TEST(SimulationListModel, TheRowsFollowTheDataModelsList) {
    ListFixture f;
    QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
    const std::weak_ptr<Simulation> gone = f.first;
    f.data->deleteSimulation(f.first->id);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(f.model->rowCount(), 1);
    EXPECT_EQ(f.model->simulation(f.model->index(0)), f.second);

    QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
    // The fixture still owns the deleted simulation, so it can go on sending signals. Silence here
    // shows that the model has stopped listening to it, not that the object has died.
    f.first->setTitle(QStringLiteral("no longer listed"));
    EXPECT_EQ(changed.count(), 0);

    f.data->addSimulation(simulationTitled("third", 2500, 1));
    EXPECT_EQ(reset.count(), 2);
    ASSERT_EQ(f.model->rowCount(), 2);
    EXPECT_EQ(f.at(1, SimulationListModel::TitleRole).toString(), "third");
}

// While the data model analyses, every row is busy; when it ends the counts
// are read again.
TEST(SimulationListModel, EveryRowIsBusyWhileTheDataModelAnalyses) {
    ListFixture f;
    std::vector<bool> busy;
    // The handler reads the busy role during the signal itself, because the state has changed
    // again by the time the wait below is over. Signals without the busy role are skipped, and
    // those that have it must span both rows.
    QObject::connect(f.model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
                         if (!roles.contains(SimulationListModel::BusyRole)) return;
                         EXPECT_EQ(top.row(), 0);
                         EXPECT_EQ(bottom.row(), 1);
                         EXPECT_TRUE(roles.contains(SimulationListModel::IonCountRole));
                         busy.push_back(f.at(1, SimulationListModel::BusyRole).toBool());
                     });
    // Setting the same project again is enough to start an analysis, and it leaves the two rows in
    // place.
    const QFuture<void> done = f.data->setProject(f.project);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.isFinished(); }));
    // One announcement at the start and one at the end; a repeated or missing signal would change
    // the length of this list.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

// The bar offers adding and the setup unless the data model is busy, and
// removing only with a simulation selected as well; its busy sign turns while
// the data model is busy ("Processing") or the document is written ("Saving").
TEST(SimulationListModel, TheBarFollowsTheBusyStateTheSelectionAndSaving) {
    struct Case {
        const char* name;
        bool busy;
        bool selected;
        bool saving;
        SimulationListBar bar;
    };
    const QString processing = QStringLiteral("Processing");
    const QString saving = QStringLiteral("Saving");
    // Removing needs both an idle model and a selection, while saving blocks neither button.
    // Saving takes precedence over processing in the spinner's name and is the only state with a
    // tooltip. The name reads "Processing" even while the spinner is hidden, so the idle cases
    // expect it too.
    const std::vector<Case> cases = {
        {"idle, nothing selected",
         false,
         false,
         false,
         {.canAdd = true, .canRemove = false, .busy = false, .showsSpinner = false, .spinnerName = processing}},
        {"idle, a simulation selected",
         false,
         true,
         false,
         {.canAdd = true, .canRemove = true, .busy = false, .showsSpinner = false, .spinnerName = processing}},
        {"idle, saving",
         false,
         true,
         true,
         {.canAdd = true,
          .canRemove = true,
          .busy = false,
          .showsSpinner = true,
          .spinnerName = saving,
          .spinnerToolTip = saving}},
        {"busy, nothing selected",
         true,
         false,
         false,
         {.canAdd = false, .canRemove = false, .busy = true, .showsSpinner = true, .spinnerName = processing}},
        {"busy, a simulation selected",
         true,
         true,
         false,
         {.canAdd = false, .canRemove = false, .busy = true, .showsSpinner = true, .spinnerName = processing}},
        {"busy and saving",
         true,
         false,
         true,
         {.canAdd = false,
          .canRemove = false,
          .busy = true,
          .showsSpinner = true,
          .spinnerName = saving,
          .spinnerToolTip = saving}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that a busy state or a connected handler from the
        // previous one cannot leak into it.
        ListFixture f;
        const std::optional<QUuid> selected = c.selected ? std::optional<QUuid>(f.second->id) : std::nullopt;
        std::vector<SimulationListBar> announced;
        // Takes the bar at the moment of each busy change; asked for after the wait, it would show
        // only the idle state.
        QObject::connect(f.model.get(), &SimulationListModel::busyChanged,
                         [&] { announced.push_back(f.model->bar(selected, c.saving)); });
        // Idle cases start no analysis, so there is no signal to wait for and the bar is compared
        // directly.
        if (!c.busy) {
            EXPECT_EQ(f.model->bar(selected, c.saving), c.bar);
            continue;
        }
        const QFuture<void> done = f.data->setProject(f.project);
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.isFinished() && !f.data->isProcessing(); }));
        ASSERT_EQ(announced.size(), 2u);
        EXPECT_EQ(announced[0], c.bar);
        // The second announcement must already show the final state. In "busy and saving", for
        // example, the bar is no longer busy but its spinner keeps turning, since the save has not
        // ended.
        EXPECT_EQ(announced[1], f.model->bar(selected, c.saving));
        EXPECT_FALSE(announced[1].busy);
        EXPECT_EQ(announced[1].showsSpinner, c.saving);
    }
}

// The list's busy highlight follows the project's unpacking.
TEST(SimulationListModel, TheHighlightFollowsTheProjectsUnpacking) {
    ListFixture f;
    QSignalSpy unpacking(f.model.get(), &SimulationListModel::isUnpackingChanged);
    EXPECT_FALSE(f.model->isUnpacking());
    f.project->sendIsUnpacking(true);
    EXPECT_TRUE(f.model->isUnpacking());
    f.project->sendIsUnpacking(false);
    // One signal for each switch, carrying the new value, so a view can use the argument without
    // asking the model again.
    ASSERT_EQ(unpacking.count(), 2);
    EXPECT_TRUE(unpacking[0][0].toBool());
    EXPECT_FALSE(unpacking[1][0].toBool());
    EXPECT_FALSE(f.model->isUnpacking());
}

}  // namespace
}  // namespace corvelian
