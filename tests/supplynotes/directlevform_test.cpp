// The direct delivery note window on a real database: its totals after "Bereken", the purchases OK books,
// a failed calculation that keeps the window open, and the E-mail tab's buttons by send method and status.

#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/settings/notekeys.h"
#include "platform/ui/lookupcombo.h"
#include "supplynotes/ui/directlevform.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/notegrid.h"
#include "tests/support/gridcells.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QImage>
#include <QTextDocument>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>

using namespace kv;

namespace {

// Fixture for the direct delivery note window: it reuses the supply note form fixture and adds a
// typed view of its form, a label reader and one fully priced new note.
class DirectLevFormTest : public test::AVBriefFormTest
{
protected:
    // The fixture's form is used as the direct window, so its totals, note kind controls and own
    // company list can be reached.
    supplynotes::TDirectLevForm& direct() { return *dynamic_cast<supplynotes::TDirectLevForm*>(form.get()); }
    // A missing label fails the test with its name and yields an empty string, so the caller's
    // check fails instead of the test crashing.
    QString label(const char* name)
    {
        auto* l = form->findChild<QLabel*>(QLatin1String(name));
        EXPECT_TRUE(l) << name;
        return l ? l->text() : QString();
    }

    // A new direct note of one partij: 4 x 50 at 0.1235, containers 8.50, labour 0.015, other costs 10,
    // VAT 9 / 21 / 21 / 21 and a levy of 0.5 %.
    qint64 openPriced()
    {
        // New note of kind 0, filled with valid values before the prices below are set.
        const qint64 id = openNew(0);
        fillValid(0);
        setPartij("FUSTCOUNT", 4);
        setPartij("AANTALPERFUST", 50);
        setPartij("BBPRIJS", 0.1235);
        setNote("FUSTPRIJS", 8.5);
        setNote("ARBEIDSPRIJS", 0.015);
        setNote("OVERIGPRIJS", 10);
        setNote("BTWPERC", 9);
        setNote("FUSTBTWPERC", 21);
        setNote("ARBEIDBTWPERC", 21);
        setNote("OVERIGBTWPERC", 21);
        setNote("VAKHEFPERC", 0.5);
        // Posting the partij stores the typed values in the dataset, so a following Bereken or OK
        // works on them and not on an open edit.
        mod->tbEditAVpartijen().post();
        return id;
    }
};

TEST_F(DirectLevFormTest, BerekenShowsTotalsAndOkBooksOnePurchasePerPartij)
{
    const qint64 id = openPriced();
    // A new note shows no totals until "Bereken".
    EXPECT_TRUE(label("Totnotalab").isEmpty());
    // 200 pieces at 0.1235 make 24.70 goods, 9 % VAT gives 26.9230; containers 4 x 8.50 = 34 plus
    // 21 % = 41.14; labour 200 x 0.015 = 3 plus 21 % = 3.63; other costs 10 plus 21 % = 12.10;
    // levy 0.5 % of 24.70 = 0.1235.
    click("CalcBtn");
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Exact: 26.9230 + 41.1400 + 3.6300 + 12.1000 + levy 0.1235 = 83.9165. The labels show the lines as the
    // documents do, each in cents, and their sum: 26.92 + 41.14 + 3.63 + 12.10 + 0.12 = 83.91.
    EXPECT_TRUE(label("Totnotalab").contains(QRegularExpression(QStringLiteral("83[.,]91")))) << label("Totnotalab").toStdString();
    EXPECT_TRUE(label("StuksLabel").startsWith(QStringLiteral("200 stuks = ")));
    EXPECT_TRUE(label("VakheffingLabel").contains(QRegularExpression(QStringLiteral("0[.,]12"))));
    // The exact total keeps four decimals, while the label above shows the sum of lines already
    // cut to cents.
    EXPECT_EQ(direct().totals().total.toString(), QStringLiteral("83.9165"));

    // An old purchase of the partij is replaced.
    const qint64 partij = mod->tbEditAVpartijen().value(QStringLiteral("ID")).toLongLong();
    // A purchase of 7 at 1 is stored beforehand; after OK only one row may remain, and its price
    // must come from the note.
    conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, AANTAL, PRIJS) VALUES (:P, 7, 1)"), {{QStringLiteral("P"), partij}});
    // The second radio button of the E-mail method group is method 1, which OK is expected to
    // store in the settings.
    auto* method = form->findChild<QGroupBox*>(QStringLiteral("EmailMethod"))->findChildren<QRadioButton*>().at(1);
    method->click();
    click("OKBtn");
    EXPECT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ WHERE P.IDAVB = :A"),
                  {{QStringLiteral("A"), id}})
                  .toInt(),
              1);
    // 24.7 is the goods price before VAT and levy: 4 containers x 50 x 0.1235.
    EXPECT_EQ(sql(QStringLiteral("SELECT K.TOTPRIJS FROM AANKOPEN K WHERE K.IDPARTIJ = :P"), {{QStringLiteral("P"), partij}})
                  .toString(),
              QStringLiteral("24.7"));
    // The send method is kept for the next note.
    EXPECT_EQ(reg->read(keys::EmailMethod), 1);
}

