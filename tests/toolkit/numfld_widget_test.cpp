/*
 * Drives TNumFld through synthetic key events, focus changes and clipboard pastes inside a shown
 * dialog, under a Dutch default locale so ',' is the decimal separator and '.' groups thousands.
 * Moving focus from a field to another widget evaluates it, which is why the fixture places an OK
 * button on the form. Beeps are counted through a static hook, and error texts are read from the
 * ScriptedDialogs member. TearDown resets the hook and the default locale because both are
 * process-wide and would otherwise reach later tests.
 */
#include "toolkit/expr/parser.h"
#include "toolkit/ui/numfld.h"

#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLocale>
#include <QPushButton>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::toolkit;
using kv::ui::Icon;

namespace {

// Sends a press and a matching release straight to the widget with sendEvent, so both are handled
// before this returns; text carries the character the key produces.
void keyClick(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Each character is sent as its upper-case code, which for letters equals the Qt key code, plus
// the character itself as text; so 'x' arrives as Key_X with text "x".
void keyClicks(QWidget* w, const QString& keys)
{
    for (const QChar c : keys)
        keyClick(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

class NumFldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        // Replaces the real beep so refused keys can be counted; the hook is static, hence the
        // reset in TearDown.
        TCustomNumInp::setBeepHook([this] { ++beeps; });
        form.setObjectName(QStringLiteral("AflOptForm"));
        other = new QPushButton(QStringLiteral("OK"), &form);
        // Placed below the fields that makeField puts at y 10.
        other->move(0, 100);
    }
    void TearDown() override
    {
        TCustomNumInp::setBeepHook({});
        QLocale::setDefault(QLocale::c());
    }

    // A field as the delivery settings window sets it up, properties in their stored order.
    TNumFld* makeField(const char* name, TParType parType, long double min, long double max, long double value)
    {
        auto* f = new TNumFld(&form);
        f->setObjectName(QString::fromLatin1(name));
        f->move(120, 10);
        f->setParType(parType);
        // Max goes before Min, then the value, matching the stored order. A program write is
        // range-checked too, so the value must fit the bounds already set.
        f->setMax(max);
        f->setMin(min);
        f->setValue(value);
        return f;
    }

    void showAndFocus(TNumFld* f)
    {
        form.show();
        // The window must be active for setFocus to give real keyboard focus. processEvents
        // delivers the focus change before any keys are sent.
        QApplication::setActiveWindow(&form);
        f->setFocus();
        QApplication::processEvents();
    }

    void type(TNumFld* f, const QString& keys)
    {
        // Selecting all first makes the keys replace the whole text instead of inserting at the
        // cursor.
        f->selectAll();
        keyClicks(f, keys);
    }

    kv::test::ScriptedDialogs dialogs;
    QDialog form;
    QPushButton* other = nullptr;
    int beeps = 0;
};

} // namespace

TEST_F(NumFldTest, RangeRefusalKeepsTheOldValueAndNamesFieldAndForm)
{
    // The maximum is 32767, so the 40000 typed below is out of range.
    TNumFld* f = makeField("StdFustenperkar", TParType::ptCount, 0, 32767, 36);
    showAndFocus(f);
    type(f, QStringLiteral("40000"));
    other->setFocus(); // leaving the field evaluates it
    QApplication::processEvents();

    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Error).first(),
              QStringLiteral("Value of StdFustenperkar (=40000), form AflOptForm must be between 0 and 32767"));
    EXPECT_EQ(f->value(), 36);
    // lastValid reports the outcome of the latest evaluation, here the refused one.
    EXPECT_FALSE(f->lastValid());
    EXPECT_TRUE(f->hasFocus()); // back in the field to correct it
    EXPECT_EQ(f->integerValue(), 0); // a refused text reads as 0, after a second message
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 2);

    type(f, QStringLiteral("40"));
    // evaluateText returns true when the text reads as a number inside Min..Max, and stores that
    // value.
    EXPECT_TRUE(f->evaluateText());
    EXPECT_EQ(f->integerValue(), 40);
    EXPECT_TRUE(f->lastValid());
}

