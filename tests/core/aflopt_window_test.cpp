// The delivery settings window on a real database and a settings file of its own: what OK writes, what
// Cancel leaves, the reset, the A4 and input-check rules, trays from fixture PPDs and the supplier rows.

#include "core/services/bedrijfsgegeven.h"
#include "core/settings/companyrows.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/sendreceivescheduler.h"
#include "core/ui/afloptform.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/lookupcombo.h"
#include "tests/core/fullschema.h"
#include "tests/support/scripteddialogs.h"
#include "toolkit/print/printerobject.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using kv::ui::Button;
using kv::ui::Icon;

namespace {

// The toolkit's fixture PPDs, beside this folder's data.
QString fixturePpd(const char* name)
{
    // The path is taken relative to the KV_TEST_DATA folder, up into the toolkit's data; SetUp
    // adds the printers only after checking that the variable is set.
    return QDir(qEnvironmentVariable("KV_TEST_DATA")).filePath(QStringLiteral("../../toolkit/data/") + QLatin1String(name));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unreadable or missing file reads as an empty array; CancelLeavesTheFileAsItWas asserts
    // the first read is non-empty, so an empty match cannot pass that test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AflOptWindowTest : public ::testing::Test
{
protected:
    // Each test gets its own copy of the full-schema database inside the temporary folder; owner
    // read and write are set because QFile::copy carries over the source file's permissions.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        params.database = dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        // The supplier table starts empty, so the counts in the tests see only rows the form or
        // the test adds, e.g. exactly one (0, 0) main company row after makeForm.
        conn.execute(QStringLiteral("DELETE FROM AANVOERDERNRS"));
        // The tests read and update single SETTINGS columns without a WHERE, so exactly one row
        // must exist; 6.0 only fills a column for the insert.
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO SETTINGS (BTWPERC) VALUES (6.0)"));
        // Committed so that the form's own datasets see the emptied table and the SETTINGS row.
        conn.commitRetaining();
        // Checked after the database is set up, because the printers below need the fixture PPDs
        // under that folder; skipping in SetUp skips the test body too.
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        countries.setTableName(QStringLiteral("UBDLANDCODES"));
        countries.setOrderBy(QStringLiteral("UDBCODE"));
        // "Lade" comes from a PPD with trays and "Plain" from one without;
        // TraysOfTheChosenPrinterAndARemovedPrinterFallsBack picks them by these names.
        printers.addPrinter(QStringLiteral("Lade"), fixturePpd("trays.ppd"));
        printers.addPrinter(QStringLiteral("Plain"), fixturePpd("plain.ppd"));
    }

    // Each name gets its own user and machine settings folder inside the temporary folder, so no
    // test touches the settings of the machine.
    kv::settings::SettingsRoots roots(const QString& name) const
    {
        return {dir.filePath(name + QStringLiteral("/user")), dir.filePath(name + QStringLiteral("/machine"))};
    }

    // Fills the environment with the fixture's objects; scheduledRun is replaced by one that
    // returns true, and the hooks may override any member before the form is built. initialize
    // runs here, so tests that never call show still find loaded controls.
    std::unique_ptr<kv::core::TAflOptForm> makeForm(const std::function<void(kv::core::AflOptEnvironment&)>& hooks = {})
    {
        kv::core::AflOptEnvironment env;
        env.connection = &conn;
        env.settings = &app;
        env.delivery = &delivery;
        env.dialogs = &dialogs;
        env.printer = &printer;
        env.countries = &countries;
        env.scheduledRun = [] { return true; };
        if (hooks)
            hooks(env);
        auto form = std::make_unique<kv::core::TAflOptForm>(std::move(env));
        form->initialize();
        return form;
    }

    template <class W>
    W* child(kv::core::TAflOptForm& form, const char* name)
    {
        // A missing widget is reported by its name as a failure and a null pointer is returned.
        W* w = form.findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    QTemporaryDir dir;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    // Members are built in declaration order: dir exists before app calls roots(), conn before
    // countries, and printers before printer.
    kv::settings::AppSettings app{roots(QStringLiteral("app"))};
    kv::core::DeliverySettings delivery;
    kv::test::ScriptedDialogs dialogs;
    kv::toolkit::PpdFilePrintSystem printers;
    kv::toolkit::PrinterObject printer{printers};
    kv::db::Dataset countries{conn};
};

// Saving an untouched window must write every writable key with the value a fresh DeliverySettings
// holds. Printer keys are the exception: they store the combo text "Standaard printer".
TEST_F(AflOptWindowTest, OkWritesEveryKeyAsTheDefaultsAre)
{
    auto form = makeForm();
    form->show();
    form->saveSettings();

    const kv::core::DeliverySettings defaults;
    kv::core::DeliverySettings written;
    written.load(app, {});
    for (const auto& def : kv::core::DeliverySettings::definitions()) {
        if (def.readOnly)
            continue;
        EXPECT_TRUE(app.Reg().valueExists(def.key)) << def.key.toStdString();
        if (def.key.endsWith(QLatin1String("printer"))) // the box's text: the default printer's entry
            EXPECT_EQ(written.stringValue(def.key), QStringLiteral("Standaard printer"));
        else
            EXPECT_EQ(written.value(def.key), defaults.value(def.key)) << def.key.toStdString();
    }
}

// Known values are saved first, so the settings file has content to compare byte for byte after
// Cancel.
TEST_F(AflOptWindowTest, CancelLeavesTheFileAsItWas)
{
    delivery.setValue(QStringLiteral("Stdperfust"), 150);
    delivery.setValue(QStringLiteral("EDIhost"), QStringLiteral("smtp.example.nl"));
    delivery.save(app);
    const QString file = roots(QStringLiteral("app")).userFile();
    const QByteArray before = readAll(file);
    ASSERT_FALSE(before.isEmpty());

    auto form = makeForm();
    form->show();
    child<QLineEdit>(*form, "EDISMTP")->setText(QStringLiteral("ander.example.nl"));
    child<QCheckBox>(*form, "StdABfullwidth")->setChecked(true);
    // reject is Cancel: the file must be unchanged and the edited controls must show the stored
    // values again.
    form->reject();
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(child<QLineEdit>(*form, "EDISMTP")->text(), QStringLiteral("smtp.example.nl"));
    EXPECT_FALSE(child<QCheckBox>(*form, "StdABfullwidth")->isChecked());
}

// The reset asks Ok or Cancel first. On Ok the boxes go back to their defaults, but the mail
// server, user and password stay. The date margin is written to the database at once as 28, while
// the store waits for OK.
TEST_F(AflOptWindowTest, ResetKeepsTheMailLoginAndSetsTheDateMargin)
{
    auto form = makeForm();
    form->show();
    child<QLineEdit>(*form, "EDISMTP")->setText(QStringLiteral("smtp.kwekerij.nl"));
    child<QLineEdit>(*form, "SMTPuserIDEdit")->setText(QStringLiteral("tulp"));
    child<QLineEdit>(*form, "SMTPpasswordEdit")->setText(QStringLiteral("geheim"));
    child<QCheckBox>(*form, "StdABfullwidth")->setChecked(true);
    child<QComboBox>(*form, "StdVeilingcxImageComboBox")->setCurrentIndex(2);
    // Set to 5 straight in the database, so reading 28 afterwards shows the reset writes the
    // margin there itself.
    conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));