// Amounts in millions in the partijen grid show with every digit.
TEST_F(DirectLevFormTest, AmountsInMillionsShowWhole)
{
    openPriced();
    setPartij("FUSTCOUNT", 7);
    setPartij("AANTALPERFUST", 1);
    // One container of one piece at 3570875.0725 gives 7 x 3570875.0725 = 24996125.5075, which
    // needs every digit in the grid.
    setPartij("BBPRIJS", 3570875.0725);
    click("CalcBtn");
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // The window has to be on screen before columns can be scrolled into view and painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    ASSERT_TRUE(grid);
    // Each column as the user scrolls it into view, the grid and on a small screen its page too.
    QScrollArea* page = nullptr;
    // Walks up from the grid to the nearest enclosing scroll area, if any; without one only the
    // grid itself is scrolled.
    for (QWidget* p = grid->parentWidget(); p && !page; p = p->parentWidget())
        page = qobject_cast<QScrollArea*>(p);
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const QModelIndex index = grid->model()->index(1, c);
        grid->scrollTo(index);
        if (page) {
            // The cell's centre is mapped from the grid viewport's coordinates into those of the
            // page's widget, which ensureVisible expects.
            const QPoint at = grid->viewport()->mapTo(page->widget(), grid->visualRect(index).center());
            page->ensureVisible(at.x(), at.y());
        }
        grid->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const QStringList shown = [grid] {
        QStringList texts;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            texts << grid->model()->index(1, c).data().toString();
        return texts;
    }();
    // Grid row 1 is the second row of the first partij; 15 significant digits hold all 12 of
    // 24996125.5075, so the text shows no rounding or exponent.
    EXPECT_TRUE(shown.contains(QLocale().toString(24996125.5075, 'g', 15))) << shown.join(u'|').toStdString();
    EXPECT_EQ(test::cutNumbers(*grid), QStringList());
}

TEST_F(DirectLevFormTest, FailedCalculationKeepsTheWindowOpenAndBooksNothing)
{
    const qint64 id = openPriced();
    // 2,000,000 containers of 1,000 at 99999 each, so large an amount that the price calculation
    // reports an error.
    setPartij("FUSTCOUNT", 2000000);
    setPartij("AANTALPERFUST", 1000);
    setPartij("BBPRIJS", 99999);
    mod->tbEditAVpartijen().post();
    // OK runs the calculation itself, so no Bereken is clicked first.
    click("OKBtn");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Error DL 1\r\nFout in prijzenberekening, geen prijzen berekend")});
    click("CancelBtn");
    endEdit();
    // Cancelling a new note stores nothing: neither the note nor any purchase.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE ID = :A"), {{QStringLiteral("A"), id}}).toInt(), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")).toInt(), 0);
}

