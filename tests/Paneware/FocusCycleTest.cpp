/*
 * Checks what Return and Enter do in dialogs whose number fields are joined by a FocusCycle. Each
 * test builds the dialog, its fields, a button wired to accept and the cycle, waits until the
 * window is active and a field has the focus, and then sends keys. A key that reached the button
 * would end the dialog, so the count of finished signals must stay at zero while the focus moves
 * between the fields.
 */
#include "Paneware/FocusCycle.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace paneware;

TEST(FocusCycle, ReturnCommitsAndMovesOnWrappingAndNeverClosesTheDialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QList<QWidget*> fields;
    QList<NumberField*> numbers;
    for (int i = 0; i < 3; ++i) {
        auto* field = new NumberField(NumberFormatter(QStringLiteral("# mm")), &dialog);
        layout->addWidget(field);
        fields << field;
        numbers << field;
    }
    auto* ok = new PrimaryButton(QStringLiteral("OK"), PrimaryButtonStyle::confirm(), &dialog);
    layout->addWidget(ok);
    QObject::connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    FocusCycle cycle(fields, &dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);

    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    fields[0]->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fields[0]->hasFocus(); }));

    const int expected[] = {1, 2, 0, 1};  // the focus after each Return
    for (int step = 0; step < 4; ++step) {
        // Taken before the key is sent, because Return moves the focus on and the committed value
        // must be read from the field that was left.
        QWidget* current = QApplication::focusWidget();
        auto* number = qobject_cast<NumberField*>(current);
        ASSERT_NE(number, nullptr);
        // The fourth step is back in field 0, which still holds 1 from the first; with all of it
        // selected, the typed 4 replaces the old text.
        number->selectAll();
        QTest::keyClicks(number, QString::number(step + 1));
        QTest::keyClick(number, Qt::Key_Return);
        EXPECT_EQ(number->value(), step + 1) << "Return commits the field first";
        EXPECT_EQ(QApplication::focusWidget(), fields[expected[step]]) << "step " << step;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0) << "Return never presses the dialog's button";
}

// Even a QPushButton that would be the default does not take the fields' Return.
TEST(FocusCycle, KeepsReturnFromADefaultButton) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* a = new NumberField(NumberFormatter(), &dialog);
    auto* b = new NumberField(NumberFormatter(), &dialog);
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    // A QDialog clicks its default button on a Return that the focused field lets through, which
    // here would accept the dialog.
    button->setDefault(true);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(button);
    FocusCycle cycle({a, b}, &dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Starts in the last field, so Return has to wrap round to a.
    b->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return b->hasFocus(); }));
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_TRUE(a->hasFocus());
    EXPECT_EQ(finished.count(), 0);
}
