/*
 * Drives the supply note editor's checks, OK, cancel and outbox steps over the note and partij
 * datasets of the delivery data module, including the picture step of OK. NoteEdit holds the
 * environment, a view that supplies the window's controls and facts, and shared state: the fust
 * values last booked, picture IDs taken, whether the message code changed, and the wish for a next
 * note. Checks throw NoteCheckError, which CheckNote turns into a tab switch and an error box. Ok
 * checks, posts, warns, handles pictures and the outbox, then storeAsOkStores books fust stock and
 * records numbers. STATUS is a text of codes that every step changes through changeStatus.
 */
#include "supplynotes/noteedit.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/issuednumbers.h"
#include "core/notes/notestatus.h"
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/notes/statusfield.h"
#include "core/services/auctionmessaging.h"
#include "core/services/pictureservices.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/notekeys.h"
#include "core/settings/picturekeys.h"
#include "core/util/waitcursor.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/imagerows.h"
#include "supplynotes/notefields.h"
#include "supplynotes/notelookups.h"
#include "supplynotes/picturelist.h"

#include <QTimer>

#include <memory>

namespace kv::supplynotes {

using db::Dataset;

NoteCheckError::NoteCheckError(const QString& message, NoteTab tab)
    : std::runtime_error(message.toStdString()), m_failure{message, tab}
{
}

NoteCheckError::NoteCheckError(const CheckFailure& failure)
    : std::runtime_error(failure.message.toStdString()), m_failure(failure)
{
}

// --- STATUS ---

QString NoteStatusText(Dataset& note)
{
    // A closed or empty dataset gives an empty status, which the status helpers read as no codes
    // set.
    return note.isActive() && !note.isEmpty() ? note.value(QStringLiteral("STATUS")).toString() : QString();
}

namespace {

// Changes STATUS of the note's current row. A row that goes into edit for it is read again first (a run may
// have sent or answered the note since it was shown), and the change is made on that.
void changeStatus(Dataset& note, const std::function<QString(const QString&)>& change)
{
    // The change is first tried on the shown row so that a note is not put in edit when nothing
    // would change. After edit() it is worked out again on the status read then, and nothing is
    // written when that already has the result.
    if (change(NoteStatusText(note)) == NoteStatusText(note))
        return;
    if (!note.isEditing())
        note.edit();
    const QString now = NoteStatusText(note);
    const QString changed = change(now);
    if (changed != now)
        note.fieldByName(QStringLiteral("STATUS")).setValue(changed);
}

} // namespace

void SetNoteStatusCode(Dataset& note, int code, bool value)
{
    // value true sets the code in the status text and false clears it.
    changeStatus(note, [code, value](const QString& status) { return core::SetStatusCode(status, code, value); });
}

void ApplyNoFustChargeRule(Dataset& note, bool bbNote)
{
    // Only notes that are not BB notes lose the tick. A closed or empty note, or one that cannot
    // be put in edit, is left alone.
    if (bbNote || !note.isActive() || note.isEmpty() || !note.fieldByName(QStringLiteral("NOFUSTCHARGE")).asBool())
        return;
    if (!note.isEditing() && !note.edit())
        return;
    note.fieldByName(QStringLiteral("NOFUSTCHARGE")).setValue(false);
}

bool PutNoteInOutbox(Dataset& note, ui::Dialogs& dialogs, bool bbNote, const QDateTime& now)
{
    const int veiling = note.value(QStringLiteral("JQVEILINGNR")).toInt();
    const QDateTime sale(note.value(QStringLiteral("SELLDATE")).toDate(), QTime(0, 0));
    // Only auction notes are asked. The sale date counts from midnight, and the default answer is
    // No. A No returns false without queueing.
    if (veiling != 0 && SaleDatePassed(sale, now)) {
        const bool yes = dialogs.yesNo(QStringLiteral("Veildatum is reeds gepasseerd.\r\nWeet u zeker dat u de aanvoerbrief\r\n"
                                                      "in de EAB postbus wilt zetten? (Nee=aanbevolen)"),
                                       ui::Button::No);
        if (!yes) {
            // Only a waiting outbox mark goes; a sent or confirmed state stays.
            changeStatus(note, [](const QString& status) { return DeclineOutbox(status); });
            return false;
        }
    }
    // The buyer's EKT address: the buyer lookup of the note (a dataset without it queues no EKT).
    const bool hasEkt = note.fieldIndex(QStringLiteral("KoperEmailEKT")) >= 0
                        && !note.value(QStringLiteral("KoperEmailEKT")).toString().trimmed().isEmpty();
    // EKT is queued only for auction BB notes with a buyer EKT address.
    const bool ekt = veiling != 0 && bbNote && hasEkt;
    changeStatus(note, [ekt](const QString& status) { return PutStatusInOutbox(status, ekt); });
    return true;
}

// --- Pictures ---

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
    // The AANVOERDERNRS row of the note's auction and supplier is asked first. Without a
    // connection, or with a blank result, the delivery setting BedrEAN is used. The caller wants
    // exactly 13 characters.
    QString gln;
    if (db::Connection* conn = ConnectionOf(env)) {
        gln = conn->scalar(QStringLiteral("SELECT BEDREAN FROM AANVOERDERNRS WHERE JQVEILINGNR = :V AND AANVOERDERNR = :A"),
                           {{QStringLiteral("V"), note.value(QStringLiteral("JQVEILINGNR"))},
                            {QStringLiteral("A"), note.value(QStringLiteral("AANVOERDERNR"))}})
                  .toString()
                  .trimmed();
    }
    if (gln.isEmpty() && env.delivery)
        gln = env.delivery->value(keys::BedrEAN).trimmed();
    return gln;
}