// Types into a partij's cell of the partijen grid as a user does: the editor, the keys, Return.
static void typeInGrid(QWidget* form, const QString& field, int partijRow, const QString& text)
{
    // Looks up the grid by object name, so it fails when the form has no partijen grid or the
    // grid's model is of another type.
    auto* grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    ASSERT_TRUE(grid);
    auto* model = qobject_cast<supplynotes::RecordRowsModel*>(grid->model());
    ASSERT_TRUE(model);
    QModelIndex cell;
    // Each partij takes two grid rows, partijRow * 2 and the one below; the break ends only the
    // column loop, and the row loop stops through its check on cell.
    for (int r = partijRow * 2; r < partijRow * 2 + 2 && !cell.isValid(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (const supplynotes::GridCell* gc = model->cell(model->index(r, c)); gc && gc->field == field) {
                cell = model->index(r, c);
                break;
            }
    ASSERT_TRUE(cell.isValid()) << field.toStdString();
    ASSERT_FALSE(grid->isColumnHidden(cell.column())) << field.toStdString();
    grid->setFocus();
    grid->setCurrentIndex(cell);
    ASSERT_TRUE(grid->isVisible());
    grid->edit(cell);
    // The open editor is taken as the last visible line edit in the viewport; none visible fails
    // the test.
    QLineEdit* editor = nullptr;
    for (auto* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_TRUE(editor) << field.toStdString();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits a Return queued.
    QPointer<QLineEdit> open(editor);
    EXPECT_TRUE(QTest::qWaitFor([&open] { return !open || !open->isVisible(); }, 5000)) << field.toStdString();
}

TEST_F(DirectLevFormTest, TypedContainerAndCartCountsFollowEachOther)
{
    // Setting in the delivery settings that shows the cart fields in the partij rows.
    delivery.setValue(QStringLiteral("WgnsInPregels"), true);
    openPriced();
    direct().UpdateNoteKindControls();
    form->activateWindow();
    db::Dataset& p = mod->tbEditAVpartijen();
    const auto value = [&p](const char* field) { return p.value(QLatin1String(field)); };

    // Carts and containers per cart set the container count once both are filled.
    typeInGrid(form.get(), QStringLiteral("PNWAGENS"), 0, QStringLiteral("3"));
    // Carts alone change nothing: the 4 containers from openPriced stay.
    EXPECT_EQ(value("FUSTCOUNT").toInt(), 4);
    typeInGrid(form.get(), QStringLiteral("PFSTNPERWGN"), 0, QStringLiteral("12"));
    // 3 carts x 12 containers per cart = 36.
    EXPECT_EQ(value("FUSTCOUNT").toInt(), 36);
    // Each typed value has been posted by the grid, so the dataset is no longer in edit mode.
    EXPECT_FALSE(p.isEditing()); // posted
    typeInGrid(form.get(), QStringLiteral("PNWAGENS"), 0, QStringLiteral("2"));
    // 2 carts x 12 = 24.
    EXPECT_EQ(value("FUSTCOUNT").toInt(), 24);

    // A typed container count clears both.
    typeInGrid(form.get(), QStringLiteral("FUSTCOUNT"), 0, QStringLiteral("7"));
    EXPECT_EQ(value("FUSTCOUNT").toInt(), 7);
    EXPECT_TRUE(value("PNWAGENS").isNull());
    EXPECT_TRUE(value("PFSTNPERWGN").isNull());
    EXPECT_FALSE(p.isEditing());
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    // The program's own container count (one sales unit of 5) leaves the carts alone.
    typeInGrid(form.get(), QStringLiteral("PNWAGENS"), 0, QStringLiteral("2"));
    typeInGrid(form.get(), QStringLiteral("PFSTNPERWGN"), 0, QStringLiteral("3"));
    // Note kind 1 with 5 containers per cart; the kind controls are updated so the program sets
    // its own container count.
    setNote("ABTYPE", 1);
    setNote("FUSTENPERKAR", 5);
    direct().UpdateNoteKindControls();
    // Moves back to the first partij before reading, so the values come from that row.
    p.first();
    EXPECT_EQ(value("FUSTCOUNT").toInt(), 5);
    EXPECT_EQ(value("PNWAGENS").toInt(), 2);
    EXPECT_EQ(value("PFSTNPERWGN").toInt(), 3);
}

// The own companies list and its chooser must point at the same row; two companies share number
// 4021 at auctions 0 and 1.
TEST_F(DirectLevFormTest, ChosenOwnCompanyIsTheCurrentCompanyRow)
{
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM, BEDRPLAATS) "
                                "VALUES (0, 310, 'Bolk Bloemen', 'Rijnsburg')"));
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM, BEDRPLAATS) "
                                "VALUES (0, 4021, 'Kwekerij De Roos', 'Naaldwijk')"));
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM, BEDRPLAATS) "
                                "VALUES (1, 4021, 'Alleen Aalsmeer', 'Aalsmeer')"));
    conn.commitRetaining();
    openNew(0);
    // Only auction 0's rows, 310 and 4021, are in the list, so choosing 4021 must land on the
    // auction 0 row.
    db::Dataset* companies = direct().ownCompanies();
    ASSERT_TRUE(companies);
    EXPECT_EQ(companies->recordCount(), 2); // auction 0 only
    auto* chooser = form->findChild<ui::LookupCombo*>(QStringLiteral("AanvNrcxDBLookupComboBox"));
    ASSERT_TRUE(chooser);
    for (const char* number : {"4021", "310"}) {
        int row = -1;
        for (int r = 0; r < chooser->rowCount(); ++r)
            if (chooser->columnText(r, 0) == QLatin1String(number))
                row = r;
        ASSERT_GE(row, 0) << number;
        chooser->setCurrentIndex(row);
        // The row is set and the activated signal is sent, as a user's pick does, so the form
        // moves the companies dataset.
        emit chooser->activated(row);
        EXPECT_EQ(companies->value(QStringLiteral("AANVOERDERNR")).toString(), QLatin1String(number));
        EXPECT_EQ(companies->value(QStringLiteral("JQVEILINGNR")).toInt(), 0);
    }
}

