// The upload to the fake picture bank over HTTPS: the request as the bank gets it, the booking of what
// it accepted, its faults, the stops before anything goes out, and the upload window.

#include "pictures/ui/beeldsendform.h"
#include "tests/pictures/bankfixture.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv::test;
namespace bank = kv::pictures::bank;

namespace {

// Fixture on top of BankTest for the upload: it runs a sender against the fake bank, shapes the
// answers that bank gives back, and keeps every progress line in memo so a test can check the
// wording and its order.
class BeeldSendTest : public BankTest
{
protected:
    // Builds a fresh BeeldSender for bank bankNr, limits it to ids when they are given, sends, and
    // copies the sender's remaining id list into left. The tests compare that list with the
    // pictures not booked. memo is not cleared here, so lines from several calls pile up until a
    // test clears them.
    bool send(int bankNr = 0, std::optional<QStringList> ids = std::nullopt, QStringList* left = nullptr)
    {
        kv::pictures::BeeldSender sender(sendEnvironment(), bankNr);
        if (ids)
            sender.setImageIds(*ids);
        sender.addLine = [this](const QString& l) { memo << l; };
        const bool ok = sender.SendImages();
        if (left)
            *left = sender.imageIds();
        return ok;
    }

    // Wraps one answer in a one-element "put" array, the shape handed to scenario() for the upload
    // the fake bank answers next.
    QJsonObject put(const QJsonObject& answer) { return QJsonObject{{QStringLiteral("put"), QJsonArray{answer}}}; }

    // One fault entry as the bank reports it. line is the picture's 1-based position in the
    // request, so error("Warning", "1005", 2) points at the second picture sent, and the listing
    // in WarningListingNamesThePicture names NL2.
    static QJsonObject error(const char* severity, const char* code, int line)
    {
        return QJsonObject{{QStringLiteral("severity"), QLatin1String(severity)},
                           {QStringLiteral("code"), QLatin1String(code)},
                           {QStringLiteral("location"), QStringLiteral("/PutImagesRequest/Body/ImageLine[%1]/ID").arg(line)},
                           {QStringLiteral("text"), QStringLiteral("melding")}};
    }

