#include "app/shell/QtDialogService.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <memory>

using namespace corvelian;

namespace {

QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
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
    EXPECT_EQ(box->clickedButton(), box->buttons().at(1));
}
