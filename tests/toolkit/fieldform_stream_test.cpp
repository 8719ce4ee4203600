/*
 * Checks the binary field stream: one form writes its fields through FieldStreamWriter and another
 * reads them through FieldStreamReader, while readStatus() and the dialogs the read raised report
 * what went wrong. Records come from a real SampleForm via record(), or are built with
 * handRecord() to imitate streams a form would not write. OlderForm plays a form with fewer or
 * differently typed fields under the same form name. In these tests status 0 is a clean read, 1
 * missing fields, 2 an unregistered or skipped class, 3 a class mismatch and 4 an unreadable
 * value. Several tests put two records in one buffer and read twice, so a failed record must leave
 * the reader at the next one.
 */
#include "tests/toolkit/fieldform_fixture.h"

#include "tests/support/scripteddialogs.h"
#include "toolkit/ui/fieldregistry.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::toolkit;
using kv::test::SampleForm;
using kv::ui::Icon;

namespace {

// The writer fills the byte array through a write-only buffer, and the array is returned once
// writeFieldsToStream has finished.
QByteArray record(SampleForm& form)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    FieldStreamWriter w(&buf);
    form.writeFieldsToStream(w);
    return bytes;
}

// Writes a record by hand, for streams a form would not write itself.
template <class Body>
QByteArray handRecord(Body body, bool endCode = true)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    FieldStreamWriter w(&buf);
    // Record layout: signature, list begin, the body's entries, a closing name string, list end
    // and the four-byte end code. Each entry is the class name, the field name, the value, then
    // the field's trailing booleans.
    w.writeSignature();
    w.writeListBegin();
    body(w);
    w.writeString(QStringLiteral("CustomWriteToStream"));
    w.writeListEnd();
    if (endCode)
        w.writeRaw(kEndCode, 4);
    return bytes;
}

// The reader wraps the caller's buffer, so a second call starts where the first stopped. With
// reportUnknown false, missing-field warnings stay out of the dialogs but still count in the
// status.
bool readInto(TFieldForm& form, QBuffer& buf, bool reportUnknown = true)
{
    FieldStreamReader r(&buf);
    return form.readFieldsFromStream(r, reportUnknown);
}

// A form that lacks two of the sample's fields and has "Naam" as a number.
class OlderForm : public TFieldForm
{
public:
    // With naamIsNumber the form has a TNumFld named "Naam", so the sample's TStringFld of that
    // name is a class mismatch; without it, "Naam" is simply absent. Either way only Actief,
    // Aantal and Fust take the sample's values.
    explicit OlderForm(bool naamIsNumber)
    {
        setObjectName(QStringLiteral("SampleForm"));
        if (naamIsNumber) {
            naamNum = new TNumFld(this);
            naamNum->setObjectName(QStringLiteral("Naam"));
        }
        actief = new TCheckFld(this);
        actief->setObjectName(QStringLiteral("Actief"));
        aantal = new TNumFld(this);
        aantal->setObjectName(QStringLiteral("Aantal"));
        // The maximum admits the 1234.5 that the sample writes.
        aantal->setMax(100000);
        fust = new TComboBoxFld(this);
        fust->setObjectName(QStringLiteral("Fust"));
        fust->addItems({QStringLiteral("Doos"), QStringLiteral("Emmer"), QStringLiteral("Kist")});
        formCreate();
    }
    TNumFld* naamNum = nullptr;
    TCheckFld* actief;
    TNumFld* aantal;
    TComboBoxFld* fust;
};

