// The direct delivery note's invoice over two notes of one buyer, exported as the user's mail program gets it
// (a recording MAILER behind xdg-email), checked with pdftotext and pdfinfo.

#include "tests/supplynotes/directmail_fixture.h"

#include "core/ui/statusicons.h"
#include "messaging/eabpostbus.h"
#include "tests/messaging/mailboxfixture.h"
#include "supplynotes/directmail.h"
#include "supplynotes/ui/directlevform.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/dirlevprintdlg.h"
#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>

using namespace kv;
using kv::test::DirectLevMailTest;
using kv::test::run;
using kv::test::totals;
using kv::supplynotes::DirectMailText;

namespace {

// The body of a quoted-printable mail as text.
QString quotedPrintableBody(const QString& mail)
{
    const qsizetype start = mail.indexOf(QRegularExpression(QStringLiteral("\r?\n\r?\n")));
    QByteArray in = mail.mid(start).toUtf8();
    in.replace("=\r\n", "").replace("=\n", "");
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

TEST_F(DirectLevMailTest, InvoiceOfTwoNotesAsPdfWithHandWorkedAmounts)
{
    openTwoNotes();
    answerPrintDialogWithInvoice();
    const QString file = direct().ExportNota(0);
    ASSERT_FALSE(file.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("nota000101F.pdf"));
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("EMAILSUBJECT")).toString(),
              QStringLiteral("Kwekerij De Tulp Factuur nr. 000101F"));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("(A4)")));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Partij prices 24.70 and 3.25; goods 27.95; the notes' totals 71.8165 + 25.0362 = 96.8527.
    for (const char* amount : {"24[.,]70", "3[.,]25", "27[.,]95", "96[.,]85"})
        EXPECT_TRUE(text.contains(QRegularExpression(QLatin1String(amount)))) << amount << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("000099")) && text.contains(QStringLiteral("000101")));

    // A second export while the first file is there takes the next name.
    answerPrintDialogWithInvoice();
    EXPECT_EQ(QFileInfo(direct().ExportNota(0)).fileName(), QStringLiteral("nota000101F1.pdf"));
}

