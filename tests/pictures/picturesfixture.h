#pragma once

// The picture store on a real database: the delivery module's fixture (database, settings store, scripted
// dialogs), a picture folder and an input folder in its temporary folder, and the outside tools that
// read back what the store writes (ImageMagick, exiftool).

#include "core/services/pictureservices.h"
#include "pictures/archiveadding.h"
#include "pictures/picturestore.h"
#include "tests/core/aflevdmod_fixture.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

// Runs a tool to its end; its standard output (trimmed), or nullopt when it could not run or failed.
inline std::optional<QString> runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Puts the picture windows' factory back as it was when the scope ends (a test replaces some of its makers).
struct PictureServicesRestore
{
    ~PictureServicesRestore() { kv::core::pictures::setPictureServices(saved); }
    const kv::core::pictures::PictureServicesFactory saved = kv::core::pictures::pictureServices();
};

// Collects the lines a conversion reports.
class InfoLines : public kv::core::pictures::BeeldInfoWindow
{
public:
    void showNonModal() override {}
    void close() override {}
    void addLine(const QString& line) override { lines << line; }
    QStringList lines;
};

class PictureStoreTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        folder = m_dir.filePath(QStringLiteral("beelden")) + u'/';
        input = m_dir.filePath(QStringLiteral("in")) + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(input));
        kv::pictures::PictureStoreEnvironment env;
        env.connection = &conn;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        store = std::make_unique<kv::pictures::PictureStore>(std::move(env));
    }

    // A picture made by ImageMagick: spec is its source ("gradient:red-blue", "xc:white"), dpi its density.
    QString magick(const QString& name, QSize size, int dpi, const QString& spec = QStringLiteral("gradient:red-blue"),
                   const QStringList& extra = {})
    {
        const QString path = input + name;
        QStringList args{QStringLiteral("-size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), spec,
                         QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                         QString::number(dpi)};
        args << extra << path;
        const bool made = runTool(QStringLiteral("convert"), args).has_value();
        EXPECT_TRUE(made) << "convert " << args.join(u' ').toStdString();
        return path;
    }

    // "width height xdpi ydpi quality" as ImageMagick reads the file.
    static QString identify(const QString& file)
    {
        return runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %x %y %Q"), file})
            .value_or(QStringLiteral("<unreadable>"));
    }

    static bool sameBytes(const QString& a, const QString& b)
    {
        return runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).has_value();
    }

    QStringList pictureFiles() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // The archive's adding of pictures over this store and the delivery module's picture table.
    kv::pictures::ArchiveAdding adding()
    {
        kv::pictures::ArchiveAddingEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.store = store.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        return kv::pictures::ArchiveAdding(std::move(env));
    }

    // Inserts an IMAGES row.
    void imageRow(const QString& id, int usage, int productCode, const QString& path)
    {
        conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX, PRODUCTCODE, IMAGEPATH) "
                                    "VALUES (:I, :U, :P, :F)"),
                     {{QStringLiteral("I"), id}, {QStringLiteral("U"), usage}, {QStringLiteral("P"), productCode},
                      {QStringLiteral("F"), path}});
        conn.commitRetaining();
    }

    // A plain picture file of one colour in the picture folder.
    void solidFile(const QString& name, QSize size, const QColor& color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(folder + name));
    }

    QString folder;
    QString input;
    std::unique_ptr<kv::pictures::PictureStore> store;
};

} // namespace kv::test