TEST_F(NumFldTest, EscapeUndoesTheLastKeyAndSelectsAll)
{
    TNumFld* f = makeField("StdFustenperkar", TParType::ptCount, 0, 32767, 36);
    showAndFocus(f);
    // Position 2 is the end of "36", so the typed 5 is appended.
    f->setCursorPosition(2);
    keyClicks(f, QStringLiteral("5"));
    EXPECT_EQ(f->text(), QStringLiteral("365"));
    // Escape puts back the text from before the last key and selects all of it.
    keyClick(f, Qt::Key_Escape);
    EXPECT_EQ(f->text(), QStringLiteral("36"));
    EXPECT_EQ(f->selectedText(), QStringLiteral("36"));
    keyClicks(f, QStringLiteral("x"));
    EXPECT_EQ(f->text(), QStringLiteral("36")); // dropped silently
    EXPECT_EQ(beeps, 0);
    f->setCursorPosition(1);
    keyClicks(f, QStringLiteral("-")); // a minus inside the number beeps
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f->text(), QStringLiteral("36"));
}

TEST_F(NumFldTest, CancelButtonWithFocusSkipsTheRangeCheck)
{
    // Max is 100, so the typed 500 would be refused if it were checked.
    TNumFld* f = makeField("Stdperfust", TParType::ptCount, 0, 100, 5);
    auto* cancel = new QPushButton(QStringLiteral("Annuleren"), &form);
    // Focus moves to this button, named Cancelbtn, and the out-of-range text then goes unchecked:
    // no error is recorded.
    cancel->setObjectName(QStringLiteral("Cancelbtn"));
    showAndFocus(f);
    type(f, QStringLiteral("500"));
    cancel->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty());
}

TEST_F(NumFldTest, DutchSeparatorTypedAndEitherSeparatorPasted)
{
    // A ptTime field with Min 0,2; after evaluation its text shows three decimals.
    TNumFld* f = makeField("ImagesPostboxRefreshIntervalNumFld", TParType::ptTime, 0.2L, 100, 1);
    showAndFocus(f);
    type(f, QStringLiteral("2.5")); // '.' is no key of a Dutch field
    EXPECT_EQ(f->text(), QStringLiteral("25"));
    type(f, QStringLiteral("2,5"));
    EXPECT_TRUE(f->evaluateText());
    EXPECT_DOUBLE_EQ(static_cast<double>(f->value()), 2.5);
    // Evaluation rewrites the text in the field's format, "2,5" becoming "2,500".
    EXPECT_EQ(f->text(), QStringLiteral("2,500"));

    // A paste accepts either separator and is evaluated at once, without the field losing focus.
    for (const char* pasted : {"3.25", "3,25"}) {
        f->selectAll();
        QApplication::clipboard()->setText(QString::fromLatin1(pasted));
        keyClick(f, Qt::Key_V, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(static_cast<double>(f->value()), 3.25) << pasted;
        EXPECT_EQ(f->text(), QStringLiteral("3,250"));
    }
    f->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    // Text that is no number reads as 0, and 0 lies below this field's Min of 0,2.
    keyClick(f, Qt::Key_V, Qt::ControlModifier);
    // 0 lies below the minimum of 0,2: refused, the old value stays
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(f->value()), 3.25);
}

TEST_F(NumFldTest, PastedTextThatIsNoNumberGivesZero)
{
    // Min 0 admits the 0 that unreadable pasted text becomes; 99999999 exceeds the maximum of
    // 32767000.
    TNumFld* f = makeField("Stdperfust", TParType::ptCount, 0, 32767000, 200);
    showAndFocus(f);
    f->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    keyClick(f, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->value(), 0);
    EXPECT_EQ(f->text(), QStringLiteral("0"));
    f->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("99999999"));
    keyClick(f, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
    // The refused paste keeps the 0 left by the earlier paste.
    EXPECT_EQ(f->value(), 0);
}

