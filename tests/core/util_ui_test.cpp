/*
 * Drives the widget helpers under a real QApplication: enabling child controls, showing modal
 * forms, copying grid cells or stream bytes to the clipboard, fitting column widths, choosing a
 * report template, preparing an error-report mail and opening web pages. Helpers that use dialogs
 * are steered without user input. ScriptedDialogs supplies the answers and records messages,
 * CancellingDialogs cancels a headless progress box at a chosen poll, and single-shot timers act
 * on a modal window once its event loop runs. UrlCatcher takes the place of the desktop URL
 * handlers, so no browser is started.
 */
#include "core/ui/reportdesignselectform.h"
#include "core/ui/yqutilui.h"
#include "core/util/jqglobal.h"
#include "platform/mailhandoff.h"
#include "platform/progress.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kv::ui;
using kv::test::ScriptedDialogs;

// Without recursion, only direct children are switched, so the line edit inside the group box is
// disabled only through its parent and has no WA_ForceDisabled of its own. With recursion it gets
// the attribute itself; the enabling call in between resets the direct children first.
TEST(UtilUi, EnableChildControlsDirectOrRecursive)
{
    QWidget page;
    auto* box = new QGroupBox(&page);
    auto* inner = new QLineEdit(box);
    auto* check = new QCheckBox(&page);

    EnableChildControls(&page, false, false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(inner->testAttribute(Qt::WA_ForceDisabled)); // only its parent was switched

    EnableChildControls(&page, true, false);
    EnableChildControls(&page, false, true);
    EXPECT_TRUE(inner->testAttribute(Qt::WA_ForceDisabled));
    EnableChildControls(nullptr, false, true); // nothing happens
}

namespace {

// A window that closes itself with a result as soon as it is shown.
class SelfClosingForm : public QDialog
{
public:
    // The zero-delay timer fires only once an event loop runs, that is inside the modal call, and
    // done(7) ends that loop with result 7. The static counters keep the owner passed in and the
    // number of live instances, so the test can check that the helper deleted each form.
    explicit SelfClosingForm(QWidget* owner) : QDialog(owner)
    {
        ++alive;
        lastOwner = owner;
        QTimer::singleShot(0, this, [this] { done(7); });
    }
    ~SelfClosingForm() override { --alive; }
    static inline int alive = 0;
    static inline QWidget* lastOwner = nullptr;
};

} // namespace

TEST(UtilUi, ShowModalFormFreesTheWindow)
{
    QMainWindow main;
    main.show();
    // Without an owner argument, the form receives the shown main window as its owner.
    EXPECT_EQ(ShowModalForm<SelfClosingForm>(), 7);
    EXPECT_EQ(SelfClosingForm::lastOwner, &main);
    QWidget owner;
    EXPECT_EQ(ShowModalFormOwned<SelfClosingForm>(&owner), 7);
    EXPECT_EQ(SelfClosingForm::lastOwner, &owner);
    // Zero live instances shows that both forms were destroyed before the calls returned.
    EXPECT_EQ(SelfClosingForm::alive, 0);
}

namespace {

// A 2x3 model with an empty cell at row 1, column 1, and a cell holding a CR-LF break, to show how
// the copy flattens line breaks and keeps empty columns.
QStandardItemModel* gridModel(QObject* parent)
{
    auto* model = new QStandardItemModel(2, 3, parent);
    model->setItem(0, 0, new QStandardItem(QStringLiteral("A1")));
    model->setItem(0, 1, new QStandardItem(QStringLiteral("two\r\nlines")));
    model->setItem(0, 2, new QStandardItem(QStringLiteral("C1")));
    model->setItem(1, 0, new QStandardItem(QStringLiteral("A2")));
    model->setItem(1, 2, new QStandardItem(QStringLiteral("C2")));
    return model;
}

// Dialogs whose progress box is cancelled by the user at a given poll.
class CancellingDialogs : public ScriptedDialogs
{
public:
    explicit CancellingDialogs(int cancelAtPoll) : m_cancelAt(cancelAtPoll) {}
    // The hook runs on each poll; with cancelAtPoll above 0, the box cancels itself once pollCount
    // reaches that number, and 0 never cancels. The caption is kept so the test can check it.
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        m_caption = caption;
        auto p = std::make_unique<kv::HeadlessProgress>(caption);
        const int at = m_cancelAt;
        p->setPollHook([at](kv::HeadlessProgress& h) {
            if (at > 0 && h.pollCount() >= at)
                h.cancel();
        });
        return p;
    }
    QString m_caption;

private:
    int m_cancelAt;
};

} // namespace

