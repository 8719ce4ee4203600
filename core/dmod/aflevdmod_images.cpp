// The picture rows (table IMAGES): lookups, the rules on insert, change and post, and the filters of the
// picture windows.

#include "core/dmod/aflevdmod.h"

#include "core/dmod/aflevdmod_p.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/settings/yqregistry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kv::core {

using db::ColumnType;
using db::Dataset;
using db::Record;

namespace {

// A null BEELDUSAGEINDEX counts as usage 0, so rows without a usage are treated as auction
// pictures in the filters below and in the numbering on post.
bool isAuctionUse(const db::Value& use)
{
    return use.isNull() || use.asInt() == 0;
}

// Every column of a picture row, for writing a row again as it was.
const QStringList& pictureColumns()
{
    // IMAGEID must stay first: restoreEditPictures takes the row id from index 0. readEditPictures
    // and restoreEditPictures both match values to columns by position in this list, so the order
    // must not change between the two calls.
    static const QStringList columns{
        QStringLiteral("IMAGEID"),        QStringLiteral("SUPPLIEREAN"),         QStringLiteral("IMAGEPATH"),
        QStringLiteral("IMAGEPATHORIG"),  QStringLiteral("CATEGORYINDEX"),       QStringLiteral("SUBJECTINDEX"),
        QStringLiteral("PRODUCTCODE"),    QStringLiteral("DATETAKEN"),           QStringLiteral("ABVOLGNR"),
        QStringLiteral("PARTIJNR"),       QStringLiteral("SK1"),                 QStringLiteral("SK1VALUE"),
        QStringLiteral("SK1MAX"),         QStringLiteral("SK2"),                 QStringLiteral("SK2VALUE"),
        QStringLiteral("SK2MAX"),         QStringLiteral("SK3"),                 QStringLiteral("SK3VALUE"),
        QStringLiteral("SK3MAX"),         QStringLiteral("SK4"),                 QStringLiteral("SK4VALUE"),
        QStringLiteral("SK4MAX"),         QStringLiteral("STATUSNLD"),           QStringLiteral("STATUSPLANTION"),
        QStringLiteral("COMMENT"),        QStringLiteral("STARTDATE"),           QStringLiteral("ENDDATE"),
        QStringLiteral("UPLOADCOUNTFH"),  QStringLiteral("UPLOADCOUNTPLANTION"), QStringLiteral("BEELDUSAGEINDEX"),
        QStringLiteral("AANTALPEREENHEID"), QStringLiteral("FUSTCODE"),          QStringLiteral("PKA"),
        QStringLiteral("PKB"),            QStringLiteral("PKC"),                 QStringLiteral("KEURCODE1"),
        QStringLiteral("KEURCODE2"),      QStringLiteral("INFOCODE"),            QStringLiteral("SNELCODE")};
    return columns;
}

} // namespace

// Exposes the same static list, so callers see the columns in the order that readEditPictures
// fills its rows.
const QStringList& AflevDMod::PictureRowColumns()
{
    return pictureColumns();
}