QStringList CollectImageIds(db::Dataset& partijen)
{
    // Gathers the IDs of every partij row, duplicates kept. A dataset without BEELDIRNS gives
    // none.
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
QStringList UploadImages(const PictureStepContext& step, const QStringList& ids)
{
    // Without a factory or a window, every ID counts as unsent. Bank 1 uploads to Plantion, any
    // other index to FloraHolland.
    const auto& factory = pics::pictureServices();
    if (!factory.createBeeldSendWindow)
        return ids;
    std::unique_ptr<pics::BeeldSendWindow> w = factory.createBeeldSendWindow(nullptr);
    if (!w)
        return ids;
    w->setImageBank(step.imageBankIndex == 1 ? pics::Plantion : pics::FloraHolland);
    w->setImageIds(ids);
    w->setNoteNumber(step.note.value(QStringLiteral("ABVOLGNR")).toString().trimmed());
    const settings::TYqRegistry* reg = step.env.reg;
    const int autoSend = reg ? reg->read(keys::EABautoSend) : keys::EABautoSend.def;
    // With automatic sending the window shows without blocking and sends at once. When sending
    // fails, the send buttons come back and the window falls through to the modal run.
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

// With the photo service ticked only the photo-service mark is set, with no checks. Otherwise
// every picture ID of the partijen is looked up, checked against the sale date, marked for the
// bank and uploaded. The picture marks of STATUS then tell how far this got. Returns false when
// the user must stay in the window.
bool PicturesOnOk(const PictureStepContext& step)
{
    const NoteEditorEnvironment& env = step.env;
    ui::Dialogs& dialogs = DialogsOf(env);
    db::Dataset& note = step.note;
    auto activateTab = [&step](NoteTab tab) {
        if (step.activateTab)
            step.activateTab(tab);
    };

    if (step.photoService) {
        setPictureStatus(note, core::StFotodienst, true);
        return true;
    }

    const QStringList collected = CollectImageIds(step.partijen);
    // The GLN is needed only when there are pictures.
    if (!collected.isEmpty() && CompanyGln(env, note).size() != 13) {
        dialogs.error(invalidGlnText());
        if (dialogs.yesNo(QStringLiteral("Nu naar beeldveilinstellingen gaan?")))
            ShowPictureSettingsWindow(nullptr);
        return false;
    }

    const settings::TYqRegistry* reg = env.reg;
    const int unknownAction = reg ? reg->read(keys::UnknownIRNAction) : keys::UnknownIRNAction.def;
    const int warnMargin = reg ? reg->read(keys::ExpiredWarnDaysMargin) : keys::ExpiredWarnDaysMargin.def;
    const QDate sellDate = note.value(QStringLiteral("SELLDATE")).toDate();
    const QString sellText = PictureDateText(sellDate);
    const QString statusColumn = ImageStatusColumn(step.imageBankIndex);
    db::Connection* conn = ConnectionOf(env);

    QStringList toSend;
    int found = 0;
    bool changed = false;
    for (const QString& id : collected) {
        // Without a connection every ID counts as not found.
        const std::optional<ImageRecord> image =
            conn ? ReadImageRecord(*conn, id, step.imageBankIndex) : std::nullopt;
        if (!image) {
            // UnknownIRNAction picks the handling of an ID missing from the archive: 0 refuses OK
            // on the Beelden tab, 1 warns and skips the picture, and 2 skips it silently.
            switch (unknownAction) {
            case 0:
                dialogs.error(QStringLiteral("Beeld %1 niet in archief gevonden\r\nVerwijder dit beeld of klik op Cancel\r\n"
                                             "(Pas evt. uw Beeldveil instellingen aan\r\nvoor onbekende Beeld IRNs)")
                                  .arg(id));
                activateTab(NoteTab::Beelden);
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
        // An end date before the sale date refuses OK. One within warnMargin days after it only
        // warns: with the sale on day D, the end on D+3 and a margin of 7, the warning says 3
        // days.
        if (!image->endDate.isNull() && sellDate.isValid()) {
            const QDate end = image->endDate.toDate();
            const QString endText = PictureDateText(end);
            if (end < sellDate) {
                dialogs.error(ExpiredImageText(end, id, sellDate));
                activateTab(NoteTab::Beelden);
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
        // Null counts as 0. A status above 1 means the bank already has the picture, so it is not
        // sent again.
        const int status = image->bankStatus.isNull() ? 0 : image->bankStatus.toInt();
        if (status > 1)
            continue;
        // conn is non-null here, because an image is only found through it.
        if (status < 1) {
            // Column from the fixed pair of bank columns.
            conn->execute(QStringLiteral("UPDATE IMAGES SET %1 = 1 WHERE IMAGEID = :ID").arg(statusColumn),
                                    {{QStringLiteral("ID"), image->imageId}});
            changed = true;
        }
        toSend << id;
    }
    // The data module's table is re-read only when a statement changed a row.
    if (changed)
        RefreshImagesTable(env);

    int unsent = 0;
    if (!toSend.isEmpty()) {
        unsent = int(UploadImages(step, toSend).size());
        // When some pictures were not sent, OK continues only when the user confirms.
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
    // No pictures clears Beeld1. Pictures that were all unknown set Beeld1. Otherwise Beeld3 marks
    // all sent and Beeld2 some unsent. The photo-service mark is cleared in all three cases.
    if (collected.isEmpty())
        setPictureStatus(note, core::StBeeld1, false);
    else if (found == 0)
        setPictureStatus(note, core::StBeeld1, true);
    else
        setPictureStatus(note, unsent == 0 ? core::StBeeld3 : core::StBeeld2, true);
    return true;
}

bool ConfirmCancelWithTakenPictures(const NoteEditorEnvironment& env, const QStringList& taken)
{
    // The first Yes deletes the pictures' IMAGES rows. No leads to a second question, whose Yes
    // clears both bank status columns so the pictures leave the bank outbox. Cancel at either
    // question returns false, keeping the window and its edits.
    if (taken.isEmpty())
        return true;
    ui::Dialogs& dialogs = DialogsOf(env);
    const ui::Button first = dialogs.yesNoCancel(
        QStringLiteral("U wilt uw aanpassingen annuleren.\r\nEr zijn echter %1 foto's gemaakt in deze aanvoerbrief.\r\n"
                       "Wilt u deze foto's uit fotodatabase verwijderen?")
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
        dialogs.yesNoCancel(QStringLiteral("Wilt u de gemaakte foto's uit de beeldbank postbus verwijderen?"));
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

// --- The edit ---

NoteEdit::NoteEdit(const NoteEditorEnvironment& env, NoteEditView& view, NoteEditState& state)
    : m_env(env), m_view(view), m_state(state)
{
}

Dataset& NoteEdit::note()
{
    // Needs the data module; note() and partijen() are the module's edit datasets.
    return m_env.aflev->tbEditAVbrieven();
}

Dataset& NoteEdit::partijen()
{
    return m_env.aflev->tbEditAVpartijen();
}

ui::Dialogs& NoteEdit::dialogs()
{
    return DialogsOf(m_env);
}

bool NoteEdit::editingExisting() const
{
    return m_env.aflev->EditingExisting();
}

QString NoteEdit::statusText()
{
    return NoteStatusText(note());
}

quint32 NoteEdit::statusFlags()
{
    return core::AVBStatusFlags(statusText());
}

void NoteEdit::setStatusCode(int code, bool value)
{
    SetNoteStatusCode(note(), code, value);
}

void NoteEdit::showFailure(const CheckFailure& failure)
{
    m_view.activateTab(failure.tab);
    dialogs().error(failure.message);
}

// Gives one integer per partij row, with null or non-numeric values read as 0, and an empty list
// for closed partijen. In edit or insert the current row (recNo is 1-based) is read from its edit
// buffer, because its new values are not posted yet.
QList<int> NoteEdit::CurrentFustValues(const char* field)
{
    QList<int> values;
    Dataset& p = partijen();
    if (!p.isActive())
        return values;
    const int index = p.fieldIndex(QLatin1String(field));
    const int rows = p.recordCount() - (p.state() == db::DatasetState::Insert ? 1 : 0);
    if (p.state() == db::DatasetState::Edit || p.state() == db::DatasetState::Insert) {
        // The edited row holds the values not yet posted.
        for (int row = 0; row < p.recordCount(); ++row)
            values << (row == p.recNo() - 1 ? p.value(QLatin1String(field)) : p.rowValue(row, index)).toInt();
        return values;
    }
    for (int row = 0; row < rows; ++row)
        values << p.rowValue(row, index).toInt();
    return values;
}

// --- Checks ---

bool NoteEdit::CheckNote()
{
    // The message-code comparison is stored first, so that Ok can later ask about resending.
    // Checks then run in order and stop at the first NoteCheckError, which shows its tab and
    // message. A DbError shows its user message instead. Only success refreshes the EAB button.
    const QString status = statusText();
    m_state.MessageCodeChanged = m_view.messageCodeItem() != MessageCodeItem(status);
    if (!m_view.CheckGPFustTotalOk(true))
        return false;
    Dataset& n = note();
    Dataset& p = partijen();
    try {
        if (m_view.locationBoxShown() && n.value(QStringLiteral("VEILVESTNR")).isNull()) {
            m_view.focusLocationBox();
            throw NoteCheckError(QStringLiteral("Vestiging moet ingevuld zijn"));
        }
        setStatusCode(core::StTestMessage, m_view.testMessageTicked());
        // The view's message-code item is an offset from StOrigineel, so item 0 sets StOrigineel
        // itself.
        setStatusCode(core::StOrigineel + m_view.messageCodeItem(), true);

        if (m_view.fillCheck()) {
            const QString nr = n.value(QStringLiteral("ABVOLGNR")).toString();
            const QString memo = n.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString();
            // The note's own number and every follow-cart line, blank ones included, go to the
            // view's number check upper-cased.
            m_view.CheckNoteNumber(nr.toUpper());
            const QStringList lines = QString(memo).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
            for (const QString& line : lines)
                m_view.CheckNoteNumber(line.toUpper());
            const QString duplicate = CheckNoteNumbersText(nr, memo);
            if (!duplicate.isEmpty()) {
                m_view.ShowVolgwagensMemo(true);
                throw NoteCheckError(duplicate);
            }
        }

        const QString missing = m_view.GetMissingField();
        if (!missing.isEmpty())
            throw NoteCheckError(MissingFieldMessage(missing));
        const QString invalid = m_view.GetInvalidFieldText();
        if (!invalid.isEmpty())
            throw NoteCheckError(invalid);
        CheckAuctionCodes();

        // Without partijen an empty row is appended first, so the user can start typing there
        // after the error.
        if (m_env.aflev->PartijenCount() == 0) {
            if (!p.isEditing())
                p.append();
            throw NoteCheckError(QStringLiteral("Geen Partijen ingevuld"));
        }

        // A partij error names the partij number and opens the Beelden tab when the picture part
        // failed, the Partijen tab otherwise. The sort codes are checked only after the partij
        // check passes.
        auto checkCurrent = [this, &p] {
            const core::PartijCheckResult r = m_env.aflev->CheckPartij();
            if (!r.error.isEmpty()) {
                const NoteTab tab = r.focus == core::PartijCheckResult::Focus::Beelden ? NoteTab::Beelden : NoteTab::Partijen;
                throw NoteCheckError(PartijFailureText(r.error, p.value(QStringLiteral("PARTIJNR")).toInt()), tab);
            }
            m_view.CheckSortCodes();
        };
        // The partijen are checked in their order from the first, so the edited one is posted first (an
        // untouched new one is dropped). When the database refuses it, its own check tells why.
        if (p.isEditing()) {
            try {
                p.checkBrowseMode();
            } catch (const db::DbError&) {
                // When the partij check finds the cause, its NoteCheckError replaces the database
                // error. Otherwise the database error is rethrown to the outer handler.
                checkCurrent();
                throw;
            }
        }
        if (p.isEditing()) {
            // The note's only partij, untouched: dropping it gave the note a new empty one.
            checkCurrent();
        } else {
            // The loop moves the dataset cursor, so it is put back on the first partij afterwards.
            for (p.first(); !p.eof(); p.next())
                checkCurrent();
            p.first();
        }

        if (m_view.fillCheck()) {
            const QString cart = m_view.GetMissingCartField();
            if (!cart.isEmpty())
                throw NoteCheckError(MissingFieldMessage(cart));
            m_view.CheckGPCarts();
            m_view.CheckBBBuyer();
            m_view.CheckAuctionGroup();
            QString msg;
            if (!m_view.CheckAuctionRules(msg))
                throw NoteCheckError(msg);
        }
    } catch (const NoteCheckError& e) {
        showFailure(e.failure());
        return false;
    } catch (const db::DbError& e) {
        dialogs().error(kv::db::userMessage(e));
        return false;
    }
    m_view.UpdateEABButton(statusFlags());
    return true;
}

// An AbortError ends quietly, because whoever raised it has already told the user. Any other
// exception is shown.
bool NoteEdit::CheckNoteForAction()
{
    try {
        return m_view.CheckNote();
    } catch (const db::AbortError&) {
        return false;
    } catch (const std::exception& e) {
        dialogs().error(ui::exceptionMessage(e));
        return false;
    }
}

QString NoteEdit::GetMissingField()
{
    NoteTab tab = NoteTab::None;
    const QString caption = MissingFieldCaption(m_view.facts(), &tab);
    // The tab is switched only while the window is visible.
    if (!caption.isEmpty() && tab != NoteTab::None && m_view.isVisible())
        m_view.activateTab(tab);
    return caption;
}

QString NoteEdit::GetInvalidFieldText()
{
    return InvalidFieldText(m_view.facts());
}

QString NoteEdit::GetMissingCartField()
{
    return MissingCartFieldCaption(m_view.facts());
}

void NoteEdit::CheckGPCarts()
{
    const QString text = CheckGPCartsText(m_view.facts());
    if (!text.isEmpty())
        throw NoteCheckError(text);
}

void NoteEdit::CheckSortCodes()
{
    Dataset& p = partijen();
    const int partijnr = p.value(QStringLiteral("PARTIJNR")).toInt();
    // All ten slots of the current partij are checked. Only the first four can have a visible
    // column. The first failure stops the check.
    for (int n = 1; n <= 10; ++n) {
        SortCharacteristic sk;
        sk.n = n;
        sk.code = p.value(QStringLiteral("SK%1").arg(n)).toString().trimmed();
        sk.value = p.value(QStringLiteral("SK%1VALUE").arg(n)).toString().trimmed();
        sk.description = p.value(QStringLiteral("SK%1omschr").arg(n)).toString();
        sk.columnVisible = n <= 4 && m_view.sortColumnVisible(n);
        sk.partijnr = partijnr;
        if (const std::optional<CheckFailure> failure = CheckSortCode(sk))
            throw NoteCheckError(*failure);
    }
}

void NoteEdit::CheckBBBuyer()
{
    if (const std::optional<CheckFailure> failure = supplynotes::CheckBBBuyer(m_view.facts()))
        throw NoteCheckError(*failure);
}

QString NoteEdit::veilgroepDescription(const QString& veilgroepnr)
{
    // Gives an empty description when the group is unknown. Uses the environment's own connection,
    // so that must be set.
    db::Statement st(*m_env.connection, QStringLiteral("SELECT DESCRIPTION FROM VEILGROEPNRS "
                                                       "WHERE JQVEILINGNR = :V AND VEILGROEPNR = :G"));
    st.bind(QStringLiteral("V"), note().value(QStringLiteral("JQVEILINGNR")).toInt());
    st.bind(QStringLiteral("G"), veilgroepnr);
    st.execute();
    QString description;
    if (st.next())
        description = st.value(0).asString();
    st.close();
    return description;
}

void NoteEdit::CheckAuctionGroup()
{
    const NoteFacts f = m_view.facts();
    // Only auctions 1 and 3 check the group, against its upper-cased description.
    if (f.veilingnr != 1 && f.veilingnr != 3)
        return;
    const QString group = note().value(QStringLiteral("VEILGROEPNR")).toString();
    if (const std::optional<CheckFailure> failure =
            supplynotes::CheckAuctionGroup(f, veilgroepDescription(group).toUpper()))
        throw NoteCheckError(*failure);
}

void NoteEdit::CheckAuctionCodes()
{
    Dataset& n = note();
    const int veiling = n.value(QStringLiteral("JQVEILINGNR")).toInt();
    QList<int> suppliers;
    // A supplier counts as known when it matches the first column of any LoadSuppliers row for the
    // note's auction.
    for (const QStringList& row : LoadSuppliers(*m_env.connection, veiling))
        suppliers << row.value(0).toInt();
    if (const QString text = UnknownSupplierText(n.value(QStringLiteral("AANVOERDERNR")).toInt(), suppliers);
        !text.isEmpty())
        throw NoteCheckError(text);
    QStringList groups;
    db::Statement st(*m_env.connection, QStringLiteral("SELECT VEILGROEPNR FROM VEILGROEPNRS WHERE JQVEILINGNR = :V"));
    st.bind(QStringLiteral("V"), veiling);
    st.execute();
    while (st.next())
        groups << st.value(0).asString();
    st.close();
    if (const QString text = UnknownAuctionGroupText(n.value(QStringLiteral("VEILGROEPNR")).toString(), groups);
        !text.isEmpty())
        throw NoteCheckError(text, m_view.tabVisible(NoteTab::Partijen) ? NoteTab::Partijen : NoteTab::None);
}

// --- OK, Cancel and the outbox ---

NoteEdit::OkResult NoteEdit::Ok(bool nextNote)
{
    // Returns Refused when nothing was stored (printing, a failed check, a No, an abort), Kept
    // when storing raised a database error that was shown, and Done otherwise. A next note is
    // wanted even after Kept, but not after Refused.
    if (m_view.isPrinting()) {
        m_view.beep();
        return OkResult::Refused;
    }
    if (!CheckNoteForAction())
        return OkResult::Refused;
    Dataset& n = note();
    Dataset& p = partijen();
    const int veiling = n.value(QStringLiteral("JQVEILINGNR")).toInt();
    const bool existing = editingExisting();
    const bool autoEAB = m_env.delivery ? m_env.delivery->value(keys::AutoEAB) : keys::AutoEAB.def;
    const bool warnChange = m_env.delivery ? m_env.delivery->value(keys::WarnChangeAfterEAB) : keys::WarnChangeAfterEAB.def;
    bool done = false;
    try {
        // An auction note that is not a BB note has no buyer.
        if (veiling > 0 && !m_view.IsBBNote() && !n.value(QStringLiteral("EANBUYER")).isNull()) {
            if (!n.isEditing())
                n.edit();
            n.fieldByName(QStringLiteral("EANBUYER")).clear();
        }
        // The note and the current partij go to the transaction.
        m_view.takeOverControls();
        // A refused post raises AbortError, so OK stops before any warning or outbox step.
        if (n.isEditing() && !n.post())
            throw db::AbortError();
        if (p.isActive() && p.isEditing() && !p.post())
            throw db::AbortError();
        // A sent original that is changed: warn.
        const QString status = statusText();
        const QDateTime sale(n.value(QStringLiteral("SELLDATE")).toDate(), QTime(0, 0));
        // Warns only when the setting is on and the note is an existing auction note already sent
        // as original, whose sale date has not passed.
        if (warnChange && veiling > 0 && existing && IsAlreadySent(status)
            && !SaleDatePassed(sale, QDateTime::currentDateTime()) && m_view.messageCodeItem() == 0) {
            if (dialogs().ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, AlreadySentWarning())
                != ui::Button::Ok) {
                m_view.activateTab(NoteTab::EAB);
                throw db::AbortError();
            }
        }
        // The picture step runs only when the Beelden tab is shown.
        if (m_view.tabVisible(NoteTab::Beelden) && !PicturesOnOk())
            throw db::AbortError();
        // The automatic outbox step, on the note as it is stored now: a run may have sent or answered it while a
        // question of this OK was open.
        if (autoEAB && veiling != 0) {
            // A new note, or one not yet sent, goes to the outbox once its numbers may leave. An
            // already sent note outside the outbox is requeued only when its message code changed
            // and the user agrees.
            m_env.aflev->TakeOverStoredNoteStatus();
            const QString now = statusText();
            // A note whose number a document of another note took is stored, but not put in the outbox.
            if (!existing || !IsAlreadySent(now)) {
                if (NoteNumberMayLeave())
                    m_view.PutInOutbox();
            } else if (!(core::AVBStatusFlags(now) & core::AVBStatusFlag(core::StInOutbox)) && m_state.MessageCodeChanged) {
                const QString question =
                    QStringLiteral("Bericht code (EAB tabblad) is veranderd in\r\n\r\n%1\r\n\r\nWilt u het EAB bericht "
                                   "opnieuw verzenden\r\n(naar Postbus)?")
                        .arg(MessageCodeItemText(m_view.messageCodeItem()));
                if (dialogs().yesNo(question) && NoteNumberMayLeave())
                    m_view.PutInOutbox();
            }
            // Stored with its outbox mark, so that the numbers of a note put in the outbox are recorded below.
            if (n.isEditing() && !n.post())
                throw db::AbortError();
        }
        storeAsOkStores();
        done = true;
    } catch (const db::AbortError&) {
        return OkResult::Refused;
    } catch (const db::DbError& e) {
        showStoreError(e);
    }
    if (nextNote)
        m_state.FNextNoteWanted = true;
    return done ? OkResult::Done : OkResult::Kept;
}

void NoteEdit::storeAsOkStores()
{
    Dataset& n = note();
    // Fust stock is booked first. Then the note's issued numbers are recorded, and for a new note
    // the last number handed out is saved.
    ApplyFustStock();
    // A note whose document left (printed, in the outbox) keeps the numbers it took, whatever happens to it later.
    if (m_env.connection)
        core::RememberIssuedNumbers(*m_env.connection, {n.value(QStringLiteral("ID")).toLongLong()});
    // The last number handed out, for the next new note.
    if (!editingExisting()) {
        // The last non-blank follow-cart line is the highest number taken. Without one, the note's
        // own number is saved.
        QString last = core::LastNonEmptyLine(n.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString());
        if (last.trimmed().isEmpty())
            last = n.value(QStringLiteral("ABVOLGNR")).toString();
        SaveLastGlobalAVBnr(last);
    }
}

bool NoteEdit::ShowNumberTaken(const db::DbError& e)
{
    // A refused note number shows its own message. A unique violation, or a message naming UNIQUE
    // KEY in any case, shows the number and supplier. Anything else returns false, so the caller
    // shows the raw message.
    if (dynamic_cast<const core::NoteNumberRefused*>(&e)) {
        dialogs().error(e.message());
        return true;
    }
    if (!e.isUniqueViolation() && !e.message().contains(QStringLiteral("UNIQUE KEY"), Qt::CaseInsensitive))
        return false;
    Dataset& n = note();
    dialogs().error(QStringLiteral("Error AVB 8\r\n\r\nAanvoerbriefnummer %1\r\nAanvoerdernummer %2\r\n"
                                   "combinatie bestaat reeds.\r\nKies een uniek Aanvoerbriefnummer.")
                        .arg(n.value(QStringLiteral("ABVOLGNR")).toString(), n.value(QStringLiteral("AANVOERDERNR")).toString()));
    return true;
}

void NoteEdit::showStoreError(const db::DbError& e)
{
    if (!ShowNumberTaken(e))
        dialogs().error(e.message());
}

bool NoteEdit::NoteNumberMayLeave()
{
    Dataset& n = note();
    try {
        m_view.takeOverControls();
        // Without a connection numbers are not checked and may leave. A refusal text or a database
        // error gives false after an error box.
        if (!m_env.connection)
            return true;
        const QString refusal = core::NoteNumberRefusal(*m_env.connection, n.value(QStringLiteral("ID")).toLongLong(),
                                                        n.value(QStringLiteral("JQVEILINGNR")).toInt(),
                                                        n.value(QStringLiteral("ABVOLGNR")).toString(),
                                                        n.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(),
                                                        core::NumberUse::Leave);
        if (refusal.isEmpty())
            return true;
        dialogs().error(refusal);
    } catch (const db::DbError& e) {
        dialogs().error(db::userMessage(e));
    }
    return false;
}

bool NoteEdit::KeepLeftNote(core::DocumentExit how, const QList<qint64>& otherNotes,
                            const QList<core::DocumentNumber>& numbers)
{
    Dataset& n = note();
    Dataset& p = partijen();
    const qint64 id = n.value(QStringLiteral("ID")).toLongLong();
    try {
        m_view.takeOverControls();
        // A negative code means the exit sets no mark. The mark is set before posting and kept on
        // rollback, so a failed store still shows that the document left.
        const int code = core::DocumentExitCode(how);
        if (code >= 0) {
            setStatusCode(code, true);
            // The mark stays on a stored note even when storing it fails below.
            m_env.aflev->KeepStatusCodeOnRollback(id, code);
        }
        // Every failure from here on returns false. The note is only reported kept once it is
        // stored, its numbers are recorded, purchases are booked and the edit is saved.
        if ((n.isEditing() && !n.post()) || (p.isActive() && p.isEditing() && !p.post()))
            return false;
        storeAsOkStores();
        // The document's own numbers are this note's, with what the document showed.
        if (m_env.connection)
            for (const core::DocumentNumber& number : numbers)
                core::RememberDocumentNumber(*m_env.connection, n.value(QStringLiteral("JQVEILINGNR")).toInt(), id, number);
        if (!m_view.BookPurchases())
            return false;
        m_env.aflev->SaveEditSoFar();
    } catch (const db::DbError& e) {
        showStoreError(e);
        return false;
    }
    // The other notes of the document, each on its own: one that cannot be marked (another workstation holds
    // it) is told and leaves this note kept.
    for (const qint64 other : otherNotes) {
        // Each other note gets its own status update, number record and save. A failure is shown
        // and the loop goes on; the result stays true because this note is already kept.
        if (other == id)
            continue;
        try {
            const db::Params key{{QStringLiteral("ID"), other}};
            const QString status = m_env.connection->scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), key)
                                       .toString();
            const QString marked = core::StatusAsPartOfDocument(status, how);
            // A note whose status already shows this exit is not written again.
            if (marked == status)
                continue;
            m_env.connection->execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                                      {{QStringLiteral("S"), marked}, {QStringLiteral("ID"), other}});
            core::RememberIssuedNumbers(*m_env.connection, {other});
            m_env.aflev->SaveEditSoFar();
        } catch (const db::DbError& e) {
            dialogs().error(QStringLiteral("Een andere nota van dit document kon niet worden gemarkeerd.\r\n") + db::userMessage(e));
        }
    }
    return true;
}

bool NoteEdit::PicturesOnOk()
{
    // The picture step gets the window's bank, photo-service tick and tab switching through the
    // view.
    const PictureStepContext step{m_env, note(), partijen(), m_view.ImageBankIndex(), m_view.photoServiceTicked(),
                                  [this](NoteTab tab) { m_view.activateTab(tab); }};
    return supplynotes::PicturesOnOk(step);
}

void NoteEdit::ApplyFustStock()
{
    Dataset& p = partijen();
    const QList<int> codes = CurrentFustValues("FUSTCODE");
    const QList<int> counts = CurrentFustValues("FUSTCOUNT");
    // Only the difference from the values last booked is applied, so a second OK on the same note
    // books nothing new.
    const QMap<int, int> delta = FustStockDelta(m_state.ShownFustCodes, m_state.ShownFustCounts, codes, counts);
    Dataset& fust = m_env.aflev->tbAflevFust();
    util::WaitCursor busy;
    p.disableControls();
    int warnCode = 0;
    try {
        if (!fust.isActive())
            fust.open();
        const int margin = m_env.reg ? m_env.reg->read(keys::AflevVoorraadMargin) : keys::AflevVoorraadMargin.def;
        for (auto it = delta.cbegin(); it != delta.cend(); ++it) {
            // Codes of 0 or below, zero changes, codes missing from the fust table and null stock
            // are all skipped.
            if (it.key() <= 0 || it.value() == 0)
                continue;
            if (!fust.locate({QStringLiteral("FUSTCODE")}, {it.key()}))
                continue;
            const QVariant stock = fust.value(QStringLiteral("VOORRAAD"));
            if (stock.isNull())
                continue;
            const int now = stock.toInt() + it.value();
            fust.edit();
            fust.fieldByName(QStringLiteral("VOORRAAD")).setValue(now);
            fust.post();
            // Only the first code at or below the margin is reported; a negative margin turns the
            // warning off. For example, stock 10 minus 8 with margin 2 gives 2, which warns.
            if (warnCode == 0 && margin >= 0 && now <= margin)
                warnCode = it.key();
        }
    } catch (...) {
        // A pending fust edit is cancelled and the partij controls come back before the exception
        // goes on. The values last booked stay as they were.
        if (fust.isActive() && fust.isEditing())
            fust.cancel();
        p.enableControls();
        throw;
    }
    p.enableControls();
    // The stock now holds these partijen: a later OK only books what changes after this.
    m_state.ShownFustCodes = codes;
    m_state.ShownFustCounts = counts;
    if (warnCode > 0) {
        if (m_env.showFustWindow)
            m_env.showFustWindow(warnCode, QStringLiteral("Waarschuwing: fustvoorraad onder minimum"));
        m_view.beep();
    }
}

void NoteEdit::SaveLastGlobalAVBnr(const QString& nr)
{
    QString column;
    // Auctions 1, 3 and 4 each have their own column, and any other auction saves nothing. The
    // statement has no WHERE, so every SETTINGS row gets the number.
    switch (note().value(QStringLiteral("JQVEILINGNR")).toInt()) {
    case 1: column = QStringLiteral("LASTGLOBALAVBNRFHA"); break;
    case 3: column = QStringLiteral("LASTGLOBALAVBNRFH"); break;
    case 4: column = QStringLiteral("LASTGLOBALAVBNRPLANTION"); break;
    default: return;
    }
    // The column comes from the fixed list above; the number is a bound value.
    m_env.connection->execute(QStringLiteral("UPDATE SETTINGS SET %1 = :NR").arg(column), {{QStringLiteral("NR"), nr}});
}

bool NoteEdit::Cancel()
{
    if (m_view.isPrinting()) {
        m_view.beep();
        return false;
    }
    // Asked before anything is undone, so that staying in the window keeps the edits.
    if (!m_state.FTakenImageIDs.isEmpty() && !ConfirmCancelWithTakenPictures(m_env, m_state.FTakenImageIDs))
        return false;
    m_view.setCancelling(true);
    // Partijen are cancelled before the note. afterCancel is restored after each cancel, whether
    // or not it was set.
    for (Dataset* ds : {&partijen(), &note()}) {
        if (!ds->isActive() || !ds->isEditing())
            continue;
        // A cancelled last partij must not start a new one now.
        const auto keep = ds->events().afterCancel;
        ds->events().afterCancel = nullptr;
        ds->cancel();
        ds->events().afterCancel = keep;
    }
    return true;
}

void NoteEdit::EABoutbox(const QList<core::DocumentNumber>& numbers)
{
    // The number check comes before the note check, and either one stops the step. Only a
    // successful outbox step keeps the note as left, with no other notes and the given document
    // numbers.
    if (!NoteNumberMayLeave() || !CheckNoteForAction())
        return;
    // Whether it was sent is asked of the note as it is stored now: a run may have sent it since it was shown.
    try {
        // The EAB button is refreshed only when taking over the stored status reports true.
        if (m_env.aflev->TakeOverStoredNoteStatus())
            m_view.UpdateEABButton(statusFlags());
    } catch (const db::DbError& e) {
        dialogs().error(db::userMessage(e));
        return;
    }
    const int veiling = note().value(QStringLiteral("JQVEILINGNR")).toInt();
    if (editingExisting() && IsAlreadySent(statusText()) && veiling > 0 && m_view.messageCodeItem() == 0) {
        if (dialogs().ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, AlreadySentWarning()) != ui::Button::Ok)
            return;
    }
    if (m_view.PutInOutbox())
        KeepLeftNote(core::DocumentExit::InOutbox, {}, numbers);
}

bool NoteEdit::PutInOutbox()
{
    const bool queued = PutNoteInOutbox(note(), dialogs(), m_view.IsBBNote(), QDateTime::currentDateTime());
    // The button is refreshed even after a No, because declining can remove a waiting outbox mark.
    m_view.UpdateEABButton(statusFlags());
    return queued;
}

// --- A new note from order lines ---

void NoteEdit::FillFromOrders()
{
    // Without an orders postbus nothing happens. The note gets ABTYPE 1, the focused delivery time
    // only when it lies in the future, and the focused buyer.
    core::messaging::OrdersPostbus* orders = core::messaging::currentOrdersPostbus();
    if (!orders)
        return;
    Dataset& n = note();
    Dataset& p = partijen();
    if (!n.isEditing())
        n.edit();
    auto setNote = [&n](const char* field, const QVariant& v) { n.fieldByName(QLatin1String(field)).setValue(v); };
    setNote("ABTYPE", 1);
    const QDateTime delivery = orders->focusedDeliveryDateTime();
    if (delivery.isValid() && delivery > QDateTime::currentDateTime())
        setNote("DELIVERYDATETIME", delivery);
    setNote("EANBUYER", orders->focusedEanBy());

    const QList<qint64> ids = orders->selectedOrderLineIds();
    const bool single = ids.size() == 1;
    const qint64 noteId = n.value(QStringLiteral("ID")).toLongLong();
    // Each selected order line fills one partij. The first one uses the current row (appended when
    // there are none), and each later one is appended after the previous post.
    for (int i = 0; i < ids.size(); ++i) {
        const core::messaging::OrderLineFields line = orders->orderLineFields(ids.at(i));
        if (!p.isEditing()) {
            if (p.isEmpty())
                p.append();
            else
                p.edit();
        }
        auto setP = [&p](const QString& field, const QVariant& v) { p.fieldByName(field).setValue(v); };
        OrderLineInput in;
        in.totalUnits = line.totalUnits;
        in.unitsPerFust = line.unitsPerFust;
        in.unitsPerTrolley = line.unitsPerTrolley;
        PartijSortSlots sortSlots;
        for (int k = 0; k < 10; ++k) {
            in.sk[k] = line.sk[k];
            in.skValue[k] = line.skValue[k];
            // The partij's present SK codes go to MapOrderLine alongside the order line's
            // characteristics.
            sortSlots.code[k] = p.value(QStringLiteral("SK%1").arg(k + 1)).toString().trimmed();
        }
        const OrderLineFill fill = MapOrderLine(in, sortSlots, single);
        setP(QStringLiteral("PRODUCTCODE"), line.productCode.trimmed().toInt());
        bool ok = false;
        // A fust code that is not a number is stored as null.
        const int fustcode = line.fustCode.trimmed().toInt(&ok);
        setP(QStringLiteral("FUSTCODE"), ok ? QVariant(fustcode) : QVariant());
        setP(QStringLiteral("AANTALPERFUST"), int(line.unitsPerFust));
        setP(QStringLiteral("FUSTCOUNT"), fill.fustCount);
        // A single order line takes its cart split onto the note. Several lines clear the note's
        // GP code instead.
        if (single && fill.cartSplit) {
            setNote("NWAGENS", fill.nwagens);
            setNote("FUSTENPERKAR", fill.fustenPerKar);
            setNote("FUSTENRESTKAR", fill.fustenRestKar ? QVariant(*fill.fustenRestKar) : QVariant());
            m_view.CartCountChanged();
        } else if (!single) {
            n.fieldByName(QStringLiteral("GPCODE")).clear();
        }
        for (auto it = fill.fixedFields.cbegin(); it != fill.fixedFields.cend(); ++it) {
            // QCODE is a note field; every other fixed field goes to the partij.
            // Sort-characteristic keys are 0-based, so key 0 fills SK1.
            if (it.key() == u"QCODE")
                setNote("QCODE", it.value());
            else
                setP(it.key(), it.value());
        }
        for (auto it = fill.sortCharacteristics.cbegin(); it != fill.sortCharacteristics.cend(); ++it) {
            setP(QStringLiteral("SK%1").arg(it.key() + 1), it.value().first);
            setP(QStringLiteral("SK%1VALUE").arg(it.key() + 1), it.value().second);
        }
        setP(QStringLiteral("BBKOPERORDNR"), line.byOn);
        setP(QStringLiteral("BBORDERNR"), line.srOn);
        setP(QStringLiteral("BBPRIJS"), line.price);

        db::Statement st(*m_env.connection, QStringLiteral("UPDATE ORDERLINES\r\nSET IDAVB = :IDAVB,\r\nACTIVE = 0,\r\n"
                                                           "EABvnr = :VNR\r\nWHERE ID = :ID"));
        st.bind(QStringLiteral("IDAVB"), noteId);
        st.bind(QStringLiteral("VNR"), orders->locationNumber());
        // The order line is marked as taken by this note, inactive, with the postbus location
        // number. A line ID of 0 falls back to the selected ID.
        st.bind(QStringLiteral("ID"), line.id ? line.id : ids.at(i));
        st.execute();
        st.close();

        p.post();
        if (i + 1 < ids.size())
            p.append();
    }
}

// --- Carts and GP ---

bool NoteEdit::ApplyGPCodeRule()
{
    Dataset& n = note();
    const int vest = n.value(QStringLiteral("VEILVESTNR")).toInt();
    // A GP code is allowed with fewer than two partijen, or at locations 5 and 24. Otherwise it is
    // cleared and the result is false.
    const bool allowed = m_env.aflev->PartijenCount() < 2 || vest == 5 || vest == 24;
    if (!allowed)
        ClearNoteGPCode(n);
    return allowed;
}

NoteEdit::CartFields NoteEdit::ApplyCartFieldRules()
{
    const NoteFacts f = m_view.facts();
    CartFields fields;
    // For example, auction 1, not a BB note, with 3 carts and one partij: per-cart fusten yes,
    // rest cart no. Fields are only cleared while the note is in edit; otherwise only the flags
    // are given back.
    fields.perCart = (f.gp || f.nwagens > 1) && f.partijCount < 2;
    fields.restCart = fields.perCart && f.nwagens > 1 && (f.veilingnr != 1 || f.bbNote);
    Dataset& n = note();
    if (!n.isEditing())
        return fields;
    if (!fields.perCart && !n.value(QStringLiteral("FUSTENPERKAR")).isNull())
        n.fieldByName(QStringLiteral("FUSTENPERKAR")).clear();
    if (!fields.restCart)
        ClearNoteRestCartFusten(n);
    return fields;
}

void NoteEdit::CartCountTyped(bool autoFill)
{
    Dataset& n = note();
    if (!n.isEditing())
        n.edit();
    NoteFacts f = m_view.facts();
    // More than one cart is refused when the load carrier is not 1 and there are several partijen.
    // The facts are read again so the auto-fill sees the count of 1.
    if (f.nwagens > 1 && f.ladingdrager != 1 && f.partijCount > 1) {
        dialogs().error(QStringLiteral("Aantal gewone stuwwagens mag niet meer dan 1 zijn\r\nbij kleine meerpartijen aanvoerbrief"
                                       "\r\n\r\nAantal karren wordt teruggezet op 1"));
        SetNoteCartCount(n, 1);
        m_view.activateTab(NoteTab::Partijen);
        f = m_view.facts();
    }
    if (autoFill && (f.nwagens > 1 || f.gp))
        FillStandardFustenPerKar();
}

void NoteEdit::FillStandardFustenPerKar()
{
    Dataset& n = note();
    // Filled only while FUSTENPERKAR is below 1, and only when the registry's standard is above 0
    // (0 without a registry).
    if (n.value(QStringLiteral("FUSTENPERKAR")).toInt() >= 1)
        return;
    const int standard = m_env.reg ? m_env.reg->read(keys::StdFustenperkar, 0) : 0;
    if (standard <= 0)
        return;
    if (!n.isEditing())
        n.edit();
    n.fieldByName(QStringLiteral("FUSTENPERKAR")).setValue(standard);
}

bool NoteEdit::CheckGPFustTotal(bool report)
{
    Dataset& n = note();
    Dataset& p = partijen();
    if (!n.isActive() || n.isEmpty() || !p.isActive())
        return true;
    const NoteFacts f = m_view.facts();
    // The cart total comes from fusten per cart, the rest cart and the cart count, and is compared
    // with the current partij's FUSTCOUNT.
    const int total = core::TotalFusten(f.fustenPerKar, f.fustenRestKar, f.nwagens);
    const int partijFust = p.isEmpty() ? 0 : p.value(QStringLiteral("FUSTCOUNT")).toInt();
    if (GPFustCheck(total, f.partijCount, partijFust) == GPFustOutcome::Pass)
        return true;
    // Reporting shows the mismatch and gives false. Otherwise the partij's FUSTCOUNT is
    // overwritten with the cart total, and an empty partij list passes.
    if (report) {
        dialogs().error(GPFustTotalMessage(total, partijFust));
        return false;
    }
    if (p.isEmpty())
        return true;
    if (!p.isEditing())
        p.edit();
    p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(total);
    return true;
}

// --- Other fields the window fills in ---

void NoteEdit::SetDeliveryDateTime(bool defaultTime)
{
    Dataset& n = note();
    if (!n.isActive() || n.isEmpty())
        return;
    const QDate sell = n.value(QStringLiteral("SELLDATE")).toDate();
    // Nothing changes without a valid sale date.
    if (!sell.isValid())
        return;
    const QDateTime time =
        DeliveryDateTimeFor(sell, m_view.IsBBNote(), n.value(QStringLiteral("DELIVERYDATETIME")).toDateTime(), defaultTime);
    if (!n.isEditing())
        n.edit();
    n.fieldByName(QStringLiteral("DELIVERYDATETIME")).setValue(time);
}

void NoteEdit::PrepareNewNote()
{
    Dataset& p = partijen();
    // Partijen are opened when closed and given one empty row when empty. Then the note's cart
    // numbers are cleared.
    if (!p.isActive())
        p.open();
    if (p.isEmpty())
        p.append();
    ClearNoteCartNumbers(note());
}

void NoteEdit::FillRelatedNoteNumber(int veilingnr)
{
    Dataset& n = note();
    // A related number already filled in is kept. Auction 3 derives it from the note's own number,
    // and others take the module's next number. No number leaves the field empty.
    if (!n.value(QStringLiteral("RELATEDAVBNR")).toString().trimmed().isEmpty())
        return;
    std::optional<QString> nr;
    if (veilingnr == 3)
        nr = core::IncAVBvolgnr(n.value(QStringLiteral("ABVOLGNR")).toString(), 3, 1);
    else
        nr = m_env.aflev->NextAVBvolgnr();
    if (!nr)
        return;
    if (!n.isEditing())
        n.edit();
    n.fieldByName(QStringLiteral("RELATEDAVBNR")).setValue(*nr);
}

} // namespace kv::supplynotes
