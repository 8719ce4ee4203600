// The picture rows (table IMAGES): lookups, the rules on insert, change and post, and the filters of the
// picture windows.

#include "core/dmod/aflevdmod.h"

#include "core/dmod/aflevdmod_p.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/settings/yqregistry.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kv::core {

using db::ColumnType;
using db::Dataset;
using db::Record;

namespace {

bool isAuctionUse(const db::Value& use)
{
    return use.isNull() || use.asInt() == 0;
}

} // namespace

void AflevDMod::wireImages()
{
    tbLogo().setServerFilter(QStringLiteral("BEELDUSAGEINDEX = :USAGE"), {{QStringLiteral("USAGE"), 1}});

    Dataset& images = tbImages();
    // The cached product-name lookup stays as the source of ProductName.
    images.setFieldVisible(QStringLiteral("Productnaam"), false);
    images.addCalculatedField(QStringLiteral("ProductName"), ColumnType::Text, [this](const Record& r) {
        const db::Value code = r.value(QStringLiteral("PRODUCTCODE"));
        if (code.isNull() || code.asInt() <= 0)
            return QVariant(QString());
        QVariant name;
        if (tbAllProductCodes().isActive())
            name = r.value(QStringLiteral("Productnaam")).variant();
        else
            name = m_conn.scalar(QStringLiteral("SELECT PRODUCTNAAM FROM PRODUCTCODES WHERE PRODUCTCODE = :C"),
                                 {{QStringLiteral("C"), code.asInt()}});
        if (name.isNull() || name.toString().isEmpty())
            return QVariant(QStringLiteral("<niet actief/niet in lijst>"));
        return name;
    });
    for (int n = 1; n <= 4; ++n)
        images.addLookupField(QStringLiteral("SK%1omschr").arg(n), {QStringLiteral("SK%1").arg(n)}, &tbSortcodes(),
                              {QStringLiteral("CODE")}, QStringLiteral("OMSCHRIJVING"));

    images.events().onFieldChange = [this](Dataset& ds, db::Field f) {
        static const QRegularExpression skValue(QStringLiteral("^SK[1-4]VALUE$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QString name = f.name().toUpper();
        auto set = [&ds](const char* field, const QVariant& v) { ds.fieldByName(QLatin1String(field)).setValue(v); };
        if (skValue.match(name).hasMatch()) {
            if (!f.isNull() && f.asString() != f.asString().trimmed())
                f.setValue(f.asString().trimmed());
        } else if (name == u"SNELCODE") {
            ApplySnelcodeToImage(ds);
        } else if (name == u"IMAGEID") {
            // A new picture must be sent to the banks again.
            set("UPLOADCOUNTFH", 0);
            set("UPLOADCOUNTPLANTION", 0);
            set("STATUSNLD", QVariant());
            set("STATUSPLANTION", QVariant());
        } else if (name == u"IMAGEPATH") {
            const auto& makeOps = pictures::pictureServices().operations;
            if (pictures::PictureOperations* ops = makeOps ? makeOps() : nullptr)
                ops->SetImageDateTaken(false);
            const QDateTime now = QDateTime::currentDateTime();
            set("STARTDATE", now);
            if (ds.value(QStringLiteral("BEELDUSAGEINDEX")).toInt() <= 0)
                set("ENDDATE", now.addDays(m_reg.read(keys::ImageStdDaysValid)));
            set("UPLOADCOUNTFH", 0);
            set("UPLOADCOUNTPLANTION", 0);
        }
    };

    images.events().beforePost = [this](Dataset& ds) {
        if (ds.value(QStringLiteral("IMAGEID")).toString().trimmed().isEmpty())
            throw db::DbError(QStringLiteral("Vul een beeld volgnummer in (No); een beeld zonder volgnummer wordt niet "
                                             "opgeslagen."));
        if (ds.state() != db::DatasetState::Insert || !isAuctionUse(db::Value(ds.value(QStringLiteral("BEELDUSAGEINDEX")))))
            return;
        const QString prefix = m_conn.scalar(QStringLiteral("SELECT FIRST 1 IMAGENRPREFIX FROM SETTINGS")).toString();
        const int next = NextImageIdNrAfter(ds.value(QStringLiteral("IMAGEID")).toString(), prefix);
        m_conn.execute(QStringLiteral("UPDATE SETTINGS SET NEXTIMAGEIDNR = :N"), {{QStringLiteral("N"), next}});
    };
}

int AflevDMod::NextImageIdNrAfter(const QString& imageId, const QString& prefix)
{
    const QString p = prefix.trimmed();
    const QString id = imageId.trimmed();
    const QString number = !p.isEmpty() && id.startsWith(p, Qt::CaseInsensitive) ? id.mid(p.size()) : id;
    return pictures::ImageIDNumber(number) + 1;
}

bool AflevDMod::PostImage()
{
    Dataset& images = tbImages();
    try {
        return images.post();
    } catch (const db::DbError& e) {
        if (!e.isUniqueViolation())
            throw;
        images.cancel();
        throw db::DbError(QStringLiteral("Beeld volgnummer bestaat reeds."), e.gdsCodes(), e.sqlCode());
    }
}

db::Bookmark& AflevDMod::AuctionImagesBookmark() { return d->auctionImagesBookmark; }
db::Bookmark& AflevDMod::CloseUpImagesBookmark() { return d->closeUpImagesBookmark; }

void AflevDMod::FilterImages(bool byBank, int bankIndex, int useIndex, bool keepPositions)
{
    Dataset& images = tbImages();
    images.disableControls();
    struct Resume
    {
        Dataset& ds;
        ~Resume() { ds.enableControls(); }
    } resume{images};
    const db::Bookmark remembered = keepPositions ? db::Bookmark() : images.bookmark();

    auto use = [](const Record& r) { return r.value(QStringLiteral("BEELDUSAGEINDEX")); };
    auto marked = [](const Record& r, const char* field) { return r.value(QLatin1String(field)).asInt() == 1; };
    Dataset::RowPredicate filter;
    if (byBank) {
        switch (bankIndex) {
        case 0:
            filter = [=](const Record& r) { return marked(r, "STATUSNLD") && isAuctionUse(use(r)); };
            break;
        case 1:
            filter = [=](const Record& r) { return marked(r, "STATUSPLANTION") && isAuctionUse(use(r)); };
            break;
        case 2:
            filter = [=](const Record& r) {
                return (marked(r, "STATUSNLD") || marked(r, "STATUSPLANTION")) && isAuctionUse(use(r));
            };
            break;
        default:
            break;
        }
    } else if (useIndex != 0) {
        filter = [=](const Record& r) {
            const db::Value u = use(r);
            return !u.isNull() && u.asInt() == useIndex;
        };
    } else {
        filter = [=](const Record& r) { return isAuctionUse(use(r)); };
    }
    if (filter)
        images.setClientFilter(std::move(filter));

    if (!images.isActive())
        return;
    if (keepPositions) {
        if (useIndex == 0 && d->auctionImagesBookmark.isValid())
            images.gotoBookmark(d->auctionImagesBookmark);
        else if (useIndex == 2 && d->closeUpImagesBookmark.isValid())
            images.gotoBookmark(d->closeUpImagesBookmark);
    } else if (remembered.isValid()) {
        images.gotoBookmark(remembered);
    }
}

} // namespace kv::core
