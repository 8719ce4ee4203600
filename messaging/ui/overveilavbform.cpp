/*
 * Lists the supply-note lots that an over-auctioned settlement lot can be booked into, lets the
 * user narrow them by a filter and by auction, and reports whether one was picked. The caller's
 * Dataset is shared throughout: RefreshOverVeilQuery reopens it, a DatasetModel feeds it to the
 * grid, and moving the grid's current row moves the dataset's current record, so the accepted
 * choice is the current record. setRequest has to run before the dialog is shown, because the show
 * handler queries with the EDA fields it stores. The chooser class and the factory function are
 * two wrappers that hand this form to other code.
 */
#include "messaging/ui/overveilavbform.h"

#include "core/codes/codevalues.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/waitcursor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv::messaging {

namespace {

// The label starts empty and is found again by its object name in setRequest, so the name is the
// only link between the two.
QLabel* staticText(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TOverVeilAVBForm::TOverVeilAVBForm(db::Dataset& query, QWidget* parent) : QDialog(parent), m_query(query)
{
    setObjectName(QStringLiteral("OverVeilAVBForm"));
    setWindowTitle(QStringLiteral("Verwerk Overgeveilde partij"));

    auto* top = new QVBoxLayout(this);
    auto* edaBox = new QGroupBox(QStringLiteral("Overgeveild partijdeel | gegevens uit EDA : "), this);
    auto* form = new QFormLayout(edaBox);
    // The names here must match those in setRequest; the captions are display text only.
    const struct { const char* name; const char* caption; } texts[] = {
        {"VeilingText", "Veiling"},    {"AVBnrText", "Aanvoerbriefnr"}, {"PnrText", "Partijnr"},
        {"VeilDatumText", "Veildatum"}, {"QtyText", "Hoeveelheid"},      {"QtyUnitText", "Eenheid"},
        {"PriceText", "Prijs"},        {"PriceUnitText", "Eenheid"},    {"ArtikelcodeText", "Artikelcode"},
    };
    for (const auto& t : texts)
        form->addRow(QLatin1String(t.caption), staticText(edaBox, t.name));
    top->addWidget(edaBox);

    auto* pick = new QGroupBox(QStringLiteral("Selecteer Aanvoerbriefpartij voor verwerken Overgeveilde partij"), this);
    auto* pickLayout = new QVBoxLayout(pick);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Zoek in partijen met "), pick));
    m_filter = new kv::ui::DropDown(pick);
    m_filter->setObjectName(QStringLiteral("PartijenFilterCBox"));
    m_filter->addItems({QStringLiteral("Overeenkomende Afwijiking van hoeveelheid"), QStringLiteral("Afwijking hoeveelheid"),
                        QStringLiteral("Alle aanvoerbriefpartijen")});
    filterRow->addWidget(m_filter);
    m_thisAuction = new QRadioButton(QStringLiteral("Veiling van de EDA"), pick);
    m_thisAuction->setObjectName(QStringLiteral("DezeVeilingRadioButton"));
    m_thisAuction->setToolTip(QStringLiteral("Vink aan indien u alleen brieven van deze veiling wilt zien zien om de EDA te verwerken."));
    m_allAuctions = new QRadioButton(QStringLiteral("Alle Veilingen"), pick);
    m_allAuctions->setObjectName(QStringLiteral("AlleVeilingenRadioButton"));
    m_allAuctions->setToolTip(QStringLiteral("Vink aan indien u alle veilingen wilt zien om de EDA evt. in een brief van een "
                                             "andere veiling/vestiging te verwerken."));
    filterRow->addWidget(m_thisAuction);
    filterRow->addWidget(m_allAuctions);
    pickLayout->addLayout(filterRow);

    auto* navRow = new QHBoxLayout;
    m_navigator = new ui::DatasetNavigator(pick);
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setDataset(&m_query);
    navRow->addWidget(m_navigator);
    m_count = new QLabel(pick);
    m_count->setObjectName(QStringLiteral("QueryRecCount"));
    navRow->addWidget(m_count);
    navRow->addStretch();
    pickLayout->addLayout(navRow);

    m_model = new db::DatasetModel(&m_query, this);
    m_grid = new ui::DataGrid(pick);
    m_grid->setObjectName(QStringLiteral("OverveilcxGrid"));
    std::vector<ui::GridColumn> columns;
    const struct { const char* field; const char* caption; } cols[] = {
        {"LISTDESCR", "Lijst"},     {"JQVEILINGNR", "Veiling"},       {"AANVOERDERNR", "Aanvoerdernr"},
        {"SELLDATE", "Datum"},      {"ABVOLGNR", "Aanvoerbrief"},     {"PARTIJNR", "Partij"},
        {"EDAQTYERROR", "Afwijking hoeveeilheid"}, {"PRODUCTNAAM", "Product"}, {"PRODUCTCODE", "Code"},
    };
    for (const auto& c : cols) {
        ui::GridColumn col;
        col.field = QLatin1String(c.field);
        col.caption = QLatin1String(c.caption);
        if (col.field == u"JQVEILINGNR")
            col.format = [](const QVariant& v) { return v.isNull() ? QString() : core::VeilingName(v.toInt()); };
        columns.push_back(col);
    }
    m_grid->setColumns(std::move(columns));
    m_grid->setSourceModel(m_model);
    pickLayout->addWidget(m_grid, 1);
    top->addWidget(pick, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_select = new QPushButton(QStringLiteral("&Selecteer"), this);
    m_select->setObjectName(QStringLiteral("SelectBtn"));
    m_select->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("Button2"));
    // The program has no help file on this platform.
    help->setVisible(false);
    buttons->addWidget(m_select);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    top->addLayout(buttons);

    connect(m_select, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_thisAuction, &QRadioButton::clicked, this, [this] { DezeVeilingRadioButtonClick(); });
    connect(m_allAuctions, &QRadioButton::clicked, this, [this] { DezeVeilingRadioButtonClick(); });
    // currentIndexChanged also fires when the code sets the index itself; PartijenFilterCBoxChange
    // skips the refresh while m_refreshing is set.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int i) { PartijenFilterCBoxChange(i); });
    // Grid rows count from 0 and dataset records from 1, so row 0 becomes record 1. Negative rows
    // and rows past the open query's record count leave the current record as it is.
    connect(m_grid, &ui::DataGrid::currentSourceRowChanged, this, [this](int row) {
        if (row >= 0 && m_query.isActive() && row < m_query.recordCount())
            m_query.setRecNo(row + 1);
    });
    // Activating a row accepts only when Select is enabled, that is, when the last refresh found
    // rows.
    connect(m_grid, &ui::DataGrid::activated, this, [this](int) {
        if (m_select->isEnabled())
            accept();
    });

    // FormCreate: the first size is the smallest.
    resize(760, 520);
    // The first size becomes the minimum, so the dialog can grow but not shrink below it.
    setMinimumSize(size());
    // Setting the first filter here would otherwise run the query with the default EDA fields,
    // before setRequest has supplied them.
    m_refreshing = true;
    m_filter->setCurrentIndex(0);
    m_refreshing = false;
}

TOverVeilAVBForm::~TOverVeilAVBForm() = default;

void TOverVeilAVBForm::setRequest(const OverVeilRequest& r)
{
    const struct { const char* name; const QString* text; } texts[] = {
        {"VeilingText", &r.VeilingText},     {"AVBnrText", &r.AVBnrText},         {"PnrText", &r.PnrText},
        {"VeilDatumText", &r.VeilDatumText}, {"QtyText", &r.QtyText},             {"QtyUnitText", &r.QtyUnitText},
        {"PriceText", &r.PriceText},         {"PriceUnitText", &r.PriceUnitText}, {"ArtikelcodeText", &r.ArtikelcodeText},
    };
    for (const auto& t : texts)
        if (auto* l = findChild<QLabel*>(QLatin1String(t.name)))
            l->setText(*t.text);
    // These three values are passed to every RefreshOverVeilQuery call made by RefreshQuery.
    EDAVeilingNrField = r.EDAVeilingNrField;
    EDAQtyField = r.EDAQtyField;
    EDADateField = r.EDADateField;
}

bool TOverVeilAVBForm::ShowModal()
{
    return exec() == QDialog::Accepted;
}

int TOverVeilAVBForm::RefreshQuery(int filterIndex)
{
    // The braces end the wait cursor as soon as the query has run, before the button and the count
    // label change.
    int rows = 0;
    {
        util::WaitCursor wait;
        rows = RefreshOverVeilQuery(m_query, filterIndex, m_thisAuction->isChecked(), EDAVeilingNrField, EDAQtyField,
                                    EDADateField);
    }
    // An empty result disables Select, which also blocks accepting by activating a grid row.
    m_select->setEnabled(rows > 0);
    m_count->setText(QStringLiteral("Totaal %1 Aanvoerbrief-partijen").arg(rows));
    return rows;
}

void TOverVeilAVBForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Each showing resets the dialog to the EDA's own auction and to the first filter that finds rows.
void TOverVeilAVBForm::FormShow()
{
    m_thisAuction->setChecked(true);
    int shown = -1;
    // The filters are tried in order and the loop stops at the first with rows. For example, if
    // filter 0 gives 0 rows and filter 1 gives 4, shown is 1 and filter 2 is never run. If all
    // three give none, shown stays -1 and the combo box is left with no current item.
    for (int i = 0; i < 3 && shown < 0; ++i)
        if (RefreshQuery(i) > 0)
            shown = i;
    // The guard stops the index change from running a second query for the filter that was just
    // chosen.
    m_refreshing = true;
    m_filter->setCurrentIndex(shown);
    m_refreshing = false;
    // Runs the current filter once more and hides the auction column, because "this auction" was
    // just checked.
    DezeVeilingRadioButtonClick();
}

// Both radio buttons land here. The auction column is shown only when all auctions are listed,
// since otherwise every row has the same auction.
void TOverVeilAVBForm::DezeVeilingRadioButtonClick()
{
    RefreshQuery(m_filter->currentIndex());
    m_grid->setColumnVisible(QStringLiteral("JQVEILINGNR"), m_allAuctions->isChecked());
}

void TOverVeilAVBForm::PartijenFilterCBoxChange(int index)
{
    if (!m_refreshing)
        RefreshQuery(index);
}

// The form is destroyed on return, but the caller's query stays on the record that was current
// when the dialog closed.
bool OverVeilAVBFormChooser::choose(const OverVeilRequest& request, db::Dataset& query)
{
    TOverVeilAVBForm form(query, m_parent);
    form.setRequest(request);
    return form.ShowModal();
}

namespace {

// Holds the form by value, so the form lives exactly as long as the dialog object the factory
// returns.
class OverVeilAVBDialogImpl : public kv::core::messaging::OverVeilAVBDialog
{
public:
    OverVeilAVBDialogImpl(QWidget* parent, db::Dataset& query) : m_form(query, parent) {}
    bool exec() override { return m_form.ShowModal(); }

private:
    TOverVeilAVBForm m_form;
};

} // namespace

std::unique_ptr<kv::core::messaging::OverVeilAVBDialog> createOverVeilAVBDialog(QObject* owner, db::Dataset& query)
{
    // qobject_cast gives null when the owner is not a widget, and the form then has no parent.
    return std::make_unique<OverVeilAVBDialogImpl>(qobject_cast<QWidget*>(owner), query);
}

} // namespace kv::messaging
