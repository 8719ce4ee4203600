#pragma once

#include "core/dmod/notewindow.h"
#include "core/notes/partijrules.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {
class Progress;
}
namespace kv::db {
class Bookmark;
class Connection;
class Dataset;
class DbError;
class Record;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::core::pictures {
struct PictureRelease;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class DeliverySettings;

// Codes of the previous partij, copied into the next one.
struct PrevPartijCodes
{
    QString sk[4];
    QString skValue[4];
    QString pka, pkb, pkc;
    QString keurcode1, keurcode2;
};

// The delivery data module: the datasets of the notes, partijen and purchases, the master data
// the note windows use, and the rules that run when a note or partij is made, changed or deleted.
class AflevDMod : public QObject
{
    Q_OBJECT
public:
    AflevDMod(db::Connection& connection, settings::TYqRegistry& reg, const DeliverySettings& delivery,
              ui::Dialogs& dialogs, QObject* parent = nullptr);
    ~AflevDMod() override;

    // --- What the program around the module supplies ---
    // The lists dataset (AVBLISTMASTER) whose current row is the current list.
    void setListMaster(db::Dataset* listMaster);
    // The note lists; its current row is the current list (null until set).
    db::Dataset* listMaster() const;
    void setNoteWindowFactory(NoteWindowFactory* factory);
    // The current auction of the main window.
    void setCurrentVeilingNr(int veilingnr) { m_currentVeilingNr = veilingnr; }
    int currentVeilingNr() const { return m_currentVeilingNr; }
    // The main window's status bar refresh (panels 1, 2 and 4).
    void setStatusBarRefresh(std::function<void()> refresh) { m_statusBarRefresh = std::move(refresh); }
    void setDefaultPicturesFolder(const QString& folder) { m_defaultPicturesFolder = folder; }
    QString picturesFolder() const { return m_picturesFolder; }
    // A known window for tests and for the main window while it shows one it made itself.
    void setNoteWindow(NoteWindow* window) { m_externalWindow = window; }

    // --- Datasets ---
    db::Dataset& tbListAVbrieven();
    db::Dataset& tbListAVpartijen();
    db::Dataset& tbListAVaankopen();
    db::Dataset& tbEditAVbrieven();
    db::Dataset& tbEditAVpartijen();
    db::Dataset& tbEditAVaankopen();
    db::Dataset& LastAVBrecIBCQuery();
    db::Dataset& LastAVpartijIBCTable();
    db::Dataset& tbAllPartijen();
    db::Dataset& tbAllAankopen();
    db::Dataset& tbSnelcodes();
    db::Dataset& tbSortcodes();
    db::Dataset& tbSortcodesUpdate();
    db::Dataset& tbSKvalues();
    db::Dataset& tbProductcodes();
    db::Dataset& tbAllProductCodes();
    db::Dataset& tbAflevFust();
    db::Dataset& tbLevFustLabels();
    db::Dataset& tbFHBriefnrs();
    db::Dataset& tbAvailableFHBriefnrs();
    db::Dataset& tbVeilgroepnrs();
    db::Dataset& tbEANcom();
    db::Dataset& tbEANcomkopers();
    db::Dataset& tbEANkopersLU();
    db::Dataset& tbEANcomTransport();
    db::Dataset& tbEANtransportLU();
    // The company lists and lookups: the company window's table, the buyers' and carriers' lists.
    std::vector<db::Dataset*> companyLists();
    // Every company list and lookup that is open shows the companies of eans as they are now, read by key;
    // without eans (or for many of them) every company is read again, on the cancellable path with progress
    // (Dataset::readAll). A list that is not open reads them when it opens. A cancel is thrown.
    void refreshCompanies(const std::optional<QVariantList>& eans, kv::Progress& progress);
    db::Dataset& tbEANloc();
    db::Dataset& tbEANlocLU();
    db::Dataset& tbIncoterms();
    db::Dataset& tbImages();
    db::Dataset& tbLogo();
    db::Dataset& tbAllImages();
    db::Dataset& tbSyncImages();
    // The notes, partijen and purchases of a list archive: the notes follow archiveList (ID = IDSCHED).
    // Made anew for each archive connection; null connection drops them.
    void setArchiveConnection(db::Connection* archive, db::Dataset* archiveList);
    db::Dataset* tbAVbrievenArchive();
    db::Dataset* tbAVpartijenArchive();
    db::Dataset* tbAVaankopenArchive();
    // Settlement matching (the links and queries belong to the settlement booking).
    db::Dataset& tbEDAcheckAVbrieven();
    db::Dataset& tbEDAcheckAVpartijen();
    db::Dataset& tbEDAcheckAankopen();
    db::Dataset& tbAVbrievenCopy();
    db::Dataset& tbAVpartijenCopy();
    db::Dataset& tbAVaankopenCopy();
    // The products (the active ones, or all), each as its code and name, by code and by name as the language sorts:
    // made on the cancellable path (their box showing once it takes a while) and kept until the products change.
    // Their datasets (tbProductcodes, tbAllProductCodes) are read whole first when needed (Dataset::readAll).
    // A cancel is thrown.
    struct ProductLists
    {
        QList<QStringList> byCode; // code, name
        QList<QStringList> byName; // name, code
    };
    ProductLists productLists(bool activeOnly, kv::Progress& progress);
    // Reads the rows of every open dataset on table again (after an import into it), each on the cancellable
    // path with progress (Dataset::readAll). A cancel stops it, leaving the rest as they were, and is thrown.
    void RefreshTable(const QString& table, kv::Progress& progress);
    // "UPDATE OR INSERT INTO PRODUCTCODES ... RETURNING OLD.PRODUCTCODE": null for a new code.
    QVariant UpdateProductCode(int productcode, const QString& productnaam);

