/*
 * Checks two services of TNumFld on a field whose object name and form name appear in refusal
 * texts: a range-validate handler that can supply its own message, and the unit label that falls
 * back to the parameter type's unit. The fixture sets Max before Min and then the value, so the
 * value 7 lies inside 2..10000 when written. Every check on messages reads the error texts
 * recorded by the ScriptedDialogs member.
 */
#include "toolkit/ui/numfld.h"

#include "tests/support/scripteddialogs.h"

#include <QDialog>

#include <gtest/gtest.h>

using namespace kv::toolkit;
using kv::ui::Icon;

namespace {

class NumFldServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.setObjectName(QStringLiteral("BeeldOptForm"));
        field = new TNumFld(&form);
        field->setObjectName(QStringLiteral("StdDaysValidNumFld"));
        field->setParType(TParType::ptCount);
        field->setMax(10000);
        field->setMin(2);
        field->setValue(7);
    }

    kv::test::ScriptedDialogs dialogs;
    QDialog form;
    TNumFld* field = nullptr;
};

} // namespace

TEST_F(NumFldServicesTest, RangeHandlerMessageReplacesTheStandardOne)
{
    int calls = 0;
    // The handler receives the new value and the field's Min and Max. Setting message makes the
    // field refuse the value with that text, even when the value lies inside Min..Max.
    field->setOnRangeValidate([&](TCustomNumInp*, long double v, long double min, long double max, QString& message) {
        ++calls;
        EXPECT_EQ(min, 2);
        EXPECT_EQ(max, 10000);
        if (v > 365)
            message = QStringLiteral("Meer dan een jaar geldig is niet toegestaan");
    });

    field->setValue(400); // inside Min..Max, refused by the window
    field->setValue(20000); // outside: the window's text, not the standard one
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 2);
    for (const QString& t : dialogs.texts(Icon::Error))
        EXPECT_EQ(t, QStringLiteral("Meer dan een jaar geldig is niet toegestaan"));
    // Both refused writes left the value from SetUp in place.
    EXPECT_EQ(field->value(), 7);

    // Without a message from the window the standard check still holds.
    field->setValue(1);
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 3);
    EXPECT_EQ(dialogs.texts(Icon::Error).last(),
              QStringLiteral("Value of StdDaysValidNumFld (=1), form BeeldOptForm must be between 2 and 10000"));
    field->setValue(30);
    EXPECT_EQ(field->value(), 30);
    // Four handler calls, one for each differing write: 400, 20000, 1 and 30.
    EXPECT_EQ(calls, 4);

    // An equal value changes nothing: no check, no message.
    field->setOnRangeValidate([&](TCustomNumInp*, long double, long double, long double, QString& message) {
        ++calls;
        message = QStringLiteral("nooit");
    });
    // 30 equals the stored value, so the new handler, which would refuse everything, is never
    // reached.
    field->setValue(30);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 3);
    EXPECT_EQ(field->text(), QStringLiteral("30"));
}

TEST_F(NumFldServicesTest, BlankCustomUnitShowsTheTypeUnit)
{
    field->setParType(TParType::ptTime);
    EXPECT_EQ(field->editUnitLabel()->text(), QStringLiteral("[s]"));
    // A custom unit replaces the type's unit only while it holds non-blank text; blanks or an
    // empty string bring back "[s]".
    field->setCustomUnitStr(QStringLiteral("dagen"));
    EXPECT_EQ(field->editUnitLabel()->text(), QStringLiteral("dagen"));
    field->setCustomUnitStr(QStringLiteral("   "));
    EXPECT_EQ(field->editUnitLabel()->text(), QStringLiteral("[s]"));
    field->setCustomUnitStr(QString());
    EXPECT_EQ(field->editUnitLabel()->text(), QStringLiteral("[s]"));
    field->setParType(TParType::ptCount);
    // ptCount has no unit, so the label is empty.
    EXPECT_EQ(field->editUnitLabel()->text(), QString());
}
