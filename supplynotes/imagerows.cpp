/*
 * Reads and writes IMAGES rows and product names for the note editor's picture steps. It copies
 * picture data both ways between a picture and its partij dataset, and reads the picture settings
 * from the registry. The picture bank index chooses one of two status columns, which is spliced
 * into both the read and the update SQL, while every value is bound. ConnectionOf and DialogsOf
 * resolve what a note editor environment provides, and RefreshImagesTable re-reads the data
 * module's picture table after changes made with statements.
 */
#include "supplynotes/imagerows.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/noteenvironment.h"
#include "supplynotes/picturelist.h"

namespace kv::supplynotes {

QString ImageStatusColumn(int imageBankIndex)
{
    // Any index other than 1 chooses STATUSNLD, so 0 and 2 both do.
    return imageBankIndex == 1 ? QStringLiteral("STATUSPLANTION") : QStringLiteral("STATUSNLD");
}

// Gives nullopt when no row has the ID. The value(n) positions follow the select list, so the two
// must change together: the bank status is at 6, SKn at 9 + 2(n-1), its value at 10 + 2(n-1)
// (SK4VALUE at 16), and PKA at 17. A null subject or category becomes -1, while the end date and
// bank status stay variants so that null survives.
std::optional<ImageRecord> ReadImageRecord(db::Connection& connection, const QString& imageId, int imageBankIndex)
{
    // The column name comes from the fixed pair above.
    db::Statement st(connection,
                     QStringLiteral("SELECT IMAGEID, IMAGEPATH, PRODUCTCODE, SUBJECTINDEX, CATEGORYINDEX, ENDDATE, %1, "
                                    "AANTALPEREENHEID, FUSTCODE, SK1, SK1VALUE, SK2, SK2VALUE, SK3, SK3VALUE, SK4, "
                                    "SK4VALUE, PKA, PKB, PKC, KEURCODE1, KEURCODE2, INFOCODE FROM IMAGES "
                                    "WHERE IMAGEID = :ID")
                         .arg(ImageStatusColumn(imageBankIndex)));
    st.bind(QStringLiteral("ID"), imageId);
    st.execute();
    if (!st.next()) {
        st.close();
        return std::nullopt;
    }
    ImageRecord r;
    r.imageId = st.value(0).asString().trimmed();
    r.imagePath = st.value(1).asString();
    r.productCode = st.value(2).asInt();
    r.subjectIndex = st.value(3).isNull() ? -1 : st.value(3).asInt();
    r.categoryIndex = st.value(4).isNull() ? -1 : st.value(4).asInt();
    r.endDate = st.value(5).variant();
    r.bankStatus = st.value(6).variant();
    r.aantalPerEenheid = st.value(7).asInt();
    r.fustcode = st.value(8).asInt();
    for (int n = 0; n < 4; ++n) {
        r.sk[n] = st.value(9 + 2 * n).asString().trimmed();
        r.skValue[n] = st.value(10 + 2 * n).asString().trimmed();
    }
    r.pka = st.value(17).asString().trimmed();
    r.pkb = st.value(18).asString().trimmed();
    r.pkc = st.value(19).asString().trimmed();
    r.keurcode1 = st.value(20).asString().trimmed();
    r.keurcode2 = st.value(21).asString().trimmed();
    r.infocode = st.value(22).asString().trimmed();
    st.close();
    return r;
}

void UpdateImageFromPartij(db::Connection& connection, const ImageRecord& image, int imageBankIndex,
                           const ImageFromPartij& data)
{
    // Column names from fixed lists; every value bound.
    QStringList sets;
    db::Params params{{QStringLiteral("ID"), image.imageId}};
    // The bank status goes to 1 only when it is null or below 1, so a picture already at 2 or
    // above keeps its status.
    if (image.bankStatus.isNull() || image.bankStatus.toInt() < 1)
        sets << ImageStatusColumn(imageBankIndex) + QStringLiteral(" = 1");
    if (data.productCode) {
        sets << QStringLiteral("PRODUCTCODE = :PC");
        params.insert(QStringLiteral("PC"), *data.productCode);
    }
    if (data.aantalPerEenheid > 0) {
        sets << QStringLiteral("AANTALPEREENHEID = :APE");
        params.insert(QStringLiteral("APE"), data.aantalPerEenheid);
    }
    if (data.sortCodes) {
        // The text is trimmed and cut to 3 characters, so " 12345 " stores "123", and blank stores
        // null. All four slots are written when sortCodes is set, so an empty slot clears its
        // columns.
        const auto orNull = [](const QString& text) {
            const QString t = text.trimmed().left(3);
            return t.isEmpty() ? QVariant() : QVariant(t);
        };
        for (int n = 1; n <= 4; ++n) {
            // arg fills every %1, so slot 2 gives "SK2 = :SK2, SK2VALUE = :SKV2", one SET item
            // holding two assignments.
            sets << QStringLiteral("SK%1 = :SK%1, SK%1VALUE = :SKV%1").arg(n);
            params.insert(QStringLiteral("SK%1").arg(n), orNull(data.sk[n - 1]));
            params.insert(QStringLiteral("SKV%1").arg(n), orNull(data.skValue[n - 1]));
        }
    }
    // With no SET item (status already set, no product code, no count, no sort codes) no statement
    // runs.
    if (!sets.isEmpty())
        connection.execute(QStringLiteral("UPDATE IMAGES SET %1 WHERE IMAGEID = :ID").arg(sets.join(QStringLiteral(", "))),
                           params);
}

QString ProductName(db::Connection& connection, int productCode)
{
    return connection
        .scalar(QStringLiteral("SELECT PRODUCTNAAM FROM PRODUCTCODES WHERE PRODUCTCODE = :P"),
                {{QStringLiteral("P"), productCode}})
        .toString()
        .trimmed();
}

QString PictureDateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

QString ExpiredImageText(const QDate& endDate, const QString& imageId, const QDate& sellDate)
{
    return QStringLiteral("Einddatum (%1) van beeld %2 is verlopen t.o.v. veildatum (%3).\r\n"
                          "Kies ander (of verwijder) beeld of verleng geldigheidsperiode in Beeldarchief/beeldbank")
        .arg(PictureDateText(endDate), imageId, PictureDateText(sellDate));
}

PictureSettings PictureSettings::read(const settings::TYqRegistry* reg)
{
    PictureSettings s;
    // A null registry leaves every member at its key default from the initialisers.
    if (!reg)
        return s;
    s.filterOnArtikelCode = reg->read(keys::AVBimageFilteronArtikelCode);
    s.filterOnData = reg->read(keys::AVBimageFilteronData);
    s.confirmSetProdCode = reg->read(keys::ConfirmSetProdCodeFromAVB);
    s.copySKs = reg->read(keys::CopySKsToAVB);
    s.copyAantal = reg->read(keys::CopyAantalpereenhToAVB);
    s.stdSubject = reg->read(keys::StdSubjectIndex);
    s.stdCategory = reg->read(keys::StdCategoryIndex);
    s.autoProdCode = reg->read(keys::AutoAVBProdCode);
    s.autoCopyPartijData = reg->read(keys::AutoCopyPartijDataToImages);
    s.keepOriginal = reg->read(keys::KeepOriginal);
    for (int n = 0; n < 4; ++n)
        s.stdSK[n] = reg->read(keys::StdSKimage[n]).trimmed();
    s.stdPerEenheid = reg->read(keys::Stdpereenheidimage);
    s.idInfo = reg->read(keys::EABImageIDinfo);
    s.sizeInfo = reg->read(keys::SizeandDPIinfo);
    return s;
}

db::Connection* ConnectionOf(const NoteEditorEnvironment& env)
{
    // An explicit connection in the environment wins. Otherwise the data module's images table
    // supplies one, and with neither the result is null.
    if (env.connection)
        return env.connection;
    return env.aflev ? &env.aflev->tbImages().connection() : nullptr;
}

ui::Dialogs& DialogsOf(const NoteEditorEnvironment& env)
{
    return env.dialogs ? *env.dialogs : ui::Dialogs::current();
}

void RefreshImagesTable(const NoteEditorEnvironment& env)
{
    // Skipped while the table is closed or in edit.
    if (env.aflev && env.aflev->tbImages().isActive() && !env.aflev->tbImages().isEditing())
        env.aflev->tbImages().refresh();
}

void ShowPictureSettingsWindow(QObject* owner)
{
    const auto& factory = core::pictures::pictureServices();
    // Nothing happens when the pictures layer gives no factory function or the factory gives no
    // window. The window runs modally.
    if (!factory.createImagesSettingsWindow)
        return;
    if (auto w = factory.createImagesSettingsWindow(owner))
        w->exec();
}

bool WritePartijImageIds(db::Dataset& partij, const QStringList& ids)
{
    // Returns false, writing nothing, when the partij is not in edit and cannot be put there. An
    // empty list stores null.
    if (!partij.isEditing() && !partij.edit())
        return false;
    partij.fieldByName(QStringLiteral("BEELDIRNS")).setValue(ids.isEmpty() ? QVariant() : QVariant(ImageIdText(ids)));
    return true;
}

void CopyImageDataToPartij(db::Dataset& partij, const ImageRecord& image, bool copySKs, bool copyAantal)
{
    // Each write puts the partij in edit first. When that fails the write is dropped without
    // notice and the remaining writes try again.
    auto set = [&partij](const QString& field, const QVariant& value) {
        if (!partij.isEditing() && !partij.edit())
            return;
        partij.fieldByName(field).setValue(value);
    };
    if (copySKs) {
        for (int n = 0; n < 4; ++n) {
            // An empty characteristic on the picture leaves the partij's own one in place. A blank
            // value next to a present code is written as null.
            if (image.sk[n].isEmpty())
                continue;
            set(QStringLiteral("SK%1").arg(n + 1), image.sk[n]);
            set(QStringLiteral("SK%1VALUE").arg(n + 1), image.skValue[n].isEmpty() ? QVariant() : QVariant(image.skValue[n]));
        }
        const std::pair<const char*, QString> codes[] = {{"PKA", image.pka},           {"PKB", image.pkb},
                                                         {"PKC", image.pkc},           {"KEURCODE1", image.keurcode1},
                                                         {"KEURCODE2", image.keurcode2}, {"INFOCODE", image.infocode}};
        for (const auto& [field, value] : codes)
            if (!value.isEmpty())
                set(QLatin1String(field), value);
    }
    if (copyAantal) {
        // A count or container code of 0 or below on the picture is not copied.
        if (image.aantalPerEenheid > 0)
            set(QStringLiteral("AANTALPERFUST"), image.aantalPerEenheid);
        if (image.fustcode > 0)
            set(QStringLiteral("FUSTCODE"), image.fustcode);
    }
}

// FOTODIENST is set on the note's current state, and the note is not put in edit here. Returns
// false, touching nothing, when there are no pictures.
bool RefusePhotoServiceWithPictures(db::Dataset& note, bool hasPictures)
{
    if (!hasPictures)
        return false;
    note.fieldByName(QStringLiteral("FOTODIENST")).setValue(false);
    return true;
}

} // namespace kv::supplynotes