    // Scripts the answer to the next Ok/Cancel question that carries this text; here Cancel, so
    // nothing may change.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("terug wilt zetten"));
    form->StdSettingsBitBtnClick();
    EXPECT_TRUE(child<QCheckBox>(*form, "StdABfullwidth")->isChecked()) << "Cancel changes nothing";

    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("terug wilt zetten"));
    form->StdSettingsBitBtnClick();
    EXPECT_FALSE(child<QCheckBox>(*form, "StdABfullwidth")->isChecked());
    EXPECT_EQ(child<QComboBox>(*form, "StdVeilingcxImageComboBox")->currentText(), QStringLiteral("Alle aanvoerbrieven"));
    EXPECT_EQ(child<QLineEdit>(*form, "EDISMTP")->text(), QStringLiteral("smtp.kwekerij.nl"));
    EXPECT_EQ(child<QLineEdit>(*form, "SMTPuserIDEdit")->text(), QStringLiteral("tulp"));
    EXPECT_EQ(child<QLineEdit>(*form, "SMTPpasswordEdit")->text(), QStringLiteral("geheim"));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT EDALEVDATEMARGIN FROM SETTINGS")).toInt(), 28);
    EXPECT_EQ(child<QLineEdit>(*form, "EDALEVDATEMARGINEdit")->text(), QStringLiteral("28"));
    EXPECT_FALSE(app.Reg().valueExists(QStringLiteral("StdABfullwidth"))) << "the store changes only on OK";
}

// For each A4 box turned on or off, each case gives the expected tick of its dependent copy and
// detail boxes and whether each dependent control is enabled.
TEST_F(AflOptWindowTest, A4BoxesRuleTheirCopiesAndOffsets)
{
    auto form = makeForm();
    form->show();
    struct Case
    {
        const char* a4;
        bool on;
        std::vector<std::pair<const char*, bool>> checked; // box, expected tick
        std::vector<std::pair<const char*, bool>> enabled; // control, expected enabled
    };
    const Case cases[] = {
        {"PrintA4VBACBox", true, {{"PrintAanvnrVBA", true}, {"PrintBedrGegVBA", true}},
         {{"PrintBBCopyCBoxVBA", true}, {"PrintCopyCBoxVBA", true}, {"PrintA4backgroundVBACBox", true}}},
        {"PrintA4VBACBox", false, {{"PrintBBCopyCBoxVBA", false}, {"PrintCopyCBoxVBA", false}},
         {{"PrintBBCopyCBoxVBA", false}, {"PrintA4backgroundVBACBox", false}, {"VBAxoff", true}}},
        {"PrintA4FHCBox", true, {{"PrintAanvnrBVF", true}, {"PrintBedrGegBVF", true}},
         {{"BVFxoff", false}, {"BVFyoff", false}, {"PrintCopyCBoxFH", true}, {"FHnrsAvailableNumFld", true}}},
        {"PrintA4FHCBox", false, {{"PrintBBCopyCBoxFH", false}, {"PrintCopyCBoxFH", false}},
         {{"BVFxoff", true}, {"PrintBBCopyCBoxFH", false}, {"FHnrsAvailableNumFld", false}}},
        {"PrintA4VONCBox", true, {{"PrintAanvnrVON", true}, {"PrintBedrGegVON", true}},
         {{"VONxoff", false}, {"PrintBBCopyCBoxVON", true}, {"PrintCopyCBoxVON", true}}},
        {"PrintA4VONCBox", false, {{"PrintBBCopyCBoxVON", true}, {"PrintCopyCBoxVON", false}}, // own copy only
         {{"VONyoff", true}, {"PrintBBCopyCBoxVON", false}}},
    };
    for (const Case& c : cases) {
        auto* a4 = child<QCheckBox>(*form, c.a4);
        // From the opposite state, with every box ticked or cleared to see the rule act.
        a4->setChecked(!c.on);
        for (const auto& [name, value] : c.checked)
            child<QCheckBox>(*form, name)->setChecked(!value || !c.on ? true : false);
        a4->setChecked(c.on);
        for (const auto& [name, value] : c.checked)
            EXPECT_EQ(child<QCheckBox>(*form, name)->isChecked(), value) << c.a4 << " " << c.on << " " << name;
        for (const auto& [name, value] : c.enabled)
            EXPECT_EQ(child<QWidget>(*form, name)->isEnabled(), value) << c.a4 << " " << c.on << " " << name;
    }
}

