#include "pictures/ui/archivedatapanel.h"

#include "core/codes/picklists.h"
#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/notekeys.h"
#include "core/settings/picturekeys.h"
#include "pictures/picturesettings.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/typedboxes.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QValidator>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

namespace {

// Keeps the letters and digits of a text (as the locale classifies them) and drops every other character.
class LettersAndDigits : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int cursor = pos;
        for (int i = 0; i < input.size(); ++i) {
            if (input.at(i).isLetterOrNumber())
                kept += input.at(i);
            else if (i < pos)
                --cursor;
        }
        input = kept;
        pos = cursor;
        return Acceptable;
    }
};

} // namespace

ArchiveDataPanel::ArchiveDataPanel(BeeldenEnvironment env, ArchiveEdit& edit, std::function<int()> usageTab,
                                   QWidget* parent)
    : QGroupBox(QStringLiteral("Gegevens                            Snelcode    Product  code / naam"), parent)
    , m_env(std::move(env))
    , m_edit(edit)
    , m_usageTab(std::move(usageTab))
{
    setObjectName(QStringLiteral("ImageDataGroupBox"));
    m_grid = new QGridLayout(this);
    buildProductRow();
    buildDateRow();
    buildSortCodes();
    buildCodeLists();
    buildGroups();
    buildStatusBoxes();
}

Dataset& ArchiveDataPanel::images() const
{
    return m_env.aflev->tbImages();
}

QLineEdit* ArchiveDataPanel::edit(QWidget* owner, const char* name, const char* field)
{
    auto* e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    kv::ui::bindLineEdit(e, &images(), QLatin1String(field));
    return e;
}

QLineEdit* ArchiveDataPanel::line(const char* name, const char* field, const QString& label, int row, int column)
{
    QLineEdit* e = edit(this, name, field);
    m_grid->addWidget(new QLabel(label, this), row, column);
    m_grid->addWidget(e, row, column + 1);
    return e;
}

// An editable box takes typed codes too (made editable before it is bound, so the binding follows its text).
std::pair<kv::ui::LookupCombo*, QWidget*> ArchiveDataPanel::lookup(QWidget* owner, const char* name,
                                                                   const QStringList& columns, int key,
                                                                   const char* field, bool editable)
{
    auto* combo = new kv::ui::LookupCombo(columns, key);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(editable);
    QWidget* holder = kv::ui::holderFor(combo, owner);
    kv::ui::bindLookupCombo(combo, &images(), QLatin1String(field));
    return std::pair{combo, holder};
}

void ArchiveDataPanel::buildProductRow()
{
    Dataset* images = &this->images();
    QGridLayout* g = m_grid;
    QLineEdit* number = line("VolgNrDBEdit", "IMAGEID", QStringLiteral("No"), 0, 0);
    number->setValidator(new LettersAndDigits(number));

    // A quick code fills the picture's product and characteristics (the data module does so when it is written).
    auto [snelcode, snelcodeHolder] = lookup(this, "SnelcodecxDBLookupComboBox", {QStringLiteral("Snelcode")}, 0,
                                             "SNELCODE", false);
    snelcode->setMaxVisibleItems(16);
    connect(snelcode, &kv::ui::LookupCombo::aboutToShowPopup, this, [this] { FillDataPanelLookups(); });
    g->addWidget(new QLabel(QStringLiteral("Snelcode"), this), 0, 2);
    g->addWidget(snelcodeHolder, 0, 3);

    auto [code, codeHolder] = lookup(this, "ProductCodecxDBLookupComboBox",
                                     {QStringLiteral("Code"), QStringLiteral("Productnaam")}, 0, "PRODUCTCODE", true);
    auto [name, nameHolder] = lookup(this, "ProductNaamcxDBLookupComboBox",
                                     {QStringLiteral("Productnaam"), QStringLiteral("Code")}, 1, "PRODUCTCODE", false);
    for (kv::ui::LookupCombo* product : {code, name}) {
        product->setMaxVisibleItems(16);
        product->setClearOnDelete(true);
        connect(product, &kv::ui::LookupCombo::aboutToShowPopup, this, [this] { FillDataPanelLookups(); });
    }
    // A name looked for but not chosen does not stay in the box.
    connect(name, &kv::ui::LookupCombo::popupClosed, this, [nameBox = name, images] {
        if (!images->isActive() || images->isEmpty() || images->value(QStringLiteral("PRODUCTCODE")).isNull())
            nameBox->setCurrentIndex(-1);
    });
    g->addWidget(new QLabel(QStringLiteral("Product"), this), 0, 4);
    g->addWidget(codeHolder, 0, 5);
    g->addWidget(nameHolder, 0, 6, 1, 2);
}