TEST_F(NumFldTest, EmptyTextGivesZeroOrNaN)
{
    struct
    {
        bool allowEmpty;
        bool clearIsNaN;
        const char* text;
        bool nan;
    } cases[] = {{false, false, "0", false}, {true, false, "", false}, {true, true, "", true}};
    for (const auto& c : cases) {
        TNumFld* f = makeField("Stdpereenheid", TParType::ptCount, 0, 32767000, 7);
        f->setAllowEmpty(c.allowEmpty);
        f->setClearIsNaN(c.clearIsNaN);
        f->setText(QString());
        EXPECT_TRUE(f->evaluateText());
        EXPECT_EQ(f->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(std::isnan(f->value()), c.nan);
        if (!c.nan) {
            EXPECT_EQ(f->value(), 0);
        }
        f->clear();
        EXPECT_EQ(std::isnan(f->value()), c.clearIsNaN);
        // Each case builds a fresh field and deletes it, so no setting carries over to the next.
        delete f;
    }
    TNumFld* f = makeField("Stdpereenheid", TParType::ptCount, 0, 10, 7);
    // A NaN value shows as empty text; a number written after it shows normally.
    f->setValue(std::nanl(""));
    EXPECT_TRUE(f->text().isEmpty());
    f->setValue(3);
    EXPECT_EQ(f->text(), QStringLiteral("3"));
}

TEST_F(NumFldTest, OnlyZeroPassesWhenMinAndMaxAreZero)
{
    // Built without makeField, so Min and Max are never set and both stay 0.
    auto* f = new TNumFld(&form);
    f->setObjectName(QStringLiteral("CameraVolgNrNumFld"));
    f->setDataType(TDataType::dtInteger);
    f->setText(QStringLiteral("0"));
    EXPECT_TRUE(f->evaluateText());
    f->setText(QStringLiteral("2"));
    EXPECT_FALSE(f->evaluateText());
    // value(0) yields an empty string when nothing was recorded, so the comparison fails instead
    // of indexing past the end.
    EXPECT_EQ(dialogs.texts(Icon::Error).value(0),
              QStringLiteral("Value of CameraVolgNrNumFld (=2), form AflOptForm must be between 0 and 0"));
    f->setValue(5); // a program write is checked too
    EXPECT_EQ(f->value(), 0);
}

TEST_F(NumFldTest, FormulasEvaluateAndRefusedResultsAreNotStored)
{
    TNumFld* f = makeField("Formula", TParType::ptCount, 0, 10, 1);
    // The ID string names the field in parser error messages, as the "in Lengte" check below
    // shows.
    f->setCustomIDstring(QStringLiteral("Lengte"));
    f->setOnExprCheckVariable([](QObject*, const QString&, bool&, bool&) {});
    showAndFocus(f);
    // The value already reflects the typed formula after the keys, with no explicit evaluation or
    // focus change.
    type(f, QStringLiteral("2*pi*0,15"));
    EXPECT_NEAR(static_cast<double>(f->value()), 2 * M_PI * 0.15, 1e-12);
    EXPECT_EQ(f->text(), QStringLiteral("2*pi*0,15")); // the formula stays as typed

    f->setText(QStringLiteral("MAX(3,4)^2"));
    // MAX(3,4)^2 is 16, above the maximum of 10, so evaluation fails with one message.
    EXPECT_FALSE(f->evaluateText());
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_FALSE(f->lastValid());
    EXPECT_NEAR(static_cast<double>(f->value()), 2 * M_PI * 0.15, 1e-12) << "refused and not stored";

    // A parser error is thrown as ESyntaxError from evaluateText rather than returned as false.
    f->setText(QStringLiteral("2^3^2"));
    try {
        f->evaluateText();
        FAIL() << "no parser error";
    } catch (const ESyntaxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("in Lengte")));
    }
    // leaving the field shows the parser's error instead of ending the program
    f->setText(QStringLiteral("1/0"));
    // On focus-out the parser's exception is turned into a dialog message.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Floating point division by zero")));
}

