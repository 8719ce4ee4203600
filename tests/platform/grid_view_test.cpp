/*
 * Tests the grid's view side on the five notes: sorting through header clicks, grouping with
 * counts and summaries, collapsing by mouse and keys, and footers that follow model changes. It
 * also covers tab-separated copying with and without the copy menu, keeping the current row and
 * selection through rebuilds, Dutch texts, drag-to-group, the delete request, and the printable
 * GridTable. The remaining tests cover column formatters and delegates, header captions cut at
 * their end, band headers built from multi-line captions, and a timing bound on 5000 rows. The
 * click and key helpers send events straight to a widget.
 */
#include "tests/platform/grid_fixture.h"

#include "platform/ui/grid/bandheader.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QRandomGenerator>
#include <QAction>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QKeyEvent>
#include <QMimeData>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

#include <iostream>

using namespace kv::ui;
using kv::test::latin1List;
using kv::test::shownRows;

namespace {

// Sends a left press and release straight to the widget at pos, with the matching global position
// and no modifiers.
void click(QWidget* w, QPoint pos)
{
    const QPointF local(pos);
    const QPointF global(w->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Sends only a key press; no release follows, and the grid's key handling reacts to the press
// alone.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
}

using GridTest = kv::test::NotesGridTest;

TEST_F(GridTest, SortsOnOneAndSeveralKeysThroughHeaderClicks)
{
    // Unsorted, the rows keep source order.
    EXPECT_EQ(shownRows(grid), latin1List({"Rozen", "tulpen", "Lelies", "Asters", "rozen"}));

    struct Step
    {
        const char* field;
        Qt::KeyboardModifiers mods;
        QStringList expected;
    };
    // Each step clicks one header and expects the full view order. Without case Rozen and rozen
    // tie and case breaks the tie, upper case first; a second click on NAME turns the order. A
    // plain CARTS click drops NAME: the null of Asters sorts first, then 2, 3, 4, 5. Shift on
    // CARTS adds it under AUCTION, which changes nothing because the ties are already in ascending
    // cart order. The second Shift-click turns it: Lelies (5) before Rozen (3), and rozen (4)
    // before tulpen (2).
    const Step steps[] = {
        // texts without regard to case first, then with it
        {"NAME", Qt::NoModifier, latin1List({"Asters", "Lelies", "Rozen", "rozen", "tulpen"})},
        {"NAME", Qt::NoModifier, latin1List({"tulpen", "rozen", "Rozen", "Lelies", "Asters"})},
        // a plain click on another column starts over; the null cart count comes first
        {"CARTS", Qt::NoModifier, latin1List({"Asters", "tulpen", "Rozen", "rozen", "Lelies"})},
        {"AUCTION", Qt::NoModifier, latin1List({"Rozen", "Lelies", "tulpen", "rozen", "Asters"})},
        // Shift adds a key, a second Shift-click turns it
        {"CARTS", Qt::ShiftModifier, latin1List({"Rozen", "Lelies", "tulpen", "rozen", "Asters"})},
        {"CARTS", Qt::ShiftModifier, latin1List({"Lelies", "Rozen", "rozen", "tulpen", "Asters"})},
    };
    for (const Step& s : steps) {
        grid.clickHeader(grid.columnOfField(QString::fromLatin1(s.field)), s.mods);
        EXPECT_EQ(shownRows(grid), s.expected) << s.field;
    }
    ASSERT_EQ(grid.sortKeys().size(), 2u);
    EXPECT_EQ(grid.sortKeys()[1].order, Qt::DescendingOrder);
    // The sort indicator shows the first key, AUCTION, not the CARTS key added with Shift.
    EXPECT_EQ(grid.view()->horizontalHeader()->sortIndicatorSection(), grid.columnOfField(QStringLiteral("AUCTION")));

    // A real click on the header sorts as well.
    grid.resize(400, 300);
    grid.show();
    QHeaderView* header = grid.view()->horizontalHeader();
    const int nameColumn = grid.columnOfField(QStringLiteral("NAME"));
    // Ten pixels into the NAME section, halfway down: a plain click that replaces both keys with
    // NAME ascending.
    click(header->viewport(), QPoint(header->sectionViewportPosition(nameColumn) + 10, header->height() / 2));
    EXPECT_EQ(shownRows(grid), latin1List({"Asters", "Lelies", "Rozen", "rozen", "tulpen"}));

    // Without sorting, clicks do nothing.
    grid.setSortingEnabled(false);
    grid.clickHeader(nameColumn, Qt::NoModifier);
    // Turning sorting off also gives back the source order, as the expected rows show.
    EXPECT_EQ(shownRows(grid), latin1List({"Rozen", "tulpen", "Lelies", "Asters", "rozen"}));
}

TEST_F(GridTest, GroupsWithCountsSummariesAndCollapsing)
{
    grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder);
    grid.groupBy(QStringLiteral("AUCTION"));
    // Groups come in ascending AUCTION order, each headed by a row with its count, and the rows
    // inside keep the NAME sort.
    EXPECT_EQ(shownRows(grid), latin1List({"[2]", "Lelies", "Rozen", "[2]", "rozen", "tulpen", "[1]", "Asters"}));
    GridModel* m = grid.gridModel();
    const int carts = grid.columnOfField(QStringLiteral("CARTS"));
    const int nameColumn = grid.columnOfField(QStringLiteral("NAME"));
    // The group row's text holds the column caption, the group value and the count.
    EXPECT_EQ(m->index(0, nameColumn).data().toString(), QStringLiteral("▾ Veiling: 1 (2)"));
    // Group rows carry the column summary over their own rows: auction 1 sums 3 + 5 = 8, and
    // auction 3 sums 2 + 4 = 6.
    EXPECT_EQ(m->index(0, carts).data().toString(), QStringLiteral("8"));
    EXPECT_EQ(m->index(3, carts).data().toString(), QStringLiteral("6"));
    EXPECT_TRUE(m->index(0, 0).data(GridIsGroupRole).toBool());
    EXPECT_FALSE(grid.findChild<QLabel*>(QStringLiteral("groupFields"))->isHidden());
    EXPECT_EQ(grid.findChild<QLabel*>(QStringLiteral("groupFields"))->text(), QStringLiteral("Veiling"));

    // The group text moves to the first visible column.
    grid.moveColumn(QStringLiteral("CARTS"), 0);
    // carts is the model column of CARTS, which the move does not change; that column is now shown
    // first, so it holds the group text.
    EXPECT_TRUE(m->index(0, carts).data().toString().startsWith(QStringLiteral("▾ Veiling: 1")));
    grid.moveColumn(QStringLiteral("CARTS"), 2);

    // A descending sort on the group column turns the groups.
    grid.sortBy(QStringLiteral("AUCTION"), Qt::DescendingOrder, true);
    // Added as a key on the group column, the descending sort turns the groups to 4, 3, 1, while
    // the rows inside stay sorted by name.
    EXPECT_EQ(shownRows(grid), latin1List({"[1]", "Asters", "[2]", "rozen", "tulpen", "[2]", "Lelies", "Rozen"}));

    // Collapsing hides the rows; a selected group row stands for its rows; the current row opens its group.
    m->setExpanded(2, false);
    EXPECT_EQ(shownRows(grid), latin1List({"[1]", "Asters", "[2]", "[2]", "Lelies", "Rozen"}));
    grid.view()->selectRow(2);
    // View row 2 is the collapsed auction-3 group; selecting it yields its rows rozen (source 4)
    // and tulpen (source 1) in view order.
    EXPECT_EQ(grid.selectedSourceRows(), (std::vector<int>{4, 1}));
    grid.setCurrentSourceRow(1);
    EXPECT_EQ(grid.currentSourceRow(), 1);
    // Making tulpen current opened its collapsed group again, so all eight rows show.
    EXPECT_EQ(shownRows(grid).size(), 8);

    // Left and Right on a group row close and open it.
    grid.view()->setCurrentIndex(m->index(0, 0));
    // Row 0 is the auction-4 group; Left collapses it, hiding Asters.
    key(grid.view(), Qt::Key_Left);
    EXPECT_EQ(shownRows(grid), latin1List({"[1]", "[2]", "rozen", "tulpen", "[2]", "Lelies", "Rozen"}));
    key(grid.view(), Qt::Key_Right);
    EXPECT_EQ(shownRows(grid).size(), 8);

    // Two levels, then all collapsed and opened again.
    grid.groupBy(QStringLiteral("NAME"));
    // Every NAME is unique within its AUCTION group, so each inner group holds one row: 3 outer
    // groups, 5 inner groups and 5 notes give 13 rows.
    EXPECT_EQ(shownRows(grid), latin1List({"[1]", "[1]", "Asters", "[2]", "[1]", "rozen", "[1]", "tulpen", "[2]", "[1]",
                                      "Lelies", "[1]", "Rozen"}));
    grid.collapseAll();
    // collapseAll leaves only the three top-level groups.
    EXPECT_EQ(shownRows(grid), latin1List({"[1]", "[2]", "[2]"}));
    grid.expandAll();
    EXPECT_EQ(shownRows(grid).size(), 13);

    grid.clearGrouping();
    EXPECT_EQ(shownRows(grid).size(), 5);
    EXPECT_TRUE(grid.findChild<QLabel*>(QStringLiteral("groupFields"))->isHidden());
}

TEST_F(GridTest, FooterSummariesFollowTheData)
{
    EXPECT_EQ(grid.footerText(QStringLiteral("NAME")), QStringLiteral("5 aanvoerbrieven"));
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), 14); // the null count is left out
    EXPECT_TRUE(grid.footerText(QStringLiteral("AUCTION")).isEmpty());

    struct Case
    {
        SummaryKind kind;
        QVariant value;
    };
    // Count counts all five rows, the null one included, while Min, Max and Avg use the four
    // non-null counts: 2, 5 and 14 / 4 = 3.5.
    const Case cases[] = {
        {SummaryKind::Min, 2}, {SummaryKind::Max, 5}, {SummaryKind::Avg, 3.5}, {SummaryKind::Count, 5},
    };
    for (const Case& c : cases) {
        grid.setSummary(QStringLiteral("CARTS"), c.kind);
        EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toDouble(), c.value.toDouble()) << summaryKindName(c.kind).toStdString();
    }
    grid.setSummary(QStringLiteral("CARTS"), SummaryKind::Sum);

    // Sorted and grouped the totals stay; changes in the model are counted again.
    grid.groupBy(QStringLiteral("AUCTION"));
    grid.sortBy(QStringLiteral("CARTS"), Qt::DescendingOrder);
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), 14);
    source->item(0, 2)->setData(10, Qt::EditRole);
    // Rozen's count goes from 3 to 10, so the sum becomes 14 - 3 + 10 = 21.
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), 21);
    // The groups stay in ascending AUCTION order, while the CARTS sort puts Rozen (10) ahead of
    // Lelies (5) in the first group.
    EXPECT_EQ(shownRows(grid).first(), QStringLiteral("[2]"));
    EXPECT_EQ(shownRows(grid)[1], QStringLiteral("Rozen")); // resorted on the new value
    source->removeRow(2);
    EXPECT_EQ(grid.footerText(QStringLiteral("NAME")), QStringLiteral("4 aanvoerbrieven"));
    // Source row 2 is Lelies, so the sum drops to 21 - 5 = 16 over four notes.
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), 16);

    source->removeRows(0, source->rowCount());
    EXPECT_EQ(grid.footerText(QStringLiteral("NAME")), QStringLiteral("0 aanvoerbrieven"));
    EXPECT_EQ(grid.gridModel()->rowCount(), 0);

    // An empty grid says so at the top of its viewport.
    grid.resize(300, 200);
    grid.show();
    const QImage image = grid.view()->viewport()->grab().toImage();
    // A pixel near the bottom-left corner stands for the empty background. Any different pixel in
    // the top 40 rows counts as drawn text, and more than 20 means the empty message was painted.
    const QRgb base = image.pixel(2, image.height() - 2);
    int inked = 0;
    for (int y = 0; y < 40 && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != base;
    EXPECT_GT(inked, 20);
}

