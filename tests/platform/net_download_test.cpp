#include "platform/net/filedownload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    };
    const Case cases[] = {
        {"a foreign CA", QStringLiteral("/ws/brieven11/fhbriefnrs.asmx?wsdl"), qEnvironmentVariable("KV_TEST_SOAP_FOREIGN_CA"), false},
        {"a missing file", QStringLiteral("/ontbreekt.zip"), qEnvironmentVariable("KV_TEST_SOAP_CA"), false},
        {"the test CA", QStringLiteral("/ws/brieven11/fhbriefnrs.asmx?wsdl"), qEnvironmentVariable("KV_TEST_SOAP_CA"), true},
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