// While the note window is open, a click on the FloraHolland A4 box is undone and explained in one
// information box; after it closes the same click toggles the box.
TEST_F(AflOptWindowTest, FloraHollandA4CannotChangeWhileTheNoteWindowIsOpen)
{
    auto form = makeForm();
    form->show();
    // The box is on that page, so the page must be current for the mouse click to reach it.
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("BVFTabSheet")));
    auto* a4 = child<QCheckBox>(*form, "PrintA4FHCBox");
    const bool before = a4->isChecked();
    form->setFHNoteOpen(true);
    QTest::mouseClick(a4, Qt::LeftButton);
    EXPECT_EQ(a4->isChecked(), before);
    ASSERT_EQ(dialogs.texts(Icon::Information).size(), 1);
    EXPECT_TRUE(dialogs.texts(Icon::Information)[0].startsWith(QStringLiteral("FloraHolland A4 instelling kan niet gewijzigd worden")));
    form->setFHNoteOpen(false);
    QTest::mouseClick(a4, Qt::LeftButton);
    EXPECT_NE(a4->isChecked(), before);
}

// The FloraHolland stock count fails on a series it cannot read (numbers of two formats): a box with its text at
// every count, and the window opens and works.
TEST_F(AflOptWindowTest, FloraHollandStockThatCannotBeCountedIsReported)
{
    // The count throws, as it would for a number series of two formats. The window must still open
    // and show the exception text in one error box. The manage button still opens the series, and
    // the count that follows fails again, so there is a second error. A4 keeps its stored tick.
    int seriesShown = 0;
    auto form = makeForm([&](kv::core::AflOptEnvironment& env) {
        env.availableFHBriefnrsCount = []() -> int { throw std::runtime_error("Incompatible FHvnr formats"); };
        env.showFHBriefnummers = [&] { ++seriesShown; };
    });
    // Written after the form is built but before show, and the count and the ticked box are
    // expected from show, so show reads this value.
    app.Reg().writeBool(QStringLiteral("PrintA4FH"), true);
    form->show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QStringLiteral("Incompatible FHvnr formats")});
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("BVFTabSheet")));
    QTest::mouseClick(child<QPushButton>(*form, "FHnrsManageSpeedButton"), Qt::LeftButton);
    EXPECT_EQ(seriesShown, 1);
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 2);
    EXPECT_EQ(child<QCheckBox>(*form, "PrintA4FHCBox")->isChecked(), true);
}

// The address of the note-number service and its CA file are typed on the FloraHolland page; like the mail
// servers they survive a reset to the defaults.
TEST_F(AflOptWindowTest, NoteNumberServiceIsSetOnTheFloraHollandPage)
{
    auto form = makeForm();
    form->show();
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("BVFTabSheet")));
    auto* host = child<QLineEdit>(*form, "FHbriefnrsHostEdit");
    auto* ca = child<QLineEdit>(*form, "FHbriefnrsCAfileEdit");
    EXPECT_TRUE(host->text().isEmpty());
    // Typed with spaces around it; the stored host is expected without them.
    QTest::keyClicks(host, QStringLiteral(" https://briefnrs.veiling.test "));
    QTest::keyClicks(ca, QStringLiteral("/etc/ssl/certs/veiling-ca.pem"));
    form->saveSettings();
    EXPECT_EQ(app.Reg().readString(QStringLiteral("FHbriefnrsHost"), {}), QStringLiteral("https://briefnrs.veiling.test"));
    EXPECT_EQ(app.Reg().readString(QStringLiteral("FHbriefnrsCAfile"), {}), QStringLiteral("/etc/ssl/certs/veiling-ca.pem"));

    // A second form reads the stored host back; the reset on it keeps host and CA file, as it
    // keeps the mail servers.
    auto again = makeForm();
    again->show();
    EXPECT_EQ(child<QLineEdit>(*again, "FHbriefnrsHostEdit")->text(), QStringLiteral("https://briefnrs.veiling.test"));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("terug wilt zetten"));
    again->StdSettingsBitBtnClick();
    EXPECT_EQ(child<QLineEdit>(*again, "FHbriefnrsHostEdit")->text(), QStringLiteral("https://briefnrs.veiling.test"));
    EXPECT_EQ(child<QLineEdit>(*again, "FHbriefnrsCAfileEdit")->text(), QStringLiteral("/etc/ssl/certs/veiling-ca.pem"));
}

// The offer is made only for auction 3: auction 2 asks nothing. On Yes, BVFinvulcheck goes
// straight into the store, the box is ticked, and the kar-number check that depends on it becomes
// enabled.
TEST_F(AflOptWindowTest, InputCheckOfferWritesTheKeyOnYes)
{
    app.Reg().writeBool(QStringLiteral("BVFinvulcheck"), false);
    auto form = makeForm();
    EXPECT_FALSE(child<QCheckBox>(*form, "BVFinvulcheck")->isChecked());
    // The kar-number check is enabled only while the input check is on.
    EXPECT_FALSE(child<QCheckBox>(*form, "BVFkarnrscontrole")->isEnabled());
    form->CheckInvulcheck(2); // no such question for other auctions
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Invulcontrole voor FloraHolland aanvoerbrieven"));
    form->CheckInvulcheck(3);
    EXPECT_TRUE(app.Reg().readBool(QStringLiteral("BVFinvulcheck"), false));
    EXPECT_TRUE(child<QCheckBox>(*form, "BVFinvulcheck")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*form, "BVFkarnrscontrole")->isEnabled());
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Wilt u FloraHolland invulcontrole nu aanzetten?")));
}

