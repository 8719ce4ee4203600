// A mail address is only an address: one rule decides what a plain address is, a field that lists several gives
// each as a recipient of its own, and no other text reaches the user's mail program or an SMTP envelope.

#include "core/dmod/backup.h"
#include "core/util/jqglobal.h"
#include "core/util/jqutil.h"
#include "messaging/edipostbus.h"
#include "platform/mail/mailaddress.h"
#include "platform/mail/mailtransport.h"
#include "platform/mailhandoff.h"
#include "supplynotes/directmail.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An address that a mail program of the kind that takes "-compose" arguments would read as an attachment.
const QString kAttaching = QStringLiteral("koper@x.nl',attachment='/etc/hostname',cc='x");

TEST(MailAddress, OnlyAPlainAddressIsOne)
{
    const struct
    {
        QString text;
        bool plain;
    } cases[] = {
        {QStringLiteral("koper@x.nl"), true},
        {QStringLiteral("j.de-vries_2+nota@bloem.example.nl"), true},
        {kAttaching, false},
        {QStringLiteral("\"koper\"@x.nl"), false},
        {QStringLiteral("koper`@x.nl"), false},
        {QStringLiteral("jan jansen@x.nl"), false},
        {QStringLiteral("koper@x.nl\tb@y.nl"), false},
        {QStringLiteral("<koper@x.nl>"), false},
        {QStringLiteral("Koper <koper@x.nl>"), false},
        {QStringLiteral("koper@x.nl\r\nBcc: y@z.nl"), false},
        {QStringLiteral("koper@x.nl") + QChar(0x01), false},
        {QStringLiteral("koper@x.nl") + QChar(0x200b), false},
        {QStringLiteral("-koper@x.nl"), false},
        {QStringLiteral("koper"), false},
        {QStringLiteral("@x.nl"), false},
        {QStringLiteral("koper@"), false},
        {QStringLiteral("a@b@x.nl"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::mail::isPlainAddress(c.text), c.plain) << c.text.toStdString();
    for (const auto& [text, named] : {std::pair{QStringLiteral("Ostrevan support <support@ostrevan.nl>"), true},
                                      std::pair{QStringLiteral("Kwekerij J. de Vries-Bol <a@x.nl>"), true},
                                      std::pair{QStringLiteral("<a@x.nl>"), false},
                                      std::pair{QStringLiteral("x' <a@x.nl>"), false},
                                      std::pair{QStringLiteral("x <a@x.nl'>"), false},
                                      std::pair{QStringLiteral("x <a@x.nl> y"), false}})
        EXPECT_EQ(kv::mail::isNamedAddress(text), named) << text.toStdString();
    EXPECT_EQ(kv::mail::addressParts(QStringLiteral(" a@x.nl; b@y.nl,c@z.nl ,, ;")),
              (QStringList{QStringLiteral("a@x.nl"), QStringLiteral("b@y.nl"), QStringLiteral("c@z.nl")}));
    EXPECT_EQ(kv::mail::unplainAddresses(QStringLiteral("a@x.nl; ") + kAttaching),
              (QStringList{QStringLiteral("koper@x.nl'"), QStringLiteral("attachment='/etc/hostname'"), QStringLiteral("cc='x")}));
}

// Each place an address is checked, stored or handed on, with a field that holds a crafted address and one that
// lists several.
TEST(MailAddress, EveryPathTakesPlainAddressesOnly)
{
    const QString crafted = QStringLiteral("a@x.nl; ") + kAttaching;
    const QString several = QStringLiteral("a@x.nl, b@y.nl;c@z.nl");
    const QStringList three{QStringLiteral("a@x.nl"), QStringLiteral("b@y.nl"), QStringLiteral("c@z.nl")};

    // The settings' and the fotodienst's check, the EDI mailbox's sender and recipients.
    EXPECT_FALSE(kv::util::IsValidEmailList(crafted));
    EXPECT_FALSE(kv::util::IsValidEmailList(QStringLiteral("koper@x.nl\r\n.nl")));
    EXPECT_TRUE(kv::util::IsValidEmailList(several));
    EXPECT_THROW(kv::messaging::EDIPostbus::CheckMailAddress(kAttaching, QStringLiteral("Koper Bloemenhandel"), 0, QString(),
                                                             QStringLiteral("%s E-mail adres \"%s\" is ongeldig"),
                                                             QStringLiteral("%s leeg")),
                 kv::messaging::ESMTPError);
    // The backup's mail window.
    EXPECT_FALSE(kv::core::BackupModule::ValidMailAddress(QStringLiteral("beheer@x.nl' --attach /etc/hostname")));
    EXPECT_FALSE(kv::core::BackupModule::ValidMailAddress(QStringLiteral("\"beheer\"@x.nl")));
    EXPECT_TRUE(kv::core::BackupModule::ValidMailAddress(QStringLiteral("beheer@x.nl")));
    // A direct note's buyer: the plain addresses only, and a refusal that names the buyer.
    EXPECT_EQ(kv::supplynotes::DirectMailRecipients(several), three);
    EXPECT_EQ(kv::supplynotes::DirectMailRecipients(crafted), QStringList{QStringLiteral("a@x.nl")});
    const QString refusal = kv::supplynotes::BuyerAddressRefusal(QStringLiteral("Bloemenhandel"), crafted);
    EXPECT_TRUE(refusal.contains(QStringLiteral("koper Bloemenhandel"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("aanhalingsteken"))) << refusal.toStdString();
    EXPECT_TRUE(kv::supplynotes::BuyerAddressRefusal(QStringLiteral("Bloemenhandel"), several).isEmpty());
    // The buyer's EKT address when the EKT message is put in the mailbox.
    const QString ekt = kv::supplynotes::BuyerEktAddressRefusal(QStringLiteral("Bloemenhandel"), crafted);
    EXPECT_TRUE(ekt.contains(QStringLiteral("EKT van koper Bloemenhandel"))) << ekt.toStdString();
    EXPECT_TRUE(kv::supplynotes::BuyerEktAddressRefusal(QStringLiteral("Bloemenhandel"), several).isEmpty());
    // Where an address is stored: a list where one is asked, or a crafted one, refused naming its owner.
    EXPECT_TRUE(kv::mail::addressRefusal(QStringLiteral("koper X"), several).isEmpty());
    EXPECT_TRUE(kv::mail::addressRefusal(QStringLiteral("koper X"), QString(), true).isEmpty());
    EXPECT_TRUE(kv::mail::addressRefusal(QStringLiteral("koper X"), QStringLiteral(" a@x.nl "), true).isEmpty());
    EXPECT_TRUE(kv::mail::addressRefusal(QStringLiteral("koper X"), several, true).contains(QStringLiteral("één e-mail adres")));
    EXPECT_TRUE(kv::mail::addressRefusal(QStringLiteral("koper X"), QStringLiteral("a@x.nl;"), true).contains(QStringLiteral("koper X")));
    EXPECT_TRUE(kv::mail::addressRefusal(QStringLiteral("koper X"), crafted).contains(QStringLiteral("van koper X")));
    // The mailto: link: each plain address a recipient of its own, nothing of the crafted one.
    EXPECT_EQ(kv::platform::mailtoLink({several}, QString(), QString()), QStringLiteral("mailto:a@x.nl,b@y.nl,c@z.nl"));
    EXPECT_EQ(kv::platform::mailtoLink({crafted, QStringLiteral("-h@x.nl")}, QString(), QString()),
              QStringLiteral("mailto:a@x.nl"));
    // A named address, as a stored value from a backup can hold one, never reaches the mail program: only the support
    // address the program names itself goes with its name.
    EXPECT_EQ(kv::platform::mailtoLink({QStringLiteral("Jan Koper <koper@x.nl>")}, QString(), QString()),
              QStringLiteral("mailto:"));
    kv::util::MailDraft fromBackup;
    fromBackup.to = {QStringLiteral("Jan Koper <koper@x.nl>"), QStringLiteral("a@x.nl")};
    EXPECT_EQ(kv::util::XdgEmailArguments(fromBackup), (QStringList{QStringLiteral("--utf8"), QStringLiteral("mailto:a@x.nl")}));
    EXPECT_EQ(kv::platform::mailtoLink({QStringLiteral("a@x.nl")}, QString(), QString(),
                                       {QStringLiteral("Ostrevan support"), QStringLiteral("support@ostrevan.nl")}),
              QStringLiteral("mailto:Ostrevan%20support%20%3Csupport@ostrevan.nl%3E,a@x.nl"));
    // The SMTP envelope: refused before any connection (nothing listens on the port).
    kv::mail::ServerSettings nowhere;
    nowhere.host = QStringLiteral("127.0.0.1");
    nowhere.port = 9;
    nowhere.login = false;
    for (const auto& [from, to] : {std::pair{QStringLiteral("kweker@x.nl"), QStringList{kAttaching}},
                                   std::pair{QStringLiteral("kweker@x.nl>\r\nRCPT TO:<y@z.nl"), QStringList{QStringLiteral("a@x.nl")}},
                                   std::pair{QStringLiteral("kweker@x.nl"), QStringList{QStringLiteral("<a@x.nl>")}}}) {
        kv::mail::SmtpClient smtp(nowhere);
        try {
            smtp.send(from, to, QByteArrayLiteral("Subject: x\r\n\r\nx\r\n"));
            ADD_FAILURE() << "sent to " << to.join(u',').toStdString();
        } catch (const kv::mail::MailError& e) {
            EXPECT_EQ(e.kind(), kv::mail::MailError::Kind::Refused) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("geen gewoon e-mail adres"))) << e.message().toStdString();
        }
    }
}

// xdg-email (of Debian 12) hands a mailto: link to a mail program that takes "-compose" arguments by quoting the
// recipients itself: a quote in an address would make that program attach a file of the user's. The real
// xdg-email, with such a program as the user's mail program.
TEST(MailAddress, TheMailProgramGetsNoAttachmentFromAnAddress)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        GTEST_SKIP() << "xdg-email missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString apps = dir.filePath(QStringLiteral("data/applications"));
    const QString config = dir.filePath(QStringLiteral("config"));
    for (const QString& folder : {bin, apps, config})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString record = dir.filePath(QStringLiteral("args"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(bin + QStringLiteral("/thunderbird"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + "'\n");
    QFile::setPermissions(bin + QStringLiteral("/thunderbird"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(apps + QStringLiteral("/thunderbird.desktop"),
          "[Desktop Entry]\nType=Application\nName=Mail\nExec=thunderbird %u\nMimeType=x-scheme-handler/mailto;\n");
    write(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\nx-scheme-handler/mailto=thunderbird.desktop\n");

    const QByteArray path = qgetenv("PATH");
    const QByteArray names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MAILER", "BROWSER"};
    QList<QByteArray> kept;
    for (const QByteArray& name : names)
        kept << qgetenv(name.constData());
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    for (const QByteArray& name : names)
        qunsetenv(name.constData());
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("geen"))));

    kv::util::MailDraft draft;
    draft.to = {QStringLiteral("a@x.nl,b@y.nl"), kAttaching};
    draft.subject = QStringLiteral("Nota");
    const int code = kv::platform::runMailProgram(kv::util::XdgEmailArguments(draft));

    qputenv("PATH", path);
    for (qsizetype i = 0; i < qsizetype(std::size(names)); ++i)
        if (kept.at(i).isEmpty())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), kept.at(i));

    EXPECT_EQ(code, 0);
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << "the mail program was not started";
    const QString handed = QString::fromUtf8(args.readAll());
    EXPECT_FALSE(handed.contains(QStringLiteral("attachment"))) << handed.toStdString();
    EXPECT_FALSE(handed.contains(QStringLiteral("hostname"))) << handed.toStdString();
    EXPECT_TRUE(handed.contains(QStringLiteral("to='a@x.nl,b@y.nl,'"))) << handed.toStdString();
}

} // namespace