    // Every line the sender passed to addLine, in order; tests clear it before the part they
    // check.
    QStringList memo;
};

// NL1 and NL2 are new, with upload count 0. NL3 has been uploaded twice and has category 1 and
// subject 6. The arguments of waiting are, as the tests below use them, id, prior upload count,
// category, subject, product code and bank.
TEST_F(BeeldSendTest, NewAndUpdatedPicturesReachTheBankAndAreBooked)
{
    waiting(QStringLiteral("NL1"), 0);
    waiting(QStringLiteral("NL2"), 0);
    waiting(QStringLiteral("NL3"), 2, 1, 6);
    // NL2 gets a maximum of 80, which reaches the bank zero-padded as "080" in its first
    // characteristic.
    conn.execute(QStringLiteral("UPDATE IMAGES SET SK1MAX = '80' WHERE IMAGEID = 'NL2'"));
    conn.commitRetaining();

    ASSERT_TRUE(send()) << memo.join(u'\n').toStdString();
    // Each run first sends a PutImage request with no pictures and then one request with all
    // three; the number after the operation is the count of image lines in that request.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("FloraHolland PutImage 0"), QStringLiteral("FloraHolland PutImage 3")}));
    EXPECT_EQ(memo.first(), QStringLiteral("Zenden 3 beelden naar FloraHolland"));
    EXPECT_TRUE(memo.contains(QStringLiteral("Initialisatie gereed")));
    EXPECT_TRUE(memo.contains(QStringLiteral("Beeld(en) geaccepteerd FloraHolland")));
    EXPECT_EQ(memo.last(), QStringLiteral("Einde zenden naar FloraHolland"));
    // bankRow yields "state count". Booking sets the state to 2 and adds one to the count, so NL1
    // goes from 0 to 1 upload and NL3 from 2 to 3.
    EXPECT_EQ(bankRow(QStringLiteral("NL1")), QStringLiteral("2 1"));
    EXPECT_EQ(bankRow(QStringLiteral("NL2")), QStringLiteral("2 1"));
    EXPECT_EQ(bankRow(QStringLiteral("NL3")), QStringLiteral("2 3"));

    // Wrapping the logged request body in an envelope lets readPutImagesRequest parse it the way
    // the bank received it.
    const bank::PutImagesRequest request = bank::readPutImagesRequest(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + logged(2, "request")
        + "</soap:Body></soap:Envelope>");
    const auto& details = request.PutImagesRequestDetails;
    EXPECT_EQ(details.AgentParty->PrimaryID.text, QStringLiteral("8713783803622"));
    // The lines keep the order NL1, NL2, NL3, which the checks on indexes 0 to 2 rely on.
    ASSERT_EQ(details.ImageLine.size(), 3u);
    const auto& nl1 = details.ImageLine[0];
    // Each ID is the company prefix followed by the picture id, under scheme IRN.
    EXPECT_EQ(nl1.ID.text, kCompanyGln + QStringLiteral("NL1"));
    EXPECT_EQ(nl1.ID.schemeName, QStringLiteral("IRN"));
    // A new picture goes without a status code but with its product, characteristics, dates and
    // bytes.
    EXPECT_FALSE(nl1.DocumentStatusCode.has_value());
    EXPECT_EQ(nl1.Product->IndustryAssignedID->text, QStringLiteral("123"));
    ASSERT_EQ(nl1.Product->ApplicableGoodsCharacteristics.size(), 2u); // S20 060 and P01 012
    EXPECT_EQ(nl1.Product->ApplicableGoodsCharacteristics[0].ValueCode->text, QStringLiteral("060"));
    EXPECT_EQ(nl1.Product->ApplicableGoodsCharacteristics[1].TypeCode[0].text, QStringLiteral("P01"));
    EXPECT_EQ(details.ImageLine[1].Product->ApplicableGoodsCharacteristics[0].MaximumValueCode->text,
              QStringLiteral("080"));
    EXPECT_EQ(nl1.TakenDateTime, QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    EXPECT_EQ((*nl1.ValidityPeriod)->StartDateTime, QDateTime(QDate(2026, 12, 14), QTime(10, 0))); // now
    EXPECT_EQ((*nl1.ValidityPeriod)->EndDateTime, QDateTime(QDate(2027, 1, 31), QTime(0, 0)));
    // The picture travels whole: its bytes are the file's.
    const QString payload = m_dir.filePath(QStringLiteral("payload.jpg"));
    // Decoding the base64 payload into a file lets it be compared byte for byte with nl1.jpg, the
    // lower-cased id in the picture folder.
    QFile out(payload);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromBase64(nl1.DigitalImageBinaryObject->text));
    out.close();
    EXPECT_TRUE(sameBytes(payload, folder + QStringLiteral("nl1.jpg")));

    const auto& nl3 = details.ImageLine[2];
    // A picture sent before goes as an update: status code 36, neither product nor bytes, and a
    // validity period without a start.
    EXPECT_EQ(nl3.DocumentStatusCode->text, QStringLiteral("36"));
    EXPECT_FALSE(nl3.Product.has_value());
    EXPECT_FALSE(nl3.DigitalImageBinaryObject.has_value());
    // Both codes come from the row as written by waiting(..., 2, 1, 6).
    EXPECT_EQ(nl3.CategoryCode.value, 1);
    EXPECT_EQ(nl3.SubjectCode.value, 6); // the row's subject, the member being required
    EXPECT_FALSE((*nl3.ValidityPeriod)->StartDateTime.has_value());
    expectLoggedMessagesValid();

    // Nothing waits any more: nothing goes out.
    memo.clear();
    // With every row booked, a second run has nothing to send. It returns false, writes one line
    // and makes no call at all, not even the empty request.
    EXPECT_FALSE(send());
    EXPECT_EQ(memo, QStringList{QStringLiteral("Geen beelden te verzenden naar FloraHolland")});
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(BeeldSendTest, BankAnswers)
{
    // One bank answer and what it must leave behind: the send result, each row's "state count", a
    // memo fragment and an error-box fragment.
    struct Case
    {
        const char* name;
        QJsonObject answer;
        bool result;
        const char* nl1; // state and count afterwards
        const char* nl2;
        const char* memoLine;  // a line of the memo ("" none)
        const char* errorBox;  // a fragment of the one error box ("" none)
    };
    const Case cases[] = {
        {"warning only", QJsonObject{{QStringLiteral("fault"), QJsonArray{error("Warning", "1005", 2)}}}, true, "2 1",
         "2 2", "1 waarschuwingen!", ""},
        {"2001", QJsonObject{{QStringLiteral("fault"), QJsonArray{error("ERROR", "2001", 1)}}}, false, "1 1", "1 1",
         "Beeld nr NL1 bestaat reeds (of is reeds gebruikt) in de beeldbank.", ""},
        {"2003", QJsonObject{{QStringLiteral("fault"), QJsonArray{error("Error", "2003", 2)}}}, false, "1 0", "1 0",
         "LET OP: het kan zijn dat het een gebruikt beeld nr betreft dat niet meer op de beeldbank staat.", ""},
        {"no Error", QJsonObject{{QStringLiteral("fault"), QJsonArray{}}}, false, "1 0", "1 1",
         "Melding     Beeldvolgnr Code Beschrijving", ""},
        {"refused line", QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("refuse"), QJsonArray{"NL2"}}}, true,
         "2 1", "1 1", "Beeld NL2 niet geaccepteerd door FloraHolland", ""},
        {"401", QJsonObject{{QStringLiteral("status"), 401}}, false, "1 0", "1 1",
         "Vul geldige gegevens in in Beeldveilinstellingen.", "Ongeldige gebruikersnaam, wachtwoord"},
        {"cut link", QJsonObject{{QStringLiteral("cut"), true}}, false, "1 0", "1 1",
         "Fout(en) bij zenden beelden, beelden geweigerd.", "Onbekende fout bij verzenden beelden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying IMAGES keeps rows from one case out of the next.
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        conn.commitRetaining();
        waiting(QStringLiteral("NL1"), 0);
        waiting(QStringLiteral("NL2"), 1);
        scenario(put(c.answer));
        memo.clear();
        // Dialogs pile up across cases, so only those shown from here on are checked.
        const int shownBefore = int(dialogs.shown().size());
        QStringList left;
        // NL1 is asked for as "nl1", and the list that comes back keeps that spelling, as
        // notBooked below expects.
        EXPECT_EQ(send(0, QStringList{QStringLiteral("nl1"), QStringLiteral("NL2")}, &left), c.result)
            << memo.join(u'\n').toStdString();
        EXPECT_EQ(bankRow(QStringLiteral("NL1")), QLatin1String(c.nl1));
        EXPECT_EQ(bankRow(QStringLiteral("NL2")), QLatin1String(c.nl2));
        EXPECT_TRUE(memo.join(u'\n').contains(QLatin1String(c.memoLine))) << memo.join(u'\n').toStdString();
        // Whatever the answer, the run ends with the closing line.
        EXPECT_EQ(memo.last(), QStringLiteral("Einde zenden naar FloraHolland"));
        // What was not booked stays in the list.
        QStringList notBooked;
        // A row counts as booked when its state starts with 2.
        if (!QString::fromLatin1(c.nl1).startsWith(u'2'))
            notBooked << QStringLiteral("nl1");
        if (!QString::fromLatin1(c.nl2).startsWith(u'2'))
            notBooked << QStringLiteral("NL2");
        EXPECT_EQ(left, notBooked);
        const auto shown = dialogs.shown().mid(shownBefore);
        // An empty fragment means no box may appear; otherwise exactly one must appear, holding
        // the fragment.
        if (*c.errorBox) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown.first().text.contains(QLatin1String(c.errorBox))) << shown.first().text.toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
    }
    expectLoggedMessagesValid();
}