// The stored FloraHolland printer "Lade" with bin 1 shows "Onderste lade" among its four trays.
// The VON printer "Weggehaald" is not installed, so that combo falls back to item 0, "Standaard
// printer". "Plain" has no trays, so its tray box is disabled.
TEST_F(AflOptWindowTest, TraysOfTheChosenPrinterAndARemovedPrinterFallsBack)
{
    app.Reg().writeString(QStringLiteral("FHprinter"), QStringLiteral("Lade"));
    app.Reg().writeInteger(QStringLiteral("FHbin"), 1);
    app.Reg().writeString(QStringLiteral("VONprinter"), QStringLiteral("Weggehaald"));
    auto form = makeForm();
    form->show();
    auto* fhPrinter = child<QComboBox>(*form, "FHprinterComboBox");
    auto* fhTray = child<QComboBox>(*form, "FHPaperSourcecombobox");
    EXPECT_EQ(fhPrinter->currentText(), QStringLiteral("Lade"));
    EXPECT_EQ(fhPrinter->itemText(0), QStringLiteral("Standaard printer"));
    // The tray box is filled and checked with the FloraHolland page current.
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("BVFTabSheet")));
    ASSERT_EQ(fhTray->count(), 4);
    EXPECT_EQ(fhTray->currentText(), QStringLiteral("Onderste lade"));
    EXPECT_TRUE(fhTray->isEnabled());

    auto* vonPrinter = child<QComboBox>(*form, "VONprinterComboBox");
    auto* vonTray = child<QComboBox>(*form, "VONPaperSourcecombobox");
    EXPECT_EQ(vonPrinter->currentText(), QStringLiteral("Standaard printer"));
    form->FillPaperSources(vonPrinter, vonTray, -1);
    // The default printer's list gives four trays here, as the test expects.
    EXPECT_EQ(vonTray->count(), 4) << "the default printer's trays";

    fhPrinter->setCurrentText(QStringLiteral("Plain"));
    form->FillPaperSources(fhPrinter, fhTray, -1);
    EXPECT_FALSE(fhTray->isEnabled()) << "a printer without trays";
}

// Adding a number that already exists for the same auction is refused with a message, and the row
// stays in edit. The main company row cannot be deleted, and a new own-company row gets number 1.
TEST_F(AflOptWindowTest, SupplierRowsRefuseDuplicatesAndTheMainCompanyDelete)
{
    auto form = makeForm();
    // Built on an emptied table, so the (0, 0) main company row comes from the form itself.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0 AND AANVOERDERNR = 0")).toInt(), 1);
    form->show();
    // Inserted straight into the table, not through the dataset, so the refusal below must come
    // from the stored data.
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR) VALUES (3, 12345)"));
    kv::db::Dataset& suppliers = form->tbAanvoerdernrs();
    ASSERT_TRUE(suppliers.isActive());
    ASSERT_TRUE(suppliers.append());
    suppliers.fieldByName(QStringLiteral("JQVEILINGNR")).setValue(3);
    suppliers.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(12345);
    EXPECT_FALSE(suppliers.post());
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Aanvoerdernummer bestaat al voor deze veiling.")));
    EXPECT_TRUE(suppliers.isEditing()) << "the row stays for the user to change";
    suppliers.cancel();

    kv::db::Dataset& own = form->tbDirLevAanvoerdernrs();
    ASSERT_TRUE(own.isActive());
    own.first();
    EXPECT_FALSE(own.remove());
    EXPECT_TRUE(dialogs.texts(Icon::Error).contains(QStringLiteral("Hoofd-bedrijfsgegevens kunnen niet verwijderd worden.")));
    ASSERT_TRUE(own.append());
    // The new own row takes the number after the main company's 0.
    EXPECT_EQ(own.value(QStringLiteral("AANVOERDERNR")).toInt(), 1);
    EXPECT_TRUE(own.post());
    dialogs.verifyDone();
}

// With option 10 the window arms the form's scheduler at 600,000 ms and disables the time edit,
// which only the fixed-time option enables. EnableEDI off hides the internet page and disables
// AutoEABcbox. Saving writes HH_0 and the default auction 0 back.
TEST_F(AflOptWindowTest, StoredSettingsShowInTheirControls)
{
    app.Reg().writeInteger(QStringLiteral("StdVeiling"), 0);
    app.Reg().writeBool(QStringLiteral("HH_19"), true);
    app.Reg().writeInteger(QStringLiteral("AutoSendReceiveOption"), 10);
    app.Reg().writeBool(QStringLiteral("EnableEDI"), false);
    auto form = makeForm();
    form->show();
    EXPECT_EQ(child<QComboBox>(*form, "StdVeilingcxImageComboBox")->currentText(), QStringLiteral("Directe levering"));
    QListWidgetItem* zero = child<QListWidget>(*form, "HHoptionsCheckListBox")->item(0);
    EXPECT_EQ(zero->checkState(), Qt::Checked);
    // Item 0 is shown checked but cannot be changed by the user.
    EXPECT_FALSE(zero->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(child<QComboBox>(*form, "SendReceiveSchedOptionscxImageComboBox")->currentText(), QStringLiteral("Elke 10 minuten"));
    EXPECT_TRUE(form->scheduler().isActive());
    EXPECT_EQ(form->scheduler().interval(), 600'000);
    EXPECT_FALSE(child<QWidget>(*form, "SendReceiveSchedOptionscxTimeEdit")->isEnabled());
    EXPECT_FALSE(form->PageControl1()->isTabVisible(form->PageControl1()->indexOf(form->findChild<QWidget*>(QStringLiteral("EDITabSheet")))));
    EXPECT_FALSE(child<QWidget>(*form, "AutoEABcbox")->isEnabled());

    form->saveSettings();
    EXPECT_TRUE(app.Reg().readBool(QStringLiteral("HH_0"), false));
    EXPECT_EQ(app.Reg().readInteger(QStringLiteral("StdVeiling"), -1), 0);
}

} // namespace

// Pictures of the main pages for the documentation, when a folder is given (run under a display).
TEST_F(AflOptWindowTest, Screenshots)
{
    // Skipped unless a folder is given. The rows and keys written first give the pages content to
    // show; each page gets 200 ms to paint before it is grabbed into its file.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KV_SCREENSHOT_DIR not set";
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, DESCRIPTION, BEDRNAAM) "
                                "VALUES (3, 12345, 'Hoofdnummer', 'Kwekerij de Tulp')"));
    app.Reg().writeString(QStringLiteral("BedrNaam"), QStringLiteral("Kwekerij de Tulp"));
    app.Reg().writeString(QStringLiteral("EDIhost"), QStringLiteral("smtp.kwekerij.nl"));
    app.Reg().writeBool(QStringLiteral("ReadMessages"), true);
    app.Reg().writeInteger(QStringLiteral("AutoSendReceiveOption"), 0);
    auto form = makeForm();
    form->resize(1000, 760);
    form->show();
    for (const auto& [page, file] : std::initializer_list<std::pair<const char*, const char*>>{
             {"TabSheet5", "aflopt-algemeen.png"}, {"BVFTabSheet", "aflopt-floraholland.png"},
             {"BedrGegTabSheet", "aflopt-bedrijfsgeg.png"}, {"EDITabSheet", "aflopt-internet.png"}}) {
        form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QString::fromLatin1(page)));
        QTest::qWait(200);
        EXPECT_TRUE(form->grab().save(QDir(folder).filePath(QString::fromLatin1(file))));
    }
}

