/*
 * Test doubles and a fixture for the note editor's picture handling on a real database.
 * PicturesTest builds on AflevDModTest: SetUp adds two product codes and a supplier, creates a
 * note, opens it for editing and attaches FakeEditorHost to the module and the test's services.
 * SetUp and TearDown both reset the picture services, so no factory set by one test reaches the
 * next. Each fake window records what it is handed into a Log or Script struct owned by the test
 * and answers from the same struct, so a test fills the script before acting and reads the record
 * afterwards. Helpers add IMAGES rows, set or read a partij's BEELDIRNS list and read the note's
 * STATUS.
 */
#pragma once

// The note editor's pictures on a real database: a delivery data module with one note in edit, a note
// editor host double and picture windows that answer from a script.

#include "core/services/pictureservices.h"
#include "platform/db/statement.h"
#include "supplynotes/ui/noteeditorhost.h"
#include "tests/core/aflevdmod_fixture.h"

#include <QImage>

namespace kv::test {

namespace pics = kv::core::pictures;

// Answers the editor's queries from public fields that tests can change, and records tab switches,
// busy changes and taken IDs for later checks.
class FakeEditorHost : public supplynotes::NoteEditorHost
{
public:
    supplynotes::NoteEditorEnvironment env;
    // Null until attach runs; note(), partijen() and RequireProductCode all dereference it.
    core::AflevDMod* mod = nullptr;
    ui::Dialogs* dialogs = nullptr;
    int veilingnr = 3;
    int bank = 0;
    bool photo = false;
    supplynotes::NoteTab tab = supplynotes::NoteTab::Beelden;
    // Each activateTab call is appended here, so a test can check the order of tab changes.
    QList<supplynotes::NoteTab> activated;
    // Each setImageBusy call is appended in order, so a test can check that busy was set and then
    // cleared.
    QList<bool> busy;
    QStringList taken;

