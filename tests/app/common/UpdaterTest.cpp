/*
 * Runs UpdateService against a fake updater that records calls as text, so the tests can compare
 * whole call sequences. Harness passes the service a factory, a scheduler that stores steps
 * instead of waiting, and a sink for printed lines. A test calls scheduleStart, then runSteps to
 * let the stored steps take effect, and reads what was recorded. The last test uses NullUpdater
 * instead, with a scheduler that runs a step at once.
 */
#include "app/common/Updater.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvelian;

namespace {

// An updater that writes down every call.
class RecordingUpdater final : public Updater {
public:
    // The list is kept by reference, so it must outlive the updater; in return a test can read and
    // clear it without reaching into the service.
    explicit RecordingUpdater(QStringList& calls, bool failsToStart) : calls_(calls), failsToStart_(failsToStart) {}
    QString frameworkName() const override { return QStringLiteral("Recording"); }
    void setAutomaticallyChecksForUpdates(bool v) override { calls_ << QStringLiteral("checks %1").arg(v); }
    void setAutomaticallyDownloadsUpdates(bool v) override { calls_ << QStringLiteral("downloads %1").arg(v); }
    void setSendsSystemProfile(bool v) override { calls_ << QStringLiteral("profile %1").arg(v); }
    void setUpdateCheckInterval(double s) override { calls_ << QStringLiteral("interval %1").arg(s); }
    void setUserAgentString(const QString& v) override { calls_ << QStringLiteral("agent ") + v; }
    void setHttpHeaders(const QMap<QString, QString>& v) override {
        calls_ << QStringLiteral("headers ") + QStringList(v.keys()).join(QLatin1Char(','));
    }
    void start() override {
        // Noted before the throw, so a failed start still appears among the calls.
        calls_ << QStringLiteral("start");
        if (failsToStart_) throw std::runtime_error("no feed configured");
    }
    void checkForUpdatesInBackground() override { calls_ << QStringLiteral("background check"); }
    void checkForUpdates() override { calls_ << QStringLiteral("check"); }

private:
    QStringList& calls_;
    bool failsToStart_;
};

// A service whose start-up steps wait in a list until the test runs them.
struct Harness {
    explicit Harness(bool failsToStart = false)
        : service(
              [this, failsToStart] {
                  ++made;
                  return std::make_unique<RecordingUpdater>(calls, failsToStart);
              },
              [this](int milliseconds, std::function<void()> step) {
                  delays.push_back(milliseconds);
                  steps.push_back(std::move(step));
              },
              [this](std::string_view line) { printed.emplace_back(line); }) {}

    // The list is moved out first: a step scheduled while these run lands in the emptied steps and
    // waits for the next runSteps, instead of growing the vector being looped over.
    void runSteps() {
        auto due = std::move(steps);
        steps.clear();
        for (auto& step : due) step();
    }

    QStringList calls;
    int made = 0;
    std::vector<int> delays;
    std::vector<std::function<void()>> steps;
    std::vector<std::string> printed;
    // Declared last, so it is built after the members its callbacks use and destroyed before
    // calls, to which its updater holds a reference.
    UpdateService service;
};

// What a default UpdaterSettings produces, in the order the setters are called; list comparison
// makes that order part of the test. The bools are written as 1 and 0.
const QStringList kFixedSettings = {"checks 1", "downloads 0", "profile 0", "interval 86400"};

}  // namespace

TEST(UpdateService, TheFirstStepOneSecondLaterMakesStartsAndChecksLaterStepsOnlyApplyTheSettings) {
    Harness h;
    h.service.scheduleStart(UpdaterSettings{});
    EXPECT_EQ(h.delays, std::vector<int>{1000});
    // Within the first second there is no updater: the menu item does nothing.
    h.service.checkForUpdates();
    EXPECT_EQ(h.service.sharedUpdater(), nullptr);
    EXPECT_TRUE(h.calls.isEmpty());

    h.runSteps();
    EXPECT_EQ(h.made, 1);
    EXPECT_EQ(h.calls, kFixedSettings + QStringList({"start", "background check"}));
    ASSERT_NE(h.service.sharedUpdater(), nullptr);

    // The menu bar is built again: a second construction, a second step.
    h.calls.clear();
    h.service.scheduleStart(UpdaterSettings{});
    h.runSteps();
    // The factory is not called again: the second step finds the updater made by the first.
    EXPECT_EQ(h.made, 1);
    EXPECT_EQ(h.calls, kFixedSettings);

    h.calls.clear();
    h.service.checkForUpdates();
    EXPECT_EQ(h.calls, QStringList{"check"});
    EXPECT_TRUE(h.printed.empty());
}

TEST(UpdateService, AgentAndHeadersAreSetOnlyWhenGivenAfterTheOtherFour) {
    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QMap<QString, QString>> headers;
        QStringList tail;
    };
    // Each tail is what must follow the four fixed entries. An unset optional must add no entry at
    // all, not one with an empty value.
    const std::vector<Case> cases = {
        {"neither", std::nullopt, std::nullopt, {}},
        {"agent", QStringLiteral("Corvelian/1.0"), std::nullopt, {"agent Corvelian/1.0"}},
        {"both", QStringLiteral("A"), QMap<QString, QString>{{"X-Token", "1"}}, {"agent A", "headers X-Token"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList calls;
        RecordingUpdater updater(calls, false);
        UpdaterSettings settings;
        settings.userAgentString = c.agent;
        settings.httpHeaders = c.headers;
        applyUpdaterSettings(updater, settings);
        EXPECT_EQ(calls, kFixedSettings + c.tail);
    }
}

TEST(UpdateService, AFailedStartPrintsOneLineAndKeepsTheUpdaterWithoutABackgroundCheck) {
    Harness h(true);
    h.service.scheduleStart(UpdaterSettings{});
    h.runSteps();
    // The line is put together from frameworkName() and the text of the exception thrown by
    // start().
    EXPECT_EQ(h.printed, std::vector<std::string>{"ERROR: failed to start Recording updater: no feed configured"});
    EXPECT_FALSE(h.calls.contains("background check"));
    ASSERT_NE(h.service.sharedUpdater(), nullptr);
    h.service.checkForUpdates();
    EXPECT_EQ(h.calls.last(), "check");
}

TEST(NullUpdater, AnswersThatThisBuildDoesNotLookForUpdatesAndDoesNothingInTheBackground) {
    std::vector<QString> answers;
    // answers is declared before the service, since the updater's callback refers to it. The
    // scheduler ignores the delay and runs the step inside scheduleStart, so the updater exists as
    // soon as that returns.
    UpdateService service([&] { return std::make_unique<NullUpdater>([&](const QString& t) { answers.push_back(t); }); },
                          [](int, std::function<void()> step) { step(); });
    service.scheduleStart(UpdaterSettings{});
    EXPECT_TRUE(answers.empty());  // started and checked in the background, silently
    service.checkForUpdates();
    EXPECT_EQ(answers, std::vector<QString>{"This build of Corvelian does not look for updates."});
    const auto* null = dynamic_cast<NullUpdater*>(service.sharedUpdater());
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->settings().updateCheckInterval, 86400);
}
