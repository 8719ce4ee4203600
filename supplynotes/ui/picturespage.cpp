/*
 * Builds the pictures tab of the note editor: a table with one row per partij from the host's
 * partijen dataset, three fixed columns, and fifteen picture columns drawn by PictureCellDelegate.
 * Private keeps the widgets and a per-ID cache of archive lookups used by the delegate. The
 * picker, camera and postbox actions open windows from the pics::pictureServices factory, insert
 * the resulting IDs at the focused picture position, and write the list back through
 * writePartijIds. That call clears the lookup cache and redraws. The view's current row and the
 * dataset's record number are kept in step both ways. The photo-service box is bound to the note's
 * FOTODIENST field.
 */
#include "supplynotes/ui/picturespage.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/imagerow.h"
#include "core/notes/numbering.h"
#include "core/services/pictureservices.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/databinders.h"
#include "supplynotes/picturelist.h"
#include "supplynotes/imagerows.h"
#include "supplynotes/ui/picturecell.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace kv::supplynotes {

namespace {

namespace pics = kv::core::pictures;
using db::Dataset;

// Fifteen picture positions follow three fixed columns (partij number, product name, product
// code), so picture column c shows position c - 3.
constexpr int kPictureColumns = 15;
constexpr int kFirstImageColumn = 3;
constexpr int kPictureColumnWidth = 160;
constexpr int kRowHeight = 120;

QString photoServiceConflictText()
{
    // Shown when adding pictures while the photo-service box is ticked; mayAddPictures appends an
    // extra line for the picker.
    return QStringLiteral("Kan niet tegelijk Fotodienst gebruiken en eigen beelden inzenden.\r\n"
                          "Deactiveer Fotodienst alvorens beelden toe te voegen.");
}

// The partijen with their picture IDs, one column per picture position.
class PartijPicturesModel : public QAbstractTableModel
{
public:
    // Forwards the dataset's reset, insert, remove and change signals to the matching model
    // notifications, so the view follows the dataset without a copy of the data.
    PartijPicturesModel(NoteEditorHost& host, std::function<bool()> photoService, QObject* parent)
        : QAbstractTableModel(parent)
        , m_host(host)
        , m_photoService(std::move(photoService))
    {
        Dataset* p = &host.partijen();
        // The flag ensures beginResetModel is called only once when aboutToReset fires more than
        // once before resetDone.
        connect(p, &Dataset::aboutToReset, this, [this] {
            if (!m_resetting) {
                m_resetting = true;
                beginResetModel();
            }
        });
        connect(p, &Dataset::resetDone, this, [this] { reset(); });
        connect(p, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
        connect(p, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
        connect(p, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
        connect(p, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
        // Changes outside the current row range are ignored, which covers signals arriving while
        // the dataset is inactive.
        connect(p, &Dataset::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }

    // Called for resetDone and directly by refresh. Without a preceding aboutToReset it opens the
    // reset itself, so begin and end always come in pairs.
    void reset()
    {
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        endResetModel();
    }

    // Repaints every cell without a reset; used when IDs or the photo-service state change but
    // rows stay the same.
    void redraw()
    {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        Dataset& p = m_host.partijen();
        // An inactive dataset counts as empty.
        return parent.isValid() || !p.isActive() ? 0 : p.recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        // 3 + 15 = 18 columns.
        return parent.isValid() ? 0 : kFirstImageColumn + kPictureColumns;
    }

    // The IDs a row shows: its list, or the photo-service reference when the list is empty.
    QStringList rowIds(int row, bool* photoService) const
    {
        // Rows are read by index and never through the dataset's current record, so painting does
        // not move the cursor.
        Dataset& p = m_host.partijen();
        const db::Record r = p.record(row);
        QStringList ids = ImageIdList(r.value(QStringLiteral("BEELDIRNS")).asString());
        *photoService = false;
        // The photo-service reference replaces an empty list only while the page's checkbox is
        // ticked, the callback is set, and the note has an active, non-empty record.
        if (ids.isEmpty() && m_photoService && m_photoService()) {
            Dataset& note = m_host.note();
            if (note.isActive() && !note.isEmpty()) {
                // Built from the auction number, this row's partij number and the note's fields;
                // the whole reference lands in the first picture column only.
                const QString irn = core::FotodienstIRN(
                    m_host.veilingNr(), r.value(QStringLiteral("PARTIJNR")).asInt(),
                    note.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(),
                    note.value(QStringLiteral("AANVOERDERNR")).toInt(),
                    note.value(QStringLiteral("ABVOLGNR")).toString().trimmed(),
                    PictureDateText(note.value(QStringLiteral("SELLDATE")).toDate()));
                // An empty reference leaves the list empty and the flag false.
                if (!irn.isEmpty()) {
                    ids << irn;
                    *photoService = true;
                }
            }
        }
        return ids;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only Qt::DisplayRole and PhotoServiceRole carry data; the fixed columns answer
        // Qt::DisplayRole only.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        if (role != Qt::DisplayRole && role != PictureCellDelegate::PhotoServiceRole)
            return {};
        const db::Record r = m_host.partijen().record(index.row());
        switch (index.column()) {
        case 0: return role == Qt::DisplayRole ? QVariant(r.value(QStringLiteral("PARTIJNR")).asInt()) : QVariant();
        case 1: return role == Qt::DisplayRole ? QVariant(r.value(QStringLiteral("ProductNaam")).asString()) : QVariant();
        case 2: return role == Qt::DisplayRole ? QVariant(r.value(QStringLiteral("PRODUCTCODE")).asInt()) : QVariant();
        default: break;
        }
        bool photoService = false;
        // Recomputed for each call, so every painted picture cell reads the row twice, once for
        // each role.
        const QStringList ids = rowIds(index.row(), &photoService);
        // For example, column 5 gives position 2, the third ID; positions past the list give an
        // empty string, which the delegate draws as an empty cell.
        const int position = index.column() - kFirstImageColumn;
        if (role == PictureCellDelegate::PhotoServiceRole)
            return photoService;
        return position < ids.size() ? ids.at(position) : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // Columns 1 and 2 get empty header texts; picture columns are numbered from 1, so column 3
        // reads "Beeld 1".
        if (section == 0)
            return QStringLiteral("Partij");
        if (section >= kFirstImageColumn)
            return QStringLiteral("Beeld %1").arg(section - kFirstImageColumn + 1);
        return QString();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    NoteEditorHost& m_host;
    std::function<bool()> m_photoService;
    bool m_resetting = false;
};

// Modal dialog for adding a picture without a product code. Cancel gives nullopt; OK gives the two
// checkbox states. The \r\n line breaks used in the message texts become \n for the label.
std::optional<PicturesPage::ImageDataUpdateChoice> askImageDataUpdate(QWidget* owner, const QString& text)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("TImageDataUpdateDlgForm"));
    dialog.setWindowTitle(QStringLiteral("Update beeldgegevens"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), &dialog);
    layout->addWidget(label);
    auto* ape = new QCheckBox(QStringLiteral("Ook aantal per fust van de partij invullen"), &dialog);
    ape->setObjectName(QStringLiteral("UpdateAPECheckBox"));
    auto* sk = new QCheckBox(QStringLiteral("Ook sorteerkenmerken van de partij invullen"), &dialog);
    sk->setObjectName(QStringLiteral("UpdateSKCheckBox"));
    layout->addWidget(ape);
    layout->addWidget(sk);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return PicturesPage::ImageDataUpdateChoice{ape->isChecked(), sk->isChecked()};
}

} // namespace

struct PicturesPage::Private
{
    NoteEditorHost& host;
    QTableView* view = nullptr;
    PartijPicturesModel* model = nullptr;
    PictureCellDelegate* delegate = nullptr;
    QCheckBox* photoService = nullptr;
    kv::ui::FieldBinder* photoBinder = nullptr;
    QAction* showBeelden = nullptr;
    QAction* postbox = nullptr;
    QAction* takePhoto = nullptr;
    QAction* settings = nullptr;
    QAction* deleteBeeld = nullptr;
    // Defaults to the dialog above; setImageDataUpdateAsk can replace it, and an empty function
    // restores this default.
    ImageDataUpdateAsk askUpdate = askImageDataUpdate;
    // Mutable so the const lookup can fill it. Misses are stored as nullopt too, so an unknown ID
    // is queried once and not on every paint; cleared by writePartijIds and refresh.
    mutable QHash<QString, std::optional<PictureRowInfo>> rowCache;

    explicit Private(NoteEditorHost& h) : host(h) {}

    const NoteEditorEnvironment& env() const { return host.environment(); }
    ui::Dialogs& dialogs() const { return DialogsOf(env()); }
    db::Connection* connection() const { return ConnectionOf(env()); }
    QString picturesFolder() const { return env().aflev ? env().aflev->picturesFolder() : QString(); }
    PictureSettings settingsNow() const { return PictureSettings::read(env().reg); }

    // Called by the delegate for each painted picture cell with a non-empty ID.
    std::optional<PictureRowInfo> lookup(const QString& id) const
    {
        const auto hit = rowCache.constFind(id);
        if (hit != rowCache.constEnd())
            return *hit;
        std::optional<PictureRowInfo> info;
        // Without a connection nothing is read, and the nullopt is cached like any other miss.
        if (db::Connection* conn = connection()) {
            if (const std::optional<ImageRecord> r = ReadImageRecord(*conn, id, host.ImageBankIndex())) {
                // The product name is fetched only for a non-zero product code.
                info = PictureRowInfo{r->imageId,
                                      r->imagePath,
                                      r->productCode ? ProductName(*conn, r->productCode) : QString(),
                                      r->productCode,
                                      r->subjectIndex,
                                      r->categoryIndex,
                                      r->bankStatus.toInt()};
            }
        }
        rowCache.insert(id, info);
        return info;
    }

    Dataset& partij() const { return host.partijen(); }
    // Every action that changes pictures requires an active dataset with a current record.
    bool hasPartij() const { return partij().isActive() && !partij().isEmpty(); }
    QStringList partijIds() const
    {
        return hasPartij() ? ImageIdList(partij().value(QStringLiteral("BEELDIRNS")).toString()) : QStringList();
    }
    // When the write fails, the cache and the view are left as they were and false is returned.
    bool writePartijIds(const QStringList& ids)
    {
        if (!WritePartijImageIds(partij(), ids))
            return false;
        rowCache.clear();
        model->redraw();
        return true;
    }

    // Both note readers return an empty value while the note dataset is inactive.
    int noteInt(const char* field) const
    {
        Dataset& note = host.note();
        return note.isActive() ? note.value(QLatin1String(field)).toInt() : 0;
    }
    QString noteText(const char* field) const
    {
        Dataset& note = host.note();
        return note.isActive() ? note.value(QLatin1String(field)).toString().trimmed() : QString();
    }

    // The photo-service refusal and the product code, before a picture is added.
    bool mayAddPictures(bool picker)
    {
        if (photoService->isChecked()) {
            QString text = photoServiceConflictText();
            if (picker)
                text += QStringLiteral("\r\nof sluit aanvoerbriefwindow en ga dan naar Beeldenarchief.");
            dialogs().error(text);
            return false;
        }
        if (!host.RequireProductCode(QStringLiteral("voordat u beelden toevoegt")))
            return false;
        host.activateTab(NoteTab::Beelden);
        return true;
    }

    // Each action is enabled only when the service factory provides the window it opens; the
    // delete action is not managed here.
    void updateActions()
    {
        const auto& f = pics::pictureServices();
        showBeelden->setEnabled(bool(f.createBeeldenWindow));
        postbox->setEnabled(bool(f.createImagesTransitWindow));
        takePhoto->setEnabled(bool(f.createCaptureWindow));
        settings->setEnabled(bool(f.createImagesSettingsWindow));
    }

};

PicturesPage::PicturesPage(NoteEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , d(new Private(host))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("BeeldenToolBar"));
    // The shortcut context limits each action's shortcuts to this page and its children.
    auto action = [&](const char* name, const QString& text, const QString& hint) {
        auto* a = toolbar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return a;
    };
    d->showBeelden = action("ShowBeeldenForm", QStringLiteral("Beelden archief"),
                            QStringLiteral("Toon beelden archief en selecteer beeld voor\r\ndeze aanvoerbrief"));
    d->postbox = action("Beeldenpostbus", QStringLiteral("Beeldenpostbus"),
                        QStringLiteral("Open beeldenpostbus en wacht op partijbeelden door camera verstuurd"));
    d->takePhoto = action("TakePhotoAction", QStringLiteral("Neem foto"),
                          QStringLiteral("Neem direct foto vanuit beeldmodule\r\nmet camera bestuurd op afstand"));
    d->settings = action("BeeldVeilSettingsAction", QStringLiteral("Beeldveil &instellingen"),
                         QStringLiteral("Beeldveil &instellingen"));
    d->deleteBeeld = action("DeleteBeeld", QStringLiteral("X"), QStringLiteral("Verwijder beeld"));
    layout->addWidget(toolbar);

    d->photoService = new QCheckBox(QStringLiteral("Beeldveilen via Fotodienst"), this);
    d->photoService->setObjectName(QStringLiteral("FOTODIENST"));
    d->photoService->setToolTip(
        QStringLiteral("Gebruik veiling Fotodienst. Hierbij wordt de foto achteraf op de veiling gemaakt."));
    // Hidden until setPhotoServiceVisible; it still holds the bound field value while hidden.
    d->photoService->setVisible(false);
    layout->addWidget(d->photoService);

    d->view = new QTableView(this);
    d->view->setObjectName(QStringLiteral("BeeldenGrid"));
    // The model asks the page's checkbox through a callback; both model and delegate are owned by
    // the view.
    d->model = new PartijPicturesModel(host, [this] { return photoServiceTicked(); }, d->view);
    d->view->setModel(d->model);
    d->delegate = new PictureCellDelegate([this](const QString& id) { return d->lookup(id); }, d->view);
    // Only picture columns get the delegate and the fixed width; the first three columns use the
    // default delegate.
    for (int c = kFirstImageColumn; c < kFirstImageColumn + kPictureColumns; ++c) {
        d->view->setItemDelegateForColumn(c, d->delegate);
        d->view->setColumnWidth(c, kPictureColumnWidth);
    }
    d->view->verticalHeader()->setVisible(false);
    d->view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->setSelectionBehavior(QAbstractItemView::SelectItems);
    d->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(d->view, 1);

    // The view and the partijen dataset stay on the same row.
    Dataset* partijen = &host.partijen();
    // Dataset record numbers are 1-based, so view row 0 is record 1. Skipping the call when they
    // already match stops the round trip with follow below after one step.
    connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                Dataset& p = d->partij();
                if (current.isValid() && p.isActive() && p.recNo() != current.row() + 1)
                    p.setRecNo(current.row() + 1);
            });
    // Keeps the focused column when moving rows; with no current index the column is -1, so max
    // turns it into 0.
    auto follow = [this](int row) {
        if (row >= 0 && row < d->model->rowCount() && d->view->currentIndex().row() != row)
            d->view->setCurrentIndex(d->model->index(row, std::max(0, d->view->currentIndex().column())));
    };
    connect(partijen, &Dataset::currentRowChanged, this, follow);
    // After a reset the view jumps back to the dataset's current record.
    connect(partijen, &Dataset::resetDone, this, [this, follow] {
        if (d->partij().isActive())
            follow(d->partij().recNo() - 1);
    });