    // The filters of the open auction-groups window, for a new auction-group row.
    struct VeilgroepFilter
    {
        int veilingnr = 0;
        int vestnr = 0;
        int productType = 0;
    };
    void setVeilgroepFilterProvider(std::function<std::optional<VeilgroepFilter>()> provider)
    {
        m_veilgroepFilter = std::move(provider);
    }
    // The open label dialog refreshes on every change of the label layouts.
    void setLabelLayoutsChanged(std::function<void()> changed) { m_labelLayoutsChanged = std::move(changed); }

    // --- Lifecycle ---
    struct StartHooks
    {
        // The database-error report (context "Afleverings").
        std::function<void(const QString& context, const db::DbError& error)> reportDbError;
        // Imports the newest code-list files when newer than their last import.
        std::function<void()> importCodeLists;
    };
    // Start-up: when connected, the working datasets and quick codes, then the code-list import.
    // A database failure is reported and start-up goes on.
    void Start(const StartHooks& hooks);
    // Opens the working datasets, settles the picture folder and loads the quick codes. On a database opened
    // again every dataset of the module that is still open is read again first (one being edited is left).
    void OpenWorkDatasets();
    void LoadSnelcodeList();
    const QStringList& SnelcodeList() const { return m_snelcodeList; }

    // --- Edit session: the edited note, its partijen and purchases and the container stock share
    // the main transaction without automatic commits; the whole edit is committed or rolled back.
    void BeginEditSession(bool existing);
    void EndEditSession(bool commit);
    bool EditingExisting() const { return m_editingExisting; }
    void setEditingExisting(bool existing) { m_editingExisting = existing; }
    // Between BeginEditSession and EndEditSession: the main transaction holds an unfinished note edit.
    bool editSessionOpen() const { return m_editSessionOpen; }
    // The edited note (in edit) takes the positions of its STATUS that this edit has not changed as the database
    // holds them now: a run may have sent, booked or settled the note since the edit read it. A note not in edit
    // shows its stored row again when its STATUS differs. True when the note's STATUS changed. Every post of
    // the edited note does this first, so that it never writes a position of STATUS from an earlier copy.
    bool TakeOverStoredNoteStatus();
    // A status code of the edited note for what happened outside the database (a mail that went out):
    // it stays on the stored note also when the edit is rolled back.
    void KeepStatusCodeOnRollback(qint64 noteId, int code);
    // Stores the edit as it stands (what went to a buyer must stay, with its number); the edit goes on, and
    // EndEditSession(false) then drops only what changed after this.
    void SaveEditSoFar();
    // The pictures made while a note is edited (every new row of tbImages) stay in the archive when the edit
    // is undone: EndEditSession(false) writes their rows again as the edit left them, and takes out only those
    // the edit removed (the user chose to), with their files.
    // The source of picture imageId (a postbox file, an imported file) goes once the picture stands in folder
    // (pictures::StoredPictureOf): release runs at once when it does; while a note is edited, when the edit is
    // stored or its pictures are kept at its undo. Otherwise the source stays. True when it ran now.
    bool ReleasePictureSource(const QString& folder, const QString& imageId, const pictures::PictureRelease& release);
    // Whether source waits for the edit that holds its picture.
    bool PictureSourceAwaitingStore(const QString& source) const;
    // Every column of a picture row (IMAGES), as the edit's pictures are written again.
    static const QStringList& PictureRowColumns();
    // The FloraHolland margin question was asked (or its warning shown) for the editor now open: the note
    // numbering and the note window share it, so that it comes at most once per editor.
    bool& FHMarginAsked() { return m_fhMarginAsked; }

