/*
 * GUI tests for TFieldForm, built through the SampleForm fixture, for the NumInpDialog helper and
 * for the shared check box pictures. The fixture mutes the number field's beep hook. It also holds
 * a ScriptedDialogs object whose shown() and texts() let each test check which message boxes
 * appeared. Keystrokes reach the fields through typeInto. Modal dialogs are driven from a
 * zero-delay QTimer callback that runs once the dialog's event loop has started.
 */
#include "tests/toolkit/fieldform_fixture.h"

#include "tests/support/scripteddialogs.h"
#include "toolkit/ui/checkboxpictures.h"
#include "toolkit/ui/numinpdlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kv::toolkit;
using kv::test::DutchLocale;
using kv::test::SampleForm;
using kv::ui::Icon;

namespace {

// A press and a release are sent straight to the widget for each character, with the upper-cased
// character as key code and the character itself as text. So "77,25" arrives as five key pairs,
// the comma included.
void typeInto(QWidget* w, const QString& keys)
{
    for (const QChar c : keys) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

class FieldFormTest : public ::testing::Test
{
protected:
    // The beep is replaced by a no-op during each test. TearDown clears the hook so this static
    // setting does not outlive the fixture.
    void SetUp() override { TCustomNumInp::setBeepHook([] {}); }
    void TearDown() override { TCustomNumInp::setBeepHook({}); }

    // Activating the window and processing events delivers the focus change before any keys are
    // typed.
    void showAndFocus(TFieldForm& form, QWidget* field)
    {
        form.show();
        QApplication::setActiveWindow(&form);
        field->setFocus();
        QApplication::processEvents();
    }

    kv::test::ScriptedDialogs dialogs;
};

} // namespace

// Every field except datum is changed. Cancel must then bring back the values remembered when the
// form was shown, including the number's original text.
TEST_F(FieldFormTest, CancelRestoresTheRememberedValues)
{
    DutchLocale dutch;
    SampleForm form(true);
    form.fill();
    const QStringList before = form.values();
    showAndFocus(form, form.aantal);

    form.aantal->selectAll();
    typeInto(form.aantal, QStringLiteral("77,25"));
    form.naam->setFocus(); // leaving the number evaluates it
    form.naam->setText(QStringLiteral("iets anders"));
    form.actief->setChecked(false);
    form.keuze->setChecked(false);
    form.soort->setItemIndex(-1);
    form.kleuren->setState(1, TCheckBoxState::cbChecked);
    form.fust->setCurrentIndex(2);
    form.code->setText(QStringLiteral("Z9"));
    form.opmerking->setPlainText(QStringLiteral("weg"));
    // The typed Dutch "77,25" must already have been evaluated to 77.25, so Cancel rolls back a
    // value the field had accepted.
    ASSERT_EQ(form.aantal->value(), 77.25L);
    for (TFieldBase* f : form.allFields())
        EXPECT_TRUE(f->isChanged() || f == form.datum) << f->getDisplayName().toStdString();

    form.cancelButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.values(), before);
    EXPECT_EQ(form.aantal->text(), QStringLiteral("1234,5"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// reject() puts back the text remembered at show(). A remembered formula such as "2*3" comes back
// as text without any evaluation, while a plain number such as "8" goes through the OnSetNumValue
// handler once.
TEST_F(FieldFormTest, CancelEvaluatesAPlainNumberButNotAFormula)
{
    SampleForm form;
    int evaluations = 0;
    form.aantal->setOnSetNumValue([&](TCustomNumInp*, const QString&, long double&) { ++evaluations; });
    form.aantal->setOnExprCheckVariable([](QObject*, const QString&, bool&, bool&) {});
    form.aantal->setText(QStringLiteral("2*3"));
    form.show();
    form.aantal->setText(QStringLiteral("5"));
    form.keuze->click(); // the user checks the lone radio button
    ASSERT_TRUE(form.keuze->isChecked());
    // The counter is reset so only evaluations made by reject() are counted.
    evaluations = 0;
    form.reject();
    EXPECT_EQ(form.aantal->text(), QStringLiteral("2*3"));
    EXPECT_EQ(evaluations, 0);
    EXPECT_FALSE(form.keuze->isChecked());

    form.aantal->setText(QStringLiteral("8"));
    form.show(); // remembers "8"
    form.aantal->setText(QStringLiteral("9"));
    form.reject();
    EXPECT_EQ(form.aantal->text(), QStringLiteral("8"));
    EXPECT_EQ(evaluations, 1);
}

// An out-of-range value on OK shows exactly one error, keeps the form open and leaves the old
// value of 10. A valid retry then closes the form, and only the edited fields carry changed flags.
TEST_F(FieldFormTest, OkWithAnOutOfRangeNumberStaysOpenThenMarksTheChanges)
{
    SampleForm form;
    form.aantal->setMax(1000);
    form.aantal->setValue(10);
    showAndFocus(form, form.aantal);
    form.aantal->selectAll();
    typeInto(form.aantal, QStringLiteral("5000"));

    form.okButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Error).first(),
              QStringLiteral("Value of Aantal (=5000), form SampleForm must be between 0 and 1000"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.aantal->value(), 10);

    form.aantal->selectAll();
    typeInto(form.aantal, QStringLiteral("50"));
    form.naam->setText(QStringLiteral("nieuw"));
    form.okButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.aantal->value(), 50);
    EXPECT_TRUE(form.aantal->changedFlag());
    EXPECT_TRUE(form.naam->changedFlag());
    EXPECT_FALSE(form.actief->changedFlag());
    // The error count is still one, so the accepted retry raised no new error.
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
}

TEST_F(FieldFormTest, ButtonsRestoreTextsAndAssign)
{
    SampleForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FieldForm"));
    for (const char* name : {"OKbtn", "Cancelbtn", "HelpBtn"})
        EXPECT_NE(form.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.helpButton()->text(), QStringLiteral("&Help"));
    form.show();
    form.resize(500, 300);
    // QRect::right() and bottom() are x+width-1 and y+height-1, so these checks pin the help
    // button to an 8 pixel margin from the 500 by 300 edges.
    EXPECT_EQ(form.helpButton()->geometry().right(), 500 - 8 - 1);
    EXPECT_EQ(form.helpButton()->geometry().bottom(), 300 - 8 - 1);
    EXPECT_LT(form.okButton()->x(), form.cancelButton()->x());
    form.hide();

    int helpShown = -1;
    // The help handler is static, and resetting it afterwards keeps it from reaching other tests.
    TFieldForm::setHelpHandler([&](int context) { helpShown = context; });
    form.setHelpContext(42);
    form.helpButton()->click();
    EXPECT_EQ(helpShown, 42);
    TFieldForm::setHelpHandler({});

    // RestoreTexts: the copies taken at creation; without All only fields that are showing.
    auto* tabs = new QTabWidget(&form);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, QStringLiteral("Een"));
    tabs->addTab(page2, QStringLiteral("Twee"));
    auto* front = new TStringFld(page1);
    front->setObjectName(QStringLiteral("Voor"));
    auto* back = new TStringFld(page2);
    back->setObjectName(QStringLiteral("Achter"));
    // Both fields are added after construction, and formCreate() takes their current empty texts
    // as the copies. With false only the field on the visible first tab is reset.
    form.formCreate();
    form.show();
    QApplication::processEvents();
    front->setText(QStringLiteral("a"));
    back->setText(QStringLiteral("b"));
    form.restoreTexts(false);
    EXPECT_EQ(front->text(), QString());
    EXPECT_EQ(back->text(), QStringLiteral("b"));
    form.restoreTexts(true);
    EXPECT_EQ(back->text(), QString());
    EXPECT_FALSE(form.isRestoring());
    form.hide();

