/*
 * Checks the question about unsaved work at two levels. The message box is first built directly
 * and driven with keys and a close request; then the dialog service asks it, and its return value
 * must match the button clicked. The service call holds up the test until it is answered, so the
 * click has to come from a timer running inside that wait.
 */
#include "app/shell/QtDialogService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace corvelian;

namespace {

// Sorted, so the comparison doesn't depend on the order in which the box lists its buttons;
// expected lists must be alphabetical.
QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons()) texts.append(button->text());
    texts.sort();
    return texts;
}

}  // namespace

// Unsaved work is thrown away only by "Discard": Escape and the window's
// close button leave the question open; Return recovers.
TEST(RecoveryQuestion, OnlyItsButtonsAnswerItAndReturnRecovers) {
    std::unique_ptr<QMessageBox> box(makeRecoveryBox(QStringLiteral("run 4"), nullptr));
    EXPECT_EQ(box->text(), QStringLiteral("Corvelian quit unexpectedly. Recover the unsaved changes of 'run 4'?"));
    EXPECT_EQ(buttonTexts(*box), (QStringList{"Discard", "Recover"}));
    // Unlike exec(), open() returns at once, leaving the test free to send the keys itself.
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));

    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_TRUE(box->isVisible());
    box->close();
    EXPECT_TRUE(box->isVisible());

    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    ASSERT_NE(box->clickedButton(), nullptr);
    EXPECT_EQ(box->clickedButton()->text(), QStringLiteral("Recover"));
}

TEST(RecoveryQuestion, TheServiceSaysWhichButtonWasPressed) {
    for (const auto& [button, answer] : {std::pair{QStringLiteral("Recover"), RecoveryAnswer::recover},
                                         std::pair{QStringLiteral("Discard"), RecoveryAnswer::discard}}) {
        SCOPED_TRACE(button.toStdString());
        // Presses the button once the question shows.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&press, button = button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            // Stopped before the click, so no later tick presses again; until the box is visible,
            // each tick returns early and the next retries.
            press.stop();
            for (QAbstractButton* candidate : box->buttons())
                if (candidate->text() == button) QTest::mouseClick(candidate, Qt::LeftButton);
        });
        press.start(10);
        QtDialogService dialogs;
        EXPECT_EQ(dialogs.askToRecover(QStringLiteral("run"), nullptr), answer);
    }
}