// Captions and enabled states of the outbox and EKT buttons follow the send method and two
// positions of STATUS.
TEST_F(DirectLevFormTest, EmailTabButtonsFollowMethodAndStatus)
{
    openPriced();
    const auto methods = form->findChild<QGroupBox*>(QStringLiteral("EmailMethod"))->findChildren<QRadioButton*>();
    auto* format = form->findChild<QGroupBox*>(QStringLiteral("Emailformat"));
    auto* outbox = form->findChild<QPushButton*>(QStringLiteral("EABoutboxBtn"));
    auto* ekt = form->findChild<QPushButton*>(QStringLiteral("EKTsendBitBtn"));
    auto* edit = form->findChild<QPushButton*>(QStringLiteral("EditMailTextBtn"));
    ASSERT_EQ(methods.size(), 2);
    struct Case
    {
        int method;
        const char* status;
        const char* outboxCaption;
        bool outboxEnabled;
        const char* ektCaption;
        bool ektEnabled;
    };
    // Status index 1 holds the outbox state and index 6 the EKT state: 1 or 3 block the mailbox
    // and EKT, 2 leaves them open, and method 1 keeps Verzenden enabled even at 1.
    const Case cases[] = {
        {0, "          ", "&Naar Postbus", true, "&EKT naar postbus", true},
        {0, " 1        ", "Bericht in postbus", false, "&EKT naar postbus", true},
        {0, " 3        ", "Bericht in postbus", false, "&EKT naar postbus", true},
        {0, " 2        ", "&Naar Postbus", true, "&EKT naar postbus", true},
        {1, " 1        ", "Ver&zenden", true, "&EKT naar postbus", true},
        {1, "      1   ", "Ver&zenden", true, "EKT in postbus", false},
        {0, "      3   ", "&Naar Postbus", true, "EKT in postbus", false},
        {0, "      2   ", "&Naar Postbus", true, "&EKT naar postbus", true},
    };
    for (const Case& c : cases) {
        setNote("STATUS", QString::fromLatin1(c.status));
        methods.at(c.method)->click();
        const QString at = QStringLiteral("method %1 status '%2'").arg(c.method).arg(QLatin1String(c.status));
        EXPECT_EQ(outbox->text(), QLatin1String(c.outboxCaption)) << at.toStdString();
        EXPECT_EQ(outbox->isEnabled(), c.outboxEnabled) << at.toStdString();
        EXPECT_EQ(ekt->text(), QLatin1String(c.ektCaption)) << at.toStdString();
        EXPECT_EQ(ekt->isEnabled(), c.ektEnabled) << at.toStdString();
        // The format group is enabled only for method 1, and the edit button's caption follows the
        // method too.
        EXPECT_EQ(format->isEnabled(), c.method == 1) << at.toStdString();
        EXPECT_EQ(edit->text(), c.method == 1 ? QStringLiteral("Be&werk begeleidende tekst") : QStringLiteral("Be&werk nota/factuur tekst"));
    }
    // The mailbox forces HTML; the direct method keeps the last kind.
    const auto kinds = format->findChildren<QRadioButton*>();
    // HTML kind choices are reached by index: kind 0 is chosen under method 1, then method 0 must
    // switch to kind 2.
    methods.at(1)->click();
    kinds.at(0)->click();
    methods.at(0)->click();
    EXPECT_TRUE(kinds.at(2)->isChecked());

    // The send and EKT buttons' refusals.
    setNote("STATUS", QString());
    setNote("EMAILMEMO", QString());
    // Empty mail text and no buyer EKT address: each button refuses with its own error, in click
    // order.
    outbox->click();
    ekt->click();
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              (QStringList{QStringLiteral("Leeg text e-mail bericht, Maak eerst nieuw e-mail bericht"),
                           QStringLiteral("Kan geen EKT zenden. EKT e-mail adres niet ingevuld bij afnemer.\r\nVul EKT email "
                                          "in in Afnemerlijst.")}));
    // With the buyer's EKT address the message is queued: position 7.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, EMAIL_EKT, ROLE_CODE, ACTIVE) VALUES (8712345678906, 'Koper', 'ekt@koper.nl', 'B', 1)"));
    // The buyer lookup is refreshed if already open and opened otherwise, so it shows the new
    // buyer row.
    if (mod->tbEANkopersLU().isActive())
        mod->tbEANkopersLU().refresh();
    else
        mod->tbEANkopersLU().open();
    setNote("EANBUYER", Q_INT64_C(8712345678906));
    ekt->click();
    // Index 6 of STATUS becomes 1, which the cases above show as a disabled EKT button.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString().mid(6, 1), QStringLiteral("1"));
    EXPECT_FALSE(ekt->isEnabled());
}

