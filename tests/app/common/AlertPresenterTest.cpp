#include "app/common/AlertPresenter.h"
#include "app/common/DialogService.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

using namespace corvelian;

namespace {

// A model as the view models hold their alert: set, announced (to its
// presenter), cleared. Its presenter is its child.
class AlertModel final : public QObject {
public:
    AlertPresenter* presenter = nullptr;

    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(const std::optional<AppAlert>& value) {
        alert_ = value;
        if (presenter) presenter->schedule();
    }

private:
    std::optional<AppAlert> alert_;
};

AlertPresenter* presentAlerts(AlertModel& model, DialogService& dialogs) {
    model.presenter = new AlertPresenter(
        {[&model] { return model.alert(); }, [&model] { model.setAlert(std::nullopt); }}, dialogs,
        [] { return nullptr; }, &model);
    model.presenter->schedule();
    return model.presenter;
}

// A dialog service that records the alerts shown, and whether one was asked
// for while another was on screen; `whileShown` runs as the user reads one.
class AlertDialogs final : public DialogService {
public:
    std::vector<QString> shown;
    bool nested = false;
    std::function<void(const AppAlert&)> whileShown;

    void showAlert(const AppAlert& alert, QWidget*) override {
        if (onScreen_) nested = true;
        onScreen_ = true;
        shown.push_back(alert.title);
        if (whileShown) whileShown(alert);
        // The alert's own event loop: what is due meanwhile runs inside it.
        QCoreApplication::processEvents();
        onScreen_ = false;
    }
    std::optional<QString> openFile(const FileDialogOptions&, QWidget*) override { return {}; }
    std::optional<QString> chooseDirectory(const FileDialogOptions&, QWidget*) override { return {}; }
    std::optional<QString> saveFile(const FileDialogOptions&, QWidget*) override { return {}; }
    SaveChangesAnswer askToSaveChanges(const QString&, QWidget*) override { return SaveChangesAnswer::cancel; }
    RecoveryAnswer askToRecover(const QString&, QWidget*) override { return RecoveryAnswer::discard; }
    void showMessage(const QString&, const QString&, QWidget*) override {}
    void showAbout(const AboutContent&, QWidget*) override {}
    std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()>, QWidget*) override { return nullptr; }
    void showUpdateOffer(UpdateOfferModel&, QWidget*) override {}
    void showUpdateNotice(const UpdateNotice&, QWidget*) override {}

private:
    bool onScreen_ = false;
};

AppAlert alertTitled(const char* title) {
    return AppAlert(QString::fromLatin1(title), std::nullopt);
}

}  // namespace

// Raised alerts show one after the other, each on a later turn than the one
// that raised it, never one inside another, and each at most once; the
// model's alert is cleared once the last is dismissed.
TEST(AlertPresenter, ShowsEachAlertOnceAfterTheOneOnScreen) {
    struct Case {
        const char* name;
        // What the model does; what it does while the n-th alert (from 1) is on screen.
        std::function<void(AlertModel&)> raise;
        std::function<void(AlertModel&, std::size_t)> whileShown;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {"one alert", [](AlertModel& m) { m.setAlert(alertTitled("A")); }, {}, {"A"}},
        {"announced twice",
         [](AlertModel& m) {
             const AppAlert a = alertTitled("A");
             m.setAlert(a);
             m.setAlert(a);
         },
         {},
         {"A"}},
        {"replaced before it showed",
         [](AlertModel& m) {
             m.setAlert(alertTitled("A"));
             m.setAlert(alertTitled("B"));
         },
         {},
         {"B"}},
        {"raised while another is on screen",
         [](AlertModel& m) { m.setAlert(alertTitled("A")); },
         [](AlertModel& m, std::size_t n) {
             if (n == 1) m.setAlert(alertTitled("B"));
         },
         {"A", "B"}},
        {"the same texts again while on screen",
         [](AlertModel& m) { m.setAlert(alertTitled("A")); },
         [](AlertModel& m, std::size_t n) {
             if (n == 1) m.setAlert(alertTitled("A"));
         },
         {"A", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertModel model;
        AlertDialogs dialogs;
        if (c.whileShown) dialogs.whileShown = [&](const AppAlert&) { c.whileShown(model, dialogs.shown.size()); };
        presentAlerts(model, dialogs);
        c.raise(model);
        EXPECT_TRUE(dialogs.shown.empty());  // not inside the announcement
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model.alert().has_value(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shown, c.shown);
        EXPECT_FALSE(dialogs.nested);
    }
}

// An alert the model holds already shows too; a model that goes while its
// alert is on screen leaves nothing behind to act on it.
TEST(AlertPresenter, ShowsAHeldAlertAndSurvivesTheModelGoing) {
    AlertDialogs dialogs;
    auto* model = new AlertModel;
    model->setAlert(alertTitled("A"));
    const QPointer<AlertPresenter> presenter = presentAlerts(*model, dialogs);
    dialogs.whileShown = [&model](const AppAlert&) {
        delete model;
        model = nullptr;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return model == nullptr; }));
    EXPECT_EQ(dialogs.shown, std::vector<QString>{QStringLiteral("A")});
    EXPECT_TRUE(presenter.isNull());
}