    connect(d->view, &QAbstractItemView::doubleClicked, this, [this] { SelectPartijImages(); });
    connect(d->showBeelden, &QAction::triggered, this, [this] { SelectPartijImages(); });
    connect(d->postbox, &QAction::triggered, this, [this] { OpenPicturePostbox(); });
    connect(d->takePhoto, &QAction::triggered, this, [this] { TakePhoto(); });
    connect(d->settings, &QAction::triggered, this, [this] { ShowPictureSettings(); });
    connect(d->deleteBeeld, &QAction::triggered, this, [this] { DeleteBeeld(); });

    // Ticking the photo service is refused while the partij has pictures.
    d->photoBinder = kv::ui::bindCheckBox(d->photoService, &host.note(), QStringLiteral("FOTODIENST"));
    // Runs after a user edit. When the box is ticked and RefusePhotoServiceWithPictures returns
    // true for this note and picture state, the message is shown. The table is redrawn in every
    // case because the photo-service reference appears only while the box is ticked.
    connect(d->photoBinder, &kv::ui::FieldBinder::edited, this, [this] {
        if (d->photoService->isChecked() && RefusePhotoServiceWithPictures(d->host.note(), !d->partijIds().isEmpty())) {
            d->dialogs().error(QStringLiteral(
                "Fotodienst gebruiken kan niet als u ook beelden/beeldnummers uit uw beeldarchief of handmatig hebt "
                "ingevuld in deze partij.\r\nVerwijder evt. eerst de beelden uit deze partijregel (klik op beeld "
                "vakje en dan op \"X\" knopje) en vink daarna de fotodienst optie aan."));
        }
        d->model->redraw();
    });

