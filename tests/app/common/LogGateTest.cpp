/*
 * Checks which log calls pass the gate that the reporting level sets, and in what form the entries
 * come out. The fixture lets the gate follow a PreferenceManager of its own over a store that
 * counts reads, while log_ collects what is written. The gate is state of the whole process, so
 * SetUp binds it before each test and TearDown binds it anew while the fixture's members still
 * exist. Tests compare the result of logAll, one letter for each function that wrote.
 */
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "support/AppLogCapture.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using corvelian::LogChannel;
using corvelian::PreferenceManager;
using corvelian::ReportingLevel;
namespace logging = corvelian::logging;

namespace {

// A store that counts how often the reporting level is read.
class CountingStore final : public corvelian::PreferenceStore {
public:
    QVariant value(const QString& key) const override {
        // The count is taken in a const method, which is why the counter is mutable; reads of
        // other keys are passed on uncounted.
        if (key == QLatin1String("reportingLevel")) ++levelReads;
        return inner_.value(key);
    }
    bool contains(const QString& key) const override { return inner_.contains(key); }
    void setValue(const QString& key, const QVariant& value) override { inner_.setValue(key, value); }
    void remove(const QString& key) override { inner_.remove(key); }
    QStringList keys() const override { return inner_.keys(); }

    mutable std::atomic<int> levelReads{0};

private:
    corvelian::MemoryPreferenceStore inner_;
};

class LogGate : public ::testing::Test {
protected:
    void SetUp() override {
        preferences_ = std::make_unique<PreferenceManager>(store_);
        logging::followReportingLevel(*preferences_);
    }
    void TearDown() override {
        // Leave the gate on the shared manager for the other tests.
        logging::followReportingLevel(PreferenceManager::shared());
    }

    // Calls the five functions once each; returns the letters of those that wrote.
    std::string logAll() {
        // Drops the entries of earlier calls, so the result covers this round alone.
        log_.clear();
        logging::logVerbose(LogChannel::Simulation, "V");
        logging::logMessage(LogChannel::Simulation, "D", "f", 1);
        logging::logInfo(LogChannel::Simulation, "I");
        logging::logWarning(LogChannel::Simulation, "W", "f", 1);
        logging::logError(LogChannel::Simulation, "E", "f", 1);
        std::string written;
        // Functions given a source place write it before the message, as in "f:1 D", so the letter
        // is the last character in either form.
        for (const auto& entry : log_.entries())
            written += entry.text.back();
        return written;
    }

    std::shared_ptr<CountingStore> store_ = std::make_shared<CountingStore>();
    std::unique_ptr<PreferenceManager> preferences_;
    testsupport::AppLogCapture log_;
};

TEST_F(LogGate, ReportingLevelTimesMessageKind) {
    // The default level, before anything is stored, is debug.
    EXPECT_EQ(logAll(), "DIWE");

    // Each step up in level takes one more letter from the front: verbose passes all five calls,
    // error leaves "E" and none leaves an empty string.
    const struct {
        ReportingLevel level;
        const char* written;
    } cases[] = {
        {ReportingLevel::verbose, "VDIWE"}, {ReportingLevel::debug, "DIWE"}, {ReportingLevel::info, "IWE"},
        {ReportingLevel::warning, "WE"},    {ReportingLevel::error, "E"},    {ReportingLevel::none, ""},
    };
    for (const auto& c : cases) {
        preferences_->setReportingLevel(c.level);
        EXPECT_EQ(logAll(), c.written) << "reporting level " << corvelian::code(c.level);
    }
}

TEST_F(LogGate, EntriesCarryFormatTypeAndChannel) {
    preferences_->setReportingLevel(ReportingLevel::verbose);
    logging::logVerbose(LogChannel::PlotColorTable, "table 7 loaded");
    logging::logMessage(LogChannel::ContentView, "window opened", "createNewDocument(for:)", 212);
    logging::logInfo(LogChannel::Project, "3 simulations");
    logging::logWarning(LogChannel::Simulation, "grid is sparse", "checkGrid()", -4);
    logging::logError(LogChannel::ProjectImport, "tag 99", "importData(from:)", 1234567890123L);

    // A warning comes out with the type "info", like an information message, and differs from it
    // by the place in its text. The line numbers -4 and 1234567890123 must appear unchanged; the
    // second needs more than 32 bits.
    const struct {
        LogChannel channel;
        const char* type;
        const char* text;
    } expected[] = {
        {LogChannel::PlotColorTable, "debug", "table 7 loaded"},
        {LogChannel::ContentView, "default", "createNewDocument(for:):212 window opened"},
        {LogChannel::Project, "info", "3 simulations"},
        {LogChannel::Simulation, "info", "checkGrid():-4 grid is sparse"},
        {LogChannel::ProjectImport, "error", "importData(from:):1234567890123 tag 99"},
    };
    const std::vector<logging::LogEntry> entries = log_.entries();
    // Stops the test on a wrong count, since the loop below uses the index of an entry for the
    // expected array too.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].channel, expected[i].channel);
        EXPECT_EQ(entries[i].type, expected[i].type);
        EXPECT_EQ(entries[i].text, expected[i].text);
    }
}

TEST_F(LogGate, FollowsLevelChangesWithoutReadingTheStorePerMessage) {
    // SetUp has already bound the gate, so reads made for the binding are in this number. It must
    // not grow afterwards, neither through messages nor through the level change below.
    const int readsAtBinding = store_->levelReads;
    for (int i = 0; i < 50; ++i) {
        logging::logMessage(LogChannel::Simulation, "m", "f", i);
    }
    EXPECT_EQ(log_.entries().size(), 50u);
    EXPECT_EQ(store_->levelReads, readsAtBinding);

    preferences_->setReportingLevel(ReportingLevel::error);
    EXPECT_EQ(logging::gateLevel(), ReportingLevel::error);
    EXPECT_EQ(logAll(), "E");
    EXPECT_EQ(store_->levelReads, readsAtBinding);
}

TEST_F(LogGate, TakesTheSharedManagerOnceItsOwnIsGone) {
    preferences_->setReportingLevel(ReportingLevel::error);
    // The shared manager outlives this test, so its level is remembered here and put back at the
    // end.
    const ReportingLevel sharedLevel = PreferenceManager::shared().reportingLevel();
    PreferenceManager::shared().setReportingLevel(ReportingLevel::verbose);
    // Destroys the manager the gate is following. Its level was error and the shared one is now
    // verbose, so "VDIWE" can only appear if the gate has changed over.
    preferences_.reset();

    EXPECT_EQ(logAll(), "VDIWE");
    PreferenceManager::shared().setReportingLevel(sharedLevel);
}

TEST_F(LogGate, StoredLevelIsReadWhenBinding) {
    preferences_->setReportingLevel(ReportingLevel::warning);
    // The second manager can know the level only from the store, where the first one has put it.
    PreferenceManager other(store_);
    logging::followReportingLevel(other);
    EXPECT_EQ(logAll(), "WE");
}

}  // namespace