TEST_F(BeeldSendTest, WarningListingNamesThePicture)
{
    waiting(QStringLiteral("NL1"), 0);
    waiting(QStringLiteral("NL2"), 0);
    scenario(put(QJsonObject{{QStringLiteral("fault"), QJsonArray{error("Warning", "1005", 2)}}}));
    QStringList left;
    // A warning still books both pictures, so the list comes back empty.
    ASSERT_TRUE(send(0, QStringList{QStringLiteral("NL1"), QStringLiteral("NL2")}, &left));
    EXPECT_TRUE(left.isEmpty());
    // Severity is left-aligned in 10, the id right-aligned in 13 and the code right-aligned in 5,
    // then a space and the text left-aligned in 40; a negative width in QString::arg aligns left.
    // The id is NL2 because the warning points at ImageLine[2].
    const QString listing = QStringLiteral("%1%2%3 %4").arg(QStringLiteral("Warning"), -10).arg(QStringLiteral("NL2"), 13)
                                .arg(QStringLiteral("1005"), 5).arg(QStringLiteral("melding"), -40);
    EXPECT_TRUE(memo.contains(listing)) << memo.join(u'\n').toStdString();
    // The warning count must follow directly after the accepted line.
    const qsizetype accepted = memo.indexOf(QStringLiteral("Beeld(en) geaccepteerd FloraHolland"));
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(memo.value(accepted + 1), QStringLiteral("1 waarschuwingen!"));
}