    // Called last, since refresh uses the delegate, binder and model created above.
    refresh();
}

PicturesPage::~PicturesPage()
{
    delete d;
}

int PicturesPage::FirstImageColumn() const
{
    return kFirstImageColumn;
}

bool PicturesPage::photoServiceTicked() const
{
    return d->photoService->isChecked();
}

void PicturesPage::setPhotoServiceVisible(bool visible)
{
    d->photoService->setVisible(visible);
}

void PicturesPage::setImageDataUpdateAsk(ImageDataUpdateAsk ask)
{
    d->askUpdate = ask ? std::move(ask) : ImageDataUpdateAsk(askImageDataUpdate);
}

void PicturesPage::refresh()
{
    const PictureSettings s = d->settingsNow();
    // The pictures folder and info flags are read fresh each time, so changed settings take effect
    // here.
    d->delegate->setSettings({d->picturesFolder(), s.idInfo, s.sizeInfo});
    d->rowCache.clear();
    d->updateActions();
    d->photoBinder->showValue();
    // A reset without a preceding aboutToReset, which the model's reset handles by opening one
    // itself.
    d->model->reset();
    // Places the cursor on the dataset's current record, keeping the focused column.
    if (d->partij().isActive() && !d->partij().isEmpty())
        d->view->setCurrentIndex(d->model->index(d->partij().recNo() - 1, std::max(0, d->view->currentIndex().column())));
}

// Negative when the focus is on a fixed column (column 1 gives -2) or when there is no current
// index (-1 gives -4).
int PicturesPage::focusedImagePosition() const
{
    return d->view->currentIndex().column() - kFirstImageColumn;
}

// Returns without change when there is no connection, no current partij, or no archive record for
// the ID.
void PicturesPage::CopyImageDataToPartij(const QString& imageId)
{
    db::Connection* conn = d->connection();
    if (!conn || !d->hasPartij())
        return;
    const std::optional<ImageRecord> image = ReadImageRecord(*conn, imageId, d->host.ImageBankIndex());
    if (!image)
        return;
    const PictureSettings s = d->settingsNow();
    supplynotes::CopyImageDataToPartij(d->partij(), *image, s.copySKs, s.copyAantal);
}

// Opens the archive in picker mode and adds or replaces IDs at the focused position. Chosen images
// are checked one by one, and only accepted ones are written.
void PicturesPage::SelectPartijImages()
{
    const auto& factory = pics::pictureServices();
    // mayAddPictures may show dialogs before the connection is checked, so a missing connection
    // fails silently after them.
    if (!factory.createBeeldenWindow || !d->hasPartij() || !d->mayAddPictures(true))
        return;
    db::Connection* conn = d->connection();
    if (!conn)
        return;
    const PictureSettings s = d->settingsNow();
    Dataset& p = d->partij();
    const int productCode = p.value(QStringLiteral("PRODUCTCODE")).toInt();
    const QString productName = db::Value(p.value(QStringLiteral("ProductNaam"))).asString().trimmed();
    const int position = focusedImagePosition();
    // Partij values and the current list are captured before the window opens; the later write
    // reads the list again.
    const QStringList current = d->partijIds();

    std::optional<pics::PickerResult> result;
    QStringList chosen;
    {
        // The window lives only in this block, so it is destroyed before the chosen images are
        // processed.
        std::unique_ptr<pics::BeeldenWindow> w = factory.createBeeldenWindow(this);
        if (!w)
            return;
        w->setSupplierNumber(d->noteInt("AANVOERDERNR"));
        w->setRebuildEnabled(false);
        w->setProductCodeFilter(productCode);
        w->setPickerMode(true);
        // The focused ID is preselected only when the position falls inside the current list.
        if (position >= 0 && position < current.size())
            w->setPreselectedImageId(current.at(position));
        w->setUsageTabText(QStringLiteral("Beeldveilen"));
        w->setProductCodeFilterBox(true, s.filterOnArtikelCode);
        w->setPartijDataFilterBox(true, s.filterOnData);
        QStringList sk;
        QStringList skValues;
        for (int n = 1; n <= 4; ++n) {
            sk << p.value(QStringLiteral("SK%1").arg(n)).toString().trimmed();
            skValues << p.value(QStringLiteral("SK%1VALUE").arg(n)).toString().trimmed();
        }
        w->setPartijFilterData(p.value(QStringLiteral("AANTALPERFUST")).toInt(), sk, skValues);
        // The host is marked busy only while the picker runs modally.
        d->host.setImageBusy(true);
        result = w->execPicker();
        d->host.setImageBusy(false);
        chosen = w->chosenImageIds();
    }
    // Any result other than Replace or Add leaves the partij unchanged.
    if (*result != pics::PickerResult::Replace && *result != pics::PickerResult::Add)
        return;

    const QDate sellDate = d->host.note().value(QStringLiteral("SELLDATE")).toDate();
    QStringList accepted;
    for (const QString& id : chosen) {
        const std::optional<ImageRecord> image = ReadImageRecord(*conn, id, d->host.ImageBankIndex());
        if (!image)
            continue;
        bool setCode = false;
        bool setAantal = false;
        bool setSK = false;
        // An image without a product code either gets this partij's code directly or, with
        // confirmation on, after the dialog, which may also copy count and sort codes. Cancelling
        // leaves setCode false, and the check below then refuses the image: an image with code 0
        // on a partij with 1234 is rejected unless the partij code is also 0.
        if (image->productCode == 0) {
            if (s.confirmSetProdCode) {
                const QString text = QStringLiteral("Voor het geselecteerde beeld %1\r\nis nog geen productcode/naam "
                                                    "ingevuld.\r\nWilt u productcode van deze partij\r\n(%2 - %3)\r\n"
                                                    "voor het beeld invullen (aanbevolen)?")
                                         .arg(id, QString::number(productCode), productName);
                if (const std::optional<ImageDataUpdateChoice> choice = d->askUpdate(this, text)) {
                    setCode = true;
                    setAantal = choice->updateAantal;
                    setSK = choice->updateSK;
                }
            } else {
                setCode = true;
            }
        }
        // An image whose code is kept must match the partij's code; otherwise it is skipped with a
        // warning and the others continue.
        if (!setCode && image->productCode != productCode) {
            d->dialogs().warning(
                QStringLiteral("Toevoegen beeld (%1 - %2 ) is geweigerd.\r\nProductcode van het beeld\r\nkomt niet "
                               "overeen met Artikelcode partij\r\n(%3 - %4).\r\n\r\nKies evt. ander beeld of pas beeld- "
                               "of\r\npartij-productcode aan om conflicten\r\nin gegevens te voorkomen en probeer opnieuw.")
                    .arg(image->productCode ? QString::number(image->productCode) : QString(),
                         image->productCode ? ProductName(*conn, image->productCode) : QString(),
                         QString::number(productCode), productName));
            continue;
        }
        // Rejected only when both dates exist and the image ends before the sell date; an image
        // ending on the sell date passes.
        if (!image->endDate.isNull() && sellDate.isValid() && image->endDate.toDate() < sellDate) {
            d->dialogs().error(ExpiredImageText(image->endDate.toDate(), id, sellDate));
            continue;
        }

        ImageFromPartij data;
        if (setCode)
            data.productCode = productCode;
        if (setAantal)
            data.aantalPerEenheid = p.value(QStringLiteral("AANTALPERFUST")).toInt();
        data.sortCodes = setSK;
        if (setSK) {
            for (int n = 1; n <= 4; ++n) {
                data.sk[n - 1] = p.value(QStringLiteral("SK%1").arg(n)).toString();
                data.skValue[n - 1] = p.value(QStringLiteral("SK%1VALUE").arg(n)).toString();
            }
        }
        // The archive row is updated before the ID joins the list; only the first accepted image's
        // data is copied to the partij.
        UpdateImageFromPartij(*conn, *image, d->host.ImageBankIndex(), data);
        accepted << image->imageId;
        if (accepted.size() == 1)
            CopyImageDataToPartij(image->imageId);
    }
    RefreshImagesTable(d->env());

    QStringList ids = d->partijIds();
    // Replace takes the count of all chosen IDs, including rejected ones, as the span to replace,
    // but inserts only the accepted IDs.
    if (*result == pics::PickerResult::Replace)
        ReplaceImageIds(ids, position, int(chosen.size()), accepted);
    else
        InsertImageIds(ids, position, accepted);
    d->writePartijIds(ids);
}

void PicturesPage::TakePhoto()
{
    const auto& factory = pics::pictureServices();
    // Photos go straight into the archive through the capture window; the new IDs are inserted at
    // the focused position and recorded as taken.
    if (!factory.createCaptureWindow || !d->hasPartij() || !d->mayAddPictures(false))
        return;
    const PictureSettings s = d->settingsNow();
    Dataset& p = d->partij();
    const int productCode = p.value(QStringLiteral("PRODUCTCODE")).toInt();
    const int position = focusedImagePosition();

    QStringList taken;
    {
        std::unique_ptr<pics::CaptureWindow> w = factory.createCaptureWindow(this);
        if (!w)
            return;
        w->setOpenedFromSupplyNote(true);
        // A camera that fails to start ends the action without a message here.
        if (!w->StartCamera())
            return;
        w->setSupplierNumber(d->noteInt("AANVOERDERNR"));
        w->setSubjectIndex(s.stdSubject);
        w->setCategoryIndex(s.stdCategory);
        w->setUsageIndex(pics::AuctionImage);
        // Partij data reaches the capture window only with the matching settings; the product code
        // is set again afterwards regardless.
        if (s.autoProdCode) {
            w->setProductCodeText(QString::number(productCode));
            w->setProductCode(productCode);
        }
        if (s.autoCopyPartijData) {
            for (int n = 1; n <= 4; ++n)
                w->setSortCharacteristic(n - 1, {p.value(QStringLiteral("SK%1").arg(n)).toString().trimmed(),
                                                 p.value(QStringLiteral("SK%1VALUE").arg(n)).toString().trimmed()});
            w->setCountPerContainer(p.value(QStringLiteral("AANTALPERFUST")).toInt());
            w->setPartijDataHandedIn(true);
        }
        w->setProductCode(productCode);
        w->setProductCodeText(QString::number(productCode));
        d->host.setImageBusy(true);
        const bool ok = w->exec();
        d->host.setImageBusy(false);
        if (!ok)
            return;
        taken = w->takenImageIds();
    }
    // A cancelled or empty session leaves the list alone.
    if (taken.isEmpty())
        return;
    QStringList ids = d->partijIds();
    InsertImageIds(ids, position, taken);
    d->writePartijIds(ids);
    // Recording the IDs as taken lets the cancel confirmation know new pictures exist.
    d->host.TakenImageIDs() << taken;
    RefreshImagesTable(d->env());
    // The last photo's archive data is copied to the partij.
    CopyImageDataToPartij(taken.last());
}

// Saves pictures waiting in the postbox as new archive images, adds them to the partij, and
// records them as taken. Requires a connection and the module object env().aflev besides the usual
// checks.
void PicturesPage::OpenPicturePostbox()
{
    const auto& factory = pics::pictureServices();
    if (!factory.createImagesTransitWindow || !d->hasPartij() || !d->mayAddPictures(false))
        return;
    db::Connection* conn = d->connection();
    if (!conn || !d->env().aflev)
        return;
    const PictureSettings s = d->settingsNow();
    Dataset& p = d->partij();
    const int productCode = p.value(QStringLiteral("PRODUCTCODE")).toInt();
    const int position = focusedImagePosition();
    const QString folder = d->picturesFolder();
    const QString statusColumn = ImageStatusColumn(d->host.ImageBankIndex());

    std::unique_ptr<pics::ImagesTransitWindow> w = factory.createImagesTransitWindow(this);
    if (!w)
        return;
    w->setProductGroupVisible(false);
    w->setRemarksGroupVisible(false);
    w->fitDataPanelToCategoryGroup();
    // Preselects category index 4 and the standard subject; the row below takes whatever the
    // window holds after exec.
    w->setCategoryIndex(4);
    w->setSubjectIndex(s.stdSubject);
    d->host.setImageBusy(true);
    const bool ok = w->exec();
    d->host.setImageBusy(false);
    if (!ok)
        return;

    // The partij data handed to each new picture; a sort value never stays without its code.
    QString sk[4];
    QString skValue[4];
    for (int n = 0; n < 4; ++n) {
        if (s.autoCopyPartijData) {
            // Partij sort codes and values are cut to three characters.
            sk[n] = p.value(QStringLiteral("SK%1").arg(n + 1)).toString().trimmed().left(3);
            skValue[n] = p.value(QStringLiteral("SK%1VALUE").arg(n + 1)).toString().trimmed().left(3);
        }
        // Missing codes fall back to the standard sort codes. A code that stays empty drops its
        // value: partij SK2 empty, SK2VALUE "A1", standard SK2 empty gives both empty.
        if (sk[n].isEmpty())
            sk[n] = s.stdSK[n].left(3);
        if (sk[n].isEmpty())
            skValue[n].clear();
    }
    // A non-blank standard count overrides the partij's: " 12 " gives 12. Otherwise the count is
    // null when partij data is not copied, and the row's count stays unset.
    QVariant aantal = s.autoCopyPartijData ? QVariant(p.value(QStringLiteral("AANTALPERFUST")).toInt()) : QVariant();
    if (!s.stdPerEenheid.trimmed().isEmpty())
        aantal = s.stdPerEenheid.trimmed().toInt();

    // Each picture is a new file under its ID's name, which no entry of the folder and no row holds.
    const pics::DbImageIdSource idSource(*conn, folder);
    pics::PictureOperations* ops = factory.operations ? factory.operations() : nullptr;
    QStringList made;
    int counter = 0;
    for (int i = 0; i < w->pictureCount(); ++i) {
        // In selection mode only ticked pictures are handled; otherwise all are.
        if (w->selectionMode() && !w->isPictureSelected(i))
            continue;
        QString imageId;
        QString fileName;
        try {
            pics::NewUniqueImageID(QStringLiteral("Beelden postbus"), pics::AuctionImage, counter, imageId, fileName,
                                   idSource);
        } catch (const pics::ImageIdError& e) {
            // An ID failure stops the whole loop, keeping pictures already stored.
            d->dialogs().error(e.message());
            break;
        }
        // A save failure skips only this picture.
        if (!w->savePicture(i, fileName)) {
            // It stays in the postbox.
            d->dialogs().error(pics::ImagesTransitWindow::notSavedText(w->savePictureError()));
            continue;
        }

        // Converted in place; a picture that gets no row leaves no file behind.
        pics::ConvertedImage converted{QString(), fileName, w->pictureFile(i)};
        if (ops) {
            std::shared_ptr<pics::BeeldInfoWindow> info;
            if (factory.createBeeldInfoWindow)
                info = factory.createBeeldInfoWindow(nullptr);
            if (info)
                info->showNonModal();
            const bool done = ops->ConvertImageFile(true, fileName, info.get(), d->noteInt("AANVOERDERNR"),
                                                    productCode, pics::AuctionImage, converted);
            // The info window is captured by the timer so it stays alive until it closes a second
            // later.
            if (info)
                QTimer::singleShot(1000, [info] { info->close(); });
            // A failed conversion removes the saved file and moves on.
            if (!done) {
                QFile::remove(fileName);
                continue;
            }
        }
        // Used when the row cannot be stored, so neither the saved file nor the converted and
        // original files remain.
        const auto dropFiles = [&] {
            for (const QString& file : {fileName, converted.newFile, converted.originalFile})
                if (!file.isEmpty())
                    QFile::remove(file);
        };
        const QString path = core::StoredPictureName(converted.newFile, folder, conn);
        // The original is stored only when keepOriginal is set.
        const QString original = s.keepOriginal ? core::StoredPictureName(converted.originalFile, folder, conn) : QString();

        // The module's picture table: its rules on a new row (dates, picture number) apply.
        core::NewImageRow row;
        row.imageId = imageId;
        row.usage = pics::AuctionImage;
        row.path = path;
        row.pathOrig = original;
        row.productCode = productCode;
        if (!aantal.isNull())
            row.countPerUnit = aantal.toInt();
        for (int n = 0; n < 4; ++n) {
            row.sk[size_t(n)] = sk[n];
            row.skValue[size_t(n)] = skValue[n];
        }
        row.category = w->categoryIndex();
        row.subject = w->subjectIndex();
        row.abvolgnr = d->noteText("ABVOLGNR");
        row.partijnr = p.value(QStringLiteral("PARTIJNR")).toInt();
        // The bank flags follow the status column of the current image bank.
        row.sendFloraHolland = statusColumn == QLatin1String("STATUSNLD");
        row.sendPlantion = statusColumn == QLatin1String("STATUSPLANTION");
        try {
            // A refused or failing row removes this picture's files and stops the loop; earlier
            // pictures stay added.
            if (!core::AppendImageRow(*d->env().aflev, row)) {
                dropFiles();
                break;
            }
        } catch (const db::DbError& e) {
            dropFiles();
            d->dialogs().error(kv::db::userMessage(e));
            break;
        }
        // Only pictures with a stored row reach the partij list.
        made << imageId;
        // The picture leaves the postbox once it stands: when the note is stored (or its pictures kept).
        d->env().aflev->ReleasePictureSource(folder, imageId, w->releaseOf(i));
    }
    // Nothing is written when no picture was stored.
    if (made.isEmpty())
        return;
    QStringList ids = d->partijIds();
    InsertImageIds(ids, position, made);
    d->writePartijIds(ids);
    d->host.TakenImageIDs() << made;
}

void PicturesPage::DeleteBeeld()
{
    // Acts only on the Beelden tab and only when the focused position holds an ID; a fixed column
    // or an empty cell does nothing.
    if (d->host.currentTab() != NoteTab::Beelden || !d->hasPartij())
        return;
    QStringList ids = d->partijIds();
    const int position = focusedImagePosition();
    if (position < 0 || position >= ids.size())
        return;
    RemoveImageIdAt(ids, position);
    d->writePartijIds(ids);
}

void PicturesPage::ShowPictureSettings()
{
    // Opens only from the Beelden tab; the settings take effect on the next refresh.
    if (d->host.currentTab() != NoteTab::Beelden)
        return;
    ShowPictureSettingsWindow(this);
}

} // namespace kv::supplynotes