TEST_F(DirectLevMailTest, NotesGridDrawsTheStatusIconsOfTheMainWindow)
{
    openTwoNotes();
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = '11' WHERE ABVOLGNR = '000099'"));
    setNote("STATUS", QStringLiteral(" 2    1"));
    // What the cell shows at the icon's place: the window colour, then the icon.
    const auto drawn = [](const QColor& window, int icon) {
        QImage image(core::StatusIconSize, core::StatusIconSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(window);
        QPainter p(&image);
        p.drawPixmap(0, 0, core::StatusIcon(icon));
        return image;
    };
    bool seen = false;
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([&](supplynotes::TDirLevPrintDlgForm* dialog) {
        seen = true;
        auto* grid = dialog->findChild<QTreeWidget*>(QStringLiteral("NotasGrid"));
        const QImage shot = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QColor window = grid->palette().color(QPalette::Window);
        // 000099: printed at 2, in the outbox at 22; 000101: sent at 22 only (its EKT state is not drawn).
        const struct
        {
            const char* number;
            int at2, at22;
        } rows[] = {{"000099", 0, 2}, {"000101", -1, 3}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.number);
            const auto found = grid->findItems(QLatin1String(r.number), Qt::MatchExactly, 1);
            ASSERT_EQ(found.size(), 1);
            const QRect cell = grid->visualRect(grid->model()->index(grid->indexOfTopLevelItem(found.first()), 0));
            const int top = cell.top() + std::max(0, (cell.height() - core::StatusIconSize) / 2);
            const QImage at2 = shot.copy(cell.left() + 2, top, core::StatusIconSize, core::StatusIconSize);
            const QImage at22 = shot.copy(cell.left() + 22, top, core::StatusIconSize, core::StatusIconSize);
            QImage empty(core::StatusIconSize, core::StatusIconSize, QImage::Format_ARGB32_Premultiplied);
            empty.fill(window);
            EXPECT_TRUE(at2 == (r.at2 < 0 ? empty : drawn(window, r.at2)));
            EXPECT_TRUE(at22 == drawn(window, r.at22));
        }
        dialog->reject();
    });
    click("PrintBtn");
    EXPECT_TRUE(seen) << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(DirectLevMailTest, InvoiceThroughTheEABMailboxReachesTheMailServer)
{
    useMailServers();
    if (IsSkipped())
        return;
    ASSERT_TRUE(makeInvoiceTextOfTwoNotes()) << dialogs.allTexts().join(u'|').toStdString();
    click("EABoutboxBtn");
    EXPECT_EQ(statusPosition(2), QStringLiteral("1"));
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    const qint64 id = sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE ABVOLGNR = '000101'")).toLongLong();

    const QStringList mails = sendOutbox();
    ASSERT_EQ(mails.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    const QString& mail = mails.first();
    // To the buyer's two addresses, with the invoice's subject and amounts as the text MakeMailText wrote.
    EXPECT_TRUE(mail.contains(QStringLiteral("a@x.nl")) && mail.contains(QStringLiteral("b@y.nl"))) << mail.toStdString();
    EXPECT_TRUE(mail.contains(QStringLiteral("Factuur nr. 000101F"))) << mail.toStdString();
    EXPECT_TRUE(mail.contains(QStringLiteral("Content-Type: text/html; charset=utf-8")));
    const QString html = quotedPrintableBody(mail);
    for (const char* amount : {"24[.,]70", "3[.,]25", "27[.,]95", "96[.,]85"})
        EXPECT_TRUE(html.contains(QRegularExpression(QLatin1String(amount)))) << amount << "\n" << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("000099")) && html.contains(QStringLiteral("000101")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // Sent: position 2 '2'.
    EXPECT_EQ(sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().mid(1, 1),
              QStringLiteral("2"));
}

TEST_F(DirectLevMailTest, InvoiceAsRtfSpreadsheetHtmlAndText)
{
    for (const char* tool : {"unrtf", "xlsx2csv", "tidy"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " missing";
    openTwoNotes();
    struct Kind
    {
        int kind;
        const char* extension;
        std::function<QString(const QString&)> read;
    };
    auto readFile = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const Kind kinds[] = {
        {1, ".rtf", [](const QString& f) { return run(QStringLiteral("unrtf"), {QStringLiteral("--text"), f}); }},
        {3, ".xlsx", [](const QString& f) { return run(QStringLiteral("xlsx2csv"), {f}); }},
        {2, ".htm", readFile},
        {4, ".txt", readFile},
    };
    for (const Kind& k : kinds) {
        answerPrintDialogWithInvoice();
        const QString file = direct().ExportNota(k.kind);
        ASSERT_TRUE(file.endsWith(QLatin1String(k.extension))) << file.toStdString();
        const QString text = k.read(file);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("96[.,]85")))) << k.extension << "\n" << text.toStdString();
        if (k.kind == 2) {
            QProcess tidy;
            tidy.start(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e"), file});
            tidy.waitForFinished(30000);
            EXPECT_LT(tidy.exitCode(), 2) << QString::fromUtf8(tidy.readAllStandardError()).toStdString();
        }
    }
}

TEST_F(DirectLevMailTest, UnequalRatesStopTheMailAndKeepTheSubject)
{
    openTwoNotes("1");
    setNote("EMAILSUBJECT", QStringLiteral("oud"));
    answerPrintDialogWithInvoice();
    EXPECT_TRUE(direct().ExportNota(0).isEmpty());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Ongelijke Vakheffing percentages in geselecteerde notas.\r\nSelecteer nota\"s met gelijke percentages")});
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("EMAILSUBJECT")).toString(), QStringLiteral("oud"));
}