    // The editor of the auction; true when a window was made (it is owned by the module).
    bool CreateAVBForm(int veilingnr);
    NoteWindow* AVBForm() const;
    void FreeAVBForm();

    // --- New note ---
    // The number of a new note of the current list and auction; nullopt when the user cancelled.
    // Remembers the last note's and its first partij's values for the repeat options. The numbers inUse are taken
    // (another workstation's new note holds them, not yet stored there).
    std::optional<QString> NextAVBvolgnr(const QSet<QString>& inUse = {});
    // Inserts a new note of the current list and auction and shows it in tbEditAVbrieven, in edit
    // mode with its defaults; nullopt when numbering was cancelled. A number another workstation's new note holds
    // meanwhile is passed for the next free one.
    std::optional<qint64> NewAVB(const QDate& today = QDate::currentDate());
    // Steps 2-5 of the defaults on the edited note (in edit mode).
    void SetNewNoteDates(const QDate& today);
    void ApplyNewNoteDefaults(const QDate& today);
    void CopyFromLastAVB();
    void CopyPartijFromLast();
    const QHash<QString, QVariant>& LastAVBValues() const { return m_lastAVBValues; }
    const QHash<QString, QVariant>& LastPartijValues() const { return m_lastPartijValues; }

    // --- Partijen ---
    void FillPartijSKs(int productType);
    void FillAllPartijenSKs(int productType);
    void RecalcPartijPrijs();
    // The first error of the current partij of the edited note (empty text when it passes).
    PartijCheckResult CheckPartij();
    const kv::core::PrevPartijCodes& PrevPartijCodes() const { return m_prevCodes; }
    int PrevABtype() const { return m_prevABtype; }
    // Edit or delete with the lock report: false (after the message) when another user holds the row.
    bool EditRecord(db::Dataset& dataset);
    bool DeleteRecord(db::Dataset& dataset);
    // Before these notes are deleted: when a document of any of them left the program, the user is asked,
    // naming them; false when the user keeps them or stopped progress, shown while the notes are read (after a
    // while). A deleted note's numbers stay taken (RememberIssuedNumbers).
    bool ConfirmDeleteLeftNotes(const QList<qint64>& noteIds, kv::Progress& progress);

    // --- Quick codes ---
    bool MakeSnelcodeFromPartij();
    void ApplySnelcodeToPartij();
    void ApplySnelcodeToImage(db::Dataset& images);
    bool SnelcodeValueUsable(const QVariant& value) const;
    bool PostSnelcode();

