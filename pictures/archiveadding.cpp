/*
 * Adds picture rows to the IMAGES table through the delivery module's tbImages, so that its rules
 * for a new row apply, and keeps the picture folder's files matched to those rows. Single file
 * imports, batch imports and postbox imports convert each source with the picture store first.
 * They then append a row built from the picture settings, and remove any file the conversion made
 * that no row names when the row does not come. Rebuild walks the folder's ".jpg" files against
 * one read of the names the rows hold, and keeps that read current as it adds rows.
 * ReplaceCurrentFile writes a new file for the current row and renames the row to match. Every
 * method works through the shared environment: connection, delivery module, store, settings,
 * dialogs and the pictures folder.
 */
#include "pictures/archiveadding.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/imagerow.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/archiverules.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/picturenames.h"
#include "pictures/picturestore.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

NewImageDefaults NewImageDefaults::read(const kv::settings::TYqRegistry& reg)
{
    // Each field is overwritten by its setting, so the initialisers in the struct only show the
    // type of each value.
    NewImageDefaults d;
    d.autoProductCode = reg.read(kv::keys::AutoAVBProdCode);
    d.category = reg.read(kv::keys::StdCategoryIndex);
    d.subject = reg.read(kv::keys::StdSubjectIndex);
    // One key per sort characteristic, matching the four slots of sk.
    for (int n = 0; n < 4; ++n)
        d.sk[size_t(n)] = reg.read(kv::keys::StdSKimage[n]);
    d.perEenheid = reg.read(kv::keys::Stdpereenheidimage);
    d.autoSendStatus = reg.read(kv::keys::NewImagesAutoSendStatus);
    d.floraHolland = reg.read(kv::keys::BeeldVeilenFH);
    d.plantion = reg.read(kv::keys::BeeldVeilenPlantion);
    return d;
}

QStringList ImportFileFilters()
{
    return {QStringLiteral("All graphics (*.jpg *.jpeg *.gif *.tif *.tiff *.pcx *.png *.bmp *.wmf *.emf *.ico *.cur "
                           "*.avi)"),
            QStringLiteral("JPEG files (*.jpg *.jpeg)"),
            QStringLiteral("GIF files (*.gif)"),
            QStringLiteral("TIFF files (*.tif *.tiff)"),
            QStringLiteral("PCX files (*.pcx)"),
            QStringLiteral("PNG files (*.png)"),
            QStringLiteral("BMP files (*.bmp)"),
            QStringLiteral("WMF files (*.wmf)"),
            QStringLiteral("EMF files (*.emf)"),
            QStringLiteral("ICO files (*.ico)"),
            QStringLiteral("CUR files (*.cur)"),
            QStringLiteral("AVI files (*.avi)")};
}

namespace {

// The sort characteristics and count per unit a new picture takes from the settings.
void withStandardData(const NewImageDefaults& d, kv::core::NewImageRow& row)
{
    // All four sort characteristics are copied, blank ones included.
    row.sk = d.sk;
    // A blank setting leaves the row's own count untouched. Anything else that is not a whole
    // number stores 0, so " 12 " gives 12 and "12a" gives 0.
    if (!d.perEenheid.trimmed().isEmpty()) {
        bool ok = false;
        const int count = d.perEenheid.trimmed().toInt(&ok);
        row.countPerUnit = ok ? count : 0;
    }
}

// The file names the picture rows hold, read in one pass: each name in lower case (spaces around it left out, as the
// rows' names are compared) to the first row that holds it and the name as that row holds it. A file whose name a
// row holds in any letter case is that row's.
struct RowNames
{
    // The row that first holds a name, with the name in the letter case that row stores it.
    struct Holder
    {
        // The ImageID trimmed, as read from the table.
        QString id;
        QString name; // as the row holds it
    };
    // Keys are the lower-cased IMAGEPATH values, for finding a picture's row in any letter case.
    QHash<QString, Holder> byPath;
    // Keys are the lower-cased IMAGEPATHORIG values, kept apart so a picture name is never taken
    // for an original.
    QHash<QString, Holder> byOrig;
    // The lower-cased names of both columns together, including names held by later duplicate
    // rows, which the two maps skip.
    QSet<QString> taken;