// Cancelling the mail window undoes edits made in it, including a buyer chosen from the buyer
// list.
TEST_F(DirectLevFormTest, AnnuleerPutsBackSubjectTextAndBuyerOfTheMailWindow)
{
    // The buyer list dialog is replaced by a function that always picks this EAN.
    selectBuyer = [](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("8712345678906")); };
    openPriced();
    setNote("EMAILSUBJECT", QStringLiteral("Factuur 12"));
    setNote("EMAILMEMO", QStringLiteral("<html><body><p>Factuur</p></body></html>"));
    // The buyer starts empty and is posted, so it can be checked as null again after Annuleer.
    setNote("EANBUYER", QVariant());
    mod->tbEditAVbrieven().post();
    supplynotes::TDirLevEmailForm window(*form, form.get());
    window.show();
    auto* subject = window.findChild<QLineEdit*>(QStringLiteral("EMAILSUBJECT"));
    ASSERT_TRUE(subject);
    subject->setFocus();
    subject->selectAll();
    // "Anders" is typed over the selected subject, so the subject text changes.
    QTest::keyClicks(subject, QStringLiteral("Anders"));
    window.findChild<QRadioButton*>(QStringLiteral("EditRadioButton"))->click();
    window.m_editor->setPlainText(QStringLiteral("weg"));
    // The buyer is written to the note at once, before the window's OK or Cancel.
    window.findChild<QPushButton*>(QStringLiteral("KoperslijstButton"))->click();
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("EANBUYER")).toLongLong(), Q_INT64_C(8712345678906));

    window.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    db::Dataset& n = mod->tbEditAVbrieven();
    EXPECT_EQ(n.value(QStringLiteral("EMAILSUBJECT")).toString(), QStringLiteral("Factuur 12"));
    EXPECT_EQ(n.value(QStringLiteral("EMAILMEMO")).toString(), QStringLiteral("<html><body><p>Factuur</p></body></html>"));
    // All three fields are back as posted before the window opened.
    EXPECT_TRUE(n.value(QStringLiteral("EANBUYER")).isNull());
}

