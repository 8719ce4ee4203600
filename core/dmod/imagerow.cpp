/*
 * Gives picture files names the IMAGES table can hold and writes those names into picture rows.
 * Every write of IMAGEPATH or IMAGEPATHORIG passes refuseUnstorableName first, so a name the
 * column cannot hold throws before anything changes. AppendImageRow fills a new tbImages row
 * through these helpers and posts it with AflevDMod::PostImage.
 */
#include "core/dmod/imagerow.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"

#include <QDir>
#include <QFileInfo>

namespace kv::core {

namespace {

// A blank or whitespace-only text becomes a null variant, which AppendImageRow's set lambda then
// leaves unwritten.
QVariant textOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

QString StoredPictureName(const QString& file, const QString& folder, db::Connection* connection)
{
    if (file.isEmpty())
        return {};
    const QFileInfo fi(file);
    const QString own = fi.fileName();
    const QString storable = pictures::StorablePictureFileName(own);
    // A file outside the picture folder is never renamed; only the storable form of its name is
    // returned.
    if (QDir::cleanPath(fi.absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        return storable;
    // The file keeps its own name when its row can hold it: names that differ in letter case are other files.
    if (pictures::PictureFileNameStorable(own))
        return own;
    // Never onto a name that an entry (a link too) or another row holds.
    const QString target = fi.absoluteDir().filePath(storable);
    // The name is checked as taken before the move is tried; a move result of 0 means the rename
    // succeeded.
    if (!pictures::PictureFileNameTaken(connection, target) && pictures::MoveFileNoReplace(fi.absoluteFilePath(), target) == 0)
        return storable;
    // A name its row cannot hold: a free form of the one it can.
    const QString free = pictures::MakeUniqueImageFileName(
        fi.absolutePath(), target, false,
        [connection](const QString& name) { return connection && pictures::ImageRowNamesFile(*connection, name); });
    // When this rename also fails, the file keeps its own name and that name is returned.
    if (pictures::MoveFileNoReplace(fi.absoluteFilePath(), free) != 0)
        return own;
    return QFileInfo(free).fileName();
}

namespace {

void refuseUnstorableName(const QString& name)
{
    // An empty name is allowed, so that callers can clear the column.
    if (name.isEmpty() || pictures::PictureFileNameStorable(name))
        return;
    throw db::UnstorableTextError(
        QStringLiteral("De bestandsnaam %1 kan niet zo in het beeldenarchief worden opgeslagen; het beeld is niet "
                       "toegevoegd.")
            .arg(name));
}

} // namespace

void SetImageFileName(db::Dataset& images, const QString& column, const QString& name)
{
    refuseUnstorableName(name);
    if (name.isEmpty())
        images.fieldByName(column).clear();
    else
        images.fieldByName(column).setValue(name);
}

void WriteImageFileName(db::Connection& connection, const QString& imageId, const QString& name)
{
    refuseUnstorableName(name);
    // An empty name is bound as NULL rather than as an empty string.
    connection.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATH = :F WHERE IMAGEID = :I"),
                       {{QStringLiteral("F"), name.isEmpty() ? QVariant() : QVariant(name)}, {QStringLiteral("I"), imageId}});
}

bool AppendImageRow(AflevDMod& aflev, const NewImageRow& row)
{
    // Both names are checked before the append, so a refusal leaves no half-filled row.
    refuseUnstorableName(row.path);
    refuseUnstorableName(row.pathOrig);
    db::Dataset& images = aflev.tbImages();
    if (!images.isActive())
        images.open();
    images.checkBrowseMode();
    if (!images.append())
        return false;
    try {
        // Null values are skipped, so the table's own new-row rules fill those columns.
        auto set = [&images](const QString& field, const QVariant& value) {
            if (!value.isNull())
                images.fieldByName(field).setValue(value);
        };
        auto number = [](const std::optional<int>& n) { return n ? QVariant(*n) : QVariant(); };
        set(QStringLiteral("IMAGEID"), row.imageId);
        if (!row.path.isEmpty())
            SetImageFileName(images, QStringLiteral("IMAGEPATH"), row.path);
        if (!row.pathOrig.isEmpty())
            SetImageFileName(images, QStringLiteral("IMAGEPATHORIG"), row.pathOrig);
        set(QStringLiteral("BEELDUSAGEINDEX"), row.usage);
        set(QStringLiteral("PRODUCTCODE"), number(row.productCode));
        set(QStringLiteral("CATEGORYINDEX"), number(row.category));
        set(QStringLiteral("SUBJECTINDEX"), number(row.subject));
        set(QStringLiteral("COMMENT"), textOrNull(row.comment));
        // Four groups of SK, SKVALUE and SKMAX columns, numbered 1 to 4.
        for (int n = 0; n < 4; ++n) {
            set(QStringLiteral("SK%1").arg(n + 1), textOrNull(row.sk[size_t(n)]));
            set(QStringLiteral("SK%1VALUE").arg(n + 1), textOrNull(row.skValue[size_t(n)]));
            set(QStringLiteral("SK%1MAX").arg(n + 1), textOrNull(row.skMax[size_t(n)]));
        }
        set(QStringLiteral("AANTALPEREENHEID"), number(row.countPerUnit));
        set(QStringLiteral("ABVOLGNR"), textOrNull(row.abvolgnr));
        set(QStringLiteral("PARTIJNR"), number(row.partijnr));
        // A false flag leaves the status column to the new-row rules instead of writing 0.
        if (row.sendFloraHolland)
            set(QStringLiteral("STATUSNLD"), 1);
        if (row.sendPlantion)
            set(QStringLiteral("STATUSPLANTION"), 1);
        return aflev.PostImage();
    } catch (...) {
        // Any error drops the unposted row before it is thrown on.
        if (images.isEditing())
            images.cancel();
        throw;
    }
}

} // namespace kv::core
