/*
 * These tests tie a control to a model value so that each write by the user becomes a step on the
 * window's undo stack. The same tests run for a check box, a combo box, a date field and a number
 * field; a row type for each supplies the values and imitates the user. A fixture builds the
 * window, its stack, a sheet holding the control, and the model. A write goes from the control
 * through the provider into the binding and onto the stack, and undo and redo come back the same
 * way. Later tests take away the stack, the binding, the model or the row.
 */
#include "Paneware/NumberField.h"
#include "Paneware/UndoProvider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QTest>
#include <QTimeZone>
#include <QUndoStack>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace paneware;

namespace {

// The four kinds of control, each with three values in a row that differ from
// their predecessor, and the way a user writes a value with it.
struct CheckBoxRow {
    using T = bool;
    using Control = QCheckBox;
    static T initial() { return false; }
    static std::array<T, 3> values() { return {true, false, true}; }
    static T shown(Control* c) { return c->isChecked(); }
    static void userWrites(Control* c, T value) {
        // A click toggles, so clicking a box that already holds the value would write the
        // opposite.
        if (c->isChecked() != value) c->click();
    }
    static Control* make(QWidget* parent) { return new QCheckBox(QStringLiteral("Check for Updates"), parent); }
};

struct ComboBoxRow {
    using T = int;
    using Control = QComboBox;
    static T initial() { return 0; }
    // Indices into the four items added by make().
    static std::array<T, 3> values() { return {2, 1, 3}; }
    static T shown(Control* c) { return c->currentIndex(); }
    // A pick in the list: the current index changes, then the control reports the user's choice.
    static void userWrites(Control* c, T value) {
        c->setCurrentIndex(value);
        // Changing the index from code does not emit activated(), which Qt keeps for a choice by
        // the user.
        emit c->activated(value);
    }
    static Control* make(QWidget* parent) {
        auto* box = new QComboBox(parent);
        box->addItems({QStringLiteral("Off"), QStringLiteral("Error"), QStringLiteral("Warning"), QStringLiteral("Info")});
        return box;
    }
};

struct DateTimeRow {
    using T = QDateTime;
    using Control = QDateTimeEdit;
    // Fixed to UTC so that the values do not depend on the time zone of the machine.
    static T day(int d) { return QDateTime(QDate(2023, 5, d), QTime(12, 0), QTimeZone::utc()); }
    static T initial() { return day(1); }
    static std::array<T, 3> values() { return {day(2), day(3), day(4)}; }
    static T shown(Control* c) { return c->dateTime(); }
    // The user changes the date, then leaves the field.
    static void userWrites(Control* c, T value) {
        c->setDateTime(value);
        // Setting the value from code does not emit this signal, so leaving the field is imitated
        // here.
        emit c->editingFinished();
    }
    static Control* make(QWidget* parent) {
        auto* edit = new QDateTimeEdit(parent);
        // The field must read its date in the same zone as the values. In local time, 12:00 would
        // be another moment and the comparisons would fail.
        edit->setTimeSpec(Qt::UTC);
        return edit;
    }
};

struct NumberRow {
    using T = double;
    using Control = NumberField;
    static T initial() { return 2500; }
    // One value has a decimal, which the "#.#V" format of the field keeps: 2400.5 is typed and
    // read back unchanged.
    static std::array<T, 3> values() { return {2600, 2400.5, 10}; }
    static T shown(Control* c) { return c->value(); }
    static void userWrites(Control* c, T value) {
        // Typing replaces the selected text, and Return then commits it.
        c->selectAll();
        QTest::keyClicks(c, QString::number(value));
        QTest::keyClick(c, Qt::Key_Return);
    }
    static Control* make(QWidget* parent) { return new NumberField(NumberFormatter(QStringLiteral("#.#V")), parent); }
};

// The value the row edits, owned by a model object that guards the binding.
template <class T>
struct Model : QObject {
    T value{};
    // Passing this as the guard ties the binding to the life of the model, which a test below ends
    // early.
    Binding<T> binding() { return bindVariable(value, this); }
};

// A document window with its undo stack, and a sheet in it holding the row.
template <class Row>
struct Fixture {
    using T = typename Row::T;
    QWidget window;
    // The stack and the sheet are children of the window and go with it, unless a test deletes
    // them first.
    QUndoStack* stack = new QUndoStack(&window);
    QDialog* sheet = new QDialog(&window);
    typename Row::Control* control = Row::make(sheet);
    // Held by pointer so that a test can destroy the model while steps that refer to it remain on
    // the stack.
    std::unique_ptr<Model<T>> model = std::make_unique<Model<T>>();
    UndoProvider<T>* provider = nullptr;