TEST_F(NumFldTest, UnitsCouplingsAndColours)
{
    auto* f = new TNumFld(&form);
    f->setDataType(TDataType::dtInteger);
    // Setting a parameter type turns an integer field into dtExtended with ntParType. Setting
    // dtInteger afterwards clears the parameter type and returns to ntGeneral.
    f->setParType(TParType::ptLength);
    EXPECT_EQ(f->dataType(), TDataType::dtExtended);
    EXPECT_EQ(f->numericType(), TNumericType::ntParType);
    f->setDataType(TDataType::dtInteger);
    EXPECT_EQ(f->parType(), TParType::ptNone);
    EXPECT_EQ(f->numericType(), TNumericType::ntGeneral);

    f->setDataType(TDataType::dtExtended);
    f->setParType(TParType::ptLength);
    f->setMax(1000);
    f->setMin(-1000);
    // Imperial length is shown in inches: the stored 0,0254 m shows as 1, and a typed 2 is stored
    // as 0,0508 m.
    f->setUnitSystem(TUnitSystem::usImperial);
    f->setValue(0.0254L);
    EXPECT_EQ(f->text(), QStringLiteral("1"));
    EXPECT_EQ(f->editUnitLabel()->text(), QStringLiteral("[in]"));
    f->setText(QStringLiteral("2"));
    ASSERT_TRUE(f->evaluateText());
    EXPECT_NEAR(static_cast<double>(f->value()), 0.0508, 1e-15);

    f->setCustomUnitStr(QStringLiteral(" [mm]"));
    EXPECT_EQ(f->editUnitLabel()->text(), QStringLiteral(" [mm]"));
    // The caption label and the unit label carry fixed object names.
    EXPECT_EQ(f->editLabel()->objectName(), QStringLiteral("SubLabel1"));
    EXPECT_EQ(f->editUnitLabel()->objectName(), QStringLiteral("SubLabel2"));

    // The text colour follows the sign of the value: the negative colour for the negative value,
    // and the palette's normal colour again for the positive one.
    f->setNegativeColor(Qt::red);
    const QColor normal = f->palette().color(QPalette::Text);
    f->setValue(-0.0254L);
    EXPECT_EQ(f->palette().color(QPalette::Text), QColor(Qt::red));
    f->setValue(0.0254L);
    EXPECT_EQ(f->palette().color(QPalette::Text), normal);
}

TEST_F(NumFldTest, LabelsFollowTheField)
{
    auto* f = new TNumFld(&form);
    form.show();
    f->editLabel()->setText(QStringLiteral("Aantal per fust"));
    f->editLabel()->adjustSize();
    // Field at 200,50, 85x20. The caption sits left of it with a 4-pixel gap and is centred
    // vertically; the unit label starts 4 pixels past the right edge, at 289.
    f->setGeometry(200, 50, 85, 20);
    const QLabel* cap = f->editLabel();
    const QLabel* unit = f->editUnitLabel();
    EXPECT_EQ(cap->x(), 200 - cap->width() - 4);
    EXPECT_EQ(cap->y(), 50 + (20 - cap->height()) / 2);
    EXPECT_EQ(unit->x(), 200 + 85 + 4);
    f->setEditLabelPosition(TLabelPosition::lpAbove);
    // Above: the caption is left-aligned with the field, 4 pixels above its top.
    EXPECT_EQ(cap->pos(), QPoint(200, 50 - cap->height() - 4));
    f->editLabel()->setAlignment(Qt::AlignHCenter);
    // placeLabels repositions the caption after each alignment change.
    f->placeLabels();
    // Centred: for example, a caption 45 wide gives x = round((400 + 85 - 45) / 2) = 220.
    EXPECT_EQ(cap->x(), static_cast<int>(std::lround((2 * 200 + 85 - cap->width()) / 2.0)));
    f->editLabel()->setAlignment(Qt::AlignRight);
    f->placeLabels();
    EXPECT_EQ(cap->x(), 200 + 85 - cap->width());
    f->editLabel()->setAlignment(Qt::AlignLeft);
    f->setEditLabelSpacing(0);
    f->setEditLabelPosition(TLabelPosition::lpBelow);
    // Below with spacing 0: y = 50 + 20 = 70.
    EXPECT_EQ(cap->pos(), QPoint(200, 70));
    f->move(10, 10); // the labels move with the field
    // Moving the field to 10,10 puts the caption at 10, 10 + 20.
    EXPECT_EQ(cap->pos(), QPoint(10, 30));
    EXPECT_EQ(unit->x(), 10 + 85 + 4);

    EXPECT_TRUE(cap->isVisible());
    // Hiding the unit leaves the caption shown. Hiding the field hides both labels, and disabling
    // the field disables the caption.
    f->setUnitVisible(false);
    EXPECT_FALSE(unit->isVisible());
    f->setVisible(false);
    EXPECT_FALSE(cap->isVisible());
    f->setVisible(true);
    f->setEnabled(false);
    EXPECT_FALSE(cap->isEnabled());
}