void ArchiveDataPanel::buildDateRow()
{
    Dataset* images = &this->images();
    QGridLayout* g = m_grid;
    g->addWidget(new QLabel(QStringLiteral("Opmerkingen"), this), 1, 0);
    g->addWidget(edit(this, "CommentEdit", "COMMENT"), 1, 1, 1, 3);
    auto* start = new kv::ui::MomentEdit(kv::MomentKind::Date, this);
    start->setObjectName(QStringLiteral("StartDatecxDBDateEdit"));
    start->setCalendarPopup(true);
    start->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    kv::ui::bindMomentEdit(start, images, QStringLiteral("STARTDATE"));
    // The end date is checked and stored as a whole date, not per keystroke.
    auto* endEdit = new kv::ui::MomentEdit(kv::MomentKind::Date, this);
    m_endDate = endEdit;
    endEdit->setObjectName(QStringLiteral("EndDatecxDBDateEdit"));
    endEdit->setCaption(QStringLiteral("Geldig tot"));
    endEdit->setCalendarPopup(true);
    endEdit->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    connect(endEdit, &kv::ui::MomentEdit::valueTaken, this, [this] { EndDateEdited(); });
    // The pop-up offers today and the days after it, and a button for today.
    QCalendarWidget* calendar = endEdit->calendarWidget();
    calendar->installEventFilter(this);
    auto* todayButton = new QPushButton(QStringLiteral("Vandaag"), calendar);
    todayButton->setObjectName(QStringLiteral("EndDateTodayButton"));
    if (auto* calendarLayout = qobject_cast<QBoxLayout*>(calendar->layout()))
        calendarLayout->addWidget(todayButton);
    connect(todayButton, &QPushButton::clicked, calendar, [this, calendar] {
        const QDate today = m_env.currentTime().date();
        calendar->setSelectedDate(today);
        emit calendar->clicked(today); // as a click on the day
    });
    connect(images, &Dataset::currentRowChanged, this, [this] { ShowEndDate(); });
    connect(images, &Dataset::resetDone, this, [this] { ShowEndDate(); });
    connect(images, &Dataset::rowChanged, this, [this] { ShowEndDate(); });
    auto* startLabel = new QLabel(QStringLiteral("Geldig van"), this);
    startLabel->setObjectName(QStringLiteral("StartDateLabel"));
    g->addWidget(startLabel, 1, 4);
    g->addWidget(start, 1, 5);
    auto* endLabel = new QLabel(QStringLiteral("tot"), this);
    endLabel->setObjectName(QStringLiteral("EndDateLabel"));
    g->addWidget(endLabel, 1, 6);
    g->addWidget(endEdit, 1, 7);
}

// Sort characteristics: code from the sort-code list, value and maximum.
void ArchiveDataPanel::buildSortCodes()
{
    auto* sk = new QGroupBox(QStringLiteral("Sorteercode       waarde     max"), this);
    sk->setObjectName(QStringLiteral("SortKenmGroupBox"));
    auto* skl = new QGridLayout(sk);
    for (int n = 1; n <= 4; ++n) {
        const QByteArray f = QByteArray("SK") + QByteArray::number(n);
        auto [skCode, skHolder] = lookup(sk, f.constData(), {QStringLiteral("Code"), QStringLiteral("Omschrijving")},
                                         0, f.constData(), true);
        skCode->setClearOnDelete(true);
        connect(skCode, &kv::ui::LookupCombo::aboutToShowPopup, this, [this] { FillDataPanelLookups(); });
        skl->addWidget(skHolder, n - 1, 0);
        skl->addWidget(edit(sk, (f + "value").constData(), (f + "VALUE").constData()), n - 1, 1);
        skl->addWidget(edit(sk, (f + "max").constData(), (f + "MAX").constData()), n - 1, 2);
    }
    m_grid->addWidget(sk, 2, 0, 5, 4);
}

