/*
 * Implements the picture archive's rules as plain functions over ArchiveImageRow and PickedImage
 * values. Rows come in through ReadArchiveImageRow from any column reader, and the checks, lot
 * filter, status texts and date rules then work only on those values. The refusal texts are shared
 * constants that the window shows as they are. DeletablePictureFile is the one rule that touches
 * the file system: it resolves a stored name against the picture folder before a deletion may
 * remove the file.
 */
#include "pictures/archiverules.h"

#include "core/codes/codevalues.h"
#include "core/services/pictureservices.h"

#include <QFileInfo>

#include <algorithm>

namespace kv::pictures {

const QString PickerLookupErrorText = QStringLiteral("Fout bij controleren beelden voor aanvoerbrief\r\n")
                                      + QStringLiteral("Meld deze foutmelding bij Ostrevan SVP");

const QString EndDateRefusedText = QStringLiteral(
    "Kan geldigheids-einddatum alleen minimaal 1 dag\r\nin de toekomst veranderen. Kies een latere datum.");

const QString SentStatusRefusedText = QStringLiteral(
    "Verzonden status kan alleen door programma zelf worden ingesteld\r\nmet de \"Verzenden status alleen door "
    "programma instelbaar\" optie\r\nactief (aangeraden!) in de Beeldveil/Nieuwe beelden instelling");

// Pictures are checked in order, and each gives at most one message. A picture that is not found
// adds the same lookup text, so two missing pictures add it twice. A usage other than 0 refuses a
// picture whatever its category. Otherwise the category must be 1 or 4, and then the subject must
// be 0 to 7. A missing or other category gives the category message even when the subject is empty
// too.
QStringList CheckPickedImages(const std::vector<PickedImage>& picked)
{
    QStringList errors;
    for (const PickedImage& p : picked) {
        if (!p.found) {
            errors << PickerLookupErrorText;
            continue;
        }
        if (p.usage && *p.usage != 0) {
            errors << QStringLiteral("Beeld %1 is een %2\r\nen kan niet als beeldveilbeeld gebruikt worden.")
                          .arg(p.imageId, kv::core::BeeldUsageText(*p.usage));
        } else if (p.category && (*p.category == 1 || *p.category == 4)) {
            if (!p.subject || *p.subject < 0 || *p.subject > 7)
                errors << QStringLiteral("Vul onderwerp in voor beeld nr %1").arg(p.imageId);
        } else {
            errors << QStringLiteral("Vul categorie in voor beeld nr %1").arg(p.imageId);
        }
    }
    return errors;
}

ArchiveImageRow ReadArchiveImageRow(const std::function<QVariant(const QString& column)>& value)
{
    // A null column becomes nullopt. Any other value goes through QVariant::toInt, so text that is
    // not a number reads as 0.
    auto optional = [&value](const QString& column) -> std::optional<int> {
        const QVariant v = value(column);
        return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
    };
    ArchiveImageRow row;
    row.imageId = value(QStringLiteral("IMAGEID")).toString().trimmed();
    row.category = optional(QStringLiteral("CATEGORYINDEX"));
    row.subject = optional(QStringLiteral("SUBJECTINDEX"));
    row.usage = optional(QStringLiteral("BEELDUSAGEINDEX"));
    row.productCode = optional(QStringLiteral("PRODUCTCODE"));
    row.aantalPerEenheid = optional(QStringLiteral("AANTALPEREENHEID"));
    for (int n = 0; n < 4; ++n) {
        row.sk[n] = value(QStringLiteral("SK%1").arg(n + 1)).toString();
        row.skValue[n] = value(QStringLiteral("SK%1VALUE").arg(n + 1)).toString();
    }
    row.statusFH = optional(QStringLiteral("STATUSNLD"));
    row.statusPlantion = optional(QStringLiteral("STATUSPLANTION"));
    row.uploadCountFH = optional(QStringLiteral("UPLOADCOUNTFH"));
    row.uploadCountPlantion = optional(QStringLiteral("UPLOADCOUNTPLANTION"));
    // A null ENDDATE gives an invalid QDateTime, which the date rules treat as no end date.
    row.endDate = value(QStringLiteral("ENDDATE")).toDateTime();
    return row;
}

bool LotFilterAccepts(const ArchiveImageRow& row, const LotFilterData& lot, bool onProductCode, bool onData)
{
    // A picture without a product code passes. A lot without one rejects every picture that has
    // one, because a value never equals nullopt.
    if (onProductCode && row.productCode && row.productCode != lot.productCode)
        return false;
    if (onData) {
        if (row.aantalPerEenheid && row.aantalPerEenheid != lot.aantalPerFust)
            return false;
        for (int n = 0; n < 4; ++n) {
            // Only the SK slots the picture fills are compared, trimmed on both sides. For
            // example, a picture with SK2 "S20" and value "050" passes a lot with " S20" and "050
            // " in slot 2, whatever its other slots hold.
            const QString sk = row.sk[n].trimmed();
            if (sk.isEmpty())
                continue;
            if (sk != lot.sk[n].trimmed() || row.skValue[n].trimmed() != lot.skValue[n].trimmed())
                return false;
        }
    }
    return true;
}

bool IsUploaded(const ArchiveImageRow& row)
{
    return row.uploadCountFH.value_or(0) > 0 || row.uploadCountPlantion.value_or(0) > 0;
}

QString StatusToSendText(std::optional<int> uploadCount, bool bankOn)
{
    // Both conditions are needed: a count above 0 for a bank that is switched off still shows "Te
    // verzenden".
    return uploadCount.value_or(0) > 0 && bankOn ? QStringLiteral("Updaten") : QStringLiteral("Te verzenden");
}

bool EndDateAllowed(const QDate& newEnd, const QDateTime& now)
{
    // The new date counts from its midnight and must not lie before now plus one day. With now at
    // 10:00 on day D, day D+1 is refused because its midnight comes before D+1 10:00, and day D+2
    // passes. An invalid date is refused.
    return newEnd.isValid() && QDateTime(newEnd, QTime(0, 0)) >= now.addDays(1);
}

EndDateChange EndDateChanged(const ArchiveImageRow& row, const QDate& newEnd, const QDateTime& now, bool fhOn,
                             bool plantionOn)
{
    EndDateChange change;
    // Sent means status 2 on a bank that is switched on. Only a sent picture with an upload count
    // above 0 is requeued; otherwise the returned change just stores the date.
    const bool sent = (row.statusFH == 2 && fhOn) || (row.statusPlantion == 2 && plantionOn);
    if (!sent || !IsUploaded(row))
        return change;
    change.requeue = true;
    const QString format = QStringLiteral("dd-MM-yyyy");
    QString oldText = row.endDate.isValid() ? row.endDate.toString(format) : QString();
    // The old date counts as expired once it lies less than a day after now, and such a picture
    // gets the extra warning text.
    const bool expired = row.endDate.isValid() && now.addDays(1) > row.endDate;
    if (expired)
        oldText += QStringLiteral(" (VERLOPEN)");
    // The message names the higher of the two counts; for example, 3 uploads to one bank and 1 to
    // the other give 3.
    const int count = std::max(row.uploadCountFH.value_or(0), row.uploadCountPlantion.value_or(0));
    change.message = QStringLiteral("U heeft de geldigheids-einddatum veranderd\r\nvan %1 in %2\r\nen dit beeld is al "
                                    "%3 keer naar een beeldbank verzonden.\r\nHet beeld wordt voor UPDATEN klaar gezet "
                                    "om te verzenden\r\nen moet weer (evt. automatisch vanuit aanvoerbrief) verzonden"
                                    "\r\nworden voor gebruik in aanvoerbrieven.")
                         .arg(oldText, newEnd.toString(format))
                         .arg(count);
    if (expired)
        change.message += QStringLiteral("\r\n\r\nLet op: eenmaal verlopen beelden worden niet meer geaccepteerd op de "
                                         "beeldbank.\r\nWilt u het beeld toch weer gebruiken, importeer het dan "
                                         "opnieuw onder een nieuw nummer.");
    // Every bank that is switched on is requeued, including one that never sent this picture.
    change.setStatusFH = fhOn;
    change.setStatusPlantion = plantionOn;
    return change;
}

bool SentStatusRefused(int newStatus, bool noSetSentStatus)
{
    return noSetSentStatus && newStatus == 2;
}

bool IsExpired(const ArchiveImageRow& row, const QDateTime& now, int marginDays)
{
    // Only pictures with an end date and usage 0 or null can expire. With marginDays 3, a picture
    // ending at noon on day D counts as expired from just after noon on D+3.
    if (!row.endDate.isValid() || row.usage.value_or(0) != 0)
        return false;
    return now.addDays(-marginDays) > row.endDate;
}

BankMenuMode BankMenus(bool fhOn, bool plantionOn)
{
    if (fhOn && plantionOn)
        return BankMenuMode::Both;
    if (fhOn)
        return BankMenuMode::FloraHollandOnly;
    if (plantionOn)
        return BankMenuMode::PlantionOnly;
    return BankMenuMode::Off;
}

QString DeletablePictureFile(const QString& pictureFolder, const QString& relativePath)
{
    if (pictureFolder.isEmpty() || relativePath.trimmed().isEmpty())
        return {};
    // Folder and file are compared by canonical path, so ".." segments and links are resolved
    // before the check. A folder that does not exist gives an empty root, and then nothing may be
    // deleted.
    const QString root = QFileInfo(pictureFolder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    const QString resolved = kv::core::pictures::ResolvePicturePath(pictureFolder, relativePath);
    if (resolved.isEmpty())
        return {};
    const QFileInfo file(resolved);
    if (file.isSymLink() || !file.isFile())
        return {};
    const QString path = file.canonicalFilePath();
    // The added "/" keeps a sibling folder whose name starts with the folder's name, such as
    // "pics2" next to "pics", from passing the prefix test.
    if (path.isEmpty() || !path.startsWith(root + u'/'))
        return {};
    return path;
}

} // namespace kv::pictures
