/*
 * Exercises the message boxes made by three factory functions, checking their texts and buttons
 * and how they answer simulated keys and clicks. Each test owns its boxes through unique_ptr,
 * since they are made with a null parent. A box is opened without blocking, the test waits for its
 * window, sends the input, then reads whether the box has closed and, where there is a choice,
 * which button closed it.
 */
#include "app/shell/QtDialogService.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <memory>

using namespace corvelian;

namespace {

QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    // Mnemonic marks are dropped from the copy that text() returns, so "&Yes" compares as "Yes"
    // and the button keeps its shortcut.
    for (QAbstractButton* button : box.buttons()) texts.append(button->text().remove(QLatin1Char('&')));
    return texts;
}

}  // namespace

TEST(AlertFactories, APlainAlertIsInformationalWithItsTextsAndTheOneDefaultButton) {
    std::unique_ptr<QMessageBox> box(makePlainAlert(QStringLiteral("Saved"), QStringLiteral("All is well."), nullptr));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->text(), QStringLiteral("Saved"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("All is well."));
    EXPECT_TRUE(box->buttons().isEmpty());  // none of its own
    // Unlike exec(), open() returns at once, which lets the test go on to send the key itself.
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(buttonTexts(*box), QStringList{"OK"});  // the platform's default, once shown
    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());

    std::unique_ptr<QMessageBox> bare(makePlainAlert(QStringLiteral("Saved"), std::nullopt, nullptr));
    EXPECT_TRUE(bare->informativeText().isEmpty());
}

TEST(AlertFactories, AQuestionHasYesThenNo) {
    std::unique_ptr<QMessageBox> box(makeQuestionAlert(QStringLiteral("Delete?"), std::nullopt, nullptr));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->text(), QStringLiteral("Delete?"));
    EXPECT_TRUE(box->informativeText().isEmpty());
    EXPECT_EQ(buttonTexts(*box), (QStringList{"Yes", "No"}));
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QTest::mouseClick(box->buttons().at(1), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    // A hidden box alone would not tell No from Yes.
    EXPECT_EQ(box->clickedButton(), box->buttons().at(1));
}

// The question before a changed document closes, answered by keyboard alone:
// Return saves, Escape cancels, and Tab reaches each button, which Space or
// Return then presses. No key throws the changes away but on "Don't Save".
TEST(AlertFactories, TheSaveQuestionIsAnsweredByKeyboard) {
    struct Case {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char* pressed;
    };
    // Focus starts on Save and Tab goes on to Don't Save, then Cancel, then round to Save. So two
    // Tabs and Return press Cancel, three Tabs and Return press Save, and Shift+Tab steps straight
    // back from Save to Cancel.
    const Case cases[] = {
        {"Return", {{Qt::Key_Return, {}}}, "Save"},
        {"Enter", {{Qt::Key_Enter, Qt::KeypadModifier}}, "Save"},
        {"Escape", {{Qt::Key_Escape, {}}}, "Cancel"},
        {"Tab, Space", {{Qt::Key_Tab, {}}, {Qt::Key_Space, {}}}, "Don't Save"},
        {"Tab, Return", {{Qt::Key_Tab, {}}, {Qt::Key_Return, {}}}, "Don't Save"},
        {"Tab, Tab, Return", {{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Return, {}}}, "Cancel"},
        {"Shift+Tab, Space", {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Space, {}}}, "Cancel"},
        {"Tab round, Return", {{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Return, {}}}, "Save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case puts the focus back at its start.
        std::unique_ptr<QMessageBox> box(makeSaveChangesBox(QStringLiteral("run 4"), nullptr));
        EXPECT_EQ(box->text(), QString::fromUtf8("Do you want to save the changes made to the document “run 4”?"));
        QStringList buttons = buttonTexts(*box);
        // Sorted so that the check does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Don't Save", "Save"}));
        box->open();
        box->activateWindow();
        // Being exposed is not enough here: focusWidget() is null until a window of the
        // application is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
        for (const auto& [key, modifiers] : c.keys) {
            // Looked up again for each key, because a Tab before it has moved the focus.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key, modifiers);
        }
        EXPECT_FALSE(box->isVisible());
        ASSERT_NE(box->clickedButton(), nullptr);
        // The raw label is compared, so a mnemonic mark in it would fail the case.
        EXPECT_EQ(box->clickedButton()->text(), QString::fromLatin1(c.pressed));
    }
}