TEST_F(DirectLevMailTest, DirectMailIsMarkedSentOnlyWhenTheMailProgramSucceeds)
{
    openTwoNotes();
    recordingMailer(1);
    answerPrintDialogWithInvoice();
    direct().SendDirectMail(0);
    EXPECT_EQ(statusPosition(2), QStringLiteral(" "));
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);

    recordingMailer(0);
    answerPrintDialogWithInvoice();
    direct().SendDirectMail(0);
    EXPECT_EQ(statusPosition(2), QStringLiteral("2")) << dialogs.allTexts().join(u'|').toStdString();
    QFile args(m_record + QStringLiteral("/args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString url = QString::fromUtf8(args.readAll());
    EXPECT_TRUE(url.contains(QStringLiteral("a@x.nl")) && url.contains(QStringLiteral("b@y.nl"))) << url.toStdString();
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {m_record + QStringLiteral("/attachment")}).contains(QStringLiteral("Pages:"))) << url.toStdString();
    // The exported file is gone.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("nota000101F.pdf"))));
}

// The buyer's stored address (typed, imported or restored) lists a crafted one beside a plain one: nothing goes
// to the mail program, the user is told which address of which buyer, and the note is not marked sent. Plain
// addresses listed with ',' go each as a recipient of its own.
TEST_F(DirectLevMailTest, ACraftedBuyerAddressIsRefusedNamingTheBuyer)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL = :E WHERE EAN = 8712345678906"),
                 {{QStringLiteral("E"), QStringLiteral("a@x.nl, koper@x.nl',attachment='/etc/hostname',cc='x")}});
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    openTwoNotes();
    recordingMailer(0);
    direct().SendDirectMail(0);
    EXPECT_EQ(statusPosition(2), QStringLiteral(" "));
    EXPECT_TRUE(recordedMailto().isEmpty()) << recordedMailto().toStdString();
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("koper Bloemenhandel"))) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("attachment='/etc/hostname'"))) << errors.first().toStdString();

    dialogs.clear();
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL = 'a@x.nl,b@y.nl' WHERE EAN = 8712345678906"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    answerPrintDialogWithInvoice();
    direct().SendDirectMail(0);
    EXPECT_TRUE(recordedMailto().startsWith(QStringLiteral("mailto:a@x.nl,b@y.nl?"))) << recordedMailto().toStdString()
                                                                                        << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(DirectLevMailTest, MailTextKeepsEuroSignsAndAccentsWhenReadAgain)
{
    const QString company = QStringLiteral("Kwekerij Zo\u00eb & Caf\u00e9");
    const QString product = QStringLiteral("Ros\u00e9 \u00cblegance");
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDRNAAM = :N WHERE JQVEILINGNR = 0 AND AANVOERDERNR = 12"),
                 {{QStringLiteral("N"), company}});
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, :N)"),
                 {{QStringLiteral("N"), product}});
    conn.commitRetaining();
    openTwoNotes();
    db::Dataset& n = mod->tbEditAVbrieven();

    // "Text in e-mail": the text invoice becomes the note's mail text.
    recordingMailer(0);
    answerPrintDialogWithInvoice();
    direct().SendDirectMail(4);
    ASSERT_EQ(statusPosition(2), QStringLiteral("2")) << dialogs.allTexts().join(u'|').toStdString();
    const QString textMail = recordedBody();
    ASSERT_TRUE(textMail.contains(product)) << textMail.toStdString();

    // Read again from the database, the next mail carries it with every character.
    n.refresh();
    recordingMailer(0);
    answerPrintDialogWithInvoice();
    direct().SendDirectMail(0);
    const QString pdfMail = recordedBody();
    for (const QString& words : {company, product, QStringLiteral("\u20ac")})
        EXPECT_TRUE(pdfMail.contains(words)) << words.toStdString() << "\n" << pdfMail.toStdString();
    EXPECT_FALSE(pdfMail.contains(QChar(QChar::ReplacementCharacter))) << pdfMail.toStdString();

    // The HTML mail text, read again and shown in its window.
    answerPrintDialogWithInvoice();
    ASSERT_TRUE(direct().MakeMailText()) << dialogs.allTexts().join(u'|').toStdString();
    n.post();
    n.refresh();
    supplynotes::TDirLevEmailForm window(*form, form.get());
    window.show();
    const QString shown = window.findChild<QTextBrowser*>(QStringLiteral("WebBrowser1"))->toPlainText();
    const QString source = window.findChild<QPlainTextEdit*>(QStringLiteral("EMAILMEMO"))->toPlainText();
    for (const QString& words : {company, product, QStringLiteral("\u20ac")})
        EXPECT_TRUE(shown.contains(words)) << words.toStdString() << "\n" << shown.toStdString();
    EXPECT_TRUE(source.contains(product)) << source.toStdString();
    window.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
}

