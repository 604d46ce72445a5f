/*
 * These tests check a queue of sheets in two halves: a coordinator that holds the requests, and a
 * presenter that turns the current one into a window-modal dialog. A request goes in through the
 * coordinator, the dialog appears on the window, and closing it brings up the next request. The
 * last test runs the coordinator with no presenter, to show which half clears the current sheet.
 */
#include "Paneware/SheetCoordinator.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace paneware;

namespace {

// The sheet type handed to both templates. The id is the name, so two requests for "a" share one
// id and must still be shown one after the other.
struct Sheet {
    QString name;
    QString id() const { return name; }
    QDialog* sheetView(QWidget* window) const {
        auto* dialog = new QDialog(window);
        // The object name lets the tests tell from the outside which sheet is on show.
        dialog->setObjectName(name);
        new QLabel(name, dialog);
        return dialog;
    }
};

struct Scene {
    QWidget window;
    SheetCoordinator<Sheet> coordinator;
    // Comes after the window and the coordinator because it is built with the addresses of both.
    SheetPresenter<Sheet>* presenter = new SheetPresenter<Sheet>(&coordinator, &window);
    Scene() {
        window.resize(400, 300);
        window.show();
    }
    // Empty both when there is no dialog and when the dialog is hidden.
    QString shown() const {
        QDialog* d = presenter->currentDialog();
        return d != nullptr && d->isVisible() ? d->objectName() : QString();
    }
    void closeSheet() {
        QDialog* d = presenter->currentDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowModality(), Qt::WindowModal);
        // Ends the dialog as Escape would. No event loop runs afterwards, so the tests expect the
        // next sheet by the time this returns.
        d->reject();
    }
};

}  // namespace

TEST(SheetCoordinator, ShowsQueuedSheetsOneAfterTheOtherInOrder) {
    struct Case {
        const char* name;
        std::vector<QString> requests;
    };
    const Case cases[] = {
        {"three sheets", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"one sheet twice", {QStringLiteral("a"), QStringLiteral("a")}},
        {"one sheet", {QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        Scene scene;
        for (const QString& name : c.requests) scene.coordinator.presentSheet({name});
        // The sheet on show still counts: three requests give a size of 3 until the first is
        // closed.
        EXPECT_EQ(scene.coordinator.sheetStack().size(), c.requests.size()) << c.name;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(scene.shown(), c.requests[i]) << c.name << ", sheet " << i;
            ASSERT_TRUE(scene.coordinator.currentSheet()) << c.name;
            EXPECT_EQ(scene.coordinator.currentSheet()->name, c.requests[i]);
            scene.closeSheet();
        }
        EXPECT_TRUE(scene.coordinator.sheetStack().empty()) << c.name;
        EXPECT_FALSE(scene.coordinator.currentSheet()) << c.name << ": the presenter clears the last one";
        EXPECT_EQ(scene.shown(), QString()) << c.name;
    }
}

TEST(SheetCoordinator, ARequestWhileShowingWaitsItsTurn) {
    Scene scene;
    scene.coordinator.presentSheet({QStringLiteral("a")});
    scene.coordinator.presentSheet({QStringLiteral("b")});
    EXPECT_EQ(scene.shown(), QStringLiteral("a"));
    scene.closeSheet();
    // Requested after "a" has closed, while "b" is up, so "c" must not replace it.
    scene.coordinator.presentSheet({QStringLiteral("c")});
    EXPECT_EQ(scene.shown(), QStringLiteral("b"));
    scene.closeSheet();
    EXPECT_EQ(scene.shown(), QStringLiteral("c"));
}

TEST(SheetCoordinator, DismissalOfAnEmptyQueueDoesNothingAndTheCoordinatorNeverClears) {
    SheetCoordinator<Sheet> coordinator;
    coordinator.sheetDismissed();
    EXPECT_TRUE(coordinator.sheetStack().empty());
    EXPECT_FALSE(coordinator.currentSheet());

    coordinator.presentSheet({QStringLiteral("a")});
    coordinator.sheetDismissed();
    ASSERT_TRUE(coordinator.currentSheet()) << "only the presenting view clears it";
    EXPECT_EQ(coordinator.currentSheet()->name, QStringLiteral("a"));
    coordinator.sheetDismissed();
    EXPECT_TRUE(coordinator.sheetStack().empty());
}