    // Only space characters are cut from the ends, not tabs or other white space, so "  rose.jpg "
    // gives "rose.jpg" and a name of spaces only gives an empty one.
    static QString bare(const QString& stored)
    {
        qsizetype from = 0;
        qsizetype to = stored.size();
        while (from < to && stored[from] == u' ')
            ++from;
        while (to > from && stored[to - 1] == u' ')
            --to;
        return stored.mid(from, to - from);
    }

    // One query over every row; the statement is closed before the names are handed back.
    static RowNames read(kv::db::Connection& connection)
    {
        RowNames names;
        kv::db::Statement st(connection, QStringLiteral("SELECT IMAGEID, IMAGEPATH, IMAGEPATHORIG FROM IMAGES"));
        st.execute();
        while (st.next()) {
            const QString id = st.value(0).asString().trimmed();
            names.add(names.byPath, bare(st.value(1).asString()), id);
            names.add(names.byOrig, bare(st.value(2).asString()), id);
        }
        st.close();
        return names;
    }

    // Empty names are skipped, so rows without a file claim nothing. On a duplicate the first row
    // keeps the map entry, but the name still goes into taken.
    void add(QHash<QString, Holder>& byName, const QString& name, const QString& id)
    {
        if (name.isEmpty())
            return;
        const QString lower = name.toLower();
        if (!byName.contains(lower))
            byName.insert(lower, {id, name});
        taken.insert(lower);
    }

    // A name no row holds gives a default Holder with an empty id, which is what callers test.
    static Holder holder(const QHash<QString, Holder>& byName, const QString& name)
    {
        return byName.value(name.toLower());
    }
};

// The database's numbering with the names taken as the rows read once hold them.
class RowNamesIdSource : public cp::DbImageIdSource
{
public:
    RowNamesIdSource(kv::db::Connection& connection, const QString& folder, const RowNames& names)
        : cp::DbImageIdSource(connection, folder)
        , m_names(names)
    {
    }
    // A name counts as taken when an entry with that path exists or any row holds its file name in
    // any letter case.
    bool fileNameTaken(const QString& path) const override
    {
        return cp::FolderEntryExists(path) || m_names.taken.contains(QFileInfo(path).fileName().toLower());
    }

private:
    // Held by reference, so rows added to the names during a Rebuild are seen by the numbering
    // too. The RowNames must outlive this source.
    const RowNames& m_names;
};

} // namespace

namespace texts {
QString importFromPictureFolder()
{
    return QStringLiteral("Kan geen beelden importeren uit database beelden folder.\r\nVoer evt. beelddata controle uit "
                          "om alle beelden in de beelden folder\r\nin uw beeldentabel te krijgen.");
}

// %1 is the original's file name, %2 the picture name derived from it.
QString rebuildOrigOnly(const QString& origName, const QString& pictureName)
{
    return QStringLiteral("Beeldbestand %1 (origineel) niet gevonden in datatabel.\r\nEn afgeleide (verkleinde versie) "
                          "%2 bestaat niet.\r\nWilt u dit beeld toevoegen aan de tabel?")
        .arg(origName, pictureName);
}
} // namespace texts

ArchiveAdding::ArchiveAdding(ArchiveAddingEnvironment env)
    : m_env(std::move(env))
{
}