TEST_F(DirectLevMailTest, AMailTextMadeFromTheAmountsFollowsThemATypedOneStays)
{
    openTwoNotes();
    db::Dataset& n = mod->tbEditAVbrieven();
    const auto changeOtherCosts = [&](double amount) {
        setNote("OVERIGPRIJS", amount);
        n.post();
    };
    // The mail with the PDF: its body and its attachment.
    const auto mailPdf = [&] {
        recordingMailer(0);
        answerPrintDialogWithInvoice();
        direct().SendDirectMail(0);
        const QString pdf = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_record + QStringLiteral("/attachment"),
                                                              QStringLiteral("-")});
        return std::pair{recordedBody(), pdf};
    };
    const struct
    {
        const char* made;
        std::function<void()> make;
    } ways[] = {{"as text in the mail",
                 [&] {
                     recordingMailer(0);
                     answerPrintDialogWithInvoice();
                     direct().SendDirectMail(4);
                 }},
                {"as HTML mail text", [&] {
                     answerPrintDialogWithInvoice();
                     ASSERT_TRUE(direct().MakeMailText()) << dialogs.allTexts().join(u'|').toStdString();
                     n.post();
                 }}};
    double costs = 12.5;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.made);
        changeOtherCosts(costs);
        way.make();
        const QList<qint64> made = totals(DirectMailText(n));
        ASSERT_EQ(made.size(), 1) << DirectMailText(n).toStdString();

        // The amounts as they were: the text goes with the PDF as it was made.
        auto [body, pdf] = mailPdf();
        EXPECT_EQ(totals(body), made) << body.toStdString();
        EXPECT_EQ(totals(pdf), made) << pdf.toStdString();

        // Other costs changed: one total in the mail, the note's new one, once the user says the invoice of that
        // number goes again with another total.
        costs += 7.5;
        changeOtherCosts(costs);
        n.refresh();
        dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("heeft het programma al verlaten"));
        std::tie(body, pdf) = mailPdf();
        dialogs.verifyDone();
        ASSERT_EQ(totals(pdf).size(), 1) << pdf.toStdString();
        EXPECT_NE(totals(pdf), made);
        EXPECT_EQ(totals(body), totals(pdf)) << body.toStdString();
    }

    // A text the user typed stays as typed (an HTML source reaches the buyer as its text); written before the
    // amounts changed, it goes only when the user says so.
    const QString typed = QStringLiteral("<p>Beste klant, hierbij de factuur van deze week.</p>");
    {
        supplynotes::TDirLevEmailForm window(*form, form.get());
        window.show();
        auto* source = window.findChild<QPlainTextEdit*>(QStringLiteral("EMAILMEMO"));
        source->selectAll();
        QTest::keyClicks(source, typed);
        window.findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    }
    changeOtherCosts(costs + 1);
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("heeft het programma al verlaten"));
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Toch verzenden?"));
    const auto [body, pdf] = mailPdf();
    dialogs.verifyDone();
    EXPECT_EQ(body.trimmed(), QStringLiteral("Beste klant, hierbij de factuur van deze week."));
    EXPECT_EQ(totals(pdf).size(), 1);
}

