/*
 * These tests drive a search field through real key and mouse events and check its text, its clear
 * button and its painted outline. Two of them share a scene that puts the field and a second line
 * edit in one active window, so focus can move back and forth. Painted results are read from
 * rendered images by comparing pixels with the theme colours within a tolerance. The last test
 * lays the field out alone in a plain box.
 */
#include "Paneware/Colors.h"
#include "Paneware/SearchTextField.h"
#include "PanewareTestSupport.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace paneware;
using namespace panewaretest;

namespace {

struct Scene {
    QWidget window;
    // Both widgets start without a parent. Adding them to the layout hands them to the window,
    // which deletes them.
    SearchTextField* field = new SearchTextField;
    QLineEdit* elsewhere = new QLineEdit;
    Scene() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(elsewhere);
        window.resize(240, 90);
        window.show();
        // Key focus goes to a widget only in the active window, so the focus tests depend on this
        // wait.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

}  // namespace

TEST(SearchTextField, ClearButtonOnlyWhileThereIsText) {
    Scene scene;
    QSignalSpy changed(scene.field, &SearchTextField::queryChanged);
    EXPECT_EQ(scene.field->entry()->placeholderText(), QStringLiteral("Search..."));
    EXPECT_FALSE(scene.field->clearButton()->isVisible());

    QTest::keyClicks(scene.field->entry(), QStringLiteral("a"));
    EXPECT_EQ(scene.field->query(), QStringLiteral("a"));
    EXPECT_TRUE(scene.field->clearButton()->isVisible());

    QTest::mouseClick(scene.field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(scene.field->query(), QString());
    EXPECT_FALSE(scene.field->clearButton()->isVisible());
    // One signal for the typed letter and one for the clear; the second carries the empty text.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), QString());

    scene.field->setQuery(QStringLiteral("caller"));  // the caller's text shows too
    EXPECT_EQ(scene.field->entry()->text(), QStringLiteral("caller"));
    EXPECT_TRUE(scene.field->clearButton()->isVisible());
}

TEST(SearchTextField, OutlineIsThreePointsOfAccentWhileEditing) {
    Scene scene;
    const QColor base = colors::controlBackground(*scene.field);
    const QColor accent = colors::accent(*scene.field);
    // Renders anew on each call, so the same lambda serves before and after a focus change. The
    // middle row stays clear of the corners.
    auto sample = [&](int x) { return render(*scene.field).pixelColor(x, scene.field->height() / 2); };
    // Accent at 0.7 over the background.
    const QColor focusedEdge = QColor::fromRgbF(0.7 * accent.redF() + 0.3 * base.redF(),
                                                0.7 * accent.greenF() + 0.3 * base.greenF(),
                                                0.7 * accent.blueF() + 0.3 * base.blueF());

    scene.elsewhere->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scene.field->isFocused(); }));
    EXPECT_FALSE(near(sample(0), base, 4)) << "a thin gray outline";
    EXPECT_TRUE(near(sample(1), base, 4));

    scene.field->entry()->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return scene.field->isFocused(); }));
    // Columns 0 to 2 carry the accent and column 4 is plain background again. Column 3, next to
    // the edge, is not sampled.
    for (int x : {0, 1, 2}) EXPECT_TRUE(near(sample(x), focusedEdge, 16)) << "x " << x << ": " << sample(x).name().toStdString();
    EXPECT_TRUE(near(sample(4), base, 4));

    scene.elsewhere->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scene.field->isFocused(); }));
    EXPECT_TRUE(near(sample(1), base, 4));
}

TEST(SearchTextField, FillsTheHeightItIsGiven) {
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    // With the default margins the field would get less than the 41 points checked below.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new SearchTextField;
    layout->addWidget(field);
    box.resize(200, 41);
    box.show();
    EXPECT_EQ(field->height(), 41);
    // The outline leaves the last row of the background uncovered: one point less high.
    const QImage image = render(*field);
    const QColor base = colors::controlBackground(*field);
    EXPECT_FALSE(near(image.pixelColor(100, 0), base, 4));
    EXPECT_TRUE(near(image.pixelColor(100, 40), base, 4) || image.pixelColor(100, 40).alpha() < 255);
}
