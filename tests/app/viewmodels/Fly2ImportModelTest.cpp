/*
 * Tests the model behind the import sheet, from its remembered values to the simulation it hands
 * over. Most tests write a small recording, set project and data source, call startImport() and
 * wait until isImporting() falls; the completion gets the simulation, and a failure leaves an
 * alert instead. Holding an import at a fraction of its progress makes the states in between
 * testable without depending on timing. The models of a test share the fixture's preferences, so a
 * value one of them writes is what the next one starts with.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis/Fly2Generator.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/Bookmark.h"
#include "app/common/PreferenceManager.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace corvelian {
namespace {

using testsupport::TempDir;

// Writes the two records of one ion, its launch at time 0 and its hit at time 8. The first field
// is the ion's number and the second the message code, 1 for the launch and 4 for the hit; the
// last field of the launch is its energy.
std::string launchAndHit(int id, double energy = 1) {
    const std::string i = std::to_string(id), e = std::to_string(energy);
    return i + ",1,0,100,1,0,0,0,0,90,1,0,0," + e + "\n" + i + ",4,8,100,1,300,0,0,0,90,8,0,0,2500\n";
}

class Fly2ImportModelTest : public ::testing::Test {
protected:
    void SetUp() override { resetPreferences(); }

    // Also called between the rounds of a test, because the model's setters write through to these
    // preferences and a new model would begin with the last round's values.
    void resetPreferences() {
        PreferenceManager& p = preferences_;
        p.setImportMass(100);
        p.setImportAccelerationVoltage(2500);
        p.setImportReflectronVoltage(2600);
        p.setImportEnergyStep(0.2f);
        p.setImportAzimuthStep(5);
        p.setImportElevationStep(5);
        p.setImportUserTofRange({0, 6.93f});
        p.setImportUserTauRange({0.95f, 1.05f});
        p.setImportSourceBookmark(std::nullopt);
        p.setImportDataSource(std::nullopt);
    }

    // A recording of n launched ions that hit at 8 µs, one record pair per ion.
    std::filesystem::path recordingOf(int n, const std::string& extra = "") {
        // The header announces n ions, and with n = 0 it is the whole file, which makes a
        // recording without ions. Each call overwrites the same run.dat, so a test has one such
        // recording at a time.
        std::string text = "\"Number of Ions to Fly = " + std::to_string(n) + "\"\n";
        for (int id = 1; id <= n; ++id)
            text += launchAndHit(id);
        text += extra;
        const auto path = dir_ / "run.dat";
        testsupport::writeFile(path, text);
        return path;
    }

    // Imports with a fresh model into the project; the simulation handed to the
    // completion, or none.
    std::shared_ptr<Simulation> import(Fly2ImportModel& model, const std::filesystem::path& path) {
        // Both a project and a data source must be set before startImport(), which otherwise does
        // nothing.
        model.setProject(project_);
        model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        std::shared_ptr<Simulation> result;
        bool called = false;
        model.startImport([&](const std::shared_ptr<Simulation>& s) {
            called = true;
            result = s;
        });
        // The import must have started when startImport() returns, so this helper suits recordings
        // that fail while being read, but not field values that are refused beforehand.
        EXPECT_TRUE(model.isImporting());
        EXPECT_TRUE(testsupport::waitUntil([&] { return !model.isImporting(); }));
        // The completion runs exactly when there is a simulation: a failed import must not call
        // it, and a successful one must not hand over null.
        EXPECT_EQ(called, result != nullptr);
        return result;
    }

    TempDir dir_;
    // The models' own preferences: nothing a test writes reaches the shared ones.
    PreferenceManager preferences_{std::make_shared<MemoryPreferenceStore>()};
    // Declared after preferences_, since members are initialised in order and the project takes a
    // reference to them.
    std::shared_ptr<Project> project_ = std::make_shared<Project>(preferences_);
};

TEST_F(Fly2ImportModelTest, StartsWithTheRememberedValuesAndTheirFallbacks) {
    PreferenceManager& p = preferences_;
    {
        Fly2ImportModel model(preferences_);
        EXPECT_EQ(model.mass(), 100.0f);
        EXPECT_EQ(model.userTofRange(), (std::vector<float>{0, 6.93f}));
        EXPECT_EQ(model.userTauRange(), (std::vector<float>{0.95f, 1.05f}));
        EXPECT_TRUE(model.title().isEmpty());
        EXPECT_FALSE(model.canImport());
        EXPECT_FALSE(model.isImporting());
        EXPECT_FALSE(model.dataSource().has_value());
    }
    p.setImportMass(40);
    p.setImportElevationStep(2);
    // An empty range counts as not remembered and makes the model fall back to its own.
    p.setImportUserTofRange({});
    p.setImportUserTauRange({});
    p.setImportDataSource(QUrl::fromLocalFile("/data/run.2023.dat"));
    Fly2ImportModel model(preferences_);
    EXPECT_EQ(model.mass(), 40.0f);
    EXPECT_EQ(model.elevationStep(), 2.0f);
    // The fallback ends at 6.39, while resetPreferences() stores 6.93, so the two can be told
    // apart.
    EXPECT_EQ(model.userTofRange(), (std::vector<float>{0, 6.39f}));
    EXPECT_EQ(model.userTauRange(), (std::vector<float>{0.95f, 1.05f}));
    EXPECT_EQ(model.dataSource(), QUrl::fromLocalFile("/data/run.2023.dat"));
    // The name is cut at the first dot, so run.2023.dat shows as run.
    EXPECT_EQ(model.dataSourceName(), "run");
    // The values shown are written back at once.
    EXPECT_EQ(p.importUserTofRange(), (std::vector<float>{0, 6.39f}));
}

TEST_F(Fly2ImportModelTest, EachChangedValueIsWrittenOnce) {
    Fly2ImportModel model(preferences_);
    std::vector<QString> writes;
    const auto connection = QObject::connect(&preferences_, &PreferenceManager::valueChanged,
                                             [&](const QString& key) { writes.push_back(key); });
    int announced = 0;
    QObject::connect(&model, &Fly2ImportModel::objectWillChange, [&] { ++announced; });

    // These three are the values the model already has, so they are neither written nor announced.
    model.setMass(100);
    model.setUserTofRange({0, 6.93f});
    model.setTitle("");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(announced, 0);

    model.setMass(56);
    model.setAccelerationVoltage(3000);
    model.setReflectronVoltage(3100);
    model.setEnergyStep(0.5f);
    model.setAzimuthStep(10);
    model.setElevationStep(15);
    model.setUserTofRange({1, 2});
    model.setUserTauRange({0.8f, 1.2f});
    model.setTitle("Run A");
    // The mass is 56 already, so this second call must add nothing to either count.
    model.setMass(56);
    QObject::disconnect(connection);
    // Eight keys in the order of the calls. The title is missing because it belongs to one import
    // and is not remembered.
    EXPECT_EQ(writes, (std::vector<QString>{"importMass", "importAccelerationVoltage", "importReflectronVoltage",
                                            "importEnergyStep", "importAzimuthStep", "importElevationStep",
                                            "importUserTofRange", "importUserTauRange"}));
    // The eight remembered values and the title.
    EXPECT_EQ(announced, 9);
    const PreferenceManager& p = preferences_;
    EXPECT_EQ(p.importMass(), 56.0f);
    EXPECT_EQ(p.importUserTauRange(), (std::vector<float>{0.8f, 1.2f}));
}

TEST_F(Fly2ImportModelTest, ADataSourceIsRememberedWithItsBookmark) {
    const auto path = recordingOf(1);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    {
        Fly2ImportModel model(preferences_);
        model.setDataSource(url);
        EXPECT_TRUE(model.canImport());
        EXPECT_EQ(model.dataSource(), url);
        // The raw source is the file that can be imported now, while dataSource() may also show a
        // remembered file that has not been opened up again.
        EXPECT_EQ(model.rawDataSource(), url);
        EXPECT_EQ(model.dataSourceName(), "run");
        EXPECT_FALSE(model.alert().has_value());
        EXPECT_FALSE(model.bookmark().has_value());  // the model keeps what it read at creation
        EXPECT_EQ(preferences_.importDataSource(), url);
        EXPECT_EQ(preferences_.importSourceBookmark(), makeBookmark(url));

        // A file that is not there: an alert, no data source, the preferences unchanged.
        model.setDataSource(QUrl::fromLocalFile(QString::fromStdString((dir_ / "gone.dat").string())));
        ASSERT_TRUE(model.alert().has_value());
        EXPECT_EQ(model.alert()->title, "Failed to access Fly2 simulation file");
        EXPECT_TRUE(model.alert()->message.has_value());
        // A failed choice also clears the source chosen before, so Import cannot read a file other
        // than the one last asked for.
        EXPECT_FALSE(model.dataSource().has_value());
        EXPECT_FALSE(model.rawDataSource().has_value());
        EXPECT_FALSE(model.canImport());
        EXPECT_EQ(model.dataSourceName(), "run");  // no URL: the name stays
        // The preferences still hold the last good file, which the next model below can restore.
        EXPECT_EQ(preferences_.importDataSource(), url);
    }
    {
        Fly2ImportModel model(preferences_);  // reads the bookmark
        // Reading the remembered file at creation is not enough to import; restoreDataSource() has
        // to resolve the bookmark first.
        EXPECT_FALSE(model.canImport());
        model.restoreDataSource();
        EXPECT_TRUE(model.canImport());
        EXPECT_EQ(model.dataSource(), url);
        EXPECT_FALSE(model.alert().has_value());
    }
    // The bookmark stays in the preferences while its file is gone, which makes restoring it fail.
    std::filesystem::remove(path);
    Fly2ImportModel model(preferences_);
    model.restoreDataSource();
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, "Do not have permission to access Fly2 simulation file");
    EXPECT_FALSE(model.canImport());
    // The remembered file is still shown, so the user sees which one the alert is about, although
    // it cannot be imported.
    EXPECT_EQ(model.dataSource(), url);  // as read from the preferences

    preferences_.setImportSourceBookmark(std::nullopt);
    Fly2ImportModel withoutBookmark(preferences_);
    // Without a bookmark there is nothing to restore, which is no error and raises no alert.
    withoutBookmark.restoreDataSource();
    EXPECT_FALSE(withoutBookmark.alert().has_value());
    EXPECT_FALSE(withoutBookmark.canImport());
}

// The open panel offers Fly2 recordings; the chosen one becomes the data
// source, and a cancelled panel keeps the one before.
TEST_F(Fly2ImportModelTest, ChoosingARecordingTakesTheAnsweredFileAndACancelKeepsTheLast) {
    const auto path = recordingOf(1);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    testsupport::FakeDialogs dialogs;
    // The answers are given in order: the first panel returns the recording, the second is
    // cancelled.
    dialogs.openAnswers = {QString::fromStdString(path.string()), std::nullopt};
    Fly2ImportModel model(preferences_);
    QSignalSpy changed(&model, &Fly2ImportModel::dataSourceChanged);

    model.chooseDataSource(dialogs);
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].title, QStringLiteral("Choose a Fly2 recording"));
    EXPECT_EQ(dialogs.openRequests[0].nameFilters, QStringList{QStringLiteral("Fly2 Recording (*.dat)")});
    EXPECT_EQ(model.dataSource(), url);
    EXPECT_EQ(model.dataSourceName(), "run");
    EXPECT_EQ(preferences_.importDataSource(), url);
    EXPECT_EQ(changed.count(), 1);

    model.chooseDataSource(dialogs);
    EXPECT_EQ(dialogs.openRequests.size(), 2u);
    EXPECT_EQ(model.dataSource(), url);
    // The cancelled panel sends no second signal, so nothing that follows the data source is
    // refreshed for it.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.alert().has_value());
}

// The sheet's file field is editable, but a name typed into it chooses no
// file: the answer names the recording Import reads, if one was chosen.
TEST_F(Fly2ImportModelTest, ATypedFileNameIsAnsweredWithTheRecordingImportReads) {
    Fly2ImportModel model(preferences_);
    // An empty field asks for nothing, so it is not refused.
    EXPECT_EQ(model.typedNameRefusal(QString()), "");
    EXPECT_EQ(model.typedNameRefusal(QStringLiteral("other")),
              "Typing a name chooses no file: choose the Fly2 recording with the folder button.");

    model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(recordingOf(1).string())));
    ASSERT_TRUE(model.canImport());
    // Typing exactly the name already shown changes nothing and gives no refusal; a shorter text
    // such as "ru" does.
    EXPECT_EQ(model.typedNameRefusal(QStringLiteral("run")), "");
    EXPECT_EQ(model.typedNameRefusal(QStringLiteral("ru")),
              "Typing a name chooses no file: Import reads \u201Crun\u201D, chosen before. Choose another "
              "recording with the folder button.");
}

TEST_F(Fly2ImportModelTest, NoImportStartsWithoutDataSourceOrProject) {
    // This model has a project but no data source; the next one has a data source but no project.
    Fly2ImportModel model(preferences_);
    bool called = false;
    model.setProject(project_);
    model.startImport([&](const std::shared_ptr<Simulation>&) { called = true; });
    EXPECT_FALSE(model.isImporting());

    Fly2ImportModel withoutProject(preferences_);
    withoutProject.setDataSource(QUrl::fromLocalFile(QString::fromStdString(recordingOf(1).string())));
    withoutProject.startImport([&](const std::shared_ptr<Simulation>&) { called = true; });
    EXPECT_FALSE(withoutProject.isImporting());
    // Gives a completion that was wrongly queued the chance to arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(Fly2ImportModelTest, ProgressArrivesWhileImportingAndTheLastValueBeforeTheEnd) {
    Fly2ImportModel model(preferences_);
    model.setTitle("Run A");
    // Differs from the mass of 100 in the records, to show which of the two the simulation takes.
    model.setMass(56);
    model.setEnergyStep(1);
    model.setUserTofRange({1, 2});
    std::vector<double> seen;
    bool outsideImport = false;
    QObject::connect(&model, &Fly2ImportModel::importProgressChanged, [&] {
        seen.push_back(model.importProgress());
        // Remembers whether any value arrived after the import had ended, which would move the bar
        // of a closed import.
        outsideImport = outsideImport || !model.isImporting();
    });
    const auto simulation = import(model, recordingOf(120));
    ASSERT_TRUE(simulation);
    EXPECT_EQ(simulation->numberOfIons(), 120);
    EXPECT_EQ(simulation->title(), "Run A");
    EXPECT_EQ(simulation->mass, 100.0f);  // the recording's
    EXPECT_EQ(simulation->energyStep(), 1.0f);
    EXPECT_EQ(simulation->userTofRange, (std::vector<float>{1, 2}));
    EXPECT_EQ(simulation->compression, platform::Compression::lzfse);
    EXPECT_FALSE(outsideImport);
    // The values come in order, from the first to the last, each one the reader
    // gave. How many pass the thinning, and whether one passes twice (the share
    // of the file read repeats the ions' value), depends on the time between
    // them: on a busy machine more of them do.
    const std::vector<double> given{0, 50.0 / 120, 100.0 / 120};
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 100.0 / 120);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    for (const double value : seen)
        EXPECT_TRUE(std::find(given.begin(), given.end(), value) != given.end()) << value;
    EXPECT_EQ(model.importProgress(), 100.0 / 120);
    EXPECT_FALSE(model.alert().has_value());
}

// Whatever count the recording announces (none, fewer or more ions than it
// holds), the progress stays within [0, 1] and never falls; without a count
// it follows the share of the recording read, up to 1 at its end.
TEST_F(Fly2ImportModelTest, ProgressStaysAFractionThatNeverFallsWhateverTheAnnouncedCount) {
    // Records of about 3 MB, read in several pieces.
    constexpr int kIons = 40000;
    // Built once and reused, as only the header differs between the cases.
    std::string records;
    for (int id = 1; id <= kIons; ++id) records += launchAndHit(id);
    struct Case {
        const char* name;
        int announced;
        double lastAtLeast;
        double lastAtMost;
    };
    // A value comes every 50 ions, the last one at 39950. Of 40000 announced ions that is 0.99875
    // and of 80000 about 0.4994, hence the bounds; of 10000 it would be about 4 and must be held
    // at 1. A count of 0 cannot be divided by, so the share of the file counts.
    const Case cases[] = {
        {"no count", 0, 1, 1},
        {"below the ions", kIons / 4, 1, 1},
        {"exact", kIons, 0.99, 1},
        {"above the ions", kIons * 2, 0.49, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir_ / "counted.dat";
        testsupport::writeFile(path, "\"Number of Ions to Fly = " + std::to_string(c.announced) + "\"\n" + records);
        Fly2ImportModel model(preferences_);
        std::vector<double> seen;
        QObject::connect(&model, &Fly2ImportModel::importProgressChanged,
                         [&] { seen.push_back(model.importProgress()); });
        const auto simulation = import(model, path);
        ASSERT_TRUE(simulation);
        EXPECT_EQ(simulation->numberOfIons(), kIons);
        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_TRUE(seen[i] >= 0 && seen[i] <= 1) << "value " << i << ": " << seen[i];
            if (i > 0) {
                EXPECT_GE(seen[i], seen[i - 1]) << "value " << i;
            }
        }
        EXPECT_GE(seen.back(), c.lastAtLeast);
        EXPECT_LE(seen.back(), c.lastAtMost);
    }
}

TEST_F(Fly2ImportModelTest, AnUnreadableRecordingGivesTheAlertAndNoSimulation) {
    Fly2ImportModel model(preferences_);
    const auto simulation = import(model, recordingOf(3, "3,8,0,100,1,0,0,0,0,90,1,0,0,1\n"));
    EXPECT_FALSE(simulation);
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, "Failed to import Fly2 simulation");
    EXPECT_EQ(model.alert()->message.value_or(""), "Found unsupported message code: 8 (line 8)");
    EXPECT_TRUE(project_->simulations().empty());

    Fly2ImportModel empty(preferences_);
    // The recording has a header that announces 0 ions and no records.
    EXPECT_FALSE(import(empty, recordingOf(0)));
    ASSERT_TRUE(empty.alert().has_value());
    EXPECT_EQ(empty.alert()->message.value_or(""), "Found no ions in simulation file");

    // A pipe chosen as the recording is refused, not waited on.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.dat").c_str(), 0600), 0);
    Fly2ImportModel pipe(preferences_);
    EXPECT_FALSE(import(pipe, dir_ / "pipe.dat"));
    ASSERT_TRUE(pipe.alert().has_value());
    EXPECT_EQ(pipe.alert()->message.value_or(""), "Failed to open simulation file: it is no regular file");
}

TEST_F(Fly2ImportModelTest, ACancelledImportEndsWithoutSimulationCompletionOrAlert) {
    Fly2ImportModel model(preferences_);
    model.setProject(project_);
    model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(recordingOf(2000).string())));
    int completions = 0;
    // Tells when an import's thread is done and its end has reached the model, which after a
    // cancel is later than the fall of isImporting().
    QSignalSpy ended(&model, &Fly2ImportModel::importWorkEnded);
    model.startImport([&](const std::shared_ptr<Simulation>&) { ++completions; });
    ASSERT_TRUE(model.isImporting());
    model.cancelImport();
    EXPECT_FALSE(model.isImporting());
    // Cancelling frees the model for the user at once, while the thread may still be reading.
    // hasImportWork() stays true until that thread has stopped.
    EXPECT_TRUE(model.hasImportWork());
    // Once the cancelled import's thread has stopped and its end reached the
    // model, which says so, nothing of it is left to arrive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(model.hasImportWork());
    // The cancelled import brings neither a result nor an error.
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(model.alert().has_value());
    EXPECT_FALSE(model.isImporting());

    // The next import runs to its end, told after its completion.
    model.startImport([&](const std::shared_ptr<Simulation>&) {
        ++completions;
        // Still the one signal of the cancelled import: this import's own end is told only after
        // its completion has run.
        EXPECT_EQ(ended.count(), 1);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model.isImporting(); }));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(model.hasImportWork());
    EXPECT_EQ(ended.count(), 2);
}

TEST_F(Fly2ImportModelTest, AHeldImportWaitsAtItsFractionWithTheValueShownUntilReleased) {
    Fly2ImportModel model(preferences_);
    model.setProject(project_);
    model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(recordingOf(400).string())));
    // Set before the start, so that the reader cannot pass the fraction before the hold is known.
    model.holdImportAt(0.3);
    QSignalSpy held(&model, &Fly2ImportModel::importHeld);
    int completions = 0;
    model.startImport([&](const std::shared_ptr<Simulation>& s) {
        ++completions;
        EXPECT_EQ(s->numberOfIons(), 400);
    });
    ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));
    // The first value at or past the fraction (a value per 50 ions), already on the GUI.
    EXPECT_EQ(held.front().front().toDouble(), 150.0 / 400);
    EXPECT_EQ(model.importProgress(), 150.0 / 400);
    // Handles whatever is pending, to show that no further value and no end can slip past the
    // hold.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.isImporting());
    EXPECT_EQ(model.importProgress(), 150.0 / 400);
    EXPECT_EQ(completions, 0);

    model.releaseImport();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model.isImporting(); }));
    EXPECT_EQ(completions, 1);
    // The hold works once: the values after the release also lie past 0.3 but do not stop the
    // import again.
    EXPECT_EQ(held.size(), 1);
    // The last value comes at 350 ions, not at 400, because a value is given only while there are
    // ions left to read.
    EXPECT_EQ(model.importProgress(), 350.0 / 400);
}

// The share done as the sheet writes it: whole percent, halves away from zero.
TEST(Fly2ImportProgressText, RoundsHalvesAwayFromZero) {
    const struct {
        double fraction;
        const char* text;
    } cases[] = {{0.125, "13%"}, {0, "0%"}, {1, "100%"}, {0.4, "40%"}, {0.994, "99%"}, {0.995, "100%"}};
    for (const auto& c : cases) EXPECT_EQ(importProgressText(c.fraction), QString::fromLatin1(c.text)) << c.fraction;
}

// "Import" acts with a recording at hand while no import runs; the label
// beside the bar follows each progress value from "0%".
TEST_F(Fly2ImportModelTest, ImportActsWithARecordingWhileNoneRunsAndItsLabelFollowsTheProgress) {
    Fly2ImportModel model(preferences_);
    model.setProject(project_);
    EXPECT_EQ(model.importProgressLabel(), QStringLiteral("0%"));
    // The steps run in order on one model, each starting from the state the one before left, so
    // they cannot be reordered or run alone.
    const struct {
        const char* step;
        std::function<void()> act;
        bool canStart;
        const char* label;
    } steps[] = {
        {"no recording", [] {}, false, "0%"},
        {"a recording chosen",
         [&] { model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(recordingOf(400).string()))); }, true,
         "0%"},
        {"held at 150 of 400 ions",
         [&] {
             model.holdImportAt(0.3);
             QSignalSpy held(&model, &Fly2ImportModel::importHeld);
             model.startImport();
             // An ASSERT inside a lambda leaves only the lambda; the checks of the loop below
             // still run for this step.
             ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));
         },
         false, "38%"},
        {"ended at 350 of 400 ions",
         [&] {
             model.releaseImport();
             ASSERT_TRUE(testsupport::waitUntil([&] { return !model.isImporting(); }));
         },
         true, "88%"},
    };
    for (const auto& s : steps) {
        // At 150 of 400 ions the share is 37.5 percent, shown as 38%, and at 350 of 400 it is 87.5
        // percent, shown as 88%. The recording stays chosen after the import, so another one can
        // start.
        s.act();
        EXPECT_EQ(model.canStartImport(), s.canStart) << s.step;
        EXPECT_EQ(model.importProgressLabel(), QString::fromLatin1(s.label)) << s.step;
    }
}

TEST_F(Fly2ImportModelTest, AHeldImportEndsWhenCancelledOrWithItsModel) {
    const auto path = recordingOf(400);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "model ended");
        // Declared outside the block, because the completion refers to it and the model is
        // destroyed at the block's end.
        int completions = 0;
        {
            Fly2ImportModel model(preferences_);
            model.setProject(project_);
            model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(path.string())));
            // Half of 400 ions is 200, which is itself a step of 50, so the import is held exactly
            // there.
            model.holdImportAt(0.5);
            QSignalSpy held(&model, &Fly2ImportModel::importHeld);
            model.startImport([&](const std::shared_ptr<Simulation>&) { ++completions; });
            ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));
            if (cancel) {
                model.cancelImport();
                EXPECT_FALSE(model.isImporting());
                // The next import, not held, runs to its end.
                model.holdImportAt(std::nullopt);
                // Starts while the thread of the cancelled import may still be stopping; the new
                // import must not depend on its end.
                model.startImport([&](const std::shared_ptr<Simulation>&) { ++completions; });
                ASSERT_TRUE(testsupport::waitUntil([&] { return !model.isImporting(); }));
                // Still the first import's signal: the second one ran through without being held.
                EXPECT_EQ(held.size(), 1);
            }
        }  // a held import does not keep the model's end waiting
        QCoreApplication::processEvents();
        // After the cancel only the second import completes. When the model ends with its import
        // held, none does.
        EXPECT_EQ(completions, cancel ? 1 : 0);
    }
}

TEST_F(Fly2ImportModelTest, TheImportDirectsWeightsAndChecksTheNewSimulation) {
    fly2gen::Grid grid;
    grid.energyStep = 0.5;
    fly2gen::Setup setup;
    // The recording has a plane at x = 150, which the import is expected to carry over to the
    // project's geometry.
    setup.xPlane = 150;
    const auto expected = fly2gen::write(dir_ / "grid.dat", grid, setup);
    project_->setEnergyDistribution(EnergyDistribution::uniform());
    Fly2ImportModel model(preferences_);
    model.setEnergyStep(0.7f);  // not the recording's step: the check fails, the import goes on
    model.setAzimuthStep(90);
    model.setElevationStep(30);
    const auto simulation = import(model, dir_ / "grid.dat");
    ASSERT_TRUE(simulation);
    ASSERT_EQ(simulation->numberOfIons(), static_cast<std::int64_t>(expected.ions.size()));
    const IonArray ions = simulation->ions();
    // Directions in radians: ion 2 flies along the target's normal.
    EXPECT_EQ(ions[1].elevation, 1.5707964f);
    EXPECT_EQ(ions[1].azimuth, 0.0f);
    // Weighted under the uniform distribution while every Jacobian is 1.
    for (std::size_t i = 0; i < ions.size(); ++i)
        EXPECT_EQ(ions[i].weight(), 1.0f);
    // Waited for, because the project's geometry may be changed only after the completion has run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return project_->geometry().xPlanePosition == 150.0f; }));
    EXPECT_TRUE(project_->simulations().empty());  // the data model adds it

    // A target whose frame cannot be taken: no directions, no weights, no planes.
    auto facing = std::make_shared<Project>(PreferenceManager::shared());
    facing->modifyGeometry([&](InstrumentGeometry& g) {
        // A normal of length zero has no direction, so no angles can be measured against this
        // target.
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {0, 0, 0}, 15);
    });
    facing->setEnergyDistribution(EnergyDistribution::beam(2));
    // The helper import() takes its project from this member, so the second import runs with the
    // new one.
    project_ = facing;
    Fly2ImportModel undirected(preferences_);
    const auto plain = import(undirected, dir_ / "grid.dat");
    ASSERT_TRUE(plain);
    const IonArray raw = plain->ions();
    // The directions stop at the first ion that fails. Ion 3, which comes after it, keeps its 90
    // degrees, yet the simulation is still handed over.
    EXPECT_TRUE(std::isnan(raw[1].elevation));  // the ion the directions failed on
    EXPECT_EQ(raw[2].elevation, 90.0f);         // degrees as recorded
    // The beam distribution is not applied either, so the weight stays at its initial 1.
    EXPECT_EQ(raw[1].weight(), 1.0f);
    QCoreApplication::processEvents();
    // The same recording set the plane to 150 in the first project; here it stays at 0 because the
    // directions failed.
    EXPECT_EQ(facing->geometry().xPlanePosition, 0.0f);
}

TEST_F(Fly2ImportModelTest, AValueTheSimulationCannotTakeIsRefusedByName) {
    using Setter = void (Fly2ImportModel::*)(float);
    struct Field {
        const char* name;
        Setter set;
        // Voltages may be zero or negative and need only be finite, while the mass and the three
        // grid steps must also be positive.
        bool voltage;
    };
    const Field fields[] = {
        {"Ion Mass", &Fly2ImportModel::setMass, false},
        {"Acceleration Voltage", &Fly2ImportModel::setAccelerationVoltage, true},
        {"Reflectron Voltage", &Fly2ImportModel::setReflectronVoltage, true},
        {"Energy Grid", &Fly2ImportModel::setEnergyStep, false},
        {"Azimuth Grid", &Fly2ImportModel::setAzimuthStep, false},
        {"Elevation Grid", &Fly2ImportModel::setElevationStep, false},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0, -1, std::numeric_limits<float>::quiet_NaN(), inf, -inf};
    const auto recording = recordingOf(2);
    for (const Field& f : fields) {
        for (float value : values) {
            // Of the 30 combinations only four fit: 0 and -1 for each of the two voltages.
            const bool fits = f.voltage && std::isfinite(value);
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(value));
            // The setter below writes even a refused value to the preferences, and without this
            // the next model would start with it and be refused under the wrong name.
            resetPreferences();
            Fly2ImportModel model(preferences_);
            (model.*f.set)(value);
            model.setProject(project_);
            model.setDataSource(QUrl::fromLocalFile(QString::fromStdString(recording.string())));
            bool called = false;
            model.startImport([&](const std::shared_ptr<Simulation>&) { called = true; });
            if (fits) {
                EXPECT_TRUE(testsupport::waitUntil([&] { return called; }));
                EXPECT_FALSE(model.alert().has_value());
                // A value that fits has been imported to the end, so the checks for a refusal
                // below do not apply to it.
                continue;
            }
            // Refused before the recording is read.
            EXPECT_FALSE(model.isImporting());
            ASSERT_TRUE(model.alert().has_value());
            EXPECT_EQ(model.alert()->title, "Failed to import Fly2 simulation");
            const std::string message = model.alert()->message.value_or("").toStdString();
            const std::string rule = f.voltage ? " must be a finite number, not " : " must be a positive number, not ";
            // Only the start of the message is compared, as the rest is the value itself, whose
            // text differs from round to round.
            EXPECT_TRUE(message.starts_with(f.name + rule)) << message;
            QCoreApplication::processEvents();
            EXPECT_FALSE(called);
        }
    }
}

}  // namespace
}  // namespace corvelian