// Every amount of a line of text ("€ 1.234,56", "0,12") in cents, left to right.
QList<qint64> centsOf(const QString& line)
{
    QList<qint64> out;
    static const QRegularExpression re(QStringLiteral("(?<![\\d.,])-?\\d{1,3}(?:\\.\\d{3})*,\\d{2}(?![\\d,])"));
    for (auto it = re.globalMatch(line); it.hasNext();)
        out << it.next().captured(0).remove(QRegularExpression(QStringLiteral("[^0-9-]"))).toLongLong();
    return out;
}

// The paper adds up: each summary line's amount and VAT give its amount with VAT, those give the subtotal,
// which with the levy gives the total; the container line's counts times its prices give its amount. Gives
// what does not add up.
QStringList sumsThatDoNotAddUp(const QString& text)
{
    QStringList faults;
    qint64 incl = 0;
    std::optional<qint64> subtotal, levy, total;
    bool goodsSeen = false;
    for (const QString& line : text.split(u'\n')) {
        const QList<qint64> a = centsOf(line);
        const bool costLine = line.contains(QLatin1String("Fustkosten van")) || line.contains(QLatin1String("Arbeidskosten van"))
                              || line.contains(QLatin1String("Overige kosten"));
        if ((costLine || (line.contains(QLatin1String("Subtotaal:")) && !goodsSeen)) && a.size() == 3) {
            goodsSeen = true;
            if (a[0] + a[1] != a[2])
                faults << line.simplified();
            incl += a[2];
        } else if (line.contains(QLatin1String("Subtotaal:")) && !a.isEmpty()) {
            subtotal = a.last();
        } else if (line.contains(QLatin1String("Vakheffing")) && !a.isEmpty()) {
            levy = a.last();
        } else if (line.contains(QLatin1String("Totaal:")) && !a.isEmpty()) {
            total = a.last();
        } else if (line.contains(QLatin1String("Fustkosten:"))) {
            // "4 x € 2,50 + 2 x € 8,50 = € 27,00"
            static const QRegularExpression part(QStringLiteral("(\\d+) x \u20ac ([\\d.]+),(\\d{2,4})"));
            qint64 tenThousandths = 0;
            for (auto it = part.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                const qint64 price = m.captured(2).remove(u'.').toLongLong() * 10000
                                     + m.captured(3).leftJustified(4, u'0').toLongLong();
                tenThousandths += m.captured(1).toLongLong() * price;
            }
            const qint64 cents = (tenThousandths + 50) / 100; // no half cents in these cases
            if (a.isEmpty() || cents != a.last())
                faults << line.simplified();
        }
    }
    if (subtotal && *subtotal != incl)
        faults << QStringLiteral("Subtotaal %1, regels samen %2").arg(*subtotal).arg(incl);
    if (!total || *total != subtotal.value_or(incl) + levy.value_or(0))
        faults << QStringLiteral("Totaal %1, delen samen %2").arg(total.value_or(-1)).arg(subtotal.value_or(incl) + levy.value_or(0));
    return faults;
}