// Read from the environment on each call and always ending in '/', so folder() + name is a path:
// "C:/pics" gives "C:/pics/".
QString ArchiveAdding::folder() const
{
    QString f = m_env.picturesFolder();
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

bool ArchiveAdding::inPictureFolder(const QString& path) const
{
    // Only the parent folder is compared, so a file in a subfolder of the picture folder does not
    // count.
    const QString dir = QFileInfo(path).absolutePath();
    const QString own = QFileInfo(folder()).absolutePath();
    const QString a = QFileInfo(dir).canonicalFilePath();
    const QString b = QFileInfo(own).canonicalFilePath();
    // Canonical paths also match through links and "..". When the file's folder does not resolve
    // (for example it does not exist), the cleaned paths are compared as text instead.
    return !a.isEmpty() ? a == b : QDir::cleanPath(dir) == QDir::cleanPath(own);
}

// Only the file name part is used, so each file is looked up in the picture folder. Empty entries,
// such as an absent original, are skipped.
void ArchiveAdding::dropUnnamedFiles(const QStringList& files) const
{
    const PictureNames names(folder(), m_env.connection);
    for (const QString& file : files)
        if (!file.isEmpty())
            names.removeUnnamed(QFileInfo(file).fileName());
}

QString ArchiveAdding::AddImageRecord(const QString& file, const QString& origFile, int usage)
{
    // The plain database numbering: unlike Rebuild, no names read beforehand count as taken.
    return addRecord(file, origFile, usage, cp::DbImageIdSource(*m_env.connection, folder()));
}

QString ArchiveAdding::addRecord(const QString& file, const QString& origFile, int usage,
                                 const cp::ImageIdSource& source, QString* path, QString* origOut)
{
    // Read on every call, so a change to the settings applies to the next row.
    const NewImageDefaults d = NewImageDefaults::read(*m_env.reg);
    // The row names each file exactly as it is called.
    const QString name = kv::core::StoredPictureName(file, folder(), m_env.connection);
    const QString orig = kv::core::StoredPictureName(origFile, folder(), m_env.connection);

    // NewUniqueImageID fills imageId from the numbering; which names count as taken is left to
    // source.
    int counter = 0;
    QString imageId;
    QString fileName = folder() + name;
    cp::NewUniqueImageID(QStringLiteral("Beeldarchief"), usage, counter, imageId, fileName, source);

    kv::core::NewImageRow row;
    row.imageId = imageId;
    row.path = name;
    row.pathOrig = orig;
    // A usage of 0 or more is kept. For -1 the stored name decides, case-sensitively and
    // "closeup_" first: "closeup_logo_1.jpg" gives CloseUpImage, "Logo_1.jpg" gives AuctionImage.
    row.usage = usage >= 0                                   ? usage
                : name.contains(QLatin1String("closeup_")) ? cp::CloseUpImage
                : name.contains(QLatin1String("logo_"))    ? cp::LogoImage
                                                           : cp::AuctionImage;
    // The lot's product code is taken only when the setting allows it and the lot has a positive
    // code.
    if (d.autoProductCode && LotProductCode && *LotProductCode > 0)
        row.productCode = *LotProductCode;
    row.category = d.category;
    row.subject = d.subject;
    withStandardData(d, row);
    // Tested on the usage passed in, so a usage derived from the name (-1) keeps the row's own
    // send flags.
    if (usage == cp::AuctionImage && d.autoSendStatus) {
        row.sendFloraHolland = d.floraHolland;
        row.sendPlantion = d.plantion;
    }
    // When the table declines the row, the outputs are left untouched and the caller sees an empty
    // ID.
    if (!kv::core::AppendImageRow(*m_env.aflev, row))
        return {};
    if (path)
        *path = name;
    if (origOut)
        *origOut = orig;
    return imageId;
}

bool ArchiveAdding::ImportImageFile(const QString& sourceFile, cp::BeeldInfoWindow* info, int supplierNr, int usage,
                                    QString* imageIdOut)
{
    QString orig;
    QString newFile;
    const bool converted = m_env.store->ConvertImageFile(false, sourceFile, info, supplierNr, 0, usage, orig, newFile,
                                                         m_env.archive);
    // Every log line goes through this, so a null info window simply gets no log.
    auto line = [info](const QString& text) {
        if (info)
            info->addLine(text);
    };
    bool ok = false;
    QString imageId;
    if (converted) {
        // Files the conversion made would be left without a row; any exception removes the ones no
        // row names and then passes on.
        try {
            imageId = AddImageRecord(newFile, orig, usage);
        } catch (...) {
            dropUnnamedFiles({newFile, orig});
            throw;
        }
        // A declined row removes them as well.
        if (imageId.isEmpty())
            dropUnnamedFiles({newFile, orig});
    }
    // Also empty when the conversion failed, so both cases log the error and beep.
    if (!imageId.isEmpty()) {
        if (imageIdOut)
            *imageIdOut = imageId;
        line(QStringLiteral("Beeld bestand %1 succesvol geimporteerd:").arg(QFileInfo(sourceFile).fileName()));
        line(QStringLiteral("met volgnummer: %1").arg(imageId));
        line(QStringLiteral("in archief onder naam: %1").arg(QFileInfo(newFile).fileName()));
        if (!orig.isEmpty())
            line(QStringLiteral("origineel onder naam: %1").arg(QFileInfo(orig).fileName()));
        ok = true;
    } else {
        line(QStringLiteral("Fout bij importeren beeldbestand %1.").arg(sourceFile));
        if (m_env.beep)
            m_env.beep();
    }
    // A blank line separates one file's entry from the next.
    line(QString());
    // Lets the log window repaint between files of a long batch.
    QCoreApplication::processEvents();
    return ok;
}

ArchiveAdding::ImportResult ArchiveAdding::ImportFiles(const QStringList& files, cp::BeeldInfoWindow* info,
                                                       int supplierNr, int usage, bool deleteSources)
{
    ImportResult result;
    for (const QString& file : files) {
        // Checked before anything is converted; the break leaves the remaining files counted
        // neither as imported nor as failed.
        if (inPictureFolder(file)) {
            m_env.dialogs->error(texts::importFromPictureFolder());
            result.stoppedInPictureFolder = true;
            break;
        }
        QString imageId;
        // The file as it was before it was read: one written to since stays.
        const cp::FileStamp read = cp::FileStampOf(file);
        if (ImportImageFile(file, info, supplierNr, usage, &imageId)) {
            ++result.imported;
            // The source goes only once its picture stands.
            if (deleteSources)
                m_env.aflev->ReleasePictureSource(
                    folder(), imageId,
                    {file, [file, read](const cp::StoredPicture& stored) { cp::RemovePictureSource(stored, file, read); }});
        } else {
            ++result.failed;
        }
    }
    return result;
}

int ArchiveAdding::Rebuild(int supplierNr, kv::Progress& progress, QStringList* refused)
{
    const QString dir = folder();
    int added = 0;
    // A file belongs to the row that holds its name in any letter case; one of no row gets a row under its own
    // name. Files ending in ".JPG" count as well; PNG files are not scanned.
    QStringList files;
    // Readable files only, in name order. ".jpeg" files are not taken.
    for (const QString& file : QDir(dir).entryList(QDir::Files | QDir::Readable, QDir::Name))
        if (file.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            files << file;
    // One step per file, so the position is the index of the file about to be handled.
    progress.setRange(0, int(files.size()));
    // Changed by add and by the original-naming step below, so later files of the same pass see
    // the rows just made.
    RowNames names = RowNames::read(*m_env.connection);
    const RowNamesIdSource source(*m_env.connection, dir, names);
    // Only a whole picture gets a row: an empty file, one that is no picture, one cut short or still being written
    // is told and stays as it is.
    const auto whole = [&](const QString& file) {
        QString why;
        if (imageio::readWhole(dir + file, &why))
            return true;
        if (refused)
            *refused << why;
        return false;
    };
    // Usage -1 lets the stored name choose the tab. The names stored go into both maps, so an
    // original handled later in the pass is found in byOrig and not added a second time.
    const auto add = [&](const QString& file, const QString& orig) {
        QString path;
        QString origName;
        const QString id = addRecord(file, orig, -1, source, &path, &origName);
        if (id.isEmpty())
            return;
        names.add(names.byPath, path, id);
        names.add(names.byOrig, origName, id);
        ++added;
    };
    // A row's own file renamed outside to another letter case takes the row's name again, where no entry has it.
    const auto reclaim = [&](const QString& file, const RowNames::Holder& holder) {
        if (holder.name != file && !cp::FolderEntryExists(dir + holder.name) && cp::PictureFileNameStorable(holder.name))
            cp::MoveFileNoReplace(dir + file, dir + holder.name);
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Between two files every row stands whole: a stop leaves the rest for the next time.
        if (progress.setPosition(double(i)))
            break;
        const QString& file = files[i];
        // The first "_orig" anywhere in the name, matched case-sensitively, marks the file as an
        // original.
        const qsizetype p = file.indexOf(QLatin1String("_orig"));
        if (p < 0) {
            // A file some row already holds gets no new row; at most its letter case is put back.
            if (const RowNames::Holder held = RowNames::holder(names.byPath, file); !held.id.isEmpty()) {
                reclaim(file, held);
                continue;
            }
            if (!whole(file))
                continue;
            // An original is attached only when it exists and no other row holds it already.
            QString orig = OrigImageFileName(dir, file);
            if (!QFileInfo::exists(orig) || !RowNames::holder(names.byOrig, QFileInfo(orig).fileName()).id.isEmpty())
                orig.clear();
            add(dir + file, orig);
            continue;
        }
        if (const RowNames::Holder held = RowNames::holder(names.byOrig, file); !held.id.isEmpty()) {
            reclaim(file, held);
            continue;
        }
        // The text before "_orig" plus the last extension: "rose_orig.jpg" and "rose_orig_2.jpg"
        // both give "rose.jpg".
        const QString picture = file.left(p) + file.mid(file.lastIndexOf(u'.'));
        // No picture exists for this original, so the user decides whether to convert it into a
        // new picture.
        if (cp::ResolvePicturePath(dir, picture).isEmpty() || !QFileInfo::exists(cp::ResolvePicturePath(dir, picture))) {
            if (!m_env.dialogs->yesNo(texts::rebuildOrigOnly(file, picture)))
                continue;
            QString orig;
            QString newFile;
            // Converted as an auction picture without a log. When the conversion keeps no original
            // of its own, this file becomes the row's original.
            if (m_env.store->ConvertImageFile(false, dir + file, nullptr, supplierNr, 0, cp::AuctionImage, orig,
                                              newFile, m_env.archive))
                add(newFile, orig.isEmpty() ? dir + file : orig);
            continue;
        }
        const QString owner = RowNames::holder(names.byPath, picture).id;
        // A picture without a row gets one with this original, but only when the picture itself is
        // whole.
        if (owner.isEmpty()) {
            if (whole(picture))
                add(dir + picture, dir + file);
            continue;
        }
        // The row of the picture: name this original when it names none or a missing file.
        const QVariant stored = m_env.connection->scalar(
            QStringLiteral("SELECT IMAGEPATHORIG FROM IMAGES WHERE IMAGEID = :I"), {{QStringLiteral("I"), owner}});
        const QString storedOrig = stored.toString().trimmed();
        const QString storedFile = cp::ResolvePicturePath(dir, storedOrig);
        // An empty name, one that does not resolve, and one whose file is missing are all replaced
        // by this original.
        if (storedOrig.isEmpty() || storedFile.isEmpty() || !QFileInfo::exists(storedFile)) {
            Dataset& images = m_env.aflev->tbImages();
            // Moves the dataset to the owner's row; when it is not found, nothing changes.
            if (images.locate({QStringLiteral("IMAGEID")}, {owner})) {
                const QString name = kv::core::StoredPictureName(dir + file, dir, m_env.connection);
                images.edit();
                kv::core::SetImageFileName(images, QStringLiteral("IMAGEPATHORIG"), name);
                m_env.aflev->PostImage();
                names.add(names.byOrig, name, owner);
            }
        }
    }
    return added;
}

QStringList ArchiveAdding::ImportPostboxPictures(const PostboxChoice& choice, int usage, int supplierNr,
                                                cp::BeeldInfoWindow* info)
{
    const NewImageDefaults d = NewImageDefaults::read(*m_env.reg);
    // Only this import reads whether originals are kept.
    const bool keepOriginal = m_env.reg->read(kv::keys::KeepOriginal);
    QStringList added;
    // The scratch folder and anything left in it go when the method returns. When no scratch
    // folder can be made, nothing is imported.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return added;
    for (int i = 0; i < choice.count; ++i) {
        // Without a chosen function every picture is imported.
        if (choice.chosen && !choice.chosen(i))
            continue;
        int counter = 0;
        QString imageId;
        QString fileName;
        // Made for each picture so the numbering sees rows appended earlier in this loop.
        const cp::DbImageIdSource source(*m_env.connection, folder());
        // The ID is fixed before the conversion; the file name it gives also names the scratch
        // file.
        cp::NewUniqueImageID(QStringLiteral("Beelden postbus"), usage, counter, imageId, fileName, source);
        // Under its own type, so that it is converted as an import of the same file would be.
        const QString suffix = choice.suffix ? choice.suffix(i) : QString();
        // The picture's own suffix replaces the extension: a name "123.jpg" with suffix "png"
        // gives "123.png".
        const QString scratchFile = scratch.filePath(
            suffix.isEmpty() ? QFileInfo(fileName).fileName() : QFileInfo(fileName).completeBaseName() + u'.' + suffix);
        if (!choice.save(i, scratchFile)) {
            // It stays in the postbox, and the user is told why.
            m_env.dialogs->error(
                cp::ImagesTransitWindow::notSavedText(choice.saveError ? choice.saveError() : QString()));
            continue;
        }
        QString orig;
        QString newFile;
        // The postbox's product code, or 0 without one, goes to the conversion; the name the user
        // knows goes last.
        const bool converted = m_env.store->ConvertImageFile(false, scratchFile, info, supplierNr,
                                                             choice.productCode.value_or(0), usage, orig, newFile,
                                                             m_env.archive, choice.file ? choice.file(i) : QString());
        // The scratch copy goes whatever the conversion did.
        QFile::remove(scratchFile);
        if (converted) {
            kv::core::NewImageRow row;
            row.imageId = imageId;
            row.path = kv::core::StoredPictureName(newFile, folder(), m_env.connection);
            // Without the setting the row stores no original.
            if (keepOriginal && !orig.isEmpty())
                row.pathOrig = kv::core::StoredPictureName(orig, folder(), m_env.connection);
            row.usage = usage;
            row.productCode = choice.productCode;
            row.category = choice.category;
            row.subject = choice.subject;
            row.comment = choice.comment;
            // Unlike addRecord, both send flags come from the settings whatever the usage.
            row.sendFloraHolland = d.floraHolland;
            row.sendPlantion = d.plantion;
            withStandardData(d, row);
            bool appended = false;
            // Same rule as the single import: the files made for a row that did not come are
            // removed, then the exception passes on.
            try {
                appended = kv::core::AppendImageRow(*m_env.aflev, row);
            } catch (...) {
                dropUnnamedFiles({newFile, orig});
                throw;
            }
            if (!appended) {
                dropUnnamedFiles({newFile, orig});
                // A declined row ends the whole import; later pictures are not tried.
                break;
            }
            added << imageId;
            // The picture leaves the postbox once it stands.
            if (choice.release)
                m_env.aflev->ReleasePictureSource(folder(), imageId, choice.release(i));
        }
        // Reached after any chosen picture that saved, converted or not, so the logo tab takes at
        // most one attempt.
        if (usage == cp::LogoImage)
            break;
    }
    return added;
}

bool ArchiveAdding::ReplaceCurrentFile(const QString& sourceFile, cp::BeeldInfoWindow* info)
{
    if (inPictureFolder(sourceFile)) {
        m_env.dialogs->error(texts::importFromPictureFolder());
        return false;
    }
    if (!QFileInfo(sourceFile).isFile()) {
        m_env.dialogs->error(texts::convertMissing(sourceFile));
        return false;
    }
    QString error;
    // Loaded whole first, so a file Qt cannot read changes neither the row nor the folder.
    const QImage picture = imageio::load(sourceFile, &error);
    if (picture.isNull()) {
        m_env.dialogs->error(texts::convertUnknownFormat(sourceFile));
        return false;
    }
    const QString type = imageio::fileType(sourceFile);
    const QString dir = folder();
    Dataset& images = m_env.aflev->tbImages();
    // Without a current row there is nothing to replace; it returns false without a message.
    if (images.isEmpty())
        return false;
    const QString imageId = images.value(QStringLiteral("IMAGEID")).toString().trimmed();
    const PictureNames names(dir, m_env.connection);

    // The stored name follows the new type and is never one that another row or entry holds.
    const QString path = images.value(QStringLiteral("IMAGEPATH")).toString().trimmed();
    QString stored = path;
    bool fresh = false; // stored names no file of this row yet: written as a new file
    // With no stored name, or one another row also names, the row gets a new free name from its
    // stem (or its ID) and the new type's extension.
    if (path.isEmpty() || names.rowNames(path, imageId)) {
        // Another row names the file too: it stays theirs, this row gets a file of its own.
        const QString stem = path.isEmpty() ? imageId : QFileInfo(path).completeBaseName();
        stored = QFileInfo(names.unique(dir + stem + ImageFileTypeExt(type), false)).fileName();
        fresh = true;
    } else {
        QString renamed;
        QString failed;
        // Renames the row's file to the new type's extension. A failure while the old file still
        // stands stops here, before the row or folder changes.
        if (RenameToFileTypeExt(dir, type, path, renamed, &failed, names.rowNamesFile())) {
            if (!failed.isEmpty() && QFileInfo::exists(dir + QFileInfo(path).fileName())) {
                m_env.dialogs->error(failed);
                return false;
            }
            stored = renamed;
            // The row's own file was missing: nothing moved to the new name.
            fresh = !failed.isEmpty();
        }
    }
    // Does nothing when the name did not change; otherwise edits, sets and posts IMAGEPATH.
    const auto storeName = [&] {
        if (stored == path)
            return;
        images.edit();
        kv::core::SetImageFileName(images, QStringLiteral("IMAGEPATH"), stored);
        m_env.aflev->PostImage();
    };
    // The row follows its file where it moved.
    if (!fresh)
        storeName();

    // Written whole beside the file and put in its place; a new name only where no entry stands.
    const QString target = dir + stored;
    // A ".png" target gets PNG data; every other extension gets JPEG data.
    const bool png = target.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    // Encoded in memory first, so an encoding failure leaves the folder as it was.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, png ? "PNG" : "JPEG")) {
        m_env.dialogs->error(texts::convertNotWritten(target, QStringLiteral("het beeld kon niet gecodeerd worden")));
        return false;
    }
    // A fresh name is written only where no entry stands; otherwise the file in place is replaced.
    if (!PutPictureFile(data, target, fresh ? PictureWrite::NewName : PictureWrite::Replace, &error)) {
        m_env.dialogs->error(texts::convertNotWritten(target, error));
        return false;
    }
    // A fresh name is stored only once its file stands, so a failed write leaves the row on its
    // old name.
    if (fresh)
        storeName();
    // The old original no longer matches the new file. The field is cleared and posted first, so
    // this row no longer counts when removeUnnamed checks whether any row names the file.
    const QString orig = images.value(QStringLiteral("IMAGEPATHORIG")).toString().trimmed();
    if (!orig.isEmpty()) {
        images.edit();
        kv::core::SetImageFileName(images, QStringLiteral("IMAGEPATHORIG"), {});
        m_env.aflev->PostImage();
        names.removeUnnamed(orig);
    }
    if (info) {
        // Read back from the file just written, not from the loaded image.
        const ImageFileParams p = imageio::readParams(target);
        info->addLine(QStringLiteral("FileType: %1 ...").arg(p.typeName()));
        info->addLine(QStringLiteral("Dimensions: %1 x %2 pixels ...").arg(p.width).arg(p.height));
        info->addLine(QStringLiteral("DPI: %1 ...").arg(p.dpiX));
        // The bit depth passed is bits per sample times samples: 8 × 3 gives 24.
        info->addLine(QStringLiteral("Color: %1 colors ...").arg(ColorCountText(p.bitsPerSample * p.samplesPerPixel)));
        info->addLine(QStringLiteral("BitsPerSample: %1 ...").arg(p.bitsPerSample));
        info->addLine(QStringLiteral("SamplesPerPixel: %1 ...").arg(p.samplesPerPixel));
        info->addLine(QStringLiteral("ColorMapCount: %1 ...").arg(p.colorMapCount));
    }
    return true;
}

} // namespace kv::pictures