    // --- Misc ---
    bool FustVoorraadBelowMargin();
    // Filter of the value list of sort characteristic n for a column "SK<n>value" of source; false for other columns.
    bool SetSKvaluesFilter(db::Dataset& source, const QString& columnField);
    static int CompareLeadingNumbers(const QVariant& a, const QVariant& b);
    // The text a grid shows for a field whose display differs from its value (the note status, the
    // settlement units, a zero quantity error); nullopt for every other field.
    static std::optional<QString> DisplayText(const QString& fieldName, const QVariant& value);
    // The lock message of a row of the dataset (a note by its number), or empty when the error is no lock conflict.
    QString LockMessage(db::Dataset& dataset, const db::DbError& error);
    int PartijenCount();

    // --- Settlement matching and purchase queries ---
    // Opens the notes of auction veilingnr (1 and 3 together) whose sale date lies within marginDays of
    // date + 1, nearest first, with their partijen and purchases.
    void OpenEDAcheck(int veilingnr, int marginDays, const QDate& date);
    void CloseEDAcheck();
    // Finds and positions the note a response or settlement names. The out values are always set:
    // avbnr6 the six-character number, karIndex the follow cart (-1 for the note itself), partijnr the
    // partij, veilingnr the auction matched, mainAvbnr the note of a follow cart (empty otherwise).
    // A supplier text that is no integer throws db::DbError.
    bool LocateEDAcheckAVB(const QString& aanvoerdernr, const QString& avbnr, const QString& partij,
                           int defaultVeilingnr, const QDate& date, QString& avbnr6, int& karIndex, int& partijnr,
                           int& veilingnr, QString& mainAvbnr);
    // What a settlement lookup found; the values as LocateEDAcheckAVB sets them.
    struct EDANoteMatch
    {
        bool found = false;
        qint64 noteId = 0;
        QString avbnr6;
        int karIndex = -1;
        int partijnr = 0;
        int veilingnr = 0;
        QString mainAvbnr;
    };
    // Between these (nested), a supplier's follow-cart lists are read once, at the first lookup that needs
    // them: the lookups of a whole settlement or response read the notes once, not once per number.
    void BeginEDALookups();
    void EndEDALookups();
    // LocateEDAcheckAVB for the many lots of one booking run: the datasets are left alone, and the
    // supplier's notes of an auction and sale-date window are read once, at the first lot that needs
    // them, until CloseEDAcheck. A note made or renumbered by someone else during the run is not seen.
    EDANoteMatch MatchEDAcheckNote(const QString& aanvoerdernr, const QString& avbnr, const QString& partij,
                                   int defaultVeilingnr, const QDate& date);
    // Empties ErrorMessages of every partij of the matched note, staying on the current partij.
    void ClearEDAcheckErrorMessages();
    // The status of the matched note; the caller posts.
    void SetEDAcheckAVBStatusCode(int code, bool value);
    // The column of EANCOMNRS holding the auction's buyer number; empty for other auctions.
    static QString KopernrFieldName(int veilingnr);
    // -1 shows all purchases, any other value those of that auction.
    void FilterAankopenOnVeiling(int veilingnr);
    db::Dataset& AankopenQuery();
    db::Dataset& KopersQuery();
    db::Dataset& tbOverveilEDApartijenQuery();
    // The text a grid of the purchase queries shows for a field whose display differs from its value;
    // nullopt for every other field.
    static std::optional<QString> PurchaseQueryDisplayText(const db::Record& row, const QString& fieldName);