// Each case breaks one thing the sender checks before sending. None may book NL1 or send a request
// that carries pictures.
TEST_F(BeeldSendTest, StopsBeforeAnythingGoesOut)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        int bank;
        QStringList memo; // lines that must be there
    };
    // Category index 2 and subject index 9 are refused, a removed nl9.jpg stops the run, and so do
    // an empty password for bank 1 and an empty host for bank 0.
    const Case cases[] = {
        {"category", [this] { waiting(QStringLiteral("NL9"), 0, 2); }, 0,
         {QStringLiteral("FOUT: Ongeldig beeld categorie (index=2)"), QStringLiteral("Vul beeld categorie in bij beeld NL9")}},
        {"subject", [this] { waiting(QStringLiteral("NL9"), 0, 4, 9); }, 0,
         {QStringLiteral("FOUT: Ongeldig beeld onderwerp (index=9)"), QStringLiteral("Vul beeld onderwerp in bij beeld NL9")}},
        {"file", [this] { waiting(QStringLiteral("NL9"), 0); QFile::remove(folder + QStringLiteral("nl9.jpg")); }, 0,
         {QStringLiteral("Kan beeldbestand \"nl9.jpg\" niet verzenden, bestand niet gevonden")}},
        {"password", [this] { waiting(QStringLiteral("NL9"), 0, 4, 4, 123, 1); login(1, user, QString()); }, 1,
         {QStringLiteral("Geen gebruikersnaam of wachtwoord ingevuld in Beeldveilinstellingen voor Plantion")}},
        {"host", [this] { waiting(QStringLiteral("NL9"), 0); app->Reg().write(kv::keys::BeeldbankHostFH, QString()); }, 0,
         {QStringLiteral("Geen server van de FloraHolland beeldbank ingevuld in Beeldveilinstellingen")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        conn.commitRetaining();
        // NL1 waits in the case's bank beside whatever arrange adds, so the stop has to hold back
        // a picture that could otherwise have gone.
        waiting(QStringLiteral("NL1"), 0, 4, 4, 123, c.bank);
        c.arrange();
        memo.clear();
        EXPECT_FALSE(send(c.bank)) << memo.join(u'\n').toStdString();
        for (const QString& l : c.memo)
            EXPECT_TRUE(memo.contains(l)) << memo.join(u'\n').toStdString();
        EXPECT_EQ(bankRow(QStringLiteral("NL1"), c.bank), QStringLiteral("1 0"));
        for (const QString& call : calls())
            EXPECT_TRUE(call.endsWith(QLatin1String(" 0"))) << call.toStdString(); // at most the empty request
        // The host and the bank-1 login are put back after every case, so each following case
        // breaks only its own setting.
        app->Reg().write(kv::keys::BeeldbankHostFH, qEnvironmentVariable("KV_TEST_BANK_HOST"));
        login(1, user, QStringLiteral("geheim"));
    }
    // At least two of the stops sound a beep.
    EXPECT_GE(beeps, 2);
}

TEST_F(BeeldSendTest, AnEntryNotReadyIsSkippedNeverReplaced)
{
    waiting(QStringLiteral("NL1"), 0);
    waiting(QStringLiteral("NL2"), 0, 4, 4, 0); // no product code: not among the pictures to send
    QStringList left;
    // NL2 has no product code, so it is skipped with a message while NL1 still goes. The one
    // request carries one line, and NL2 stays in the list and untouched.
    ASSERT_TRUE(send(0, QStringList{QStringLiteral("NL2"), QStringLiteral("NL1")}, &left));
    EXPECT_TRUE(memo.contains(QStringLiteral("Beeld NL2 staat niet klaar om te verzenden naar FloraHolland en wordt "
                                             "overgeslagen")));
    EXPECT_EQ(left, QStringList{QStringLiteral("NL2")});
    EXPECT_EQ(calls().last(), QStringLiteral("FloraHolland PutImage 1"));
    EXPECT_EQ(bankRow(QStringLiteral("NL1")), QStringLiteral("2 1"));
    EXPECT_EQ(bankRow(QStringLiteral("NL2")), QStringLiteral("1 0"));
}

TEST_F(BeeldSendTest, OneEmptyRequestPerRunOverBothBanks)
{
    waiting(QStringLiteral("NL1"), 0);
    waiting(QStringLiteral("NL2"), 0, 4, 4, 123, 1);
    // The empty request is sent once over both runs; the send for bank 1 goes straight to its
    // picture.
    ASSERT_TRUE(send(0));
    ASSERT_TRUE(send(1));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("FloraHolland PutImage 0"), QStringLiteral("FloraHolland PutImage 1"),
                                    QStringLiteral("Plantion PutImage 1")}));
    EXPECT_EQ(bankRow(QStringLiteral("NL2"), 1), QStringLiteral("2 1"));
}