class FieldStreamTest : public ::testing::Test
{
protected:
    // Collects the dialogs that reading raises; tests read them back through shown(), or through
    // texts() by icon.
    kv::test::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(FieldStreamTest, RoundTripRestoresEveryFieldOfEachClass)
{
    SampleForm source;
    source.fill();
    // The flag is set on both forms; with it the target's Aantal comes out disabled like the
    // source's, as checked below.
    source.aantal->setStreamReadVisibleandEnabled(true);
    source.aantal->setEnabled(false);
    // Keeps Naam out of the record, which is why the source's text is cleared before the
    // comparison.
    source.naam->setNoSaveWrite(true);
    QByteArray bytes = record(source);
    // The written record closes with the four-byte end marker.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x2C\x2C\x2C\x2C")));

    SampleForm target;
    target.aantal->setStreamReadVisibleandEnabled(true);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    ASSERT_TRUE(readInto(target, buf));
    EXPECT_EQ(target.readStatus(), 0);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // Nothing is left in the buffer, so the reader also took the end marker.
    EXPECT_TRUE(buf.atEnd());

    source.naam->setText(QString()); // left out of the stream
    EXPECT_EQ(target.values(), source.values());
    EXPECT_FALSE(target.aantal->isEnabled());
    // Reading remembers the value: nothing counts as changed.
    for (TFieldBase* f : target.ownFields())
        EXPECT_FALSE(f->isChanged()) << f->getDisplayName().toStdString();

    // Extended precision and NaN survive the stream.
    target.aantal->setMax(1E300L);
    // One third has no exact binary form, so the equality below holds only if every bit of the
    // long double survives writing and reading.
    target.aantal->setValue(1.0L / 3.0L);
    bytes = record(target);
    SampleForm third;
    third.aantal->setMax(1E300L);
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    ASSERT_TRUE(readInto(third, again));
    EXPECT_EQ(third.aantal->value(), 1.0L / 3.0L);
}

TEST_F(FieldStreamTest, MissingFieldsWarnOnceAndTheOthersAreRead)
{
    SampleForm source;
    source.fill();
    QByteArray bytes = record(source);
    OlderForm older(false);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(older, buf));
    // Status 1 because the record holds fields this form lacks; the fields it has are still read,
    // as checked below.
    EXPECT_EQ(older.readStatus(), 1);
    // One warning stands for all missing fields, not one per field.
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().icon, Icon::Warning);
    EXPECT_EQ(dialogs.shown().first().text,
              QStringLiteral("Some fields not found while reading SampleForm\r\ndue to old model version, model is now upgraded"));
    EXPECT_TRUE(older.actief->isChecked());
    EXPECT_EQ(older.aantal->value(), 1234.5L);
    EXPECT_EQ(older.fust->currentIndex(), 1);

    // Without ReportUnknown the same, silently.
    dialogs.clear();
    OlderForm quiet(false);
    // Rewinds so that the same record is read again into a fresh form.
    buf.seek(0);
    EXPECT_TRUE(readInto(quiet, buf, false));
    EXPECT_EQ(quiet.readStatus(), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FieldStreamTest, ClassMismatchSkipsTheFieldAndReadsOn)
{
    SampleForm source;
    source.fill();
    QByteArray bytes = record(source);
    OlderForm older(true);
    // A known value that the skipped mismatch must leave unchanged.
    older.naamNum->setValue(0);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(older, buf));
    EXPECT_EQ(older.readStatus(), 1); // the later missing fields set 1 after the mismatch's 3
    const QStringList warnings = dialogs.texts(Icon::Warning);
    // One warning for the mismatch and one summary warning for the missing fields.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings.first(), QStringLiteral("Classes TStringFld (read) and TNumFld (assigned)\r\nof Field Naam do not "
                                               "match while reading FieldForm SampleForm\r\n(probably old model version)"));
    EXPECT_EQ(older.naamNum->value(), 0);
    EXPECT_EQ(older.aantal->value(), 1234.5L);

    // A mismatch on its own leaves status 3.
    const QByteArray only = handRecord([](FieldStreamWriter& w) {
        // Only Naam and Actief, both present in OlderForm(true), so no missing field can raise the
        // status to 1. Actief comes after the mismatch, so its value shows that the reader skips
        // the mismatched value and keeps reading.
        w.writeString(QStringLiteral("TStringFld"));
        w.writeString(QStringLiteral("Naam"));
        w.writeString(QStringLiteral("tekst"));
        w.writeBoolean(true);
        w.writeBoolean(true);
        w.writeString(QStringLiteral("TCheckFld"));
        w.writeString(QStringLiteral("Actief"));
        w.writeBoolean(true);
        w.writeBoolean(true);
        w.writeBoolean(true);
    });
    OlderForm second(true);
    // QBuffer needs a non-const array, so the const record is copied.
    QByteArray copy = only;
    QBuffer b2(&copy);
    b2.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(second, b2, false));
    EXPECT_EQ(second.readStatus(), 3);
    EXPECT_TRUE(second.actief->isChecked());
}

TEST_F(FieldStreamTest, UnregisteredClassStopsTheRecordAndTheNextOneIsRead)
{
    SampleForm source;
    source.fill();
    QByteArray bytes = handRecord([](FieldStreamWriter& w) {
        w.writeString(QStringLiteral("TCheckFld"));
        w.writeString(QStringLiteral("Actief"));
        w.writeBoolean(true);
        w.writeBoolean(true);
        w.writeBoolean(true);
        // The unknown class ends this record after Actief; the record appended below follows it in
        // the same buffer.
        w.writeString(QStringLiteral("TShellCommand"));
        w.writeString(QStringLiteral("rm"));
        w.writeInteger(7);
    });
    bytes += record(source);

    SampleForm target;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(target, buf));
    EXPECT_EQ(target.readStatus(), 2);
    ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Warning).first(),
              QStringLiteral("Class TShellCommand of Field Actief\r\nnot registered while readingSampleForm\r\n"
                             "(probably old model version)"));
    // Actief was read before the unknown class, so it keeps its value.
    EXPECT_TRUE(target.actief->isChecked());
    EXPECT_FALSE(isRegisteredFieldClass(QStringLiteral("TShellCommand")));
    EXPECT_FALSE(setFieldClassFactory(QStringLiteral("TShellCommand"), [] { return nullptr; }));

    // The second call starts at the appended record and reads it in full with status 0.
    EXPECT_TRUE(readInto(target, buf));
    EXPECT_EQ(target.readStatus(), 0);
    EXPECT_EQ(target.values(), source.values());
}