TEST(UtilUi, CopyGridToClipboard)
{
    QObject owner;
    QStandardItemModel* model = gridModel(&owner);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    CancellingDialogs cancelling(2); // cancelled during the rows
    EXPECT_FALSE(CopyGridToClipboard(*model, cancelling));
    // A cancelled copy returns false and leaves the clipboard as it was.
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    EXPECT_EQ(cancelling.m_caption, QStringLiteral("Kopiëren naar klembord...."));

    CancellingDialogs running(0);
    EXPECT_TRUE(CopyGridToClipboard(*model, running));
    // Cells are separated by tabs and every row ends in CR-LF. The break inside a cell becomes one
    // blank, and the empty cell gives two tabs in a row.
    EXPECT_EQ(clipboard->text(), QStringLiteral("A1\ttwo lines\tC1\r\nA2\t\tC2\r\n"));
}

TEST(UtilUi, CopyStreamToClipboardRewinds)
{
    QBuffer buffer;
    buffer.setData("raw bytes");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    // The buffer stands at 4, yet all bytes must reach the clipboard under the given MIME type,
    // and the position ends at 0.
    CopyStreamToClipboard(QStringLiteral("application/x-kv-test"), buffer);
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/x-kv-test")), QByteArray("raw bytes"));
}

TEST(UtilUi, FitGridColumns)
{
    QStandardItemModel model(1, 3);
    QTableView view;
    view.setModel(&model);
    view.setShowGrid(false);
    view.resize(400, 200);
    view.show();
    auto* header = view.horizontalHeader();
    // With a minimum section size of 1, Qt does not raise any width and spoil the arithmetic; with
    // the last section not stretched, Qt does not take up the free space itself.
    header->setMinimumSectionSize(1);
    header->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        header->resizeSection(c, 50);
    const int client = view.viewport()->width();

    // Free width 7 over 3 columns: each grows by 2, one pixel stays free.
    for (int c = 0; c < 3; ++c)
        header->resizeSection(c, c == 0 ? client - 107 : 50);
    const int first = header->sectionSize(0);
    FitGridColumns(&view, false, false);
    EXPECT_EQ(header->sectionSize(0), first + 2);
    EXPECT_EQ(header->sectionSize(1), 52);
    EXPECT_EQ(header->sectionSize(2), 52);

    // 14 pixels too wide: nothing without force; the last column gives them up with force.
    header->resizeSection(0, client - 90);
    FitGridColumns(&view, true, false);
    EXPECT_EQ(header->sectionSize(2), 52);
    FitGridColumns(&view, true, true);
    EXPECT_EQ(header->sectionSize(2), 38);
}