// An embedded PNG survives the mail window's edit and preview modes and is written back as a
// decodable data URI.
TEST_F(DirectLevFormTest, MailTextKeepsItsPictureThroughPreviewEditAndOk)
{
    openPriced();
    // A 30 x 20 blue picture is saved as PNG into memory and embedded as base64.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    setNote("EMAILMEMO", QStringLiteral("<html><body><p>Factuur &euro; 5</p><img src=\"data:image/png;base64,%1\" width=\"30\"></body></html>")
                             .arg(QString::fromLatin1(png.toBase64())));
    supplynotes::TDirLevEmailForm window(*form, form.get());
    window.show();
    window.findChild<QRadioButton*>(QStringLiteral("EditRadioButton"))->click();
    EXPECT_FALSE(window.m_editor->isReadOnly());
    window.findChild<QRadioButton*>(QStringLiteral("PreviewRadioButton"))->click();
    window.findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    // The memo is read back after OK and searched for the picture's base64 payload.
    const QString memo = mod->tbEditAVbrieven().value(QStringLiteral("EMAILMEMO")).toString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("src=\"data:image/png;base64,([^\"]*)\"")).match(memo);
    ASSERT_TRUE(m.hasMatch()) << memo.toStdString();
    QString data = m.captured(1);
    // The stored base64 is broken into CRLF lines of at most 79 characters each.
    for (const QString& line : data.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 79);
    data.remove(QStringLiteral("\r\n"));
    // With the line breaks removed, the data decodes to the same 30 x 20 picture.
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(data.toLatin1())).size(), QSize(30, 20));
    EXPECT_TRUE(memo.contains(QStringLiteral("Factuur")));
    // What the preview shows is the picture, not a broken link.
    EXPECT_FALSE(supplynotes::DataUriResource(QTextDocument::ImageResource, QUrl(QStringLiteral("data:image/png;base64,") + data)).isNull());
    // Only data URIs are resolved; a file URL yields no resource.
    EXPECT_TRUE(supplynotes::DataUriResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hosts"))).isNull());
    EXPECT_TRUE(dialogs.texts(ui::Icon::Warning).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

// A picture of the text whose header claims more than the bound is not shown blank without a word.
TEST_F(DirectLevFormTest, AMailTextPictureThatCannotBeShownIsTold)
{
    openPriced();
    // Appends a value as two bytes, low byte first.
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); };
    QByteArray gif = "GIF89a" + le16(30000) + le16(30000) + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
    gif += '\x2c' + le16(0) + le16(0) + le16(30000) + le16(30000) + '\0' + QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    setNote("EMAILMEMO", QStringLiteral("<html><body><p>Factuur</p><img src=\"data:image/gif;base64,%1\"></body></html>")
                             .arg(QString::fromLatin1(gif.toBase64())));
    // Earlier messages are cleared so that only what opening the window reports is counted.
    dialogs.clear();
    supplynotes::TDirLevEmailForm window(*form, form.get());
    window.show();
    // Opening the window reports exactly one warning, telling that the picture was not read or
    // shown.
    ASSERT_EQ(dialogs.texts(ui::Icon::Warning).size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    const QString told = dialogs.texts(ui::Icon::Warning).first();
    EXPECT_TRUE(told.contains(QStringLiteral("Het beeld in de tekst is niet gelezen"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("niet getoond"))) << told.toStdString();
}

} // namespace