    SampleForm source(true);
    source.fill();
    SampleForm target(true);
    // Values copy between forms of the same class. Another form class, or a field of a different
    // type, raises AssignError.
    target.assign(source);
    EXPECT_EQ(target.values(), source.values());
    TNumInpDlgForm other;
    try {
        target.assign(other);
        ADD_FAILURE() << "assigned from another form class";
    } catch (const AssignError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot assign a TNumInpDlgForm to a TFieldForm"));
    }
    EXPECT_THROW(source.naam->assignFrom(source.aantal), AssignError);
}

TEST_F(FieldFormTest, NumInpDialogStartsAtMaxAndReturnsTheValueOnOk)
{
    long double value = 250;
    QString startText;
    bool helpVisible = true;
    // This callback fires inside NumInpDialog's modal loop below and finds the dialog as the
    // active modal widget. An ASSERT_NE failure there only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TNumInpDlgForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Aantal stelen"));
        EXPECT_EQ(form->numFld1()->editLabel()->text(), QStringLiteral("Hoeveel?"));
        EXPECT_TRUE(form->numFld1()->editUnitLabel()->isHidden());
        EXPECT_EQ(form->focusWidget(), form->numFld1());
        startText = form->numFld1()->text();
        helpVisible = form->helpButton()->isVisible();
        form->numFld1()->selectAll();
        typeInto(form->numFld1(), QStringLiteral("60,5"));
        form->okButton()->click();
    });
    // Help context 0 hides the help button. The start value 250 lies above the maximum of 100, so
    // the field shows "100". On OK the typed 60,5 is written back through value.
    EXPECT_TRUE(NumInpDialog(QStringLiteral("Aantal stelen"), QStringLiteral("Hoeveel?"), 0, TNumericType::ntGeneral, 2,
                             10, 100, value, FormatSettings::fromLocale(QLocale(QLocale::Dutch, QLocale::Netherlands))));
    EXPECT_EQ(startText, QStringLiteral("100"));
    EXPECT_FALSE(helpVisible);
    EXPECT_EQ(value, 60.5L);

    // Cancel leaves the value; a value below Min starts at Min, and Min holds.
    value = 3;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TNumInpDlgForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        startText = form->numFld1()->text();
        helpVisible = form->helpButton()->isVisible();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Enter Numerical Value"));
        EXPECT_EQ(form->numFld1()->editLabel()->text(), QStringLiteral("Enter value"));
        EXPECT_EQ(form->numFld1()->min(), 10);
        form->cancelButton()->click();
    });
    // An empty title and label bring up the defaults. The start value 3 lies below the minimum of
    // 10, so the field shows "10". Help context 7 leaves help visible, and Cancel returns false
    // with value untouched.
    EXPECT_FALSE(NumInpDialog(QString(), QString(), 7, TNumericType::ntGeneral, 2, 10, 100, value, FormatSettings()));
    EXPECT_EQ(startText, QStringLiteral("10"));
    EXPECT_TRUE(helpVisible);
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST(CheckBoxPicturesTest, TwoDifferentPicturesFromTheStyle)
{
    const CheckBoxPictures& p = checkBoxPictures();
    ASSERT_FALSE(p.unchecked.isNull());
    ASSERT_EQ(p.unchecked.size(), p.checked.size());
    EXPECT_NE(p.unchecked.toImage(), p.checked.toImage());
    // A second call returns the same object.
    EXPECT_EQ(&checkBoxPictures(), &p);
}