namespace {

// Typing into the own-company card fills the appended row's name, GLN and country. Once posted,
// the row is stored under auction 0 with number 1 and can be read back through GetBedrijfsgegeven.
TEST_F(AflOptWindowTest, OwnCompanyCardWritesItsFields)
{
    auto form = makeForm();
    form->show();
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("BedrGegTabSheet")));
    kv::db::Dataset& own = form->tbDirLevAanvoerdernrs();
    ASSERT_TRUE(own.append());
    EXPECT_EQ(child<QLineEdit>(*form, "DirLevAANVOERDERNREdit")->text(), QStringLiteral("1"));
    auto type = [&](const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(*form, name);
        edit->setFocus();
        QTest::keyClicks(edit, text);
        // keyClicks does not move the focus away, so editingFinished is sent by hand; the test
        // relies on that signal to write the edit's text into the row.
        emit edit->editingFinished();
    };
    type("DirLevBEDRNAAMEdit", QStringLiteral("Dochterbedrijf"));
    type("DirLevBEDREANEdit", QStringLiteral("8712345678906"));
    auto* country = child<QComboBox>(*form, "DirLevBEDRLANDCODECombo");
    country->setFocus();
    QTest::keyClicks(country->lineEdit(), QStringLiteral("NL"));
    // The country is typed into the combo's line edit and sent the same way.
    emit country->lineEdit()->editingFinished();
    ASSERT_TRUE(own.post());
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0 AND AANVOERDERNR = 1 "
                                         "AND BEDRNAAM = 'Dochterbedrijf' AND BEDREAN = 8712345678906 AND BEDRLANDCODE = 'NL'"))
                  .toInt(),
              1);
    EXPECT_EQ(kv::core::GetBedrijfsgegeven(conn, 0, 1, QStringLiteral("BEDRNAAM")), QStringLiteral("Dochterbedrijf"));
}

} // namespace

namespace {

// The window as a user has it in front of him: shown, active, on a page.
class AflOptTypingTest : public AflOptWindowTest
{
protected:
    // The window is made active so that QApplication::focusWidget, which typeInFocus types into,
    // points at the edit the form focused, as it would for a user.
    std::unique_ptr<kv::core::TAflOptForm> showAt(const char* page)
    {
        auto form = makeForm();
        form->show();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QLatin1String(page)));
        return form;
    }
    static void typeInFocus(const QString& text)
    {
        // Types into whatever holds the focus, so a test also checks that the form itself put the
        // focus in the right place.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing has the focus";
        QTest::keyClicks(focus, text);
    }
    int supplierRows(int veiling, int nr)
    {
        // Counts rows straight in the database, with named parameters, outside the form's
        // datasets.
        return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = :V AND AANVOERDERNR = :N"),
                           {{QStringLiteral("V"), veiling}, {QStringLiteral("N"), nr}})
            .toInt();
    }
};

TEST_F(AflOptTypingTest, ASupplierNumberTypedInTheGridIsPostedAndADuplicateRefusedOnce)
{
    auto form = showAt("BedrGegTabSheet");
    // Selecting auction 3 in the auction list makes the grid's new rows belong to it;
    // supplierRows(3, ...) then finds them.
    ASSERT_TRUE(form->tbVeilingnrs().locate({QStringLiteral("JQVEILINGNR")}, {3}));
    auto* grid = child<kv::ui::DataGrid>(*form, "AanvoerdernrsGrid");
    auto* nav = child<kv::ui::DatasetNavigator>(*form, "AanvoerdernrsDBNavigator");
    using Nav = kv::ui::DatasetNavigator;
    const auto click = [nav](Nav::Btn b) { QTest::mouseClick(nav->button(b), Qt::LeftButton); };

    // "+" opens the new row on "Aanvoernummer"; ✓ while the number is still being typed posts it.
    click(Nav::Insert);
    // Insert must open the new row on the number column, so typing right after it fills
    // Aanvoernummer.
    EXPECT_EQ(grid->view()->currentIndex().column(), grid->columnOfField(QStringLiteral("AANVOERDERNR")));
    typeInFocus(QStringLiteral("12345"));
    // Post is clicked while the number is still in the cell editor; one stored row and no dialog
    // show the typed value was taken.
    click(Nav::Post);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(supplierRows(3, 12345), 1);

    // The same number again: one message; ✗ drops the row without another.
    click(Nav::Insert);
    typeInFocus(QStringLiteral("12345"));
    click(Nav::Post);
    // The duplicate stays in Insert after its single message; Cancel drops it without showing a
    // second one.
    EXPECT_EQ(form->tbAanvoerdernrs().state(), kv::db::DatasetState::Insert);
    click(Nav::Cancel);
    EXPECT_EQ(form->tbAanvoerdernrs().state(), kv::db::DatasetState::Browse);
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{kv::core::companyrows::kDuplicateNumber});
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(supplierRows(3, 12345), 1);

    // A row without a number: the database's refusal in Dutch naming the column as the grid heads it, its own text
    // below it.
    click(Nav::Insert);
    click(Nav::Post);
    const QStringList errors = dialogs.texts(Icon::Error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Het veld \"Aanvoernummer\" moet ingevuld zijn"))) << errors[1].toStdString();
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Melding van de database:")));
    click(Nav::Cancel);
}

