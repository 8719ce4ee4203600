// What the buyer reads around the invoice: the accompanying text of a direct mail as the mail program gets
// it, a made text invoice in the mail-text window, the mailbox's mail as the SMTP server got it, and the
// subject.

#include "tests/supplynotes/directmail_fixture.h"

#include "supplynotes/directmail.h"
#include "supplynotes/ui/dirlevemailform.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QStringDecoder>
#include <QTest>
#include <QTextBrowser>

using namespace kv;
using kv::supplynotes::DirectMailText;
using kv::test::DirectLevMailTest;
using kv::test::totals;

namespace {

const QString kStaleQuestion = QStringLiteral("vóór de laatste wijziging van de nota");
// A document of that number left with another total.
const QString kOtherTotalQuestion = QStringLiteral("heeft het programma al verlaten met een totaal van");

// The text of the note's stored mail text before its mark, if any.
QString withoutMark(const QString& stored)
{
    QString text = stored;
    text.remove(QRegularExpression(QStringLiteral("\\r?\\n?<!--[a-z-]+-nota:[^>]*-->\\s*$")));
    return text;
}

// Shown as text: no markup and no character references.
bool isPlainText(const QString& text)
{
    return !text.contains(QRegularExpression(QStringLiteral("<[a-zA-Z!/]|&[a-z]+;|&#\\d+;")));
}

// Types text as a keyboard does, characters beyond ASCII included.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// The amounts of a text to the cent ("1.234,56", "-50,93"), in order.
QStringList amounts(const QString& text)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("-?\\b\\d{1,3}(?:\\.\\d{3})*,\\d{2}\\b"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// A text without its spaces and line breaks: what stays of a line wrapped on paper.
QString squeezed(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

QStringList nonBlankLines(const QString& text)
{
    QStringList out;
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

class MailTextTest : public DirectLevMailTest
{
protected:
    supplynotes::TDirLevEmailForm* mailWindow() { return qobject_cast<supplynotes::TDirLevEmailForm*>(QApplication::activeModalWidget()); }

    // "Bewerk begeleidende tekst" / "Bewerk nota/factuur tekst": work runs in the window, which closes with Ok.
    void editMailText(const std::function<void(supplynotes::TDirLevEmailForm&)>& work)
    {
        bool shown = false;
        whenModalShows<supplynotes::TDirLevEmailForm>([&](supplynotes::TDirLevEmailForm* window) {
            shown = true;
            work(*window);
            window->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
        });
        click("EditMailTextBtn");
        ASSERT_TRUE(shown) << dialogs.allTexts().join(u'|').toStdString();
    }

    void typeInEditor(supplynotes::TDirLevEmailForm& window, const QString& text,
                      QTextCursor::MoveOperation where = QTextCursor::End)
    {
        window.findChild<QRadioButton*>(QStringLiteral("EditRadioButton"))->click();
        window.m_editor->setFocus();
        window.m_editor->moveCursor(where);
        typeText(window.m_editor, text);
    }

    void changeOtherCosts(double amount)
    {
        setNote("OVERIGPRIJS", amount);
        mod->tbEditAVbrieven().post();
    }
};

TEST_F(MailTextTest, ATypedAccompanyingTextReachesTheBuyerAsTheSentenceTyped)
{
    openTwoNotes();
    chooseEmailMethod(1);
    const QString typed = QStringLiteral("Beste klant, hierbij de factuur: totaal 96,85 \u20ac incl. BTW. Groet, Caf\u00e9 Zo\u00eb");
    editMailText([&](supplynotes::TDirLevEmailForm& window) { typeInEditor(window, typed); });
    sendDirect(0);
    const QString mailto = recordedMailto();
    ASSERT_FALSE(mailto.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // The link is percent-encoded UTF-8 throughout.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(QByteArray::fromPercentEncoding(mailto.toLatin1()));
    EXPECT_FALSE(utf8.hasError()) << mailto.toStdString();
    EXPECT_EQ(recordedBody().trimmed(), typed) << mailto.toStdString();

    // A text made for the mailbox, then sent directly: the invoice as text, with the attachment's amounts.
    chooseEmailMethod(0);
    answerPrintDialogWithInvoice();
    ASSERT_TRUE(direct().MakeMailText()) << dialogs.allTexts().join(u'|').toStdString();
    sendDirect(0);
    const QString body = recordedBody();
    EXPECT_TRUE(isPlainText(body)) << body.toStdString();
    EXPECT_EQ(totals(body), totals(recordedAttachment())) << body.toStdString();
    EXPECT_GT(nonBlankLines(body).size(), 5) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("nota:"))) << body.toStdString();
}

TEST_F(MailTextTest, TextTypedInEitherTabIsMarkedAndComparedWithTheNote)
{
    openTwoNotes();
    const struct
    {
        const char* tab;
        QString typed;
        std::function<void(supplynotes::TDirLevEmailForm&, const QString&)> type;
    } tabs[] = {
        {"E-mail", QStringLiteral("Beste klant, totaal 6,67 euro."),
         [this](supplynotes::TDirLevEmailForm& window, const QString& text) { typeInEditor(window, text); }},
        {"HTML", QStringLiteral("<p>Beste klant, totaal 6,67 euro.</p>"),
         [](supplynotes::TDirLevEmailForm& window, const QString& text) {
             window.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
             auto* source = window.findChild<QPlainTextEdit*>(QStringLiteral("EMAILMEMO"));
             source->setFocus();
             source->moveCursor(QTextCursor::End);
             typeText(source, text);
         }},
    };
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.tab);
        setNote("EMAILMEMO", QString());
        mod->tbEditAVbrieven().post();
        chooseEmailMethod(1);
        editMailText([&](supplynotes::TDirLevEmailForm& window) { tab.type(window, tab.typed); });
        // Kept as typed, for the note's amounts as they were.
        const QString stored = DirectMailText(mod->tbEditAVbrieven());
        const core::NoteMailText read = core::ReadNoteMailText(stored);
        EXPECT_EQ(read.text.trimmed(), tab.typed) << stored.toStdString();
        EXPECT_EQ(read.origin, core::MailTextOrigin::Typed);
        EXPECT_EQ(read.noteState, core::MailTextState(conn, mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong(), read.source));
        // The note changes: the text no longer agrees with it, and the user is asked before it goes; "Nee": nothing
        // goes.
        changeOtherCosts(mod->tbEditAVbrieven().value(QStringLiteral("OVERIGPRIJS")).toDouble() + 12.5);
        dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, kStaleQuestion);
        sendDirect(0);
        dialogs.verifyDone();
        EXPECT_TRUE(recordedMailto().isEmpty()) << recordedMailto().toStdString();
    }
}