// Quality codes (positive A, B, C and negative 1, 2) and the information code, from their fixed lists.
void ArchiveDataPanel::buildCodeLists()
{
    QGridLayout* g = m_grid;
    const struct
    {
        const char* name;
        const char* field;
        const char* label;
        QStringList (*items)();
        int row;
        int column;
    } codes[] = {{"Pka", "PKA", "PosA", &kv::core::PositieAItems, 2, 4},
                 {"Pkb", "PKB", "PosB", &kv::core::PositieBItems, 3, 4},
                 {"Pkc", "PKC", "PosC", &kv::core::PositieCItems, 4, 4},
                 {"Keurcode1", "KEURCODE1", "K1", &kv::core::KeurcodeItems, 5, 4},
                 {"Keurcode2", "KEURCODE2", "K2", &kv::core::KeurcodeItems, 6, 4},
                 {"Infocode", "INFOCODE", "Inf.c.", &kv::core::InfocodeItems, 4, 6}};
    // Codes of fixed lists: typed digits search the list, a code none of its items starts with is refused.
    for (const auto& c : codes) {
        auto [combo, holder] = lookup(this, c.name, {QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0,
                                      c.field, false);
        combo->setClearOnDelete(true);
        QList<QStringList> rows;
        for (const QString& item : c.items()) {
            const QString key = item.section(u' ', 0, 0, QString::SectionSkipEmpty);
            rows << QStringList{key, item.mid(item.indexOf(key) + key.size()).trimmed()};
        }
        combo->setRows(rows);
        if (auto* binder = combo->findChild<kv::ui::FieldBinder*>())
            binder->showValue();
        g->addWidget(new QLabel(QLatin1String(c.label), this), c.row, c.column);
        g->addWidget(holder, c.row, c.column + 1);
    }
    line("AantalPerEenheidEdit", "AANTALPEREENHEID", QStringLiteral("ape"), 2, 6);
    line("FustcodeEdit", "FUSTCODE", QStringLiteral("Fust"), 3, 6);
}

// Category, subject and the send status of each bank post at once.
void ArchiveDataPanel::postNow()
{
    if (const QString error = m_edit.postRow(); !error.isEmpty())
        m_env.dialogs->error(error);
}

void ArchiveDataPanel::buildGroups()
{
    Dataset* images = &this->images();
    QGridLayout* g = m_grid;
    auto radioGroup = [&](const char* name, const char* field, const QString& caption,
                          const std::vector<std::pair<int, QString>>& items) {
        auto* group = new QGroupBox(caption, this);
        group->setObjectName(QLatin1String(name));
        auto* l = new QGridLayout(group);
        auto* buttons = new QButtonGroup(group);
        int i = 0;
        for (const auto& [value, text] : items) {
            auto* b = new QRadioButton(text, group);
            b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(value));
            buttons->addButton(b, value);
            l->addWidget(b, i / 4, i % 4); // rows of four: the panel stays low
            ++i;
        }
        connect(kv::ui::bindRadioGroup(group, buttons, images, QLatin1String(field)), &kv::ui::FieldBinder::edited,
                this, [this] { postNow(); });
        return group;
    };
    std::vector<std::pair<int, QString>> subjects;
    for (int n = 0; n <= 7; ++n)
        subjects.emplace_back(n, cp::ImageSubjectName(n));
    g->addWidget(radioGroup("SubjectRadioGroup", "SUBJECTINDEX", QStringLiteral("Onderwerp"), subjects), 7, 0, 1, 4);
    g->addWidget(radioGroup("CategoryRadioGroup", "CATEGORYINDEX", QStringLiteral("Categorie"),
                            {{1, QStringLiteral("Commercieel")}, {4, QStringLiteral("Aanvoerder")}}),
                 7, 4, 1, 4);
}