    explicit Fixture(std::optional<QString> action = QStringLiteral("Ion Mass"), bool show = true) {
        // Set before the control is bound, so the control starts out with the initial value.
        model->value = Row::initial();
        provider = makeUndoable(control, model->binding(), action);
        // The provider looks up the stack when the row is shown. A fixture left hidden therefore
        // has a provider that records nothing.
        if (show) sheet->show();
    }
};

template <class Row>
class UndoProviderTest : public ::testing::Test {};

using RowKinds = ::testing::Types<CheckBoxRow, ComboBoxRow, DateTimeRow, NumberRow>;
// Instantiates every test of the suite once for each of the four rows.
TYPED_TEST_SUITE(UndoProviderTest, RowKinds);

TYPED_TEST(UndoProviderTest, EachWriteIsOneNamedStepThatUndoAndRedoAlternate) {
    Fixture<TypeParam> f;
    const auto v = TypeParam::values();
    EXPECT_EQ(TypeParam::shown(f.control), TypeParam::initial()) << "the control shows the bound value";

    TypeParam::userWrites(f.control, v[0]);
    TypeParam::userWrites(f.control, v[1]);
    ASSERT_EQ(f.stack->count(), 2) << "the sheet's row records on its window's stack";
    EXPECT_EQ(f.stack->text(0), QStringLiteral("Ion Mass"));
    EXPECT_EQ(f.stack->text(1), QStringLiteral("Ion Mass"));
    EXPECT_EQ(f.model->value, v[1]);

    // Each round goes back two steps and forward two, so it ends on v[1], where the next one
    // starts.
    for (int round = 0; round < 3; ++round) {
        f.stack->undo();
        EXPECT_EQ(f.model->value, v[0]) << "round " << round;
        EXPECT_EQ(TypeParam::shown(f.control), v[0]) << "the control follows an undo";
        f.stack->undo();
        EXPECT_EQ(f.model->value, TypeParam::initial()) << "round " << round;
        f.stack->redo();
        EXPECT_EQ(f.model->value, v[0]) << "round " << round;
        f.stack->redo();
        EXPECT_EQ(f.model->value, v[1]) << "round " << round;
        EXPECT_EQ(TypeParam::shown(f.control), v[1]);
    }
    // Undo and redo write through the binding without recording steps of their own.
    EXPECT_EQ(f.stack->count(), 2);

    // Undo restores the value held just before the write, also when it was set elsewhere.
    f.model->value = v[2];
    // The assignment above bypasses the binding, so the control may still show v[1]. The step has
    // to take its old value from the model, not from the control.
    TypeParam::userWrites(f.control, v[0]);
    f.stack->undo();
    EXPECT_EQ(f.model->value, v[2]);
}

TYPED_TEST(UndoProviderTest, AnEqualValueStillRecords) {
    Fixture<TypeParam> f;
    // Writes through the provider directly, because a control may not report a value it already
    // shows: userWrites() of the check box would not even click.
    f.provider->write(TypeParam::initial());
    EXPECT_EQ(f.stack->count(), 1);
    EXPECT_EQ(f.model->value, TypeParam::initial());
}

TYPED_TEST(UndoProviderTest, NoNameGivesEmptyTextAndNoStackRecordsNothing) {
    Fixture<TypeParam> unnamed(std::nullopt);
    TypeParam::userWrites(unnamed.control, TypeParam::values()[0]);
    ASSERT_EQ(unnamed.stack->count(), 1);
    EXPECT_EQ(unnamed.stack->text(0), QString());

    Fixture<TypeParam> noStack;
    // A deleted QObject leaves its parent's list of children, so the window will not delete the
    // stack again.
    delete noStack.stack;
    noStack.sheet->hide();
    noStack.sheet->show();  // the row takes its environment again: there is no stack now
    TypeParam::userWrites(noStack.control, TypeParam::values()[0]);
    EXPECT_EQ(noStack.model->value, TypeParam::values()[0]) << "written unrecorded";

    Fixture<TypeParam> neverShown(QStringLiteral("Ion Mass"), false);
    neverShown.provider->write(TypeParam::values()[0]);
    EXPECT_EQ(neverShown.model->value, TypeParam::values()[0]);
    EXPECT_EQ(neverShown.stack->count(), 0) << "before its first Show the row knows no stack";
}

// For the number field: the second model holds 2400.5 and 2600 is written to it. Undo then puts
// 2400.5 into the first model and leaves 2600 in the second. Hiding and showing the sheet moves
// the existing steps over to the new binding, and from there undo reaches the second model.
TYPED_TEST(UndoProviderTest, UndoAfterARebindButBeforeTheNextShowUsesTheOldBinding) {
    Fixture<TypeParam> f;
    const auto v = TypeParam::values();
    Model<typename TypeParam::T> other;
    other.value = v[1];

    f.provider->setBinding(other.binding());
    EXPECT_EQ(TypeParam::shown(f.control), v[1]);
    TypeParam::userWrites(f.control, v[0]);
    EXPECT_EQ(other.value, v[0]) << "a new write goes through the new binding";
    f.stack->undo();
    EXPECT_EQ(f.model->value, v[1]) << "the undo writes the replaced value through the old binding";
    EXPECT_EQ(other.value, v[0]);

    f.sheet->hide();
    f.sheet->show();
    // The step was undone above, so it is redone first; the second model holds v[0] already and
    // keeps it.
    f.stack->redo();
    EXPECT_EQ(other.value, v[0]);
    f.stack->undo();
    EXPECT_EQ(other.value, v[1]) << "after the next Show the steps use the new binding";
}

TYPED_TEST(UndoProviderTest, StepsWhoseTargetOrRowIsGoneWriteNothingAndLeave) {
    const auto v = TypeParam::values();
    {
        Fixture<TypeParam> f;
        TypeParam::userWrites(f.control, v[0]);
        f.model.reset();  // the edited object is gone
        // The step finds its target gone and marks itself obsolete, and QUndoStack removes such a
        // step instead of keeping it for redo.
        f.stack->undo();
        EXPECT_EQ(f.stack->count(), 0) << "the stack drops the obsolete step";
    }
    {
        Fixture<TypeParam> f;
        TypeParam::userWrites(f.control, v[0]);
        TypeParam::userWrites(f.control, v[1]);
        // Takes the control along, so f.control must not be used after this. The model and the
        // stack live on.
        delete f.sheet;  // the dialog closed; its steps stay on the window's stack
        f.stack->undo();
        EXPECT_EQ(f.model->value, v[1]);
        // Each undo drops just the step it reaches, so the count goes from 2 to 1 to 0 while the
        // model keeps v[1].
        EXPECT_EQ(f.stack->count(), 1);
        f.stack->undo();
        EXPECT_EQ(f.stack->count(), 0);
        EXPECT_EQ(f.model->value, v[1]);
    }
}

}  // namespace