TEST_F(MailTextTest, AMadeTextInvoiceIsShownAndEditedAsTextAndNeverGoesOutWithOtherAmountsUnasked)
{
    openTwoNotes();
    sendDirect(4);
    const QString made = withoutMark(DirectMailText(mod->tbEditAVbrieven()));
    ASSERT_EQ(totals(made).size(), 1) << made.toStdString();

    // Shown as the text it is: its lines, in a fixed-width font.
    editMailText([&](supplynotes::TDirLevEmailForm& window) {
        EXPECT_EQ(nonBlankLines(window.WebBrowser1->toPlainText()), nonBlankLines(made));
        EXPECT_TRUE(QFontInfo(window.WebBrowser1->document()->defaultFont()).fixedPitch());
        typeInEditor(window, QStringLiteral("!"), QTextCursor::Start);
        EXPECT_EQ(nonBlankLines(window.m_editor->toPlainText()).size(), nonBlankLines(made).size());
        EXPECT_TRUE(QFontInfo(window.m_editor->document()->defaultFont()).fixedPitch());
    });
    // Kept as text: one character more, every line where it was.
    const QString edited = withoutMark(DirectMailText(mod->tbEditAVbrieven()));
    EXPECT_TRUE(isPlainText(edited)) << edited.toStdString();
    EXPECT_EQ(nonBlankLines(edited).size(), nonBlankLines(made).size()) << edited.toStdString();
    EXPECT_EQ(totals(edited), totals(made));

    // Sent with the PDF: the typed text as text, its total the attachment's.
    sendDirect(0);
    QString body = recordedBody();
    EXPECT_TRUE(isPlainText(body)) << body.toStdString();
    EXPECT_EQ(nonBlankLines(body).size(), nonBlankLines(made).size());
    EXPECT_EQ(totals(body), totals(recordedAttachment()));

    // The note changes: the typed text no longer holds its amounts. Asked, "Nee": nothing goes.
    changeOtherCosts(25);
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, kOtherTotalQuestion);
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, kStaleQuestion);
    sendDirect(0);
    EXPECT_TRUE(recordedMailto().isEmpty());
    EXPECT_TRUE(dialogs.texts(ui::Icon::Question).contains(
        QStringLiteral("De e-mail tekst van nota 000101 is geschreven vóór de laatste wijziging van de nota;\r\n"
                       "de bedragen in de tekst kunnen afwijken van die van de nota.\r\n\r\nToch verzenden?")))
        << dialogs.allTexts().join(u'|').toStdString();
    // "Ja": it goes as the user wants it, and the text now counts as agreeing with the note.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, kOtherTotalQuestion);
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, kStaleQuestion);
    sendDirect(0);
    body = recordedBody();
    ASSERT_FALSE(body.isEmpty());
    EXPECT_NE(totals(body), totals(recordedAttachment()));
    sendDirect(0);
    EXPECT_FALSE(recordedMailto().isEmpty());
    dialogs.verifyDone();
}

