#pragma once

// The direct delivery note's mail as the buyer gets it: a note window with two notes of one buyer, a
// recording mail program behind xdg-email, and readers for what it was handed and what a mail server got.

#include "tests/supplynotes/avbriefform_fixture.h"

#include "messaging/eabpostbus.h"
#include "supplynotes/directmail.h"
#include "supplynotes/documentnumbers.h"
#include "supplynotes/ui/directlevform.h"
#include "tests/messaging/mailboxfixture.h"
#include "supplynotes/ui/dirlevprintdlg.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>

namespace kv::test {

inline QString run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The amounts of the "Totaal:" lines of a text (plain or HTML), in cents.
inline QList<qint64> totals(const QString& text)
{
    QTextDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    QList<qint64> out;
    static const QRegularExpression re(QStringLiteral("Totaal:\\s*\u20ac?\\s*([\\d.]+,\\d{2})"));
    for (auto it = re.globalMatch(document.toPlainText()); it.hasNext();)
        out << it.next().captured(1).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toLongLong();
    return out;
}

// A mail as a buyer's mail program reads it (python's email module): the body's content type, its
// charset and its text.
struct ReadMail
{
    QString contentType;
    QString charset;
    QString body;
    QString subject;
};

inline ReadMail readMail(const QString& raw)
{
    static const char* script = R"(
import email, email.policy, json, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
part = m.get_body(preferencelist=('plain', 'html'))
print(json.dumps({'type': part.get_content_type(), 'charset': part.get_content_charset() or '',
                  'body': part.get_content(), 'subject': str(m['subject'])}))
)";
    const QJsonObject o =
        QJsonDocument::fromJson(run(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(script)}, raw.toUtf8()).toUtf8())
            .object();
    return {o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("charset")).toString(),
            o.value(QStringLiteral("body")).toString(), o.value(QStringLiteral("subject")).toString()};
}

class DirectLevMailTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const char* tool : {"pdftotext", "pdfinfo", "xdg-email"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, DESCRIPTION, BEDRNAAM) "
                                    "VALUES (0, 12, 'Eigen', 'Kwekerij De Tulp')"));
        conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE, EMAIL) VALUES (8712345678906, 'Bloemenhandel', 'B', 1, "
                                    "'a@x.nl;b@y.nl')"));
        conn.commitRetaining();
        mod->tbEANkopersLU().isActive() ? mod->tbEANkopersLU().refresh() : mod->tbEANkopersLU().open();
    }

    supplynotes::TDirectLevForm& direct() { return *dynamic_cast<supplynotes::TDirectLevForm*>(form.get()); }

    // The new note's one partij, 4 x 50 at 0.1235, its costs and rates, and the buyer.
    void priceNewNote()
    {
        fillValid(0);
        setPartij("FUSTCOUNT", 4);
        setPartij("AANTALPERFUST", 50);
        setPartij("BBPRIJS", 0.1235);
        for (auto [field, value] : {std::pair{"FUSTPRIJS", 8.5}, {"ARBEIDSPRIJS", 0.015}, {"BTWPERC", 9.0}, {"FUSTBTWPERC", 21.0},
                                    {"ARBEIDBTWPERC", 21.0}, {"OVERIGBTWPERC", 21.0}, {"VAKHEFPERC", 0.5}})
            setNote(field, value);
        setNote("EANBUYER", Q_INT64_C(8712345678906));
        mod->tbEditAVpartijen().post();
    }

    // The edited note, 000101: 4 x 50 at 0.1235; an older note 000099 of the same buyer: 2 x 25 at 0.065.
    void openTwoNotes(const char* otherVakhef = "0.5")
    {
        openDirectWindow();
        setNote("ABVOLGNR", QStringLiteral("000101"));
        priceNewNote();
        const qint64 other = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                        "SELLDATE, ABTYPE, EANBUYER, FUSTPRIJS, ARBEIDSPRIJS, BTWPERC, FUSTBTWPERC, "
                                                        "ARBEIDBTWPERC, OVERIGBTWPERC, VAKHEFPERC) VALUES (:L, 12, '000099', 0, "
                                                        "'2026-03-01', 0, 8712345678906, 8.5, 0.015, 9, 21, 21, 21, %1) RETURNING ID")
                                             .arg(QLatin1String(otherVakhef)),
                                         {{QStringLiteral("L"), listId}})
                                .toLongLong();
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, BBPRIJS, "
                                    "PARTIJPRIJS) VALUES (:A, 1, 100, 2, 25, 0.065, 3.25)"),
                     {{QStringLiteral("A"), other}});
    }

    // Answers the print dialog when it shows: every note selected, then the invoice.
    void answerPrintDialogWithInvoice()
    {
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([](supplynotes::TDirLevPrintDlgForm* dialog) {
            dialog->findChild<QTreeWidget*>(QStringLiteral("NotasGrid"))->selectAll();
            dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
        });
    }

    // Two notes whose invoice text is made for the EAB mailbox; false when it was not made.
    bool makeInvoiceTextOfTwoNotes()
    {
        openTwoNotes();
        chooseEmailMethod(0);
        answerPrintDialogWithInvoice();
        return direct().MakeMailText();
    }

    // A mail program that keeps its arguments and the attachment, then exits with code.
    void recordingMailer(int code)
    {
        m_record = m_dir.filePath(QStringLiteral("mail"));
        QDir(m_record).removeRecursively();
        QDir().mkpath(m_record);
        const QString script = m_dir.filePath(QStringLiteral("mailer.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // xdg-email hands over a mailto: URL; the attachment's name has '_' as %5F.
        const QString record = QLatin1Char('\'') + m_record;
        f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + "/args'\n"
                 "a=$(printf '%s' \"$1\" | sed -n 's/.*attach=\\([^&]*\\).*/\\1/p' | sed 's/%5[Ff]/_/g; s|^file://||')\n"
                 "[ -n \"$a\" ] && cp \"$a\" " + record + "/attachment'\nexit " + QString::number(code) + "\n")
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        qputenv("MAILER", script.toUtf8());
    }

    void TearDown() override
    {
        qunsetenv("MAILER");
        AVBriefFormTest::TearDown();
    }

    // The mailto: link the mail program was handed; empty when it was not started.
    QString recordedMailto()
    {
        QFile args(m_record + QStringLiteral("/args"));
        if (!args.open(QIODevice::ReadOnly))
            return {};
        for (const QString& line : QString::fromUtf8(args.readAll()).split(u'\n'))
            if (line.startsWith(QLatin1String("mailto:")))
                return line;
        return {};
    }

    // The body of the mail the recording mail program was handed.
    QString recordedBody()
    {
        return QUrlQuery(QUrl(recordedMailto())).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    }

    QString recordedSubject()
    {
        return QUrlQuery(QUrl(recordedMailto())).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    }

    // The attached document's text (pdftotext).
    QString recordedAttachment()
    {
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_record + QStringLiteral("/attachment"), QStringLiteral("-")});
    }

    // "E-mail via EAB postbus" (0) or "Direct via e-mail programma" (1).
    void chooseEmailMethod(int method)
    {
        form->findChild<QGroupBox*>(QStringLiteral("EmailMethod"))->findChildren<QRadioButton*>().at(method)->click();
    }

    // "Verzenden" with the direct method and the export kind: the invoice is chosen in the print dialog,
    // the recording mail program exits with 0.
    void sendDirect(int kind)
    {
        recordingMailer(0);
        chooseEmailMethod(1);
        form->findChild<QGroupBox*>(QStringLiteral("Emailformat"))->findChildren<QRadioButton*>().at(kind)->click();
        answerPrintDialogWithInvoice();
        click("EABoutboxBtn");
    }

    // The loopback mail servers, held and emptied for this test; it is skipped when they are not running.
    void useMailServers()
    {
        if (!servers.available())
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        m_serversHeld.emplace(servers.maildir);
        servers.clear();
    }

    // "Zenden/Ontvangen" of the EAB mailbox on the loopback servers; the mails the SMTP server received.
    QStringList sendOutbox()
    {
        for (const auto& [key, value] : {std::pair<const char*, QVariant>{"EDIhost", QStringLiteral("localhost")},
                                         {"SMTPportnr", servers.smtpPort},
                                         {"SMTPTLS", false},
                                         {"SMTPauth", false},
                                         {"EDIpop", QStringLiteral("localhost")},
                                         {"POPportnr", servers.popPort},
                                         {"EDIUserID", servers.popUser},
                                         {"EDIPassword", servers.popPassword},
                                         {"ReadMessages", false},
                                         {"EDIfrom", QStringLiteral("kweker@example.nl")}})
            delivery.setValue(QLatin1String(key), value);
        // A direct note goes from the own company's address.
        conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDREMAIL = 'kweker@example.nl' WHERE JQVEILINGNR = 0 AND AANVOERDERNR = 12"));
        conn.commitRetaining();
        messaging::EABPostbus box(conn, delivery, reg.get(), m_dir.filePath(QStringLiteral("received.uidl")));
        // Made texts are made again from the templates the note window used, as the program wires it.
        box.setMailTextMaker(supplynotes::DirectMailTextMaker(conn, m_dir.filePath(QStringLiteral("reports")), QString()));
        box.setMailTextSent(supplynotes::DirectMailTextSent(conn));
        box.setMailTextMayLeave(supplynotes::DirectMailTextMayLeave(conn));
        box.OpenOutbox();
        box.SendReceive(QStringLiteral("Connectie Status"), true);
        return servers.sentMails();
    }

    QString statusPosition(int position)
    {
        return mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString().leftJustified(10).mid(position - 1, 1);
    }

    QString m_record;
    MailServers servers;
    std::optional<MailServers::Lock> m_serversHeld;
};

} // namespace kv::test