    // --- Picture rows ---
    // Shows the auction pictures of a bank (0 FloraHolland, 1 Plantion, 2 either) or the pictures of one use.
    // With keepPositions the table goes to the remembered position of the use (0 or 2), otherwise it stays
    // on the current row when still shown.
    void FilterImages(bool byBank, int bankIndex, int useIndex, bool keepPositions);
    db::Bookmark& AuctionImagesBookmark();
    db::Bookmark& CloseUpImagesBookmark();
    // Posts tbImages; a duplicate picture ID cancels the row and throws "Beeld volgnummer bestaat reeds.".
    bool PostImage();
    // NEXTIMAGEIDNR after a new picture: the number after the prefix when the ID starts with it, otherwise
    // the ID's digits, plus 1.
    static int NextImageIdNrAfter(const QString& imageId, const QString& prefix);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void createDatasets();
    void wireEditNote();
    void wirePartijen(db::Dataset& partijen, bool editTable);
    void wireMasterData();
    void addCalculatedFields();
    void addLookupFields();
    void settlePicturesFolder();
    // Posts the edit's datasets and commits the main transaction.
    void commitEdit();
    void returnStock(db::Dataset& partijen);
    void renumberPartijen(db::Dataset& partijen);
    void onNewPartij(db::Dataset& partijen);
    void beforeInsertPartij(db::Dataset& partijen);
    NoteWindow* window() const;
    bool windowVisible() const;
    void refreshStatusBar();
    void wireEDAcheck();
    // Positions the matching notes on the first of supplier's notes whose number begins with avbnr.
    bool selectEDAcheckNote(int veilingnr, int marginDays, const QDate& date, int supplier, const QString& avbnr);
    // The numbers of a settlement lookup (match.veilingnr, avbnr6, partijnr) and its supplier and margin.
    struct EDALookupKey;
    struct EDACandidate;
    EDALookupKey edaLookupKey(const QString& aanvoerdernr, const QString& avbnr, const QString& partij,
                              int defaultVeilingnr, EDANoteMatch& match);
    // The one note of supplier whose follow-cart list holds avbnr6; empty when none or several do.
    QString edaFollowCartNote(int supplier, const QString& avbnr6);
    // The cart index and lot number of a lot found through a follow-cart list.
    static void edaFollowCartLot(const QString& volgwagens, const QString& gpcode, const std::function<int()>& lotCount,
                                 EDANoteMatch& match);
    // The first candidate of a run whose number begins with avbnr; null when none.
    const EDACandidate* edaCandidate(int veilingnr, int marginDays, const QDate& date, int supplier, const QString& avbnr);
    void wireImages();
    // The rows of the edit's pictures as the edit holds them, read before its rollback.
    struct EditPictureRows;
    EditPictureRows readEditPictures();
    // After the rollback: the kept rows written again, the dropped ones' rows and files gone, committed.
    void restoreEditPictures(const EditPictureRows& rows);
    // Runs the waiting releases whose pictures stand now; the rest are dropped (their sources stay).
    void releaseWaitingSources();

    db::Connection& m_conn;
    settings::TYqRegistry& m_reg;
    const DeliverySettings& m_delivery;
    ui::Dialogs& m_dialogs;

    NoteWindowFactory* m_factory = nullptr;
    NoteWindow* m_externalWindow = nullptr;
    std::unique_ptr<NoteWindow> m_avbForm;
    int m_currentVeilingNr = 0;
    std::function<void()> m_statusBarRefresh;
    QString m_defaultPicturesFolder;
    std::function<std::optional<VeilgroepFilter>()> m_veilgroepFilter;
    std::function<void()> m_labelLayoutsChanged;
    QString m_picturesFolder;

    bool m_editingExisting = false;
    bool m_fhMarginAsked = false;
    bool m_editSessionOpen = false;
    QList<std::pair<qint64, int>> m_keptStatusCodes;
    // STATUS of the edited note as its edit last read it from the database.
    std::optional<QString> m_editNoteStatusRead;
    bool m_applyingSnelcode = false;
    bool m_renumbering = false;
    QStringList m_snelcodeList;
    QHash<QString, QVariant> m_lastAVBValues;
    QHash<QString, QVariant> m_lastPartijValues;
    kv::core::PrevPartijCodes m_prevCodes;
    int m_prevABtype = 0;
};

} // namespace kv::core