TEST(UtilUi, SelectReportDesign)
{
    QTemporaryDir tmp;
    QString chosen = QStringLiteral("stale");
    // No templates: the standard report without a window.
    EXPECT_EQ(SelectReportDesign(nullptr, false, tmp.path(), chosen), int(QDialog::Accepted));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    for (const char* name : {"b-factuur.kvr", "A-pakbon.KVR", "notes.txt"}) {
        QFile f(tmp.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Schedules a timer that runs once the modal form's event loop has started. It checks the
    // list, selects a row and sends a key to the form. A failed ASSERT inside the lambda returns
    // only from the lambda. The list holds Standaard and then only the .kvr files whatever their
    // case, so notes.txt is left out and row 2 is b-factuur.kvr.
    auto pick = [](int row, int key) {
        QTimer::singleShot(0, [row, key] {
            auto* form = qobject_cast<TReportDesignSelectForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Selecteer rapport layout"));
            auto* list = form->findChild<QListWidget*>(QStringLiteral("FilesListBox"));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 3);
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("Standaard"));
            list->setCurrentRow(row);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(form, &press);
        });
    };
    pick(2, Qt::Key_Return);
    EXPECT_EQ(SelectReportDesign(nullptr, false, tmp.path(), chosen), int(QDialog::Accepted));
    EXPECT_EQ(chosen, QStringLiteral("b-factuur.kvr"));

    // Row 0 is the standard report, which clears chosen.
    pick(0, Qt::Key_Return);
    EXPECT_EQ(SelectReportDesign(nullptr, false, tmp.path(), chosen), int(QDialog::Accepted));
    EXPECT_TRUE(chosen.isEmpty());

    QWidget anchor;
    anchor.setGeometry(300, 400, 80, 24);
    anchor.show();
    pick(1, Qt::Key_Escape);
    // Escape rejects the form and clears chosen, even though row 1 was selected.
    EXPECT_EQ(SelectReportDesign(&anchor, true, tmp.path(), chosen), int(QDialog::Rejected));
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(UtilUi, MailErrorReportAsksFirst)
{
    QList<kv::util::MailDraft> sent;
    auto handOff = [&sent](const kv::util::MailDraft& d) {
        sent << d;
        return true;
    };

    ScriptedDialogs dialogs;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Klik op Ok om de melding te e-mailen"));
    // A Cancel answer ends the report before any mail is handed off.
    EXPECT_FALSE(kv::util::MailErrorReport(QStringLiteral("Tabel ontbreekt"), QStringLiteral("Backup"), dialogs, handOff));
    EXPECT_TRUE(sent.isEmpty());

    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Foutmelding:\r\nTabel ontbreekt\r\n\r\nGaarne deze melding"));
    EXPECT_TRUE(kv::util::MailErrorReport(QStringLiteral("Tabel ontbreekt"), QStringLiteral("Backup"), dialogs, handOff));
    dialogs.verifyDone();
    ASSERT_EQ(sent.size(), 1);
    const kv::util::MailDraft& d = sent.first();
    // The draft's own to list is empty, yet the link built from it still carries a named support
    // recipient; the link is compared only up to '?'.
    EXPECT_TRUE(d.to.isEmpty());
    // The support address goes with its name, as the program names it itself.
    EXPECT_EQ(kv::util::XdgEmailArguments(d).value(1).section(u'?', 0, 0),
              QStringLiteral("mailto:Ostrevan%20support%20%3Csupport@ostrevan.nl%3E"));
    // The subject holds the program version and the sender name, and ends in a blank.
    EXPECT_EQ(d.subject, QStringLiteral("Foutmelding Kolvanta EAB " KV_PROGRAM_VERSION " Backup van %1 ").arg(kv::util::ErrorReportSenderName()));
    EXPECT_TRUE(d.body.startsWith(QStringLiteral("Foutmelding:\r\nTabel ontbreekt\r\n\r\nVul svp uw naam/adres in:")));
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 2);

    // A mail program that cannot be started is told, not passed over in silence.
    dialogs.clear();
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Klik op Ok om de melding te e-mailen"));
    EXPECT_FALSE(kv::util::MailErrorReport(QStringLiteral("Tabel ontbreekt"), QStringLiteral("Backup"), dialogs,
                                           [](const kv::util::MailDraft&) { return false; }));
    const QStringList errors = dialogs.texts(Icon::Error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1], QStringLiteral("Het e-mailprogramma kon niet worden gestart (xdg-email ontbreekt of werkt niet).\r\n"
                                        "Stuur de melding zelf naar support@ostrevan.nl."));

    // The mail program gets one mailto: link, percent-encoded as UTF-8, and each attachment; an address that
    // reads as an option is left out.
    kv::util::MailDraft draft{{QStringLiteral("a@b.nl"), QStringLiteral("--evil")}, QStringLiteral("S; rm -rf"), QStringLiteral("B"), {QStringLiteral("/tmp/x.ebu")}, {}};
    // The arguments are --utf8, the single mailto link, and one --attach pair per attachment. The
    // semicolon and blanks in the subject are percent-encoded, so they stay inside that one
    // argument.
    EXPECT_EQ(kv::util::XdgEmailArguments(draft),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("mailto:a@b.nl?subject=S%3B%20rm%20-rf&body=B"),
                           QStringLiteral("--attach"), QStringLiteral("/tmp/x.ebu")}));
    const struct
    {
        QStringList to;
        QString subject;
        QString body;
        const char* link;
    } links[] = {
        {{QStringLiteral("a@x.nl"), QStringLiteral(" b@y.nl ")}, QString(), QString(), "mailto:a@x.nl,b@y.nl"},
        {{QStringLiteral("a@x.nl")}, QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("1+1=2 & 50%\nregel\r\nregel"),
         "mailto:a@x.nl?subject=Caf%C3%A9%20%E2%82%AC&body=1%2B1%3D2%20%26%2050%25%0D%0Aregel%0D%0Aregel"},
        {{}, QString(), QStringLiteral("\u00b1"), "mailto:?body=%C2%B1"},
    };
    // mailtoLink trims blanks around addresses and joins them with commas, and leaves out an empty
    // subject or body. A bare LF becomes %0D%0A like CR-LF, and + = & % are encoded so they are
    // not read as link syntax. With no address, the link is mailto: followed directly by ?.
    for (const auto& l : links)
        EXPECT_EQ(kv::platform::mailtoLink(l.to, l.subject, l.body), QLatin1String(l.link));
}

namespace {
// Registered as the handler for http and https, so QDesktopServices delivers URLs to open instead
// of a browser. open must stay a slot, because it is found by name through Q_OBJECT and the moc
// file included at the end.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};
} // namespace

TEST(UtilUi, OpenWebPagePrefixesHttp)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    EXPECT_TRUE(kv::util::OpenWebPage(QStringLiteral("www.ostrevan.nl/support")));
    EXPECT_TRUE(kv::util::OpenWebPage(QStringLiteral("https://www.ostrevan.nl")));
    EXPECT_FALSE(kv::util::OpenWebPage(QString()));
    // The handlers are removed before the assertions, so a failed ASSERT cannot leave the catcher
    // registered after it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("http://www.ostrevan.nl/support"));
    EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("https://www.ostrevan.nl"));
}

#include "util_ui_test.moc"