    const supplynotes::NoteEditorEnvironment& environment() const override { return env; }
    db::Dataset& note() override { return mod->tbEditAVbrieven(); }
    db::Dataset& partijen() override { return mod->tbEditAVpartijen(); }
    bool isActiveEditor() const override { return true; }
    bool isPrinting() const override { return false; }
    bool AutoFill() const override { return false; }
    bool IsBBNote() const override { return false; }
    bool IsGP() const override { return false; }
    int veilingNr() const override { return veilingnr; }
    void activateTab(supplynotes::NoteTab t) override
    {
        activated << t;
        tab = t;
    }
    supplynotes::NoteTab currentTab() const override { return tab; }
    void beep() override {}
    void FillFollowCartNumbers() override {}
    void NoteKindChanged() override {}
    void UpdateNoteTypeControls(bool) override {}
    int ImageBankIndex() const override { return bank; }
    bool photoServiceTicked() const override { return photo; }
    void setImageBusy(bool b) override { busy << b; }
    // Returns a reference, so code under test adds its IDs straight into taken.
    QStringList& TakenImageIDs() override { return taken; }
    // Edits the module's note with the test's services.
    void attach(core::AflevDMod& aflev, db::Connection& connection, settings::TYqRegistry& settings,
                core::DeliverySettings& delivery, ui::Dialogs& shown)
    {
        mod = &aflev;
        dialogs = &shown;
        env.connection = &connection;
        env.aflev = &aflev;
        env.reg = &settings;
        env.delivery = &delivery;
        env.dialogs = &shown;
    }
    // A product code above 0 passes; zero, negative or missing codes give an error that ends with
    // purpose, and the Partijen tab is opened.
    bool RequireProductCode(const QString& purpose) override
    {
        if (partijen().value(QStringLiteral("PRODUCTCODE")).toInt() > 0)
            return true;
        dialogs->error(QStringLiteral("Kies eerst Artikel in in Partijen tabel\r\n") + purpose);
        activateTab(supplynotes::NoteTab::Partijen);
        return false;
    }
    void DocumentLeft(core::DocumentExit, const QList<qint64>&, const QList<core::DocumentNumber>&) override {}
    bool NoteNumberMayLeave() override { return true; }
};

// The upload window: "sends" the first accept IDs, on the modal show or on SendImages.
class FakeSendWindow : public pics::BeeldSendWindow
{
public:
    // Owned by the test so that it outlives the window; bank stays -1 and noteNumber stays empty
    // until the editor sets them.
    struct Log
    {
        int created = 0;
        int bank = -1;
        QStringList handed;
        QString noteNumber;
        bool modal = false;
        bool sendCalled = false;
    };
    // Counts each construction, so a test can see how many windows the editor made.
    FakeSendWindow(Log& log, int accept) : m_log(log), m_accept(accept) { ++m_log.created; }
    void setImageBank(pics::ImageBank bank) override { m_log.bank = bank; }
    // The handed IDs are kept both as the record and as the list that send() works down.
    void setImageIds(const QStringList& ids) override { m_ids = m_log.handed = ids; }
    void setNoteNumber(const QString& nr) override { m_log.noteNumber = nr; }
    void setSendButtonsVisible(bool) override {}
    // The user sends from the window, unless the editor already did.
    void showModal() override
    {
        m_log.modal = true;
        // Sends only if SendImages has not already run, so the modal show does not send a second
        // time.
        if (!m_log.sendCalled)
            send();
    }
    void showNonModal() override {}
    void close() override {}
    bool SendImages() override
    {
        m_log.sendCalled = true;
        return send();
    }
    QStringList imageIds() const override { return m_ids; }

private:
    // Removes the first min(accept, remaining) IDs and succeeds only when none are left. With 3
    // IDs and accept 2, the first send leaves one and returns false, and a second send returns
    // true. An empty list always succeeds, and accept 0 never succeeds for a non-empty list.
    bool send()
    {
        const int n = std::min(m_accept, int(m_ids.size()));
        m_ids.remove(0, n);
        return m_ids.isEmpty();
    }
    // A reference into the test's Log, which must outlive the window.
    Log& m_log;
    int m_accept;
    QStringList m_ids;
};

// Records the filters and preselection the editor sets into the test's script and answers the
// picker with the scripted result and IDs.
class FakeBeeldenWindow : public pics::BeeldenWindow
{
public:
    struct Script
    {
        pics::PickerResult result = pics::PickerResult::Cancelled;
        QStringList chosen;
        QString preselected;
        // Stays -1 until the editor sets a product filter.
        int productFilter = -1;
        bool productBoxChecked = false;
        // Counts execPicker calls, so a test can see whether the picker was opened.
        int opened = 0;
    };
    explicit FakeBeeldenWindow(Script& s) : m_s(s) {}
    void setCaption(const QString&) override {}
    void showModal() override {}
    void setSupplierNumber(int) override {}
    void setRebuildEnabled(bool) override {}
    void setProductCodeFilter(int code) override { m_s.productFilter = code; }
    void setPickerMode(bool) override {}
    void setPreselectedImageId(const QString& id) override { m_s.preselected = id; }
    void setUsageTabText(const QString&) override {}
    void setProductCodeFilterBox(bool, bool checked) override { m_s.productBoxChecked = checked; }
    void setPartijDataFilterBox(bool, bool) override {}
    pics::PickerResult execPicker() override
    {
        ++m_s.opened;
        return m_s.result;
    }
    QStringList chosenImageIds() const override { return m_s.chosen; }

private:
    Script& m_s;
};

// Starts the camera and ends exec as the script says and reports the scripted IDs as taken; the
// product code, the first sort characteristic and the count per container are recorded.
class FakeCaptureWindow : public pics::CaptureWindow
{
public:
    struct Script
    {
        bool cameraStarts = true;
        bool ok = true;
        QStringList taken;
        int productCode = 0;
        QString sk1;
        // Stays -1 until the editor hands in a count.
        int countPerContainer = -1;
        bool shown = false;
    };
    explicit FakeCaptureWindow(Script& s) : m_s(s) {}
    void setOpenedFromSupplyNote(bool) override {}
    bool StartCamera() override { return m_s.cameraStarts; }
    void setSupplierNumber(int) override {}
    void setSubjectIndex(int) override {}
    void setCategoryIndex(int) override {}
    void setUsageIndex(int) override {}
    void setProductCodeText(const QString&) override {}
    void setProductCode(int code) override { m_s.productCode = code; }
    void setSortCharacteristic(int index, const pics::CaptureSortCharacteristic& v) override
    {
        // Only the first sort characteristic is kept, written as "code/value".
        if (index == 0)
            m_s.sk1 = v.code + u'/' + v.value;
    }
    void setCountPerContainer(int count) override { m_s.countPerContainer = count; }
    void setPartijDataHandedIn(bool) override {}
    bool exec() override
    {
        m_s.shown = true;
        return m_s.ok;
    }
    QStringList takenImageIds() const override { return m_s.taken; }

private:
    Script& m_s;
};

// The postbox: pictures kept in memory, saved as JPEG files.
class FakeTransitWindow : public pics::ImagesTransitWindow
{
public:
    struct Script
    {
        // The postbox contents; selected is indexed like pictures.
        QList<QImage> pictures;
        QList<bool> selected;
        bool selectionMode = false;
        int category = 4;
        int subject = 2;
        // Stays -1 until the editor sets a category.
        int categorySet = -1;
    };
    explicit FakeTransitWindow(Script& s) : m_s(s) {}
    void setProductGroupVisible(bool) override {}
    void setRemarksGroupVisible(bool) override {}
    void fitDataPanelToCategoryGroup() override {}
    void setCategoryIndex(int c) override { m_s.categorySet = c; }
    void setSubjectIndex(int) override {}
    bool exec() override { return true; }
    int pictureCount() const override { return int(m_s.pictures.size()); }
    // QList::value returns false for an index past the list, so pictures without an entry count as
    // not selected.
    bool isPictureSelected(int i) const override { return m_s.selected.value(i); }
    bool savePicture(int i, const QString& fileName) const override
    {
        // at() requires i to be inside the pictures list.
        return m_s.pictures.at(i).save(fileName, "JPG");
    }
    bool selectionMode() const override { return m_s.selectionMode; }
    int categoryIndex() const override { return m_s.category; }
    int subjectIndex() const override { return m_s.subject; }

private:
    Script& m_s;
};

// Opens note noteId of veiling veilingnr (a note of the fixture's list) for editing in mod.
inline void OpenNoteForEdit(core::AflevDMod& mod, qint64 noteId, int veilingnr)
{
    // The steps run in this order: open the work datasets, choose the auction, refresh and locate
    // the note in the list, then begin editing.
    mod.OpenWorkDatasets();
    mod.setCurrentVeilingNr(veilingnr);
    mod.tbListAVbrieven().refresh();
    ASSERT_TRUE(mod.tbListAVbrieven().locate({QStringLiteral("ID")}, {noteId}));
    mod.BeginEditSession(true);
    // Checks that the edit session opened the located note; on failure the ASSERT only leaves this
    // function, so callers check HasFatalFailure.
    ASSERT_EQ(mod.tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong(), noteId);
}

class PicturesTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // Stops if the base fixture failed or skipped, since then no database is ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Tulp')"));
        conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (200, 'Roos')"));
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                    "VALUES (3, 1, '8712345678901')"));
        conn.commitRetaining();
        noteId = addNote(3, QStringLiteral("000101"), 2);
        OpenNoteForEdit(*mod, noteId, 3);
        // A failed assertion inside OpenNoteForEdit only returned from it, so it is caught here.
        if (HasFatalFailure())
            return;
        host.attach(*mod, conn, *reg, delivery, dialogs);
        // An empty factory, so nothing from an earlier test answers for picture windows.
        pics::setPictureServices({});
    }

    void TearDown() override
    {
        pics::setPictureServices({});
        AflevDModTest::TearDown();
    }

    QDate sellDate() { return mod->tbEditAVbrieven().value(QStringLiteral("SELLDATE")).toDate(); }

    void addImage(const QString& id, int productcode, const QVariant& endDate = {}, const QVariant& statusNld = {},
                  const QString& path = {})
    {
        // Product code 0 and an empty path are stored as NULL, and an end date becomes a timestamp
        // at midnight.
        conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, PRODUCTCODE, ENDDATE, STATUSNLD, IMAGEPATH) "
                                    "VALUES (:ID, :PC, :E, :S, :P)"),
                     {{QStringLiteral("ID"), id},
                      {QStringLiteral("PC"), productcode ? QVariant(productcode) : QVariant()},
                      {QStringLiteral("E"), endDate.isValid() ? QVariant(QDateTime(endDate.toDate(), QTime(0, 0))) : QVariant()},
                      {QStringLiteral("S"), statusNld},
                      {QStringLiteral("P"), path.isEmpty() ? QVariant() : QVariant(path)}});
    }

    // Sets the picture list of partij n (1-based) in the edited partijen.
    void setPartijIds(int n, const QString& ids)
    {
        db::Dataset& p = mod->tbEditAVpartijen();
        // n counts from 1, as setRecNo does.
        p.setRecNo(n);
        ASSERT_TRUE(p.edit());
        p.fieldByName(QStringLiteral("BEELDIRNS")).setValue(ids);
        // Posting writes the list to the edit dataset only; nothing is committed to the database.
        ASSERT_TRUE(p.post());
    }

    QString partijIds(int n)
    {
        db::Dataset& p = mod->tbEditAVpartijen();
        p.setRecNo(n);
        return p.value(QStringLiteral("BEELDIRNS")).toString();
    }

    QVariant imageValue(const QString& id, const QString& column)
    {
        // Column names from the tests themselves.
        return conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = :ID").arg(column),
                           {{QStringLiteral("ID"), id}});
    }

    QString status() { return mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString(); }
    // STATUS is padded to at least 10 characters, so the sixth character exists even for an empty
    // status; that case gives a space.
    QChar picturePosition() { return status().leftJustified(10).at(5); }

    // Set in SetUp to the ID of the note opened for editing.
    qint64 noteId = 0;
    FakeEditorHost host;
};

} // namespace kv::test