TEST_F(NumFldTest, PresetsOfTheSettingsWindowComeOutAsStored)
{
    struct Row
    {
        const char* name;
        TNumFldPreset preset;
        const char* text;
        const char* unit;
        TDataType dataType;
        TNumericType numericType;
        int maxLength;
    };
    // Each preset sets only some properties and leaves the rest unset; unitVisible is optional and
    // read with value_or(true) below.
    TNumFldPreset count;
    count.max = 32767;
    count.min = 0;
    count.numericType = TNumericType::ntParType;
    count.value = 36;
    count.parType = TParType::ptCount;
    count.allowEmpty = true;
    TNumFldPreset offset;
    offset.max = 1000;
    offset.min = -1000;
    offset.numericType = TNumericType::ntParType;
    offset.value = -2.5L;
    offset.parType = TParType::ptLength;
    offset.customUnitStr = QStringLiteral(" [mm]");
    TNumFldPreset port;
    port.dataType = TDataType::dtInteger;
    port.max = 64000;
    port.min = 0;
    port.value = 25;
    port.unitVisible = false;
    TNumFldPreset money;
    money.dataType = TDataType::dtDouble;
    money.decimals = 2;
    money.max = 1000000000;
    money.min = 0;
    money.numericType = TNumericType::ntCurrency;
    money.value = 1234.5L;
    // Each row expects maxLength 12. Fields that are not ntParType keep the unit label text
    // "Unit", while ptCount has an empty unit. The currency value uses the Dutch currency layout.
    const Row rows[] = {
        {"StdFustenperkar", count, "36", "", TDataType::dtExtended, TNumericType::ntParType, 12},
        {"DirLevXoff", offset, "-2,5", " [mm]", TDataType::dtExtended, TNumericType::ntParType, 12},
        {"SMTPPortnrNumFld", port, "25", "Unit", TDataType::dtInteger, TNumericType::ntGeneral, 12},
        {"DirLevStdFustPrijs", money, "€ 1.234,50", "Unit", TDataType::dtDouble, TNumericType::ntCurrency, 12},
    };
    QList<TNumFld*> fields;
    for (const Row& r : rows) {
        auto* f = new TNumFld(&form);
        f->setObjectName(QString::fromLatin1(r.name));
        applyPreset(*f, r.preset);
        fields << f;
    }
    form.show(); // the form shows its fields after loading them
    for (int i = 0; i < fields.size(); ++i) {
        const Row& r = rows[i];
        TNumFld* f = fields[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(f->text(), QString::fromUtf8(r.text));
        EXPECT_EQ(f->editUnitLabel()->text(), QString::fromUtf8(r.unit));
        EXPECT_EQ(f->dataType(), r.dataType);
        EXPECT_EQ(f->numericType(), r.numericType);
        EXPECT_EQ(f->maxLength(), r.maxLength);
        // The unit label is visible unless the preset switched it off.
        EXPECT_EQ(f->editUnitLabel()->isVisible(), r.preset.unitVisible.value_or(true));
    }
    // Applying the presets in this order raises no range error.
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty());
}