void ArchiveDataPanel::buildStatusBoxes()
{
    Dataset* images = &this->images();
    QGridLayout* g = m_grid;
    const struct
    {
        const char* name;
        const char* label;
        const char* field;
    } statuses[] = {{"StatusFHcxDBImageComboBox", "FloraHolland", "STATUSNLD"},
                    {"StatusPlantioncxDBImageComboBox", "Plantion", "STATUSPLANTION"}};
    int row = 8;
    for (const auto& st : statuses) {
        auto* combo = new kv::ui::DropDown(this);
        combo->setObjectName(QLatin1String(st.name));
        combo->addItem(QStringLiteral("Nieuw"), 0);
        combo->addItem(QStringLiteral("Te verzenden"), 1);
        combo->addItem(QStringLiteral("Verzonden"), 2);
        auto* label = new QLabel(QLatin1String(st.label), this);
        label->setObjectName(QStringLiteral("%1Label").arg(QLatin1String(st.name)));
        const QString field = QLatin1String(st.field);
        // Connected before the binder: a refused choice returns to the stored value before it is written.
        connect(combo, &QComboBox::activated, this, [this, combo, field] {
            if (!SentStatusRefused(combo->currentData().toInt(), m_env.setting(kv::keys::NoSetSentStatus)))
                return;
            m_env.dialogs->error(SentStatusRefusedText);
            const QVariant stored = m_env.aflev->tbImages().value(field);
            combo->setCurrentIndex(combo->findData(stored.isNull() ? 0 : stored.toInt()));
        });
        connect(kv::ui::bindComboData(combo, images, field), &kv::ui::FieldBinder::edited, this, [this] { postNow(); });
        g->addWidget(label, row, 0);
        // In a frame of its own: the binding decides the box, a bank that is off the frame.
        g->addWidget(kv::ui::holderFor(combo, this), row, 1, 1, 2);
        ++row;
    }
}

void ArchiveDataPanel::FillDataPanelLookups()
{
    kv::core::AflevDMod& aflev = *m_env.aflev;
    const bool activeOnly = m_env.reg && m_env.reg->read(kv::keys::ActiveArtikelCodesOnly);
    kv::ui::Dialogs& dialogs = m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
    kv::core::AflevDMod::ProductLists products;
    QList<QStringList> sortCodes;
    try {
        // Every product, in both orders: made once and kept while the products stay (their box showing once
        // it takes a while), so that opening a list again sets the same rows.
        std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
        progress->setRange(0, 0);
        const auto hide = qScopeGuard([&progress] { progress->hide(); });
        // The pictures' product names are looked up among all products.
        Dataset& all = aflev.tbAllProductCodes();
        if (!all.isActive() || all.fetchPending())
            all.readAll(*progress);
        products = aflev.productLists(activeOnly, *progress);
        Dataset& sk = aflev.tbSortcodes();
        if (!sk.isActive())
            sk.open();
        const int c = sk.fieldIndex(QStringLiteral("CODE"));
        const int o = sk.fieldIndex(QStringLiteral("OMSCHRIJVING"));
        for (int r = 0; r < sk.recordCount(); ++r)
            sortCodes << QStringList{kv::db::Value(sk.rowValue(r, c)).asString().trimmed(),
                                     kv::db::Value(sk.rowValue(r, o)).asString()};
    } catch (const kv::db::DbError& e) {
        // Stopped: the lists are made at the next opening of one.
        if (!kv::db::isCancelError(e))
            dialogs.error(kv::db::userMessage(e));
        return;
    }
    const QList<QStringList>& byCode = products.byCode;
    const QList<QStringList>& byName = products.byName;
    QList<QStringList> quickCodes;
    for (const QString& code : aflev.SnelcodeList())
        quickCodes << QStringList{code};

    auto fill = [this](const QString& name, const QList<QStringList>& rows) {
        auto* box = findChild<kv::ui::LookupCombo*>(name);
        if (!box || box->view()->isVisible())
            return;
        // The first rows let the box show the stored value; later ones keep what it shows or was typed.
        const bool first = box->rowCount() == 0;
        box->setRows(rows);
        if (auto* binder = box->findChild<kv::ui::FieldBinder*>(); binder && first)
            binder->showValue();
    };
    fill(QStringLiteral("ProductCodecxDBLookupComboBox"), byCode);
    fill(QStringLiteral("ProductNaamcxDBLookupComboBox"), byName);
    fill(QStringLiteral("SnelcodecxDBLookupComboBox"), quickCodes);
    for (int n = 1; n <= 4; ++n)
        fill(QStringLiteral("SK%1").arg(n), sortCodes);
}

ArchiveImageRow ArchiveDataPanel::currentArchiveRow() const
{
    const Dataset& images = m_env.aflev->tbImages();
    return ReadArchiveImageRow([&images](const QString& f) { return images.value(f); });
}

