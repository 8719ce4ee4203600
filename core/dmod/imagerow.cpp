#include "core/dmod/imagerow.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "platform/db/dataset.h"

#include <QDir>
#include <QFileInfo>

namespace kv::core {

namespace {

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
    const QString lower = fi.fileName().toLower();
    if (fi.fileName() == lower || QDir::cleanPath(fi.absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        return lower;
    // Never onto a name that an entry (a link too) or another row holds.
    const QString target = fi.absoluteDir().filePath(lower);
    if (pictures::PictureFileNameTaken(connection, target) || pictures::MoveFileNoReplace(fi.absoluteFilePath(), target) != 0)
        return fi.fileName();
    return lower;
}

bool AppendImageRow(AflevDMod& aflev, const NewImageRow& row)
{
    db::Dataset& images = aflev.tbImages();
    if (!images.isActive())
        images.open();
    images.checkBrowseMode();
    if (!images.append())
        return false;
    try {
        auto set = [&images](const QString& field, const QVariant& value) {
            if (!value.isNull())
                images.fieldByName(field).setValue(value);
        };
        auto number = [](const std::optional<int>& n) { return n ? QVariant(*n) : QVariant(); };
        set(QStringLiteral("IMAGEID"), row.imageId);
        set(QStringLiteral("IMAGEPATH"), row.path);
        set(QStringLiteral("IMAGEPATHORIG"), textOrNull(row.pathOrig));
        set(QStringLiteral("BEELDUSAGEINDEX"), row.usage);
        set(QStringLiteral("PRODUCTCODE"), number(row.productCode));
        set(QStringLiteral("CATEGORYINDEX"), number(row.category));
        set(QStringLiteral("SUBJECTINDEX"), number(row.subject));
        set(QStringLiteral("COMMENT"), textOrNull(row.comment));
        for (int n = 0; n < 4; ++n) {
            set(QStringLiteral("SK%1").arg(n + 1), textOrNull(row.sk[size_t(n)]));
            set(QStringLiteral("SK%1VALUE").arg(n + 1), textOrNull(row.skValue[size_t(n)]));
            set(QStringLiteral("SK%1MAX").arg(n + 1), textOrNull(row.skMax[size_t(n)]));
        }
        set(QStringLiteral("AANTALPEREENHEID"), number(row.countPerUnit));
        set(QStringLiteral("ABVOLGNR"), textOrNull(row.abvolgnr));
        set(QStringLiteral("PARTIJNR"), number(row.partijnr));
        if (row.sendFloraHolland)
            set(QStringLiteral("STATUSNLD"), 1);
        if (row.sendPlantion)
            set(QStringLiteral("STATUSPLANTION"), 1);
        return aflev.PostImage();
    } catch (...) {
        if (images.isEditing())
            images.cancel();
        throw;
    }
}

} // namespace kv::core