TEST_F(GridTest, CopiesSelectedRowsWithVisibleColumnsInViewOrder)
{
    grid.sortBy(QStringLiteral("NAME"), Qt::DescendingOrder);
    grid.setColumnVisible(QStringLiteral("AUCTION"), false);
    grid.moveColumn(QStringLiteral("CARTS"), 0);
    source->item(2, 0)->setData(QStringLiteral("Lelies\twit\nroze"), Qt::EditRole);
    // Under the descending NAME sort Rozen (source 0) comes before Lelies (source 2); the copy
    // follows view order, not the order given here.
    grid.selectSourceRows({2, 0}); // shown as Rozen before Lelies
    grid.copyToClipboard();
    // Only visible columns are copied, in view order: CARTS then NAME. The tab and newline inside
    // the changed name become spaces, so the row keeps its two cells. Rows are joined by newlines,
    // with none after the last.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3\tRozen\n5\tLelies wit roze"));

    // Nothing selected: the current row; a group row: all its rows.
    grid.view()->selectionModel()->clearSelection();
    grid.setCurrentSourceRow(3);
    grid.view()->selectionModel()->clearSelection();
    // Asters has a null cart count, so its first cell is empty.
    EXPECT_EQ(grid.selectedRowsText(), QStringLiteral("\tAsters"));
    grid.groupBy(QStringLiteral("AUCTION"));
    grid.view()->selectRow(0);
    // View row 0 is the auction-1 group; its rows, Rozen and Lelies, are copied in their sorted
    // order.
    EXPECT_EQ(grid.selectedRowsText(), QStringLiteral("3\tRozen\n5\tLelies wit roze"));

    // Ctrl+C in the view copies too.
    QGuiApplication::clipboard()->clear();
    key(grid.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3\tRozen\n5\tLelies wit roze"));
}

TEST_F(GridTest, WithTheCopyMenuCtrlCCopiesEveryRowAndCtrlAltCTheSelection)
{
    kv::test::ScriptedDialogs dialogs;
    // After setCopyMenu the grid offers copy-all and copy-selection actions; their text and
    // shortcut are checked at the end.
    grid.setCopyMenu(QStringLiteral("Kopieer Alles naar Clipboard"), dialogs);
    grid.show();
    grid.activateWindow();
    // QTest::keyClick goes through the window's shortcut handling, which needs the grid's window
    // to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.view()->setFocus();
    grid.selectSourceRows({0});
    const QString selected = grid.selectedRowsText();

    // Through the shortcut system and straight into the view's key handling alike.
    for (bool straight : {false, true}) {
        SCOPED_TRACE(straight ? "key event" : "shortcut");
        QGuiApplication::clipboard()->clear();
        if (straight)
            key(grid.view(), Qt::Key_C, Qt::ControlModifier);
        else
            QTest::keyClick(grid.view(), Qt::Key_C, Qt::ControlModifier);
        // With the copy menu, Ctrl+C copies every row, not the selection: one CRLF-ended line per
        // source row, five here.
        EXPECT_EQ(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), source->rowCount());
        QGuiApplication::clipboard()->clear();
        if (straight)
            key(grid.view(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        else
            QTest::keyClick(grid.view(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        // Ctrl+Alt+C gives the same text as selectedRowsText for the one selected row.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    }
    EXPECT_EQ(grid.copyAllAction()->text(), QStringLiteral("Kopieer Alles naar Clipboard"));
    EXPECT_EQ(grid.copySelectionAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
}

TEST_F(GridTest, KeepsCurrentRowAndSelectionAcrossRebuilds)
{
    int reported = -1;
    QObject::connect(&grid, &DataGrid::currentSourceRowChanged, [&](int r) { reported = r; });
    grid.setCurrentSourceRow(2);
    // Setting the current row reports it at once through currentSourceRowChanged.
    EXPECT_EQ(reported, 2);
    grid.selectSourceRows({2, 4});
    grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder);
    EXPECT_EQ(grid.currentSourceRow(), 2);
    // The current row and the selection are kept as source rows through the rebuild the sort
    // causes.
    EXPECT_EQ(grid.selectedSourceRows(), (std::vector<int>{2, 4}));
    grid.groupBy(QStringLiteral("AUCTION"));
    EXPECT_EQ(grid.currentSourceRow(), 2);
    source->removeRow(0);
    EXPECT_EQ(grid.currentSourceRow(), 2); // the row index of the model, as the view keeps it
    EXPECT_EQ(grid.selectedSourceRows(), (std::vector<int>{2}));
}

TEST_F(GridTest, NamesTextsAndQuestions)
{
    EXPECT_NE(grid.findChild<QWidget*>(QStringLiteral("groupPanel")), nullptr);
    EXPECT_NE(grid.findChild<QWidget*>(QStringLiteral("footer")), nullptr);
    EXPECT_EQ(grid.findChild<QLabel*>(QStringLiteral("groupPanelText"))->text(),
              QStringLiteral("Sleep kolomkop hiernaartoe om te groeperen. Klik kolomkop voor sorteren. "
                             "Shift-klik voor samengestelde sortering."));
    EXPECT_EQ(DataGrid::EmptyText, QStringLiteral("Geen gegevens"));
    EXPECT_EQ(DataGrid::deleteQuestion(1), QStringLiteral("Geselecteerde item verwijderen?"));
    // The question is singular for one item and plural above that.
    EXPECT_EQ(DataGrid::deleteQuestion(3), QStringLiteral("Alle geselecteerde items verwijderen?"));

    int deletes = 0;
    QObject::connect(&grid, &DataGrid::deleteRequested, [&] { ++deletes; });
    // Delete on the view only emits deleteRequested; the row count check below shows that the grid
    // itself removes nothing.
    key(grid.view(), Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(source->rowCount(), 5); // the owner deletes, not the grid

    // A column header dropped on the group panel groups on it.
    QMimeData mime;
    // The drag carries the field name under the grid's own MIME type; the panel accepts the enter
    // event and groups on the drop.
    mime.setData(QStringLiteral("application/x-kv-grid-column"), "AUCTION");
    QWidget* panel = grid.findChild<QWidget*>(QStringLiteral("groupPanel"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("AUCTION")});
    grid.clearGrouping();

    // Without grouping the panel goes and groupBy is refused.
    grid.setGroupingEnabled(false);
    grid.groupBy(QStringLiteral("AUCTION"));
    EXPECT_TRUE(grid.groupFields().isEmpty());
    EXPECT_TRUE(grid.findChild<QWidget*>(QStringLiteral("groupPanel"))->isHidden());
}

TEST_F(GridTest, TableForPrintingHoldsVisibleRowsAndPaintsPageByPage)
{
    grid.setColumnVisible(QStringLiteral("AUCTION"), false);
    grid.groupBy(QStringLiteral("AUCTION"));
    // The table keeps only visible columns, and AUCTION is hidden, yet its groups stay. The 3
    // group rows plus 5 notes make 8 rows, with Rozen, the first note of auction 1, in row 1.
    const GridTable t = grid.table();
    EXPECT_EQ(t.captions, (QStringList{QStringLiteral("Naam"), QStringLiteral("Karren")}));
    ASSERT_EQ(t.rows.size(), 8u);
    EXPECT_TRUE(t.groupRows[0]);
    EXPECT_EQ(t.rows[1], (QStringList{QStringLiteral("Rozen"), QStringLiteral("3")}));
    EXPECT_EQ(t.footer, (QStringList{QStringLiteral("5 aanvoerbrieven"), QStringLiteral("14")}));

    QImage page(400, 120, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    // paint draws rows from the given index until the rect is full and returns the index the next
    // page starts from; 120 pixels hold some rows but not all.
    const int next = t.paint(p, QRectF(0, 0, 400, 120), 0);
    EXPECT_GT(next, 0);
    EXPECT_LT(next, 8);
    // A 2000-pixel page takes the rest and returns 8, the row count, as the end.
    EXPECT_EQ(t.paint(p, QRectF(0, 0, 400, 2000), next), 8);
}

TEST(GridColumnHooks, FormatterAndDelegateAreUsedForTheirColumn)
{
    auto source = kv::test::makeNotesModel();
    auto columns = kv::test::notesColumns();
    // The formatter turns auction 1 into a name and leaves other values as their plain text.
    columns[1].format = [](const QVariant& v) { return v.toInt() == 1 ? QStringLiteral("FH Aalsmeer") : v.toString(); };
    auto* icons = new QStyledItemDelegate;
    columns[2].delegate = icons;
    DataGrid grid;
    grid.setColumns(columns);
    grid.setSourceModel(source.get());
    EXPECT_EQ(grid.view()->itemDelegateForColumn(2), icons);
    // The grid takes the delegate as its QObject child, so the delegate is deleted with the grid.
    EXPECT_EQ(icons->parent(), &grid);
    EXPECT_EQ(grid.gridModel()->index(0, 1).data().toString(), QStringLiteral("FH Aalsmeer"));
    // GridRawValueRole gives the unformatted value, 3 carts for Rozen.
    EXPECT_EQ(grid.gridModel()->index(0, 2).data(GridRawValueRole).toInt(), 3);
    grid.selectSourceRows({0});
    // Copied text uses the formatted value, and so does the group row checked below.
    EXPECT_EQ(grid.selectedRowsText(), QStringLiteral("Rozen\tFH Aalsmeer\t3"));
    grid.groupBy(QStringLiteral("AUCTION"));
    EXPECT_EQ(grid.gridModel()->index(0, 0).data().toString(), QStringLiteral("▾ Veiling: FH Aalsmeer (2)"));
}

// A caption wider than its column is cut at its end with an ellipsis, never on both sides ("emen Per F"): the
// edges of the narrow column's header cell hold no text.
TEST(GridHeader, ACaptionWiderThanItsColumnShowsItsBeginning)
{
    QStandardItemModel source(1, 2);
    GridColumn narrow;
    narrow.field = QStringLiteral("A");
    narrow.caption = QStringLiteral("Bloemen Per Fust en meer");
    narrow.width = 70;
    GridColumn wide;
    wide.field = QStringLiteral("B");
    wide.caption = QStringLiteral("B");
    wide.width = 200;
    source.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    DataGrid grid;
    grid.setColumns({narrow, wide});
    grid.setSourceModel(&source);
    grid.resize(400, 200);
    grid.show();
    QApplication::processEvents();
    QHeaderView* header = grid.view()->horizontalHeader();
    const QImage image = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int left = header->sectionViewportPosition(0);
    const int width = header->sectionSize(0);
    // Pixels 2 and 3 in from each edge of the narrow section are checked; gray below 96 is taken
    // as text ink, and none may appear there.
    int darkAtEdges = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x : {left + 2, left + 3, left + width - 4, left + width - 3})
            darkAtEdges += qGray(image.pixel(x, y)) < 96;
    EXPECT_EQ(darkAtEdges, 0);
}

TEST(BandHeader, BandsSpanTheColumnsThatShareThem)
{
    QStandardItemModel source(1, 6);
    // Each line of a caption is one band level, and the most lines, three, sets the number of
    // header rows.
    const QStringList captions{QStringLiteral("Nr\nNr"), QStringLiteral("Bank\nBeeld\nNo"),
                               QStringLiteral("Bank\nBeeld\nNaam"), QStringLiteral("Bank\nGegevens\nGenomen"),
                               QStringLiteral("Archief\nBeeld\n"), QStringLiteral("Los")};
    for (int c = 0; c < captions.size(); ++c)
        source.setHeaderData(c, Qt::Horizontal, captions[c]);
    QTableView view;
    auto* header = new BandHeader(&view);
    view.setHorizontalHeader(header);
    view.setModel(&source);
    for (int c = 0; c < 6; ++c)
        view.setColumnWidth(c, 50);
    view.resize(400, 200);
    view.show();
    // The header must be at least three lines of text high to hold three band levels.
    ASSERT_GE(header->height(), 3 * header->fontMetrics().height());
    // Integer division gives each row height / 3 pixels, and the band that reaches the bottom
    // takes any leftover pixels, hence the separate bottom check below.
    const int row = header->height() / 3;

    struct Case
    {
        int section, level;
        int left, width; // in columns
        int top, rows;   // in rows of the header; 3 reaches the bottom
    };
    // Sections 1 to 3 share Bank at level 0, so that band is three columns wide, and only sections
    // 1 and 2 share Beeld at level 1. A caption with fewer than three lines lets its last line
    // fill down to the bottom.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 1}, // a band of its own
        {0, 1, 0, 1, 1, 2}, // its caption fills the rest
        {2, 0, 1, 3, 0, 1}, // the outer band over all three
        {2, 1, 1, 2, 1, 1}, // the sub-band over the two that share it
        {3, 1, 3, 1, 1, 1}, // the same name under another band stays apart
        {2, 2, 2, 1, 2, 1},
        {4, 1, 4, 1, 1, 1},
        {4, 2, 4, 1, 2, 1}, // an empty caption keeps its cell
        {5, 0, 5, 1, 0, 3}, // one line: a band over the whole height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "section " << c.section << " level " << c.level);
        const QRect r = header->bandRect(c.section, c.level);
        EXPECT_EQ(r.left(), header->sectionViewportPosition(c.left));
        EXPECT_EQ(r.width(), 50 * c.width);
        EXPECT_EQ(r.top(), c.top * row);
        if (c.top + c.rows == 3)
            EXPECT_EQ(r.bottom(), header->height() - 1);
        else
            EXPECT_EQ(r.height(), c.rows * row);
    }
    // Section 5's single level already fills the height, and section 0's second level reaches the
    // bottom, so these levels have no band.
    EXPECT_TRUE(header->bandRect(5, 1).isNull());
    EXPECT_TRUE(header->bandRect(0, 2).isNull());
}

TEST(GridPerformance, SortsAndGroupsFiveThousandRowsQuickly)
{
    QStandardItemModel source(5000, 3);
    source.setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("AUCTION"), QStringLiteral("CARTS")});
    QRandomGenerator rng(7);
    for (int r = 0; r < 5000; ++r) {
        source.setData(source.index(r, 0), QStringLiteral("Partij %1").arg(rng.bounded(100000)));
        source.setData(source.index(r, 1), int(rng.bounded(5)));
        source.setData(source.index(r, 2), int(rng.bounded(20)));
    }
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&source);
    QElapsedTimer timer;
    timer.start();
    grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder);
    grid.sortBy(QStringLiteral("CARTS"), Qt::DescendingOrder, true);
    grid.groupBy(QStringLiteral("AUCTION"));
    const qint64 ms = timer.elapsed();
    std::cout << "sort on two keys and group 5000 rows: " << ms << " ms" << std::endl;
    // With the fixed seed each AUCTION value from 0 to 4 occurs, so the view has 5000 notes plus
    // five group rows.
    EXPECT_EQ(grid.gridModel()->rowCount(), 5005);
    // A wall-clock bound on two sort keys plus grouping, timed from the first sortBy.
    EXPECT_LT(ms, 2000);
}

} // namespace