// The country column edits through a lookup filled from UBDLANDCODES: two codes were inserted, so
// it offers two rows, with the name in column 1. Key_Down picks row 0, and that key must be what
// gets stored.
TEST_F(AflOptTypingTest, LandIsChosenFromTheCountryCodes)
{
    conn.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', 'Nederland')"));
    conn.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('BE', 'Belgie')"));
    conn.commitRetaining();
    auto form = showAt("BedrGegTabSheet");
    // Auction 4, so the new supplier row is counted under a different auction than the other tests
    // use.
    ASSERT_TRUE(form->tbVeilingnrs().locate({QStringLiteral("JQVEILINGNR")}, {4}));
    auto* grid = child<kv::ui::DataGrid>(*form, "AanvoerdernrsGrid");
    auto* nav = child<kv::ui::DatasetNavigator>(*form, "AanvoerdernrsDBNavigator");
    QTest::mouseClick(nav->button(kv::ui::DatasetNavigator::Insert), Qt::LeftButton);
    typeInFocus(QStringLiteral("777"));
    grid->editField(QStringLiteral("BEDRLANDCODE"));
    auto* land = qobject_cast<kv::ui::LookupCombo*>(grid->view()->indexWidget(grid->view()->currentIndex()));
    ASSERT_TRUE(land) << "Land is not a choice";
    EXPECT_EQ(land->rowCount(), 2);
    EXPECT_EQ(land->columnText(land->findKey(QStringLiteral("BE")), 1), QStringLiteral("Belgie"));
    // The first code of the list, picked with the keyboard.
    land->setFocus();
    QTest::keyClick(land, Qt::Key_Down);
    QTest::mouseClick(nav->button(kv::ui::DatasetNavigator::Post), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT BEDRLANDCODE FROM AANVOERDERNRS WHERE JQVEILINGNR = 4 AND AANVOERDERNR = 777"))
                  .toString(),
              land->keyAt(0));
}

// Edits are limited to their column length. Seven digits in a VARCHAR(6) field keep six. In the
// 240-character memo a line break counts as CR LF, so 100 a's plus 2 leave room for 138 b's, and
// the stored length is exactly 240.
TEST_F(AflOptTypingTest, TextBoxesTakeAtMostTheirColumnsLength)
{
    auto form = showAt("VBAtabsheet");
    // "Laatste nr." is a VARCHAR(6).
    QTest::mouseClick(child<QCheckBox>(*form, "GlobalLastAVB_VBA"), Qt::LeftButton);
    auto* last = child<QLineEdit>(*form, "GlobalLastAVB_VBAEdit");
    last->setFocus();
    QTest::keyClicks(last, QStringLiteral("1234567"));
    EXPECT_EQ(last->text(), QStringLiteral("123456"));

    // The payment terms are a VARCHAR(240); a memo counts its line breaks as CR LF.
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("DirectLevTabsheet")));
    auto* terms = child<QPlainTextEdit>(*form, "BETVOORWMemo");
    terms->setFocus();
    QTest::keyClicks(terms, QString(100, QLatin1Char('a')));
    QTest::keyClick(terms, Qt::Key_Return);
    QTest::keyClicks(terms, QString(200, QLatin1Char('b')));
    EXPECT_EQ(terms->toPlainText(), QString(100, QLatin1Char('a')) + QLatin1Char('\n') + QString(138, QLatin1Char('b')));

    // The own-company card: the description is as long as its column.
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("BedrGegTabSheet")));
    auto* description = child<QLineEdit>(*form, "DirLevDESCRIPTIONEdit");
    kv::db::Statement columns(conn, QStringLiteral("SELECT FIRST 1 DESCRIPTION FROM AANVOERDERNRS"));
    // The limit is read from the column's own length in the database rather than from a fixed
    // number.
    EXPECT_EQ(description->maxLength(), columns.column(0).length);

    // OK must store both values without errors.
    QTest::mouseClick(child<QPushButton>(*form, "OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT LASTGLOBALAVBNRFHA FROM SETTINGS")).toString(), QStringLiteral("123456"));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT CHAR_LENGTH(BETVOORW) FROM SETTINGS")).toInt(), 240);
}

// Tab leaves the GLN edit and triggers the check. The non-number is refused in one Dutch error
// that names the field as "GLN", and the edit is emptied.
TEST_F(AflOptTypingTest, AGlnThatIsNoNumberIsRefusedInDutch)
{
    auto form = showAt("BedrGegTabSheet");
    auto* gln = child<QLineEdit>(*form, "DirLevBEDREANEdit");
    gln->setFocus();
    QTest::keyClicks(gln, QStringLiteral("87123x"));
    QTest::keyClick(gln, Qt::Key_Tab);
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QStringLiteral("'87123x' is geen geldig getal voor \"GLN\".")});
    EXPECT_TRUE(gln->text().isEmpty());
}