TEST_F(MailTextTest, TheMailboxSendsATextInvoiceAsLinesOfTextWithTheNotesAmounts)
{
    useMailServers();
    if (IsSkipped())
        return;
    openTwoNotes();
    // Sent as "Text in e-mail"; then other costs change and the note is calculated again.
    sendDirect(4);
    const QList<qint64> before = totals(DirectMailText(mod->tbEditAVbrieven()));
    changeOtherCosts(10);
    click("CalcBtn");
    // "Naar Postbus": the text is made again from the note as it is now, once the user says the invoice of that
    // number goes again with another total.
    chooseEmailMethod(0);
    answerPrintDialogWithInvoice();
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, kOtherTotalQuestion);
    click("EABoutboxBtn");
    dialogs.verifyDone();
    ASSERT_EQ(statusPosition(2), QStringLiteral("1")) << dialogs.allTexts().join(u'|').toStdString();
    const QList<qint64> now = totals(DirectMailText(mod->tbEditAVbrieven()));
    ASSERT_EQ(now.size(), 1);
    EXPECT_NE(now, before);
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();

    const QStringList mails = sendOutbox();
    ASSERT_EQ(mails.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    const test::ReadMail mail = test::readMail(mails.first());
    EXPECT_EQ(mail.contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(mail.charset, QStringLiteral("utf-8"));
    EXPECT_EQ(totals(mail.body), now) << mail.body.toStdString();
    EXPECT_EQ(nonBlankLines(mail.body), nonBlankLines(withoutMark(db::Value(sql(QStringLiteral("SELECT EMAILMEMO FROM AVBRIEVEN WHERE ABVOLGNR = '000101'"))).asString())));
    EXPECT_FALSE(mail.body.contains(QStringLiteral("nota:"))) << mail.body.toStdString();
}

// A typed text is asked about before it goes whenever what its document prints of any of its notes changed since it
// was typed: this note's amounts, a price of another note of the invoice, a date or a remark; whether it waited in
// the EAB outbox or goes to the user's mail program with the invoice.
TEST_F(MailTextTest, ATypedTextIsAskedAboutOnceAnyNoteOfItsDocumentChanged)
{
    useMailServers();
    if (IsSkipped())
        return;
    const qint64 day = 1;
    const struct
    {
        const char* name;
        bool ownNote;       // of the note in the window, else of the invoice's other note 000099
        const char* field;  // the note's own field changed, or the statement for the other note
        QVariant value;
    } changes[] = {
        {"this note's other costs", true, "OVERIGPRIJS", 40},
        {"the price of the invoice's other note", false,
         "UPDATE AVPARTIJEN SET BBPRIJS = 0.5, PARTIJPRIJS = 25 WHERE IDAVB = (SELECT ID FROM AVBRIEVEN WHERE ABVOLGNR = '000099')", {}},
        {"this note's sale date", true, "SELLDATE", day},
        {"the remark of the invoice's other note", false, "UPDATE AVBRIEVEN SET OPM = 'Twee bossen extra' WHERE ABVOLGNR = '000099'", {}},
    };
    const auto change = [this](const auto& c, bool windowOpen) {
        if (!c.ownNote) {
            conn.execute(QLatin1String(c.field));
        } else if (windowOpen) {
            const QVariant now = QLatin1String(c.field) == u"SELLDATE"
                                     ? QVariant(mod->tbEditAVbrieven().value(QStringLiteral("SELLDATE")).toDate().addDays(1))
                                     : c.value;
            setNote(c.field, now);
            mod->tbEditAVbrieven().post();
            return;
        } else if (QLatin1String(c.field) == u"SELLDATE") {
            conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET SELLDATE = SELLDATE + 1 WHERE ABVOLGNR = '000101'"));
        } else {
            conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET %1 = :V WHERE ABVOLGNR = '000101'").arg(QLatin1String(c.field)),
                         {{QStringLiteral("V"), c.value}});
        }
        conn.commitRetaining();
    };
    for (const bool outbox : {true, false}) {
        SCOPED_TRACE(outbox ? "EAB mailbox" : "mail program");
        for (const auto& c : changes) {
            SCOPED_TRACE(c.name);
            // The notes of the case before go, with their waiting texts, and the numbers their documents took.
            conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN"));
            conn.execute(QStringLiteral("DELETE FROM UITGEGEVENAVBNRS"));
            conn.commitRetaining();
            servers.clear();
            ASSERT_TRUE(makeInvoiceTextOfTwoNotes()) << dialogs.allTexts().join(u'|').toStdString();
            editMailText([&](supplynotes::TDirLevEmailForm& window) { typeInEditor(window, QStringLiteral(" Met vriendelijke groet")); });
            dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, kStaleQuestion);
            if (outbox) {
                click("EABoutboxBtn");
                ASSERT_EQ(statusPosition(2), QStringLiteral("1")) << dialogs.allTexts().join(u'|').toStdString();
                click("OKBtn");
                ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
                endEdit();
                change(c, false);
                EXPECT_TRUE(sendOutbox().isEmpty());
                EXPECT_EQ(sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ABVOLGNR = '000101'")).toString().mid(1, 1),
                          QStringLiteral("1"));
            } else {
                change(c, true);
                sendDirect(0);
                EXPECT_TRUE(recordedMailto().isEmpty());
                click("CancelBtn");
                endEdit();
            }
            dialogs.verifyDone();
        }
    }
    // "Ja" to the last text in the outbox: it goes as typed.
    conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN"));
    conn.execute(QStringLiteral("DELETE FROM UITGEGEVENAVBNRS"));
    conn.commitRetaining();
    ASSERT_TRUE(makeInvoiceTextOfTwoNotes()) << dialogs.allTexts().join(u'|').toStdString();
    editMailText([&](supplynotes::TDirLevEmailForm& window) { typeInEditor(window, QStringLiteral(" Met vriendelijke groet")); });
    click("EABoutboxBtn");
    click("OKBtn");
    endEdit();
    change(changes[1], false);
    servers.clear();
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, kStaleQuestion);
    // Its invoice left with other amounts when it went into the outbox: asked too.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes,
                   QStringLiteral("Factuur 000101F heeft het programma al verlaten met een totaal van"));
    const QStringList mails = sendOutbox();
    ASSERT_EQ(mails.size(), 1);
    const test::ReadMail mail = test::readMail(mails.first());
    EXPECT_EQ(mail.contentType, QStringLiteral("text/html"));
    EXPECT_TRUE(mail.body.contains(QStringLiteral("Met vriendelijke groet")));
    EXPECT_FALSE(mail.body.contains(QStringLiteral("-nota:"))) << mail.body.toStdString();
    dialogs.verifyDone();
}

