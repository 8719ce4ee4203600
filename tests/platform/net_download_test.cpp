#include "platform/net/filedownload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kv::net::DownloadError;

// HTTPS against the loopback SOAP fake, which serves its WSDL to a GET; FTP is tested with the code lists.
TEST(FileDownloadTest, HttpsVerifiesThePeerAndLeavesNothingOnFailure)
{
    const QString host = qEnvironmentVariable("KV_TEST_SOAP_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "the test servers are not running (KV_TEST_SOAP_HOST)";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("wsdl.xml"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    struct Case
    {
        const char* what;
        QString path;
        QString ca;
        bool ok;
        QString reason; // in Dutch; the library's words go to the log
    };
    const Case cases[] = {
        {"a foreign CA", QStringLiteral("/ws/brieven11/fhbriefnrs.asmx?wsdl"), qEnvironmentVariable("KV_TEST_SOAP_FOREIGN_CA"), false,
         QStringLiteral("Het certificaat van de server %1 wordt niet vertrouwd.").arg(QUrl(host).host())},
        {"a missing file (404)", QStringLiteral("/ontbreekt.zip"), qEnvironmentVariable("KV_TEST_SOAP_CA"), false,
         QStringLiteral("Het bestand ontbreekt.zip staat niet op de server.")},
        {"the test CA", QStringLiteral("/ws/brieven11/fhbriefnrs.asmx?wsdl"), qEnvironmentVariable("KV_TEST_SOAP_CA"), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::net::DownloadRequest request;
        request.url = host + c.path;
        request.caFile = c.ca;
        int calls = 0;
        request.progress = [&calls](qint64, qint64) {
            ++calls;
            return true;
        };
        bool ok = true;
        try {
            kv::net::downloadFile(request, target);
        } catch (const DownloadError& e) {
            ok = false;
            EXPECT_EQ(e.kind(), DownloadError::Kind::Failed) << e.message().toStdString();
            EXPECT_EQ(e.message(), c.reason);
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_GT(calls, 0);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_EQ(text.contains("definitions"), c.ok);
        EXPECT_EQ(text == "old", !c.ok);
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }
}

// Servers that send more than the file may have: an endless answer over HTTPS and FTP, and a size
// announced by FTP. The transfer stops at the bound and leaves the old file alone and nothing beside it.
TEST(FileDownloadTest, StopsAtTheBoundAndKeepsNothing)
{
    const QString https = qEnvironmentVariable("KV_TEST_UPDATE_HOST");
    const QString ftp = qEnvironmentVariable("KV_TEST_FTP_URL");
    const QString ftpRoot = qEnvironmentVariable("KV_TEST_FTP_ROOT");
    if (https.isEmpty() || ftp.isEmpty())
        GTEST_SKIP() << "the test servers are not running (KV_TEST_UPDATE_HOST, KV_TEST_FTP_URL)";
    const QString served = QUuid::createUuid().toString(QUuid::Id128);
    const QString endless = QStringLiteral("endless-") + served;
    ASSERT_TRUE(QDir().mkpath(QDir(ftpRoot).filePath(endless)));
    ASSERT_TRUE(QDir().mkpath(QDir(ftpRoot).filePath(served)));
    struct Remove
    {
        QStringList folders;
        ~Remove()
        {
            for (const QString& f : folders)
                QDir(f).removeRecursively();
        }
    } remove{{QDir(ftpRoot).filePath(endless), QDir(ftpRoot).filePath(served)}};
    // 2 MiB announced by SIZE, sparse on disk.
    QFile big(QDir(ftpRoot).filePath(served + QStringLiteral("/groot.zip")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(2 * 1024 * 1024));
    big.close();

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("lijst.zip"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    struct Case
    {
        const char* what;
        QString url;
    };
    const Case cases[] = {
        {"endless HTTPS", https + QStringLiteral("/endless/lijst.zip")},
        {"endless FTP", ftp + u'/' + endless + QStringLiteral("/lijst.zip")},
        {"too large by its size", ftp + u'/' + served + QStringLiteral("/groot.zip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::net::DownloadRequest request;
        request.url = c.url;
        request.user = qEnvironmentVariable("KV_TEST_FTP_USER");
        request.password = qEnvironmentVariable("KV_TEST_FTP_PASSWORD");
        request.caFile = qEnvironmentVariable("KV_TEST_UPDATE_CA");
        request.maxBytes = 1024 * 1024;
        qint64 most = 0;
        request.progress = [&most](qint64 done, qint64) {
            most = std::max(most, done);
            return true;
        };
        try {
            kv::net::downloadFile(request, target);
            ADD_FAILURE() << "downloaded";
        } catch (const DownloadError& e) {
            EXPECT_EQ(e.kind(), DownloadError::Kind::Failed);
            EXPECT_TRUE(e.message().contains(QStringLiteral("groter dan de toegestane 1 MB"))) << e.message().toStdString();
            if (!request.password.isEmpty())
                EXPECT_FALSE(e.message().contains(request.password)) << e.message().toStdString();
        }
        EXPECT_LE(most, 2 * 1024 * 1024);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(FileDownloadTest, RefusesOtherSchemesAndHidesTheLoginOfAUrl)
{
    QTemporaryDir dir;
    for (const char* url : {"file:///etc/passwd", "http://127.0.0.1/x", "sftp://127.0.0.1/x", "ftp:///x"}) {
        SCOPED_TRACE(url);
        kv::net::DownloadRequest request;
        request.url = QString::fromLatin1(url);
        EXPECT_THROW(kv::net::downloadFile(request, dir.filePath(QStringLiteral("x"))), DownloadError);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
    }
    EXPECT_EQ(kv::net::displayUrl(QStringLiteral("ftp://tulk:geheim@ftp.example.nl/codes/")),
              QStringLiteral("ftp://ftp.example.nl/codes/"));
}

} // namespace
