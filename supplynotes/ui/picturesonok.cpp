// The picture steps of OK and Cancel of the note editor.
#include "supplynotes/ui/picturespage.h"

#include "core/notes/notestatus.h"
#include "core/notes/statusfield.h"
#include "core/services/pictureservices.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/picturelist.h"
#include "supplynotes/ui/imagerows.h"

#include <QTimer>

#include <memory>

namespace kv::supplynotes {

namespace {

namespace pics = kv::core::pictures;

QString invalidGlnText()
{
    return QStringLiteral("Ongeldige bedrijfs-GLN(EAN) nummer\r\nvoor beeldveilen.\r\nVul uw 13 cijferig GLN nummer in\r\n"
                          "in de Aflev.instellingen / Bedrijfsgegevens\r\n(of in de beeldveilinstellingen).\r\n\r\n"
                          "U vindt uw GLN nummer op bij www.floricode.com\r\nonder \"Bedrijfscoderingen\"");
}

// The company GLN of the note's auction and supplier, else the delivery setting.
QString CompanyGln(const NoteEditorEnvironment& env, db::Dataset& note)
{
    QString gln;
    if (db::Connection* conn = ConnectionOf(env)) {
        gln = conn->scalar(QStringLiteral("SELECT BEDREAN FROM AANVOERDERNRS WHERE JQVEILINGNR = :V AND AANVOERDERNR = :A"),
                           {{QStringLiteral("V"), note.value(QStringLiteral("JQVEILINGNR"))},
                            {QStringLiteral("A"), note.value(QStringLiteral("AANVOERDERNR"))}})
                  .toString()
                  .trimmed();
    }
    if (gln.isEmpty() && env.delivery)
        gln = env.delivery->stringValue(QStringLiteral("BedrEAN")).trimmed();
    return gln;
}

QStringList CollectImageIds(db::Dataset& partijen)
{
    QStringList ids;
    const int field = partijen.fieldIndex(QStringLiteral("BEELDIRNS"));
    if (field < 0)
        return ids;
    for (int row = 0; row < partijen.recordCount(); ++row)
        ids << ImageIdList(partijen.rowValue(row, field).toString());
    return ids;
}

void setPictureStatus(db::Dataset& note, int code, bool value)
{
    core::SetFieldStatusCode(note, QStringLiteral("STATUS"), code, value, false);
}

// The upload window for the bank; the IDs it did not send.
QStringList UploadImages(NoteEditorHost& host, const QStringList& ids)
{
    const auto& factory = pics::pictureServices();
    if (!factory.createBeeldSendWindow)
        return ids;
    std::unique_ptr<pics::BeeldSendWindow> w = factory.createBeeldSendWindow(nullptr);
    if (!w)
        return ids;
    w->setImageBank(host.ImageBankIndex() == 1 ? pics::Plantion : pics::FloraHolland);
    w->setImageIds(ids);
    w->setNoteNumber(host.note().value(QStringLiteral("ABVOLGNR")).toString().trimmed());
    const settings::TYqRegistry* reg = host.environment().reg;
    const int autoSend = reg ? reg->readInteger(QStringLiteral("EABautoSend"), 0) : 0;
    if (autoSend != 0) {
        w->setSendButtonsVisible(false);
        w->showNonModal();
        if (w->SendImages()) {
            const QStringList left = w->imageIds();
            // The window closes one second later.
            std::shared_ptr<pics::BeeldSendWindow> shown(w.release());
            QTimer::singleShot(1000, [shown] { shown->close(); });
            return left;
        }
        w->setSendButtonsVisible(true);
    }
    w->showModal();
    return w->imageIds();
}

} // namespace

bool ProcessPicturesOnOk(NoteEditorHost& host)
{
    const NoteEditorEnvironment& env = host.environment();
    ui::Dialogs& dialogs = DialogsOf(env);
    db::Dataset& note = host.note();

    if (host.photoServiceTicked()) {
        setPictureStatus(note, core::StFotodienst, true);
        return true;
    }

    const QStringList collected = CollectImageIds(host.partijen());
    if (!collected.isEmpty() && CompanyGln(env, note).size() != 13) {
        dialogs.error(invalidGlnText());
        if (dialogs.yesNo(QStringLiteral("Nu naar beeldveilinstellingen gaan?")))
            ShowPictureSettingsWindow(nullptr);
        return false;
    }

    const settings::TYqRegistry* reg = env.reg;
    const int unknownAction = reg ? reg->readInteger(QStringLiteral("UnknownIRNAction"), 1) : 1;
    const int warnMargin = reg ? reg->readInteger(QStringLiteral("ExpiredWarnDaysMargin"), 2) : 2;
    const QDate sellDate = note.value(QStringLiteral("SELLDATE")).toDate();
    const QString sellText = PictureDateText(sellDate);
    const QString statusColumn = ImageStatusColumn(host.ImageBankIndex());
    db::Connection* conn = ConnectionOf(env);

    QStringList toSend;
    int found = 0;
    bool changed = false;
    for (const QString& id : collected) {
        const std::optional<ImageRecord> image =
            conn ? ReadImageRecord(*conn, id, host.ImageBankIndex()) : std::nullopt;
        if (!image) {
            switch (unknownAction) {
            case 0:
                dialogs.error(QStringLiteral("Beeld %1 niet in archief gevonden\r\nVerwijder dit beeld of klik op Cancel\r\n"
                                             "(Pas evt. uw Beeldveil instellingen aan\r\nvoor onbekende Beeld IRNs)")
                                  .arg(id));
                host.activateTab(NoteTab::Beelden);
                return false;
            case 1:
                dialogs.warning(QStringLiteral("Beeld %1 niet in archief gevonden\r\n"
                                               "beeld wordt niet naar beeldbank/centrale verzonden")
                                    .arg(id));
                continue;
            case 2:
                continue;
            default:
                dialogs.error(QStringLiteral("Ongeldige UnknownIRNAction index"));
                return false;
            }
        }
        ++found;
        if (!image->endDate.isNull() && sellDate.isValid()) {
            const QDate end = image->endDate.toDate();
            const QString endText = PictureDateText(end);
            if (end < sellDate) {
                dialogs.error(ExpiredImageText(end, id, sellDate));
                host.activateTab(NoteTab::Beelden);
                return false;
            }
            if (end < sellDate.addDays(warnMargin)) {
                dialogs.warning(QStringLiteral("Eind-geldigheidsdatum (%1) van beeld %2\r\nzal verlopen %3 dagen na "
                                               "veildatum (%4).\r\n\r\nVerleng evt. spoedig de geldigheidsdatum\r\n"
                                               "in uw Beeldarchief (waarna Kolvanta de\r\nbeeldbank zal updaten bij "
                                               "volgende gelegenheid).")
                                    .arg(endText, id)
                                    .arg(sellDate.daysTo(end))
                                    .arg(sellText));
            }
        }
        const int status = image->bankStatus.isNull() ? 0 : image->bankStatus.toInt();
        if (status > 1)
            continue;
        if (status < 1) {
            // Column from the fixed pair of bank columns.
            conn->execute(QStringLiteral("UPDATE IMAGES SET %1 = 1 WHERE IMAGEID = :ID").arg(statusColumn),
                                    {{QStringLiteral("ID"), image->imageId}});
            changed = true;
        }
        toSend << id;
    }
    if (changed)
        RefreshImagesTable(env);

    int unsent = 0;
    if (!toSend.isEmpty()) {
        unsent = int(UploadImages(host, toSend).size());
        if (unsent > 0
            && !dialogs.confirm(QStringLiteral("Het uploaden van de te verzenden beelden\r\nnaar de beeldbank is niet voltooid.\r\n"
                                               "Er zijn nog %1 beelden te verzenden\r\nen u wordt aangeraden beelden "
                                               "behorende\r\nbij de aanvoerbrieven eerst te verzenden.\r\nWilt u terug "
                                               "(aangeraden) klik dan Annuleren,\r\nwilt u toch doorgaan zonder "
                                               "verzenden, klik dan op Ok")
                                    .arg(unsent)))
            return false;
    }

    setPictureStatus(note, core::StFotodienst, false);
    if (collected.isEmpty())
        setPictureStatus(note, core::StBeeld1, false);
    else if (found == 0)
        setPictureStatus(note, core::StBeeld1, true);
    else
        setPictureStatus(note, unsent == 0 ? core::StBeeld3 : core::StBeeld2, true);
    return true;
}

bool ConfirmCancelWithTakenPictures(NoteEditorHost& host)
{
    QStringList& taken = host.TakenImageIDs();
    if (taken.isEmpty())
        return true;
    const NoteEditorEnvironment& env = host.environment();
    ui::Dialogs& dialogs = DialogsOf(env);
    const ui::Button first = dialogs.yesNoCancel(
        QStringLiteral("U wilt uw aanpassingen annuleren.\r\nEr zijn echter %1 foto\"s gemaakt in deze aanvoerbrief.\r\n"
                       "Wilt u deze foto\"s uit fotodatabase verwijderen?")
            .arg(taken.size()));
    if (first == ui::Button::Cancel)
        return false;
    if (first == ui::Button::Yes) {
        if (db::Connection* conn = ConnectionOf(env))
            for (const QString& id : taken)
                conn->execute(QStringLiteral("DELETE FROM IMAGES WHERE IMAGEID = :ID"),
                                        {{QStringLiteral("ID"), id}});
        RefreshImagesTable(env);
        return true;
    }
    const ui::Button second =
        dialogs.yesNoCancel(QStringLiteral("Wilt u de gemaakte foto\"s uit de beeldbank postbus verwijderen?"));
    if (second == ui::Button::Cancel)
        return false;
    if (second == ui::Button::Yes) {
        if (db::Connection* conn = ConnectionOf(env))
            for (const QString& id : taken)
                conn->execute(
                    QStringLiteral("UPDATE IMAGES SET STATUSNLD = NULL, STATUSPLANTION = NULL WHERE IMAGEID = :ID"),
                    {{QStringLiteral("ID"), id}});
        RefreshImagesTable(env);
    }
    return true;
}

} // namespace kv::supplynotes
