/*
 * Drives a MacEditorTextView bound to a caller's text and checks what passes in each direction.
 * Typing goes out through the binding's setter and the began, changed and commit callbacks, which
 * share one log, so a test can compare their exact order. The other way, a test changes the
 * caller's text itself and calls refresh, which must show it without writing it back. Scene sets
 * up the window with the editor focused and a second field beside it, to which a test moves the
 * focus to end an edit.
 */
#include "Paneware/MacEditorTextView.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace paneware;

namespace {

// The caller: its text, and a log of what the editor did to it, in order.
struct Caller : QObject {
    QString text;
    QStringList log;
    // Both lambdas hold this Caller by pointer, so it must stay in place for as long as the
    // binding is used.
    Binding<QString> binding() {
        return Binding<QString>([this] { return text; },
                                [this](const QString& t) {
                                    // Stored as well as logged, so that the getter returns what
                                    // was just typed.
                                    text = t;
                                    log << QStringLiteral("write ") + t;
                                },
                                this);
    }
};

// The editor and the line edit are children of window and are deleted with it; until then the
// editor's callbacks write to caller through the captured this.
struct Scene {
    Caller caller;  // outlives the editor, which commits when the window takes its focus away
    QWidget window;
    QLineEdit* elsewhere = new QLineEdit(&window);
    MacEditorTextView* editor;

    explicit Scene(const QString& start, bool editable = true) {
        caller.text = start;
        editor = new MacEditorTextView(
            caller.binding(), editable, std::nullopt, [this] { caller.log << QStringLiteral("began"); },
            [this] { caller.log << QStringLiteral("commit"); },
            [this](const QString& t) { caller.log << QStringLiteral("changed ") + t; }, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(elsewhere);
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        // A constructor cannot use the ASSERT_ macros, so a failed wait here is recorded and the
        // test still goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        editor->setFocus();
        EXPECT_TRUE(testsupport::waitUntil([&] { return editor->hasFocus(); }));
    }
    // The first setPosition moves both ends and the second, with KeepAnchor, only the caret: (0,
    // 3) selects the first three characters, (5, 5) is a bare caret.
    void setCaret(int anchor, int position) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    std::pair<int, int> caret() const { return {editor->textCursor().anchor(), editor->textCursor().position()}; }
};

}  // namespace

TEST(MacEditorTextView, EditsReachTheCallerInOrder) {
    Scene scene(QStringLiteral("ab"));
    EXPECT_EQ(scene.editor->toPlainText(), QStringLiteral("ab"));
    // Puts the caret behind "ab", so that the typed letters are appended.
    scene.editor->moveCursor(QTextCursor::End);
    EXPECT_TRUE(scene.caller.log.isEmpty()) << "taking the focus is no edit";

    QTest::keyClick(scene.editor, Qt::Key_C);
    QTest::keyClick(scene.editor, Qt::Key_D);
    scene.elsewhere->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scene.editor->hasFocus(); }));
    // The first key writes "abc", reports began, then writes "abc" again before changed. The
    // second key is in the same edit, so it has no began. Losing the focus writes "abcd" once more
    // and then commits.
    const QStringList expected = {QStringLiteral("write abc"), QStringLiteral("began"),     // began: text first
                                  QStringLiteral("write abc"), QStringLiteral("changed abc"),
                                  QStringLiteral("write abcd"), QStringLiteral("changed abcd"),
                                  QStringLiteral("write abcd"), QStringLiteral("commit")};  // ended: text first
    EXPECT_EQ(scene.caller.log, expected);

    // Leaving again without an edit commits nothing.
    scene.caller.log.clear();
    scene.editor->setFocus();
    scene.elsewhere->setFocus();
    EXPECT_TRUE(scene.caller.log.isEmpty());
}

TEST(MacEditorTextView, RefreshShowsTheCallersTextAndPutsBackTheKeptSelection) {
    Scene scene(QStringLiteral("hello"));
    scene.setCaret(5, 5);
    QTest::keyClicks(scene.editor, QStringLiteral("!"));  // "hello!", caret 6
    ASSERT_EQ(scene.caller.text, QStringLiteral("hello!"));
    // The typing above has filled the log; the refreshes below must not add to it.
    const auto logged = scene.caller.log.size();

    struct Step {
        const char* callerText;
        std::pair<int, int> caretBefore;  // where the user put the caret without typing
        std::pair<int, int> caretAfter;
    };
    // The steps share one editor and run in order, each starting from the text the last one left.
    // The selection kept from the typing is (6, 6): it fits "hello! world", but "hey" has only 3
    // characters, so it becomes (3, 3), and the empty text gives (0, 0).
    const Step steps[] = {
        {"hello!", {6, 6}, {6, 6}},            // the same text again: the caret stays
        {"hello! world", {6, 6}, {6, 6}},      // a longer text: the kept caret
        {"hello! world", {0, 3}, {6, 6}},      // a caret moved without typing is not kept
        {"hey", {1, 1}, {3, 3}},               // a shorter text: clamped to its end
        {"", {0, 0}, {0, 0}},
    };
    for (const Step& s : steps) {
        scene.caller.text = QString::fromUtf8(s.callerText);
        // Limited to the text still shown from the step before, since QTextCursor does not move to
        // a position past the end.
        scene.setCaret(std::min<int>(s.caretBefore.first, scene.editor->toPlainText().size()),
                       std::min<int>(s.caretBefore.second, scene.editor->toPlainText().size()));
        scene.editor->refresh();
        EXPECT_EQ(scene.editor->toPlainText(), scene.caller.text);
        EXPECT_EQ(scene.caret(), s.caretAfter) << s.callerText;
    }
    EXPECT_EQ(scene.caller.log.size(), logged) << "the caller's own text is not written back";
}

TEST(MacEditorTextView, ReadOnlyShowsAndSelectsButTakesNoTyping) {
    Scene scene(QStringLiteral("fixed text"), false);
    EXPECT_FALSE(scene.editor->isEditable());
    QTest::keyClick(scene.editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(scene.editor->textCursor().selectedText(), QStringLiteral("fixed text"));
    // Everything is selected at this point, so a single key that got through would replace or
    // delete the whole text.
    QTest::keyClicks(scene.editor, QStringLiteral("xyz"));
    QTest::keyClick(scene.editor, Qt::Key_Backspace);
    EXPECT_EQ(scene.editor->toPlainText(), QStringLiteral("fixed text"));
    EXPECT_EQ(scene.caller.text, QStringLiteral("fixed text"));
    EXPECT_TRUE(scene.caller.log.isEmpty());
}

TEST(MacEditorTextView, LongLinesWrapAtTheWidthAndScrollVertically) {
    Scene scene(QString(), true);
    QString text;
    // "word0 " to "word59 " make 410 characters, 1640 after the repeat, with no line break: the
    // document is one block, and its first block's layout holds every wrapped line.
    for (int i = 0; i < 60; ++i) text += QStringLiteral("word%1 ").arg(i);
    scene.caller.text = text.repeated(4);
    scene.editor->refresh();
    // Lets pending layout and scroll bar updates run before they are measured.
    QApplication::processEvents();
    const QTextLayout* layout = scene.editor->document()->firstBlock().layout();
    EXPECT_GT(layout->lineCount(), 3) << "one long line wraps";
    for (int i = 0; i < layout->lineCount(); ++i) {
        // naturalTextWidth is the width the text really takes up, not the width the line was
        // given, so a word running past the edge would show here.
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), scene.editor->viewport()->width());
    }
    EXPECT_FALSE(scene.editor->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scene.editor->verticalScrollBar()->isVisible());
}