TEST_F(MailTextTest, TheMailboxMakesAMadeTextAgainForTheNoteAsItIsNow)
{
    useMailServers();
    if (IsSkipped())
        return;
    // The invoice of two notes made as the mailbox's text, in the outbox; the note changes while it waits.
    ASSERT_TRUE(makeInvoiceTextOfTwoNotes()) << dialogs.allTexts().join(u'|').toStdString();
    const QList<qint64> made = totals(DirectMailText(mod->tbEditAVbrieven()));
    ASSERT_EQ(made.size(), 1);
    click("EABoutboxBtn");
    ASSERT_EQ(statusPosition(2), QStringLiteral("1")) << dialogs.allTexts().join(u'|').toStdString();
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET OVERIGPRIJS = 40 WHERE ABVOLGNR = '000101'"));
    conn.commitRetaining();

    // Sent with the amounts of the note as it is now: the text is made again without a question; its number
    // left with the other total, which is asked about once (an unscripted question fails the test).
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes,
                   QStringLiteral("Factuur 000101F heeft het programma al verlaten met een totaal van"));
    const QStringList mails = sendOutbox();
    ASSERT_EQ(mails.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    const test::ReadMail mail = test::readMail(mails.first());
    const QList<qint64> sent = totals(mail.body);
    ASSERT_EQ(sent.size(), 1) << mail.body.toStdString();
    EXPECT_EQ(sent.first() - made.first(), 4840) << "40.00 other costs with 21 % VAT";
    // Its number is recorded with the total that went, not the one it was put in the outbox with.
    EXPECT_EQ(sql(QStringLiteral("SELECT CAST(BEDRAG * 100 AS BIGINT) FROM UITGEGEVENAVBNRS WHERE ABVOLGNR = '000101F'")).toLongLong(),
              sent.first());
    EXPECT_EQ(sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ABVOLGNR = '000101'")).toString().mid(1, 1),
              QStringLiteral("2"));
    // The note keeps the text its buyer got, made for the note as it is.
    const qint64 id = sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE ABVOLGNR = '000101'")).toLongLong();
    const QString stored = db::Value(sql(QStringLiteral("SELECT EMAILMEMO FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}})).asString();
    EXPECT_EQ(totals(stored), sent);
    const core::InvoiceMailBody now = core::InvoiceMailBodyOf(stored, [&](const core::NoteMailText& text) { return core::HeldMailTextState(conn, id, text); });
    EXPECT_FALSE(now.stale || now.unmade);

    // A made text whose document is not known (made before the program kept it) cannot be made again: it stays
    // in the outbox, and nobody is asked.
    const QString old = core::MarkNoteMailText({QStringLiteral("<p>Totaal: &euro; 1,00</p>"), core::MailTextOrigin::Made,
                                                core::MailTextFormat::Html, QStringLiteral("0123456789abcdef")});
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M, STATUS = '01' WHERE ID = :ID"),
                 {{QStringLiteral("M"), old}, {QStringLiteral("ID"), id}});
    conn.commitRetaining();
    servers.clear();
    EXPECT_TRUE(sendOutbox().isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().mid(1, 1),
              QStringLiteral("1"));
}

// "Print" in the mail-text window puts the text the window shows whole on the paper, every amount to the cent: a made
// invoice as HTML and as text (its lines fitted to the width), and a typed line wider than the paper can hold even
// made smaller (wrapped).
TEST_F(MailTextTest, PrintPutsTheWholeTextOnThePaperEveryAmountToTheCent)
{
    openTwoNotes();
    QString wide = QStringLiteral("Regel:");
    for (int i = 0; i < 40; ++i)
        wide += QStringLiteral(" deel%1").arg(i);
    wide += QStringLiteral(" totaal 1.234,56 einde");
    const struct
    {
        const char* name;
        std::function<void()> make;
    } texts[] = {
        {"made invoice as HTML",
         [this] {
             chooseEmailMethod(0);
             answerPrintDialogWithInvoice();
             ASSERT_TRUE(direct().MakeMailText(core::MailTextFormat::Html)) << dialogs.allTexts().join(u'|').toStdString();
         }},
        {"made invoice as text",
         [this] {
             answerPrintDialogWithInvoice();
             ASSERT_TRUE(direct().MakeMailText(core::MailTextFormat::Text)) << dialogs.allTexts().join(u'|').toStdString();
         }},
        {"typed line wider than the paper",
         [this, wide] {
             setNote("EMAILMEMO", wide);
             mod->tbEditAVbrieven().post();
         }},
    };
    int run = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        text.make();
        if (HasFatalFailure())
            return;
        const QString pdf = m_dir.filePath(QStringLiteral("mailtext%1.pdf").arg(++run));
        QString shown;
        whenModalShows<supplynotes::TDirLevEmailForm>([&](supplynotes::TDirLevEmailForm* window) {
            shown = window->WebBrowser1->toPlainText();
            whenModalShows<QPrintDialog>([&](QPrintDialog* dialog) {
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
                dialog->QDialog::done(QDialog::Accepted);
            });
            window->findChild<QPushButton*>(QStringLiteral("PrintButton"))->click();
            window->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        });
        click("EditMailTextBtn");
        ASSERT_TRUE(QFile::exists(pdf)) << dialogs.allTexts().join(u'|').toStdString();
        const QString printed = test::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_FALSE(amounts(shown).isEmpty()) << shown.toStdString();
        EXPECT_EQ(amounts(printed), amounts(shown)) << printed.toStdString();
        // Every line whole, a wrapped one continued on the next.
        const QString paper = squeezed(printed);
        for (const QString& line : nonBlankLines(shown))
            EXPECT_TRUE(paper.contains(squeezed(line))) << line.toStdString() << "\n---\n" << printed.toStdString();
    }
}

TEST_F(MailTextTest, ASubjectTypedForTheMailIsKept)
{
    openTwoNotes();
    sendDirect(0);
    EXPECT_EQ(recordedSubject(), QStringLiteral("Kwekerij De Tulp Factuur nr. 000101F"));
    const QString typed = QStringLiteral("Factuur week 12, met creditering");
    editMailText([&](supplynotes::TDirLevEmailForm& window) {
        auto* subject = window.findChild<QLineEdit*>(QStringLiteral("EMAILSUBJECT"));
        subject->setFocus();
        subject->selectAll();
        QTest::keyClicks(subject, typed);
    });
    sendDirect(0);
    EXPECT_EQ(recordedSubject(), typed);
    // The program's own subject follows the document that goes.
    setNote("EMAILSUBJECT", QStringLiteral("Kwekerij De Tulp Lev.Nota nr. 000101"));
    sendDirect(0);
    EXPECT_EQ(recordedSubject(), QStringLiteral("Kwekerij De Tulp Factuur nr. 000101F"));
}

} // namespace