void AflevDMod::wireImages()
{
    // The logo dataset only shows rows with usage 1; the server filter is bound once here, before
    // the dataset is opened.
    tbLogo().setServerFilter(QStringLiteral("BEELDUSAGEINDEX = :USAGE"), {{QStringLiteral("USAGE"), 1}});

    Dataset& images = tbImages();
    // The cached product-name lookup stays as the source of ProductName.
    images.setFieldVisible(QStringLiteral("Productnaam"), false);
    // If the code is null or not positive, the name is empty. Otherwise the name comes from the
    // row's hidden Productnaam lookup while the product-code table is open, or from a direct query
    // when it is not. A missing or empty name shows the placeholder, so code 0 gives "" while an
    // unknown code such as 999 gives the placeholder text.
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
    // Adds SK1omschr to SK4omschr, each resolving SKn against CODE in the sort codes and showing
    // its OMSCHRIJVING.
    for (int n = 1; n <= 4; ++n)
        images.addLookupField(QStringLiteral("SK%1omschr").arg(n), {QStringLiteral("SK%1").arg(n)}, &tbSortcodes(),
                              {QStringLiteral("CODE")}, QStringLiteral("OMSCHRIJVING"));

    images.events().onFieldChange = [this](Dataset& ds, db::Field f) {
        static const QRegularExpression skValue(QStringLiteral("^SK[1-4]VALUE$"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Field names are compared upper-cased, so a field name in any case reaches the same
        // branch.
        const QString name = f.name().toUpper();
        auto set = [&ds](const char* field, const QVariant& v) { ds.fieldByName(QLatin1String(field)).setValue(v); };
        if (skValue.match(name).hasMatch()) {
            // Writes back only when trimming changes the text, so an already trimmed or null value
            // is left as it is.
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
            // The operations factory may be unset or may return null; in either case the
            // date-taken step is skipped and the dates and counters are still reset.
            const auto& makeOps = pictures::pictureServices().operations;
            if (pictures::PictureOperations* ops = makeOps ? makeOps() : nullptr)
                ops->SetImageDateTaken(false);
            const QDateTime now = QDateTime::currentDateTime();
            set("STARTDATE", now);
            // toInt() of a null usage is 0, so auction and unset rows get an end date. With
            // ImageStdDaysValid at 30, the end date falls 30 days after the new start.
            if (ds.value(QStringLiteral("BEELDUSAGEINDEX")).toInt() <= 0)
                set("ENDDATE", now.addDays(m_reg.read(keys::ImageStdDaysValid)));
            set("UPLOADCOUNTFH", 0);
            set("UPLOADCOUNTPLANTION", 0);
        }
    };

    images.events().beforePost = [this](Dataset& ds) {
        // This check runs for every post, inserts and edits alike; the thrown error stops the
        // post.
        if (ds.value(QStringLiteral("IMAGEID")).toString().trimmed().isEmpty())
            throw db::DbError(QStringLiteral("Vul een beeld volgnummer in (No); een beeld zonder volgnummer wordt niet "
                                             "opgeslagen."));
        if (ds.state() != db::DatasetState::Insert)
            return;
        // While an edit session is open, each newly inserted picture is recorded with its
        // non-empty file names. readEditPictures can then find the row again, or delete its files
        // if the row is gone.
        if (m_editSessionOpen) {
            QStringList names;
            for (const char* column : {"IMAGEPATH", "IMAGEPATHORIG"})
                if (const QString name = ds.value(QLatin1String(column)).toString().trimmed(); !name.isEmpty())
                    names << name;
            d->editPictures.push_back({ds.value(QStringLiteral("IMAGEID")).toString().trimmed(), names});
        }
        // Only auction-use rows move the image numbering; other usages post without touching
        // SETTINGS.
        if (!isAuctionUse(db::Value(ds.value(QStringLiteral("BEELDUSAGEINDEX")))))
            return;
        const QString prefix = m_conn.scalar(QStringLiteral("SELECT FIRST 1 IMAGENRPREFIX FROM SETTINGS")).toString();
        const int next = NextImageIdNrAfter(ds.value(QStringLiteral("IMAGEID")).toString(), prefix);
        // The numbering is stored at once, apart from the row (an edit may hold it open): it never moves back
        // when the row is undone, and the settings can be stored meanwhile. When the main transaction holds the
        // settings row itself, the number goes with it.
        const db::Params params{{QStringLiteral("N"), next}};
        // Only a lock conflict falls back to the connection's own transaction; any other database
        // error propagates and aborts the post.
        try {
            const std::unique_ptr<db::Transaction> own = m_conn.newTransaction();
            m_conn.execute(QStringLiteral("UPDATE SETTINGS SET NEXTIMAGEIDNR = :N"), params, own.get());
            own->commit();
        } catch (const db::DbError& e) {
            if (!e.isLockConflict())
                throw;
            m_conn.execute(QStringLiteral("UPDATE SETTINGS SET NEXTIMAGEIDNR = :N"), params);
        }
    };
}

// The prefix is stripped only when, once trimmed, it is non-empty and the trimmed id starts with
// it, ignoring case. With prefix " b " and id "B17", "17" goes to ImageIDNumber; with prefix "X"
// the whole "B17" does. The result is that number plus one.
int AflevDMod::NextImageIdNrAfter(const QString& imageId, const QString& prefix)
{
    const QString p = prefix.trimmed();
    const QString id = imageId.trimmed();
    const QString number = !p.isEmpty() && id.startsWith(p, Qt::CaseInsensitive) ? id.mid(p.size()) : id;
    return pictures::ImageIDNumber(number) + 1;
}

// A duplicate IMAGEID cancels the pending row and rethrows with the user message, keeping the
// original GDS and SQL codes. Other errors pass through with the row still pending.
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

// Per-window positions that FilterImages returns to when asked to keep positions.
db::Bookmark& AflevDMod::AuctionImagesBookmark() { return d->auctionImagesBookmark; }
db::Bookmark& AflevDMod::CloseUpImagesBookmark() { return d->closeUpImagesBookmark; }

void AflevDMod::FilterImages(bool byBank, int bankIndex, int useIndex, bool keepPositions)
{
    Dataset& images = tbImages();
    // Resume re-enables the controls on every exit from this method, including the early return
    // and thrown exceptions.
    images.disableControls();
    struct Resume
    {
        Dataset& ds;
        ~Resume() { ds.enableControls(); }
    } resume{images};
    // Without keepPositions, the current row is remembered and restored after refiltering. With
    // keepPositions, the stored window bookmarks are used instead.
    const db::Bookmark remembered = keepPositions ? db::Bookmark() : images.bookmark();

    auto use = [](const Record& r) { return r.value(QStringLiteral("BEELDUSAGEINDEX")); };
    auto marked = [](const Record& r, const char* field) { return r.value(QLatin1String(field)).asInt() == 1; };
    Dataset::RowPredicate filter;
    if (byBank) {
        // Bank 0 shows STATUSNLD = 1, bank 1 shows STATUSPLANTION = 1, and bank 2 shows either,
        // all limited to auction use. Any other index builds no filter, so no client filter is set
        // in this call. In bank mode, useIndex does not affect the filter.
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
        // A non-zero usage needs an exact match, and null rows are excluded, unlike usage 0, which
        // also takes nulls.
        filter = [=](const Record& r) {
            const db::Value u = use(r);
            return !u.isNull() && u.asInt() == useIndex;
        };
    } else {
        filter = [=](const Record& r) { return isAuctionUse(use(r)); };
    }
    if (filter)
        images.setClientFilter(std::move(filter));

    // On an inactive dataset the filter is still installed, but there is nothing to reposition.
    if (!images.isActive())
        return;
    if (keepPositions) {
        // useIndex is read even in bank mode: usage 0 restores the auction bookmark and usage 2
        // the close-up one. Other values, or an invalid bookmark, leave the cursor where filtering
        // put it.
        if (useIndex == 0 && d->auctionImagesBookmark.isValid())
            images.gotoBookmark(d->auctionImagesBookmark);
        else if (useIndex == 2 && d->closeUpImagesBookmark.isValid())
            images.gotoBookmark(d->closeUpImagesBookmark);
    } else if (remembered.isValid()) {
        images.gotoBookmark(remembered);
    }
}

} // namespace kv::core

namespace kv::core {

bool AflevDMod::ReleasePictureSource(const QString& folder, const QString& imageId,
                                     const pictures::PictureRelease& release)
{
    // No callback means nothing can be released, so the call reports false at once.
    if (!release.release)
        return false;
    if (const auto stored = pictures::StoredPictureOf(m_conn, folder, imageId)) {
        release.release(*stored);
        return true;
    }
    // A picture not yet stored is queued only during an edit session, for releaseWaitingSources.
    // The result is false whether or not it was queued.
    if (m_editSessionOpen)
        d->waitingSources.push_back({folder, imageId, release});
    return false;
}

bool AflevDMod::PictureSourceAwaitingStore(const QString& source) const
{
    if (source.isEmpty())
        return false;
    // Both sides are made absolute, so a relative and an absolute path to the same file match.
    const QString wanted = QFileInfo(source).absoluteFilePath();
    for (const Private::WaitingSource& waiting : d->waitingSources)
        if (QFileInfo(waiting.release.source).absoluteFilePath() == wanted)
            return true;
    return false;
}

// Runs one query per picture recorded during the edit. A row no longer found moves its id and file
// names to the dropped lists. A found row is copied in pictureColumns order, with nulls kept as
// invalid QVariants so they write back as NULL.
AflevDMod::EditPictureRows AflevDMod::readEditPictures()
{
    EditPictureRows kept;
    const QStringList& columns = pictureColumns();
    for (const Private::EditPicture& picture : d->editPictures) {
        db::Statement st(m_conn, QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = :ID").arg(columns.join(u',')));
        st.bind(QStringLiteral("ID"), picture.imageId);
        st.execute();
        if (!st.next()) {
            // Taken out again in the edit: the user chose so.
            kept.droppedIds << picture.imageId;
            kept.droppedNames.append(picture.names);
            continue;
        }
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i) {
            const db::Value v = st.value(i);
            values << (v.isNull() ? QVariant() : v.variant());
        }
        st.close();
        kept.rows << values;
    }
    return kept;
}

void AflevDMod::restoreEditPictures(const EditPictureRows& edit)
{
    const QStringList& columns = pictureColumns();
    QStringList names;
    QStringList sets;
    for (const QString& column : columns) {
        // The parameter and SET lists are built once from the column list and reused for every
        // row.
        names << u':' + column;
        sets << column + QStringLiteral(" = :") + column;
    }
    const QString prefix = m_conn.scalar(QStringLiteral("SELECT FIRST 1 IMAGENRPREFIX FROM SETTINGS")).toString();
    for (const QVariantList& values : edit.rows) {
        db::Params params;
        for (int i = 0; i < columns.size(); ++i)
            params.insert(columns[i], values.value(i));
        // Index 0 is IMAGEID because pictureColumns lists it first.
        const QString id = values.value(0).toString();
        // A row stored during the edit is still there: it takes the values the edit gave it.
        if (m_conn.execute(QStringLiteral("UPDATE IMAGES SET %1 WHERE IMAGEID = :IMAGEID").arg(sets.join(QStringLiteral(", "))),
                           params) == 0)
            m_conn.execute(QStringLiteral("INSERT INTO IMAGES (%1) VALUES (%2)")
                               .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
                           params);
        const QVariant usage = values.value(columns.indexOf(QStringLiteral("BEELDUSAGEINDEX")));
        // Same rule as isAuctionUse, applied to the raw QVariant.
        if (usage.isNull() || usage.toInt() == 0) {
            const int next = NextImageIdNrAfter(id, prefix);
            // Unlike the post event, this only ever raises the number. With 50 stored and 43
            // computed, SETTINGS stays at 50.
            m_conn.execute(QStringLiteral("UPDATE SETTINGS SET NEXTIMAGEIDNR = :N WHERE COALESCE(NEXTIMAGEIDNR, 0) < :N"),
                           {{QStringLiteral("N"), next}});
        }
    }
    // Dropped ids are deleted after all restores, so an id in both lists would end up deleted.
    for (const QString& id : edit.droppedIds)
        m_conn.execute(QStringLiteral("DELETE FROM IMAGES WHERE IMAGEID = :ID"), {{QStringLiteral("ID"), id}});
    // Rows are committed before any file is removed; if the commit throws, no file is deleted.
    m_conn.commitRetaining();
    // The files of a picture taken out go with it, unless a row names them.
    for (const QStringList& files : edit.droppedNames) {
        for (const QString& name : files) {
            const QString file = pictures::ResolvePicturePath(m_picturesFolder, name);
            const QFileInfo info(file);
            // A file is removed only if it resolves to a path, is a regular file rather than a
            // symlink, and no IMAGES row still names it.
            if (!file.isEmpty() && info.isFile() && !info.isSymLink() && !pictures::ImageRowNamesFile(m_conn, name))
                QFile::remove(file);
        }
    }
}

void AflevDMod::releaseWaitingSources()
{
    std::vector<Private::WaitingSource> waiting;
    // Swapping empties the shared queue first, so callbacks that queue again do not change this
    // loop. Sources still without a stored picture are dropped, not requeued.
    waiting.swap(d->waitingSources);
    for (const Private::WaitingSource& source : waiting)
        if (const auto stored = pictures::StoredPictureOf(m_conn, source.folder, source.imageId))
            source.release.release(*stored);
}

} // namespace kv::core