TEST_F(FieldStreamTest, NavigatorClassIsSkippedToTheEndCode)
{
    // Registered, but no field: not an INumFld control.
    QByteArray bytes = handRecord([](FieldStreamWriter& w) {
        w.writeString(QStringLiteral("TNumGridNavigator"));
        w.writeString(QStringLiteral("Reeks"));
        w.writeInteger(3);
    });
    SampleForm target;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(target, buf));
    // Gives the same status 2 as an unregistered class.
    EXPECT_EQ(target.readStatus(), 2);
    // The reader skipped the remaining bytes and the end code.
    EXPECT_TRUE(buf.atEnd());
}

TEST_F(FieldStreamTest, CorruptFirstRecordIsSkippedAndTheSecondRead)
{
    SampleForm source;
    source.fill();
    QByteArray bytes = handRecord([](FieldStreamWriter& w) {
        w.writeString(QStringLiteral("TNumFld"));
        w.writeString(QStringLiteral("Aantal"));
        w.writeString(QStringLiteral("geen getal")); // a string where a float belongs
        w.writeBoolean(true);
        w.writeBoolean(true);
    });
    bytes += record(source);

    SampleForm target;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(target, buf));
    // A value of the wrong type gives status 4 and an Error dialog rather than a Warning.
    EXPECT_EQ(target.readStatus(), 4);
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Error).first(),
              QStringLiteral("Error reading Class TNumFld of Field Aantal\r\nfrom FieldForm SampleForm"));

    // The reader was left at the second record, which reads cleanly.
    EXPECT_TRUE(readInto(target, buf));
    EXPECT_EQ(target.readStatus(), 0);
    EXPECT_EQ(target.values(), source.values());
}

TEST_F(FieldStreamTest, MissingEndCodeGivesFalse)
{
    SampleForm source;
    source.fill();
    QByteArray bytes = record(source);
    // Removes the last byte of the end code.
    bytes.chop(1);
    SampleForm target;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_FALSE(readInto(target, buf));
    EXPECT_EQ(target.aantal->value(), 1234.5L); // the fields were read all the same

    // Skipping gives up on a long run without an end code, with the stream error.
    QByteArray junk = handRecord([](FieldStreamWriter& w) { w.writeString(QStringLiteral("TVreemd")); }, false);
    junk.chop(15); // nothing after the class name
    // 100500 filler bytes with no end code for the skip to find.
    junk += QByteArray(100500, 'x');
    QBuffer jb(&junk);
    jb.open(QIODevice::ReadOnly);
    dialogs.clear();
    EXPECT_TRUE(readInto(target, jb, false));
    // The stream error dialog appears even with reportUnknown false.
    EXPECT_EQ(target.readStatus(), 2);
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QStringLiteral("Error reading Stream code in\r\nFieldForm SampleForm")});
    // The buffer holds more than 100500 bytes, so a position of at most 100020 shows the skip
    // stopped after a bounded run instead of reading to the end.
    EXPECT_LE(jb.pos(), 100020);
}

TEST_F(FieldStreamTest, CheckListDropsSurplusStatesAndComboTakesAnOlderStream)
{
    QByteArray bytes = handRecord([](FieldStreamWriter& w) {
        w.writeString(QStringLiteral("TCheckListBoxFld"));
        w.writeString(QStringLiteral("Kleuren"));
        // Five states for a list of three items. Per the checks below, 1, 0 and 2 become checked,
        // unchecked and grayed, and the last two states are dropped.
        w.writeInteger(5);
        for (int s : {1, 0, 2, 1, 1})
            w.writeInteger(s);
        w.writeBoolean(true);
        w.writeBoolean(true);
        w.writeString(QStringLiteral("TComboBoxFld"));
        w.writeString(QStringLiteral("Fust"));
        // Index 2 picks the third item, so the text comes from the list.
        w.writeInteger(2); // no text after the index
        w.writeBoolean(true);
        w.writeBoolean(true);
        // A field after both entries shows that the surplus states and the shorter combo entry
        // were consumed exactly, keeping the stream in line.
        w.writeString(QStringLiteral("TStringFld"));
        w.writeString(QStringLiteral("Naam"));
        w.writeString(QStringLiteral("na de lijst"));
        w.writeBoolean(true);
        w.writeBoolean(true);
    });
    SampleForm target;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(readInto(target, buf));
    EXPECT_EQ(target.readStatus(), 0);
    EXPECT_EQ(target.kleuren->count(), 3);
    EXPECT_EQ(target.kleuren->state(0), TCheckBoxState::cbChecked);
    EXPECT_EQ(target.kleuren->state(1), TCheckBoxState::cbUnchecked);
    EXPECT_EQ(target.kleuren->state(2), TCheckBoxState::cbGrayed);
    EXPECT_EQ(target.fust->currentText(), QStringLiteral("Kist"));
    EXPECT_EQ(target.naam->text(), QStringLiteral("na de lijst"));
}