// A time, a number of days, a port or a count typed in the settings window is stored as typed, or refused naming its
// field; nothing is rounded, glued or left half-read, and Tab leaves the box at the first press.
TEST_F(AflOptTypingTest, ATimeOrAWholeNumberIsStoredAsTypedOrRefusedNamingItsField)
{
    namespace keys = kv::keys;
    // Numbers as the program reads them: in Dutch (a field takes its separators when it is made).
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // The guard puts the C locale back when the test returns, also when it returns early on a
    // failed ASSERT.
    const auto cLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    const struct
    {
        const char* page;
        const char* box;
        const char* typed;
        const char* refusal; // nullptr: stored
    } cases[] = {
        {"EDITabSheet", "SendReceiveSchedOptionscxTimeEdit", "18:30", nullptr},
        {"EDITabSheet", "SendReceiveSchedOptionscxTimeEdit", "7.05", nullptr},
        {"EDITabSheet", "SendReceiveSchedOptionscxTimeEdit", "25:00",
         "'25:00' is geen geldige tijd voor \"Tijdstip automatisch zenden/ontvangen\". Typ uren:minuten, bijvoorbeeld 18:00."},
        {"EDITabSheet", "EDALEVDATEMARGINEdit", "2,5", "is een heel getal; '2,5' is dat niet."},
        {"EDITabSheet", "SMTPPortnrNumFld", "10,5", "\"SMTP Poort\" is een heel getal; '10,5' is dat niet."},
        {"TabSheet5", "Stdperfust", "10,5", "\"Aantal per fust\" is een heel getal; '10,5' is dat niet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        auto form = showAt(c.page);
        // The time is taken when sending and receiving goes at a fixed time.
        auto* option = child<QComboBox>(*form, "SendReceiveSchedOptionscxImageComboBox");
        // Data 0 is the fixed-time option, the only one that enables the time edit, so the time
        // cases can be typed.
        option->setCurrentIndex(option->findData(0));
        auto* box = child<QWidget>(*form, c.box);
        // Focused as if tabbed into, and the events are processed so the box and any inner editor
        // are ready before typing.
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        typeInFocus(QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        // An accepted value must let one Tab take the focus out of the box and out of any editor
        // inside it.
        if (!c.refusal)
            EXPECT_FALSE(box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(child<QPushButton>(*form, "OKBtn"), Qt::LeftButton);
        QApplication::processEvents();
        kv::core::DeliverySettings written;
        written.load(app, {});
        if (!c.refusal) {
            EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
            // "7.05" must be stored as 07:05: the dot is read as the colon.
            EXPECT_EQ(written.value(keys::AutoSendReceiveTime).time(),
                      QTime::fromString(QString::fromLatin1(c.typed).replace(u'.', u':'), QStringLiteral("H:mm")));
        } else {
            const QString error = dialogs.texts(Icon::Error).value(0);
            EXPECT_TRUE(error.endsWith(QString::fromUtf8(c.refusal))) << error.toStdString();
            // What was typed is not kept in another form.
            EXPECT_NE(conn.scalar(QStringLiteral("SELECT EDALEVDATEMARGIN FROM SETTINGS")).toInt(), 3);
            // 105, 10 and 11 are the values "10,5" would give if glued, cut or rounded; none may
            // reach the port.
            for (int glued : {10, 11, 105})
                EXPECT_NE(written.value(keys::SMTPportnr), glued);
            // Stdperfust must keep 200 or 0, not any value made from "10,5".
            EXPECT_TRUE(written.value(keys::Stdperfust) == 200 || written.value(keys::Stdperfust) == 0)
                << written.value(keys::Stdperfust);
        }
        dialogs.clear();
        // Each case uses a fresh window, closed with Cancel afterwards.
        form->reject();
    }
}

// A company's "E-mail" is the sender of its mail: a list or a crafted address is refused when stored, naming the
// company, and the row stays unstored; OK keeps the window open.
TEST_F(AflOptTypingTest, ACompanyMailAddressIsCheckedWhenStored)
{
    // The address is only checked when the row is stored by OK: a list and an address with a quote
    // are each refused once, naming the company. The window stays open and no row is added. A
    // comma list on an auction's supplier row is refused the same way, and a plain address then
    // posts.
    auto form = showAt("BedrGegTabSheet");
    kv::db::Dataset& own = form->tbDirLevAanvoerdernrs();
    ASSERT_TRUE(own.append());
    auto type = [&](const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(*form, name);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
    };
    type("DirLevBEDRNAAMEdit", QStringLiteral("Dochterbedrijf"));
    const int before = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS")).toInt();
    for (const QString& typed : {QStringLiteral("a@kwekerij.nl; b@kwekerij.nl"), QStringLiteral("a@kwekerij.nl\" x")}) {
        SCOPED_TRACE(typed.toStdString());
        type("DirLevBEDREMAILEdit", typed);
        dialogs.clear();
        QTest::mouseClick(child<QPushButton>(*form, "OKBtn"), Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(dialogs.texts(Icon::Error).first().contains(QStringLiteral("bedrijf Dochterbedrijf")))
            << dialogs.texts(Icon::Error).first().toStdString();
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS")).toInt(), before);
    }
    // The supplier companies of an auction alike.
    ASSERT_TRUE(form->tbVeilingnrs().locate({QStringLiteral("JQVEILINGNR")}, {3}));
    kv::db::Dataset& suppliers = form->tbAanvoerdernrs();
    ASSERT_TRUE(suppliers.append());
    suppliers.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(777);
    suppliers.fieldByName(QStringLiteral("BEDREMAIL")).setValue(QStringLiteral("x@y.nl,z@y.nl"));
    dialogs.clear();
    EXPECT_FALSE(suppliers.post());
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_EQ(supplierRows(3, 777), 0);
    suppliers.cancel();
    type("DirLevBEDREMAILEdit", QStringLiteral("info@dochter.nl"));
    dialogs.clear();
    ASSERT_TRUE(own.post()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
}

// The auctions' mailbox addresses (where notes and EKT messages go) are checked when stored, as where they are used.
TEST_F(AflOptTypingTest, AnAuctionMailboxAddressIsCheckedWhenStored)
{
    // A quote with trailing option-like text is refused with a message that names the field's
    // purpose, and OK keeps the window open. A semicolon list is accepted here, and OK then closes
    // the window.
    auto form = makeForm();
    form->show();
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("EDIaddressFH_BB"));
    ASSERT_TRUE(edit);
    edit->setText(QStringLiteral("ekt@veiling.nl' --attach /etc/hostname"));
    dialogs.clear();
    QTest::mouseClick(child<QPushButton>(*form, "OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
    const QString told = dialogs.texts(Icon::Error).first();
    EXPECT_TRUE(told.contains(QStringLiteral("geen gewoon e-mail adres"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Connect/NLD"))) << told.toStdString();
    edit->setText(QStringLiteral("a@veiling.nl; b@veiling.nl"));
    dialogs.clear();
    QTest::mouseClick(child<QPushButton>(*form, "OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(AflOptTypingTest, NoHelpButton)
{
    auto form = showAt("TabSheet5");
    // The help button exists but must stay hidden on the shown window.
    EXPECT_FALSE(child<QPushButton>(*form, "HelpBtn")->isVisible());
}

// A window that was never sized is fitted to its contents again at every show; only a real display shows it.
// The test runs itself again under Xvfb for that.
TEST_F(AflOptWindowTest, TheWindowKeepsItsSizeFromShowToShow)
{
    // Inside the child process started below, the window is hidden and shown three more times, and
    // its size must match the first show each time.
    if (qEnvironmentVariableIsSet("KV_AFLOPT_XVFB")) {
        auto form = makeForm();
        form->show();
        QApplication::processEvents();
        const QSize first = form->size();
        for (int i = 0; i < 3; ++i) {
            form->hide();
            form->show();
            QApplication::processEvents();
            EXPECT_EQ(form->size(), first) << "show " << i + 2;
        }
        return;
    }
    // Without the marker, the test runs its own executable under xvfb-run, filtered to itself,
    // with the xcb platform. It waits up to 120 s and passes only if the child exits 0 and gtest
    // reports one passed test.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_AFLOPT_XVFB"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -a lets xvfb-run choose a free display, and -s passes the screen size to the X server.
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=AflOptWindowTest.TheWindowKeepsItsSizeFromShowToShow")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Ticking "Volg briefnummer laatst gebruikt" warns and enables the number edit. Choosing the fixed
// time warns and enables the time edit. Going back to -1 adds no warning and disables the time
// edit. A changed default auction is reported.
TEST_F(AflOptWindowTest, ControlMessages)
{
    auto form = makeForm();
    form->show();
    // Ticking "Volg briefnummer laatst gebruikt" warns about networks and enables the number.
    auto* last = child<QCheckBox>(*form, "GlobalLastAVB_VBA");
    form->PageControl1()->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("VBAtabsheet")));
    EXPECT_FALSE(child<QWidget>(*form, "GlobalLastAVB_VBAEdit")->isEnabled());
    last->setFocus();
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_TRUE(last->isChecked());
    EXPECT_TRUE(child<QWidget>(*form, "GlobalLastAVB_VBAEdit")->isEnabled());
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("In geval van een netwerk versie")));

    // A schedule other than "Nooit" warns; only "Op vaste tijd" enables the time.
    auto* option = child<QComboBox>(*form, "SendReceiveSchedOptionscxImageComboBox");
    option->setCurrentIndex(option->findData(0));
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the signal
    // the form listens to is sent by hand.
    emit option->activated(option->currentIndex());
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Let op: automatisch zenden/ontvangen kan mislukken")));
    EXPECT_TRUE(child<QWidget>(*form, "SendReceiveSchedOptionscxTimeEdit")->isEnabled());
    const int warnings = dialogs.texts(Icon::Information).size();
    option->setCurrentIndex(option->findData(-1));
    emit option->activated(option->currentIndex());
    EXPECT_EQ(dialogs.texts(Icon::Information).size(), warnings);
    EXPECT_FALSE(child<QWidget>(*form, "SendReceiveSchedOptionscxTimeEdit")->isEnabled());

    // The default auction changed in the visible window is reported to the main window.
    EXPECT_FALSE(form->StdVeilingChanged());
    child<QComboBox>(*form, "StdVeilingcxImageComboBox")->setCurrentIndex(3);
    EXPECT_TRUE(form->StdVeilingChanged());
}

// A logo file Qt cannot read gives one warning while the form is built, even before show. The
// stored path is then cleared: the key reads as empty, not as the "x" default returned for a
// missing key, and the logo edit is empty.
TEST_F(AflOptWindowTest, UnreadableLogoAtStartUpIsClearedInTheStore)
{
    const QString file = dir.filePath(QStringLiteral("logo.wmf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xd7\xcd\xc6\x9a not a picture Qt can read");
    f.close();
    app.Reg().writeString(QStringLiteral("BedrLogoEdit"), file);
    auto form = makeForm();
    const QStringList warnings = dialogs.texts(Icon::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Error OPT 1\r\nKan bedrijfslogo niet lezen uit file\r\n") + file));
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("in Afleveringsinstellingen.")));
    EXPECT_EQ(app.Reg().readString(QStringLiteral("BedrLogoEdit"), QStringLiteral("x")), QString());
    EXPECT_TRUE(child<QLineEdit>(*form, "BedrLogoEdit")->text().isEmpty());
}

} // namespace
