/*
 * Checks PrimaryButton by its painted pixels, its press animation and its clicks. The drawing
 * checks render the button to an image and measure the fill, the label or the grown shape as the
 * bounding box of matching pixels, with some tolerance for smoothed edges. The other tests show a
 * real window, wait until it is exposed or active, and send mouse or key events. They then look at
 * the button's scale, at the order of a field's commit and the click, or at the dialog's result.
 */
#include "Paneware/Colors.h"
#include "Paneware/PrimaryButton.h"
#include "PanewareTestSupport.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace paneware;
using namespace panewaretest;

TEST(PrimaryButton, FillsExactlyWidthByHeightForAnyLabel) {
    struct Case {
        const char* label;
        PrimaryButtonStyle style;
        QColor fill;
    };
    PrimaryButtonStyle disabled = PrimaryButtonStyle::confirm();
    disabled.disabled = true;
    PrimaryButtonStyle wide = PrimaryButtonStyle::confirm();
    wide.width = 120;
    wide.height = 30;
    const Case cases[] = {
        {"OK", PrimaryButtonStyle::confirm(), colors::green()},
        {"Cancel", PrimaryButtonStyle::cancel(), colors::gray()},
        {"A label far longer than any button", PrimaryButtonStyle::confirm(), colors::green()},
        {"Import", disabled, colors::gray()},  // disabled changes the fill only
        {"OK", wide, colors::green()},
    };
    for (const Case& c : cases) {
        PrimaryButton button(QString::fromUtf8(c.label), c.style);
        // The hint is the style's size times 1.1, rounded up: 120 by 30 gives 132 by 33. The
        // button can then grow when pressed without being cut off by its own edges.
        const QSize grown(static_cast<int>(std::ceil(c.style.width * 1.1)), static_cast<int>(std::ceil(c.style.height * 1.1)));
        EXPECT_EQ(button.sizeHint(), grown) << c.label << ": room for the pressed size";
        button.resize(button.sizeHint());
        const QImage image = render(button);
        // Only pixels more than half opaque and within 40 per channel of the fill colour count, so
        // faint edge pixels do not widen the box.
        const QRect fill = boundingBox(image, [&](QColor p) { return p.alpha() > 128 && near(p, c.fill, 40); });
        EXPECT_NEAR(fill.width(), c.style.width, 1) << c.label;
        EXPECT_NEAR(fill.height(), c.style.height, 1) << c.label;
        // The spare room is shared evenly: a fill 120 wide in a button of 132 starts at 6, and 6 +
        // 60 is the middle, 66.
        EXPECT_NEAR(fill.left() + fill.width() / 2.0, button.width() / 2.0, 1) << c.label;
        // Circular corners: the very corner of the fill is not filled.
        EXPECT_FALSE(near(image.pixelColor(fill.topLeft()), c.fill, 40)) << c.label;
        // The white label is inside the fill, clipped to it.
        const QRect text = boundingBox(image, [](QColor p) { return near(p, Qt::white, 8); });
        EXPECT_FALSE(text.isEmpty()) << c.label;
        // Allows one pixel on each side, as the size checks do. The label longer than the button
        // would reach past this if it were not clipped.
        EXPECT_TRUE(fill.adjusted(-1, -1, 1, 1).contains(text)) << c.label;
    }
}

TEST(PrimaryButton, GrowsWhilePressedAndEasesBack) {
    PrimaryButtonStyle gray = PrimaryButtonStyle::confirm();
    gray.disabled = true;  // the gray style still works
    PrimaryButton button(QStringLiteral("OK"), gray);
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    // No events have been processed since the press, so the animation has not had a chance to
    // advance.
    EXPECT_EQ(button.scale(), 1.0) << "the growth is animated, not immediate";
    // Compared exactly, because 1.1 is the value the growth ends on; a scale on the way there does
    // not match.
    ASSERT_TRUE(testsupport::waitUntil([&] { return button.scale() == 1.1; }));
    // Only a lower bound, with 30 ms of slack for timer precision: a loaded machine may take
    // longer, but a jump straight to the end would be too quick.
    EXPECT_GE(clock.elapsed(), PrimaryButton::kAnimationMilliseconds - 30);
    const QColor background = button.palette().color(QPalette::Window);
    // Takes in whatever differs from the window's background, so the label and the edges count as
    // well as the fill.
    const QRect grown = boundingBox(render(button), [&](QColor p) { return !near(p, background, 24); });
    // 77 by 22 is a 70 by 20 button at scale 1.1.
    EXPECT_NEAR(grown.width(), 77, 1.5);
    EXPECT_NEAR(grown.height(), 22, 1.5);

    clock.restart();
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    // The click is counted as soon as the button is released, before it has eased back.
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return button.scale() == 1.0; }));
    EXPECT_GE(clock.elapsed(), PrimaryButton::kAnimationMilliseconds - 30);
}

// A value typed but not yet committed is committed before the button acts on it.
TEST(PrimaryButton, AFieldBeingEditedCommitsBeforeTheClick) {
    QWidget dialog;
    auto* field = new QLineEdit(&dialog);
    auto* ok = new PrimaryButton(QStringLiteral("OK"), PrimaryButtonStyle::confirm(), &dialog);
    ok->move(0, 40);
    QString committed;
    QString seenByTheClick;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { committed = field->text(); });
    // Copies what has been committed by the time of the click. If clicked came before
    // editingFinished, this would still be empty.
    QObject::connect(ok, &QAbstractButton::clicked, [&] { seenByTheClick = committed; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("2600"));
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    EXPECT_EQ(seenByTheClick, QStringLiteral("2600"));
}

// A keyboard user tabs from the field to a button and presses Return or
// Enter: the button acts, as with Space or a click.
TEST(PrimaryButton, ReturnAndEnterPressTheFocusedButton) {
    struct Case {
        Qt::Key key;
        int tabs;  // from the field: 1 reaches OK, 2 Cancel
        QDialog::DialogCode result;
    };
    for (const Case c : {Case{Qt::Key_Return, 1, QDialog::Accepted}, Case{Qt::Key_Enter, 1, QDialog::Accepted},
                         Case{Qt::Key_Return, 2, QDialog::Rejected}, Case{Qt::Key_Enter, 2, QDialog::Rejected}}) {
        // Each case needs its own dialog, since accept and reject both close it and the spy has to
        // count from zero.
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        // Qt's tab order follows the order of creation, so making the field, OK and Cancel in this
        // order is what lets one tab reach OK and two reach Cancel.
        auto* ok = new PrimaryButton(QStringLiteral("OK"), PrimaryButtonStyle::confirm(), &dialog);
        auto* cancel = new PrimaryButton(QStringLiteral("Cancel"), PrimaryButtonStyle::cancel(), &dialog);
        layout->addWidget(field);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        QObject::connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
        // Asks for the focus widget anew each time, because every Tab has moved it.
        for (int i = 0; i < c.tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.tabs == 1 ? ok : cancel);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        // Stops the test if the dialog did not finish exactly once; the next line reads the first
        // recorded signal and needs it to be there.
        ASSERT_EQ(finished.count(), 1) << "key " << c.key << ", tabs " << c.tabs;
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
    }
}