TEST_F(BeeldSendTest, AServerOfAnotherCaIsRefused)
{
    waiting(QStringLiteral("NL1"), 0);
    // With the CA file pointed at another authority, the server is refused: no call reaches the
    // bank and NL1 stays unbooked.
    app->Reg().write(kv::keys::BeeldbankCAfile, qEnvironmentVariable("KV_TEST_SOAP_FOREIGN_CA"));
    // The static reset sits between changing the setting and the send.
    kv::pictures::BeeldSender::resetBankConnection();
    EXPECT_FALSE(send());
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(bankRow(QStringLiteral("NL1")), QStringLiteral("1 0"));
    ASSERT_FALSE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
    // The user sees only the generic text at the start of the box.
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).last().startsWith(QStringLiteral("Onbekende fout bij verzenden beelden.")));
}

TEST_F(BeeldSendTest, AnUnreachableBankIsToldInDutchWithTheLibraryDetailInTheLog)
{
    waiting(QStringLiteral("NL1"), 0);
    // A loopback port nobody listens on.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address has port 0, so bind lets the kernel pick a free loopback port, and
    // getsockname reads it back. Closing the socket leaves that port with no listener.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ::close(fd);
    app->Reg().write(kv::keys::BeeldbankHostFH, QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port)));
    kv::pictures::BeeldSender::resetBankConnection();
    // Static because only a capture-less lambda converts to QtMessageHandler; it is cleared so a
    // repeated run starts empty.
    static QStringList logged;
    logged.clear();
    // Keeps only messages in the kv.soap category.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& m) {
        if (qstrcmp(context.category, "kv.soap") == 0)
            logged << m;
    });
    EXPECT_FALSE(send());
    // The previous handler is restored before any ASSERT, so a failing one cannot leave this
    // handler installed.
    qInstallMessageHandler(previous);
    const QStringList errors = dialogs.texts(kv::ui::Icon::Error);
    ASSERT_FALSE(errors.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Every error box gives the Dutch text without the library's wording, which mentions connect;
    // that detail goes to the kv.soap log instead, as checked next.
    for (const QString& e : errors) {
        EXPECT_TRUE(e.contains(QStringLiteral("De server is niet bereikbaar"))) << e.toStdString();
        EXPECT_FALSE(e.contains(QStringLiteral("connect"), Qt::CaseInsensitive)) << e.toStdString();
    }
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.first().contains(QStringLiteral("connect"), Qt::CaseInsensitive)) << logged.first().toStdString();
    EXPECT_EQ(bankRow(QStringLiteral("NL1")), QStringLiteral("1 0"));
}

TEST_F(BeeldSendTest, ALoginTravelsOnlyOverHttps)
{
    waiting(QStringLiteral("NL1"), 0);
    app->Reg().write(kv::keys::BeeldbankHostFH, QStringLiteral("http://") + qEnvironmentVariable("KV_TEST_BANK_HOST"));
    EXPECT_FALSE(send());
    EXPECT_TRUE(calls().isEmpty());
    ASSERT_FALSE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).last().contains(QStringLiteral("alleen over een beveiligde verbinding")));
}