void ArchiveDataPanel::UpdateRowLocks()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive() || images.isEmpty())
        return;
    const ArchiveImageRow row = currentArchiveRow();
    const bool uploaded = IsUploaded(row);
    // A picture sent once keeps its auction data; end date, units, container, info code, comment and status stay.
    // The quick code would rewrite that data, so it is locked with it.
    auto lock = [uploaded](QWidget* w) {
        if (!w)
            return;
        // A lookup box sits in a frame of its own: its binding decides the box, the lock the frame.
        if (qobject_cast<kv::ui::LookupCombo*>(w))
            w = w->parentWidget();
        w->setEnabled(!uploaded);
    };
    for (const char* name : {"CategoryRadioGroup", "SubjectRadioGroup", "StartDatecxDBDateEdit",
                             "ProductCodecxDBLookupComboBox", "ProductNaamcxDBLookupComboBox", "Pka", "Pkb",
                             "Pkc", "Keurcode1", "Keurcode2", "SnelcodecxDBLookupComboBox"})
        lock(findChild<QWidget*>(QLatin1String(name)));
    if (auto* sk = findChild<QWidget*>(QStringLiteral("SortKenmGroupBox")))
        for (QWidget* child : sk->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setEnabled(!uploaded);
    const struct
    {
        const char* combo;
        std::optional<int> count;
        bool on;
    } banks[] = {{"StatusFHcxDBImageComboBox", row.uploadCountFH, m_env.setting(kv::keys::BeeldVeilenFH)},
                 {"StatusPlantioncxDBImageComboBox", row.uploadCountPlantion,
                  m_env.setting(kv::keys::BeeldVeilenPlantion)}};
    for (const auto& b : banks)
        if (auto* combo = findChild<QComboBox*>(QLatin1String(b.combo))) {
            combo->setItemText(1, StatusToSendText(b.count, b.on));
            combo->parentWidget()->setEnabled(b.on);
        }
}

void ArchiveDataPanel::ShowEndDate()
{
    Dataset& images = m_env.aflev->tbImages();
    const QSignalBlocker block(m_endDate);
    const QDateTime stored =
        images.isActive() && !images.isEmpty() ? images.value(QStringLiteral("ENDDATE")).toDateTime() : QDateTime();
    m_endDate->setDate(stored.isValid() ? stored.date() : QDate());
    QPalette palette = m_endDate->palette();
    palette.setColor(QPalette::Text, stored.isValid() && stored < m_env.currentTime() ? QColor(Qt::red)
                                                                         : m_endDate->style()->standardPalette().color(QPalette::Text));
    m_endDate->setPalette(palette);
}

void ArchiveDataPanel::EndDateEdited()
{
    Dataset& images = m_env.aflev->tbImages();
    // A message box takes the focus from the field, which then reports its edit once more: one check at a time.
    if (m_endDateChecking || !images.isActive() || images.isEmpty() || m_usageTab() != 0)
        return;
    const QScopedValueRollback checking(m_endDateChecking, true);
    const QDate chosen = m_endDate->date();
    const EndDateOutcome outcome =
        m_edit.setEndDate(chosen, m_env.currentTime(), m_env.setting(kv::keys::BeeldVeilenFH),
                          m_env.setting(kv::keys::BeeldVeilenPlantion));
    if (!outcome.information.isEmpty())
        m_env.dialogs->information(outcome.information);
    if (!outcome.error.isEmpty())
        m_env.dialogs->error(outcome.error);
    ShowEndDate();
    emit endDateEdited();
}

bool ArchiveDataPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The edit gives its own range to the pop-up each time it opens; the days before today go after that.
    if (event->type() == QEvent::Show && m_endDate && watched == m_endDate->calendarWidget()) {
        QCalendarWidget* calendar = m_endDate->calendarWidget();
        const QSignalBlocker quiet(calendar); // a date before today stays in the edit until one is chosen
        calendar->setMinimumDate(m_env.currentTime().date());
    }
    return QGroupBox::eventFilter(watched, event);
}

void ArchiveDataPanel::ConfigureForUsage(int usage)
{
    const bool auction = usage == 0;
    // Only auction pictures have a subject, a category, send states and a period of validity.
    for (const char* name : {"StartDatecxDBDateEdit", "EndDatecxDBDateEdit", "StartDateLabel", "EndDateLabel",
                             "SubjectRadioGroup", "CategoryRadioGroup", "StatusFHcxDBImageComboBox",
                             "StatusFHcxDBImageComboBoxLabel", "StatusPlantioncxDBImageComboBox",
                             "StatusPlantioncxDBImageComboBoxLabel"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setVisible(auction);
}

} // namespace kv::pictures