// What leaves with a direct delivery carries the note's amounts so that the paper adds up: the printed
// invoice, its PDF and text exports and the mail text for the EAB mailbox. The container line multiplies the
// price it shows (a partij's own price before the note's), and the unit price shows the decimals it has.
TEST_F(DirectLevMailTest, EveryDocumentShowsAmountsThatAddUp)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        QStringList shown;  // texts the document holds
        QStringList absent; // texts it must not hold
    };
    // 4 x 50 at 0.1235 = 24.70, 9 % VAT; labour 200 x 0.015 = 3.00, 21 %; levy 0.5 %.
    const Case cases[] = {
        // Containers at the partij's own 2.50: 10.00 + 2.10; goods 24.70 + 2.22 (2.223); labour 3.00 + 0.63;
        // subtotal 42.65, levy 0.12 (0.1235): 42.77, where the exact total 42.7765 would show 42.78.
        {"own container price", [this]() { setPartij("PFUSTPRIJS", 2.5); },
         {QStringLiteral("4 x \u20ac 2,50 = \u20ac 10,00"), QStringLiteral("0,1235"), QStringLiteral("42,77")},
         {QStringLiteral("8,50"), QStringLiteral("42,78")}},
        // Containers of two prices: 4 at 2.50 and 2 at the note's 8.50 = 27.00.
        {"two container prices",
         [this]() {
             setPartij("PFUSTPRIJS", 2.5);
             db::Dataset& p = mod->tbEditAVpartijen();
             p.post();
             p.append();
             setPartij("PRODUCTCODE", 100);
             setPartij("FUSTCODE", kFust);
             setPartij("FUSTCOUNT", 2);
             setPartij("AANTALPERFUST", 10);
             setPartij("BBPRIJS", 0.5);
             for (int n = 1; n <= 4; ++n)
                 p.fieldByName(QStringLiteral("SK%1").arg(n)).clear();
             p.post();
         },
         {QStringLiteral("4 x \u20ac 2,50 + 2 x \u20ac 8,50 = \u20ac 27,00")},
         {}},
    };
    struct Path
    {
        const char* name;
        std::function<QString()> text;
    };
    const auto readFile = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The print dialog answered with the invoice of the edited note alone (a note of an earlier case stays in the
    // list of the buyer's notes).
    const auto invoiceOfThisNote = [this] {
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([](supplynotes::TDirLevPrintDlgForm* dialog) {
            dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
        });
    };
    const Path paths[] = {
        {"printed",
         [this]() {
             QPointer<ui::TJQPreviewForm> preview;
             whenModalShows<supplynotes::TDirLevPrintDlgForm>([&](supplynotes::TDirLevPrintDlgForm* dialog) {
                 dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
                 for (QWidget* w : QApplication::topLevelWidgets())
                     if (auto* p = qobject_cast<ui::TJQPreviewForm*>(w); p && p->isVisible())
                         preview = p;
                 dialog->reject();
             });
             click("PrintBtn");
             if (!preview)
                 return QString();
             const QString pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
             preview->printer().setOutputFileName(pdf);
             preview->print();
             preview->close();
             return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
         }},
        {"pdf",
         [this, invoiceOfThisNote]() {
             invoiceOfThisNote();
             return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), direct().ExportNota(0), QStringLiteral("-")});
         }},
        {"text",
         [this, readFile, invoiceOfThisNote]() {
             invoiceOfThisNote();
             return readFile(direct().ExportNota(4));
         }},
        {"mail text",
         [this, invoiceOfThisNote]() {
             chooseEmailMethod(0);
             invoiceOfThisNote();
             if (!direct().MakeMailText())
                 return QString();
             QTextDocument html;
             html.setHtml(mod->tbEditAVbrieven().value(QStringLiteral("EMAILMEMO")).toString());
             return html.toPlainText();
         }},
    };
    int number = 301;
    for (const Case& c : cases) {
        openDirectWindow();
        // A number of its own: a number that left on a document is not issued again.
        setNote("ABVOLGNR", QStringLiteral("%1").arg(number++, 6, 10, QLatin1Char('0')));
        priceNewNote();
        c.setUp();
        if (mod->tbEditAVpartijen().isEditing())
            mod->tbEditAVpartijen().post();
        for (const Path& path : paths) {
            SCOPED_TRACE(std::string(c.name) + " / " + path.name);
            const QString text = path.text();
            ASSERT_FALSE(text.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
            const QString flat = text.simplified();
            for (const QString& s : c.shown)
                EXPECT_TRUE(flat.contains(s)) << s.toStdString() << "\n" << text.toStdString();
            for (const QString& s : c.absent)
                EXPECT_FALSE(flat.contains(s)) << s.toStdString() << "\n" << text.toStdString();
            // The text export and the mail text lay out by position; the PDF keeps the lines.
            if (QByteArray(path.name) == "printed" || QByteArray(path.name) == "pdf")
                EXPECT_EQ(sumsThatDoNotAddUp(text), QStringList()) << text.toStdString();
        }
        static_cast<QDialog*>(form.get())->reject();
        endEdit();
    }
}

} // namespace