TEST_F(BeeldSendTest, TheWindowSendsAndCounts)
{
    waiting(QStringLiteral("NL1"), 0);
    waiting(QStringLiteral("NL2"), 3);
    waiting(QStringLiteral("NL3"), 0, 4, 4, 0); // lacks a product code
    kv::pictures::TBeeldSendForm form(sendEnvironment(), 0);
    // This note number comes back in the request header, checked further down.
    form.setNoteNumber(QStringLiteral("4711"));
    form.showNonModal();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zenden beelden naar FloraHolland beeldbank"));
    const QString text = form.memo()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Klaar om te verzenden... (klik op Verzend om te starten)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Waarschuwing: 1 te verzenden beelden\nhebben nog geen productcode")));
    // NL1 counts as new and NL2, with three uploads, as an update; NL3 only raises the warning
    // above.
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("NewCountPanel"))->text(), QStringLiteral("1 nieuw"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("UpdateCountPanel"))->text(), QStringLiteral("1 updates"));

    // The window stays responsive while the transfer runs; a second "Verzend" meanwhile does nothing.
    auto* sendButton = form.findChild<QPushButton*>(QStringLiteral("SendButton"));
    int pressedDuringTransfer = 0;
    // A zero-delay timer fires only once an event loop runs, which here is during the transfer
    // started by the click below, and it clicks again there. pressedDuringTransfer being 1 after
    // the outer click returns shows events were handled mid-transfer. Two calls, the empty one and
    // one with NL1 and NL2, show the nested click started nothing.
    QTimer::singleShot(0, &form, [&] {
        ++pressedDuringTransfer;
        QTest::mouseClick(sendButton, Qt::LeftButton);
    });
    QTest::mouseClick(sendButton, Qt::LeftButton);
    EXPECT_EQ(pressedDuringTransfer, 1);
    EXPECT_EQ(calls().size(), 2);
    EXPECT_TRUE(form.memo()->toPlainText().contains(QStringLiteral("Beeld(en) geaccepteerd FloraHolland")));
    // After booking, both counts drop to zero.
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("NewCountPanel"))->text(), QStringLiteral("0 nieuw"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("UpdateCountPanel"))->text(), QStringLiteral("0 updates"));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("PostedBytesLabel"))->text().contains(QStringLiteral(" van ")));
    // Screenshots are saved only when KV_TEST_SHOTS names a folder.
    const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        form.grab().save(shots + QStringLiteral("/upload-window.png"));
    }
    // The note number travels as the header's document reference.
    const QByteArray request = logged(2, "request");
    EXPECT_TRUE(request.contains("<IssuerAssignedID schemeName=\"FLOWAV\">4711</IssuerAssignedID>")) << request.left(600).toStdString();

    // An invalid company GLN reaches the user after the closing line.
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDREAN = '871234'"));
    // Every row goes back to state 1, so the form has something to send with the shortened company
    // number.
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 1"));
    conn.commitRetaining();
    EXPECT_FALSE(form.SendImages());
    EXPECT_TRUE(form.memo()->toPlainText().endsWith(QStringLiteral("Einde zenden naar FloraHolland")));
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).last().startsWith(QStringLiteral("Ongeldig bedrijfs-GLN(EAN) nummer 871234")));
    form.close();
}

// AddImageCharacteristic turns a code, value and maximum into at most one characteristic. An empty
// code or a non-numeric value adds nothing. Values are padded or cut to three digits, so "7" with
// maximum "12" becomes the range "007" to "012" with no single value, and "1234" keeps "234".
TEST(BeeldSendCharacteristics, ZeroPaddedCodesAndRanges)
{
    struct Case
    {
        const char* code;
        const char* value;
        const char* max;
        const char* valueCode; // "" none
        const char* minCode;
        const char* maxCode;
        bool added;
    };
    const Case cases[] = {
        {"S20", "7", "12", "", "007", "012", true},
        {"S20", "abc", "", "", "", "", false},
        {"S20", "1234", "", "234", "", "", true},
        {"P01", "12", "", "012", "", "", true},
        {"", "5", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        // A fresh list per case, so its size shows whether this call alone added one.
        std::vector<bank::CharacteristicType> list;
        kv::pictures::AddImageCharacteristic(list, QString::fromLatin1(c.code), QString::fromLatin1(c.value),
                                             QString::fromLatin1(c.max));
        SCOPED_TRACE(std::string(c.code) + "/" + c.value);
        ASSERT_EQ(list.size(), c.added ? 1u : 0u);
        if (!c.added)
            continue;
        const auto& ch = list.front();
        EXPECT_EQ(ch.TypeCode.front().text, QString::fromLatin1(c.code));
        // Every added characteristic carries list id 8.
        EXPECT_EQ(ch.TypeCode.front().listID, QStringLiteral("8"));
        EXPECT_EQ(ch.ValueCode ? ch.ValueCode->text : QString(), QString::fromLatin1(c.valueCode));
        EXPECT_EQ(ch.MinimumValueCode ? ch.MinimumValueCode->text : QString(), QString::fromLatin1(c.minCode));
        EXPECT_EQ(ch.MaximumValueCode ? ch.MaximumValueCode->text : QString(), QString::fromLatin1(c.maxCode));
    }
}

} // namespace
