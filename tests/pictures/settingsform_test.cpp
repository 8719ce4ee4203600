// "Instellingen Beeldveilen" on a real database and settings store: every key stored from its control, Cancel
// and the close box, the standard settings, the GLN and address checks, the dependent controls and the
// device lists (a fake list, and SANE's own test backend).

#include "camera/camerakeys.h"
#include "camera/sdksettings.h"
#include "core/settings/picturekeys.h"
#include "pictures/picturesettings.h"
#include "pictures/picturefiles.h"
#include "pictures/picturesettingsrows.h"
#include "pictures/ui/imagessettingsform.h"
#include "platform/capture/capturedevices.h"
#include "platform/db/dataset.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/stringcipher.h"
#include "platform/ui/lookupcombo.h"
#include "tests/pictures/picturesfixture.h"
#include "tests/support/typing.h"
#include "toolkit/ui/fieldcontrols.h"
#include "toolkit/ui/numfld.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace kv;
namespace pic = kv::pictures;
using kv::toolkit::TNumFld;
using kv::toolkit::TRadioGrpFld;
using kv::ui::Button;

namespace {

// The picture settings' names, not the typed keys of the other settings areas.
namespace keys = kv::keys;

// Capture devices with fixed lists that each test sets. videoFormats records every index/instance
// pair it is asked about in asked.
class FakeDevices : public kv::capture::CaptureDevices
{
public:
    QStringList videoInputs() override { return inputs; }
    QList<kv::capture::VideoFormat> videoFormats(int index, int instance) override
    {
        asked << QStringLiteral("%1/%2").arg(index).arg(instance);
        // QList::value returns an empty list for an index past formats, so an input without an
        // entry has no formats.
        return formats.value(index);
    }
    QList<kv::capture::ScannerDevice> scannerDevices() override { return scanners; }

    QStringList inputs;
    QList<QList<kv::capture::VideoFormat>> formats;
    QList<kv::capture::ScannerDevice> scanners;
    QStringList asked;
};

// Adds to the module fixture with its database connection. Each test gets its own settings store
// in the temporary directory, a known company GLN, an image number prefix and next number, folder
// defaults and fake device lists.
class SettingsFormTest : public kv::test::AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // If the base setup failed or skipped, conn and mod may be unusable, so nothing more is
        // prepared.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Both the user root and the machine root lie in the test's temporary directory, so every
        // store written here starts empty.
        app = std::make_unique<settings::AppSettings>(
            settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        app->setUp();
        // The GLN row for auction 0, supplier 0 is the one the form shows. UPDATE OR INSERT ...
        // MATCHING keeps setup repeatable when the row already exists.
        conn.execute(QStringLiteral("UPDATE OR INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                    "VALUES (0, 0, 8712345678901) MATCHING (JQVEILINGNR, AANVOERDERNR)"));
        // The UPDATE below needs a SETTINGS row to change, so one is inserted when the table is
        // empty.
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO SETTINGS (NEXTIMAGEIDNR) VALUES (1)"));
        conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 1234"));
        // Commits the seeded values so the form reads them, while the transaction's context stays
        // open.
        conn.commitRetaining();
        folders.pictures = m_dir.filePath(QStringLiteral("docs/beelden/"));
        folders.postbox = m_dir.filePath(QStringLiteral("docs/beeldenpostbus/"));
        folders.imports = m_dir.filePath(QStringLiteral("Afbeeldingen/"));
        devices.inputs = {QStringLiteral("Cam A"), QStringLiteral("Cam B")};
        // Cam A offers two formats and Cam B none. VideoInputsAndTheirFormats relies on the empty
        // second list.
        devices.formats = {{{QStringLiteral("YUY2"), 640, 480}, {QStringLiteral("MJPG"), 1280, 720}}, {}};
        devices.scanners = {{QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("tester"), QStringLiteral("virtual")},
                            {QStringLiteral("test:1"), QStringLiteral("Noname"), QStringLiteral("tester"), QStringLiteral("virtual")}};
    }

    void TearDown() override
    {
        // The window holds pointers to conn, app, dialogs and mod, so it is destroyed before the
        // base teardown releases them.
        window.reset();
        AflevDModTest::TearDown();
    }

    // Replaces any open window with a new one built from the fixture's state. devs, when given,
    // replaces the fake device list. The returned reference lasts only until the next open or the
    // teardown.
    pic::TImagesSettingsForm& open(kv::capture::CaptureDevices* devs = nullptr)
    {
        // The old window is destroyed before the new one is built and reads the store.
        window.reset();
        pic::ImagesSettingsEnvironment env;
        env.connection = &conn;
        env.settings = app.get();
        env.dialogs = &dialogs;
        env.aflev = mod.get();
        env.devices = devs ? devs : &devices;
        env.folders = folders;
        // chooseFolder is copied at this point, so a test must set it before calling open.
        env.chooseFolder = chooseFolder;
        window = std::make_unique<pic::TImagesSettingsForm>(std::move(env));
        window->show();
        return *window;
    }

    // Looks up a named widget of the current window. When it is missing, the test is marked failed
    // but keeps running, and the caller gets nullptr.
    template <class W>
    W* child(const QString& name)
    {
        W* w = window->findChild<W*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    void click(const QString& button) { child<QPushButton>(button)->click(); }

    // Raw bytes of the user settings file, or empty when it does not exist. Tests compare these
    // before and after to show that nothing was written.
    QByteArray storeFile() const
    {
        QFile f(app->Reg().roots().userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QVariant column(const QString& sql) { return conn.scalar(sql); }

    std::unique_ptr<settings::AppSettings> app;
    pic::PictureFolderDefaults folders;
    FakeDevices devices;
    std::function<QString(QWidget*, const QString&)> chooseFolder;
    std::unique_ptr<pic::TImagesSettingsForm> window;
};

// Puts a value different from the shown one into the control of def; the value OK must store.
QVariant changeControl(pic::TImagesSettingsForm& w, const pic::PictureSettings::Definition& def, int n)
{
    // The cases test the control's runtime type in order. QFontComboBox is a QComboBox, so it and
    // LookupCombo are matched before the general combo case.
    QWidget* c = w.control(def.key);
    if (auto* box = qobject_cast<QCheckBox*>(c)) {
        box->setChecked(!box->isChecked());
        return box->isChecked();
    }
    if (auto* toggle = qobject_cast<QToolButton*>(c); toggle && toggle->isCheckable()) {
        toggle->setChecked(!toggle->isChecked());
        return toggle->isChecked();
    }
    if (auto* panel = qobject_cast<pic::ColorPanel*>(c)) {
        panel->setColor(QColor(1, 2, n % 256));
        // The stored integer has red in the low byte and blue in the high byte. For n = 5,
        // QColor(1,2,5) is expected as 0x050201.
        return 0x000201 | ((n % 256) << 16);
    }
    if (auto* field = qobject_cast<TNumFld*>(c)) {
        // The midpoint always lies within the field's range. Float settings round it to one
        // decimal, so 0.5 to 3 gives 1.75 and then 1.8. Others add one to the rounded midpoint, so
        // 2 to 10000 gives 5002.
        const double middle = double(field->min() + field->max()) / 2.0;
        if (def.kind == pic::PictureSettings::Kind::Float) {
            field->setValue(std::round(middle * 10) / 10);
            return std::round(middle * 10) / 10;
        }
        const int v = int(std::lround(middle)) + 1;
        field->setValue(v);
        // A number field backing a String setting is expected to be stored as decimal text.
        return def.kind == pic::PictureSettings::Kind::String ? QVariant(QString::number(v)) : QVariant(v);
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(c)) {
        memo->setPlainText(QStringLiteral("Regel 1\nRegel 2"));
        // Lines typed with \n are expected to be stored with \r\n line ends.
        return QStringLiteral("Regel 1\r\nRegel 2");
    }
    if (auto* font = qobject_cast<QFontComboBox*>(c)) {
        font->setEditText(QStringLiteral("DejaVu Sans"));
        return QStringLiteral("DejaVu Sans");
    }
    if (auto* lookup = qobject_cast<kv::ui::LookupCombo*>(c)) {
        lookup->setEditText(QStringLiteral("S%1").arg(n % 100));
        return QStringLiteral("S%1").arg(n % 100);
    }
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        // Switching between index 1 and index 2 always gives a different index from the current
        // one.
        combo->setCurrentIndex(combo->currentIndex() == 1 ? 2 : 1);
        return combo->currentIndex();
    }
    if (auto* list = qobject_cast<QListWidget*>(c)) {
        // For the video format list this needs at least two rows. The refresh before the loop
        // provides them for Cam A.
        list->setCurrentRow(1);
        return 1;
    }
    if (auto* group = qobject_cast<TRadioGrpFld*>(c)) {
        // Moves to the next radio item, wrapping round. Category items 0, 1, 2 are stored as -1,
        // 1, 4, and a subject item is stored as its index minus one.
        const int next = (group->itemIndex() + 1) % int(group->items().size());
        group->setItemIndex(next);
        if (def.key == keys::StdCategoryIndex.name())
            return QList<int>{-1, 1, 4}.at(next);
        if (def.key == keys::StdSubjectIndex.name())
            return next - 1;
        return next;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        QString text = QStringLiteral("waarde %1").arg(n);
        // The photo service fields must pass the address check on OK, so they get a well-formed
        // address. The font size field gets a number, which is stored as an integer.
        if (def.key.startsWith(QLatin1String("FotoDienst")))
            text = QStringLiteral("foto%1@example.nl").arg(n);
        else if (def.key == keys::StdImageFontSize.name())
            text = QStringLiteral("17");
        edit->setText(text);
        return def.key == keys::StdImageFontSize.name() ? QVariant(17) : QVariant(text);
    }
    // A control type this helper does not handle fails the test instead of leaving the key
    // unchanged.
    ADD_FAILURE() << "no control for " << def.key.toStdString();
    return {};
}

// What the control of key shows, as the setting's value.
QVariant shownValue(pic::TImagesSettingsForm& w, const pic::PictureSettings::Definition& def)
{
    QWidget* c = w.control(def.key);
    if (auto* box = qobject_cast<QCheckBox*>(c))
        return box->isChecked();
    if (auto* toggle = qobject_cast<QToolButton*>(c); toggle && toggle->isCheckable())
        return toggle->isChecked();
    // The colour is turned into its stored integer so that it compares with changeControl's value.
    if (auto* panel = qobject_cast<pic::ColorPanel*>(c))
        return pic::storedFromColor(panel->color());
    if (auto* field = qobject_cast<TNumFld*>(c)) {
        if (def.kind == pic::PictureSettings::Kind::Float)
            return double(field->value());
        const int v = int(std::lround(double(field->value())));
        return def.kind == pic::PictureSettings::Kind::String ? QVariant(QString::number(v)) : QVariant(v);
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(c))
        return memo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    if (auto* lookup = qobject_cast<kv::ui::LookupCombo*>(c))
        return lookup->currentKey();
    if (auto* combo = qobject_cast<QComboBox*>(c))
        return qobject_cast<QFontComboBox*>(c) ? QVariant(combo->currentText()) : QVariant(combo->currentIndex());
    if (auto* list = qobject_cast<QListWidget*>(c))
        return list->currentRow();
    if (auto* group = qobject_cast<TRadioGrpFld*>(c)) {
        if (def.key == keys::StdCategoryIndex.name())
            return QList<int>{-1, 1, 4}.value(group->itemIndex(), -1);
        if (def.key == keys::StdSubjectIndex.name())
            return group->itemIndex() - 1;
        return group->itemIndex();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(c))
        return def.key == keys::StdImageFontSize.name() ? QVariant(edit->text().toInt()) : QVariant(edit->text());
    return {};
}

// Doubles compare within 1e-9. Everything else compares as text, so 17 and "17" count as equal.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return std::fabs(a.toDouble() - b.toDouble()) < 1e-9;
    return a.toString() == b.toString();
}

TEST_F(SettingsFormTest, OkStoresEveryKeyAndTheWindowShowsThemAgain)
{
    pic::TImagesSettingsForm& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Instellingen Beeldveilen"));
    // Without a refresh the source list is empty and the format list holds only its two message
    // rows, so no format row could be chosen.
    click(QStringLiteral("RefreshCamerasBtn")); // the video inputs, so that a device and a format can be chosen
    QHash<QString, QVariant> expected;
    int n = 0;
    // n rises with each definition, so each control gets a value of its own.
    for (const auto& def : pic::PictureSettings::definitions()) {
        ASSERT_TRUE(w.control(def.key)) << "no control for " << def.key.toStdString();
        expected.insert(def.key, changeControl(w, def, ++n));
    }
    click(QStringLiteral("OKBtn"));
    // If OK refused, the dialog texts given by the failure explain why.
    ASSERT_FALSE(w.isVisible()) << dialogs.allTexts().join(u'\n').toStdString();

    // A separate PictureSettings reads the store back, independent of the window's own state.
    pic::PictureSettings stored(folders);
    stored.load(*app, false);
    for (const auto& def : pic::PictureSettings::definitions()) {
        EXPECT_TRUE(app->Reg().valueExists(def.key)) << def.key.toStdString();
        EXPECT_TRUE(sameValue(stored.value(def.key), expected.value(def.key)))
            << def.key.toStdString() << ": " << stored.value(def.key).toString().toStdString() << " instead of "
            << expected.value(def.key).toString().toStdString();
    }
    // The bank passwords are stored enciphered and typed masked.
    for (const QString& key : {keys::BeeldPWNLD.name(), keys::BeeldPWPlantion.name()}) {
        // The raw stored text must differ from what was typed, and deciphering it with the store's
        // key must give that text back.
        const QString raw = app->Reg().readString(key, QString());
        EXPECT_NE(raw, expected.value(key).toString());
        EXPECT_EQ(settings::decryptString(raw, app->cipherKey()), expected.value(key).toString());
        EXPECT_EQ(qobject_cast<QLineEdit*>(w.control(key))->echoMode(), QLineEdit::Password);
    }

    // Reopened, the window shows what was stored (the device lists follow the devices, see below).
    pic::TImagesSettingsForm& again = open();
    for (const auto& def : pic::PictureSettings::definitions()) {
        // These two keys depend on the device lists a new window holds, so they are left out here.
        if (def.key == keys::VideoFormatIndex.name() || def.key == keys::UseCameraWIAgui.name())
            continue;
        EXPECT_TRUE(sameValue(shownValue(again, def), expected.value(def.key))) << def.key.toStdString();
    }
}

// The window stores each value under the name the settings file has always held it by, and the keys the
// picture code reads with find it there: one case of each kind of key.
TEST_F(SettingsFormTest, TheKeysReadWhatTheWindowStoredUnderItsName)
{
    using Read = std::function<QVariant(const settings::AppSettings&)>;
    // Each stored name is paired with a read through its typed key. The cases cover a member of a
    // grouped key, an array element (StdSKimage[2] is stored as "StdSK3image"), and a secret read
    // through deciphering.
    const std::pair<const char*, Read> cases[] = {
        {"StdImageCloseupShadowXoff", [](const auto& a) { return QVariant(a.Reg().read(keys::StdImageCloseup.shadowXoff)); }},
        {"StdImageLogoShadow", [](const auto& a) { return QVariant(a.Reg().read(keys::StdImageLogo.shadow)); }},
        {"StdImageTextMargin", [](const auto& a) { return QVariant(a.Reg().read(keys::StdImageTextPlace.margin)); }},
        {"StdSK3image", [](const auto& a) { return QVariant(a.Reg().read(keys::StdSKimage[2])); }},
        {"StdCategoryIndex", [](const auto& a) { return QVariant(a.Reg().read(keys::StdCategoryIndex)); }},
        {"ImagesPostboxRefreshInterval", [](const auto& a) { return QVariant(a.Reg().read(keys::ImagesPostboxRefreshInterval)); }},
        {"WSDlocPlantion", [](const auto& a) { return QVariant(a.Reg().read(keys::WSDlocPlantion)); }},
        {"BeeldPWPlantion", [](const auto& a) { return QVariant(pic::PictureSettings::readSecret(a, keys::BeeldPWPlantion)); }},
    };
    pic::TImagesSettingsForm& w = open();
    QHash<QString, QVariant> expected;
    int n = 0;
    for (const auto& [name, read] : cases) {
        const pic::PictureSettings::Definition* def = pic::PictureSettings::definition(QLatin1String(name));
        // The control's object name must equal the stored name, and definition must know that
        // name.
        ASSERT_TRUE(def && w.findChild<QWidget*>(QLatin1String(name))) << name;
        expected.insert(QLatin1String(name), changeControl(w, *def, ++n));
    }
    click(QStringLiteral("OKBtn"));
    ASSERT_FALSE(w.isVisible()) << dialogs.allTexts().join(u'\n').toStdString();
    for (const auto& [name, read] : cases) {
        // The value is read back through the typed key, not by its stored name.
        const QVariant stored = read(*app);
        EXPECT_TRUE(sameValue(stored, expected.value(QLatin1String(name))))
            << name << ": " << stored.toString().toStdString();
    }
}

TEST_F(SettingsFormTest, CancelAndTheCloseBoxLeaveStoreAndRowsAlone)
{
    // Stored index 2 lets the test see the window open on 2 and return to it after cancelling.
    app->Reg().writeInteger(keys::ResampleFilterIndex.name(), 2);
    const QByteArray before = storeFile();
    // Runs once with the Cancel button and once with the window's close box.
    for (const bool closeBox : {false, true}) {
        pic::TImagesSettingsForm& w = open();
        auto* filter = qobject_cast<QComboBox*>(w.control(keys::ResampleFilterIndex.name()));
        ASSERT_EQ(filter->currentIndex(), 2);
        filter->setCurrentIndex(7);
        qobject_cast<QCheckBox*>(w.control(keys::KeepOriginal.name()))->setChecked(true);
        auto* gln = child<QLineEdit>(QStringLiteral("BedrEANEdit"));
        auto* prefix = child<QLineEdit>(QStringLiteral("ImageNrPrefixEdit"));
        // Real key events, not setText, start an edit of the company row. The GLN loses its last
        // digit and gains a 5, and the prefix gains an X.
        gln->setFocus();
        QTest::keyClick(gln, Qt::Key_End);
        QTest::keyClick(gln, Qt::Key_Backspace);
        QTest::keyClicks(gln, QStringLiteral("5"));
        prefix->setFocus();
        QTest::keyClicks(prefix, QStringLiteral("X"));
        // Without an open edit, the checks after closing would prove nothing.
        ASSERT_TRUE(w.rows().company().isEditing());
        if (closeBox)
            w.close();
        else
            click(QStringLiteral("CancelBtn"));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(storeFile(), before);
        EXPECT_FALSE(w.rows().company().isEditing());
        EXPECT_EQ(prefix->text(), QStringLiteral("NL"));
        // The controls show the store again.
        EXPECT_EQ(filter->currentIndex(), 2);
        EXPECT_FALSE(qobject_cast<QCheckBox*>(w.control(keys::KeepOriginal.name()))->isChecked());
        // Nothing typed reaches the database, not even with a later commit.
        conn.commitRetaining();
        EXPECT_EQ(column(QStringLiteral("SELECT BEDREAN FROM AANVOERDERNRS WHERE JQVEILINGNR = 0 AND AANVOERDERNR = 0"))
                      .toLongLong(),
                  8712345678901LL);
        EXPECT_EQ(column(QStringLiteral("SELECT IMAGENRPREFIX FROM SETTINGS")).toString(), QStringLiteral("NL"));
    }
    // Closing with changes shows no dialog at all.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
}

TEST_F(SettingsFormTest, StandardSettingsKeepLoginsGlnAndNumbering)
{
    settings::TYqRegistry& reg = app->Reg();
    // Values that differ from the defaults make the reset visible.
    reg.writeInteger(keys::ResampleFilterIndex.name(), 9);
    reg.writeInteger(keys::StdImageTextBackgroundColor.name(), 0x123456);
    reg.writeString(keys::BeeldUNNLD.name(), QStringLiteral("kweker"));
    app->writeEncryptedSetting(QStringLiteral("geheim"), keys::BeeldPWNLD.name());
    pic::TImagesSettingsForm& w = open();
    auto* user = qobject_cast<QLineEdit*>(w.control(keys::BeeldUNNLD.name()));
    ASSERT_EQ(user->text(), QStringLiteral("kweker"));
    // The login is typed but not saved, to show that unsaved logins also survive the reset.
    qobject_cast<QLineEdit*>(w.control(keys::BeeldUNPlantion.name()))->setText(QStringLiteral("plantion-login"));
    auto* prefix = child<QLineEdit>(QStringLiteral("ImageNrPrefixEdit"));
    prefix->setFocus();
    QTest::keyClick(prefix, Qt::Key_End);
    // The prefix grows from the seeded NL to NLB before the reset.
    QTest::keyClicks(prefix, QStringLiteral("B"));

    // The first answer is Cancel, so nothing changes and the filter stays 9.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("terug wilt zetten naar standaard"));
    click(QStringLiteral("StdSettingsBitBtn"));
    EXPECT_EQ(qobject_cast<QComboBox*>(w.control(keys::ResampleFilterIndex.name()))->currentIndex(), 9);

    // The second answer is OK. The defaults are applied, which gives filter 5, a white background
    // and the pictures folder default, while the logins, the password, the GLN, the prefix and the
    // next number are kept.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("(behalve ean, login en beeldid opbouw gegevens)"));
    click(QStringLiteral("StdSettingsBitBtn"));
    dialogs.verifyDone();
    EXPECT_EQ(qobject_cast<QComboBox*>(w.control(keys::ResampleFilterIndex.name()))->currentIndex(), 5);
    EXPECT_EQ(qobject_cast<pic::ColorPanel*>(w.control(keys::StdImageTextBackgroundColor.name()))->color(), QColor(Qt::white));
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.control(keys::DbaseImagesPath.name()))->text(), folders.pictures);
    EXPECT_EQ(user->text(), QStringLiteral("kweker"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.control(keys::BeeldPWNLD.name()))->text(), QStringLiteral("geheim"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.control(keys::BeeldUNPlantion.name()))->text(), QStringLiteral("plantion-login"));
    EXPECT_EQ(prefix->text(), QStringLiteral("NLB"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("BedrEANEdit"))->text(), QStringLiteral("8712345678901"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("NextImageIDNrEdit"))->text(), QStringLiteral("1234"));
    // Nothing is stored before OK.
    EXPECT_EQ(reg.readInteger(keys::ResampleFilterIndex.name(), -1), 9);
    click(QStringLiteral("OKBtn"));
    EXPECT_EQ(reg.readInteger(keys::ResampleFilterIndex.name(), -1), 5);
    EXPECT_EQ(reg.readString(keys::BeeldUNNLD.name(), QString()), QStringLiteral("kweker"));
    EXPECT_EQ(pic::PictureSettings::readSecret(*app, keys::BeeldPWNLD), QStringLiteral("geheim"));
    EXPECT_EQ(column(QStringLiteral("SELECT IMAGENRPREFIX FROM SETTINGS")).toString(), QStringLiteral("NLB"));
}

// Empty stores NULL and "0" stores 0. Thirteen digits without a leading zero are accepted. Twelve
// digits, a thirteen-digit text with a leading zero, a single 5 and anything with a minus sign are
// refused.
TEST_F(SettingsFormTest, GlnMustHaveThirteenDigitsOrBeEmpty)
{
    const struct
    {
        const char* typed;
        bool accepted;
        QVariant stored;
    } cases[] = {
        {"", true, QVariant()},
        {"0", true, 0},
        {"8719876543210", true, 8719876543210LL},
        {"871987654321", false, {}},
        {"0871987654321", false, {}},
        {"5", false, {}},
        {"-871234567890", false, {}},
        {"-8712345678901", false, {}},
    };
    for (const auto& c : cases) {
        pic::TImagesSettingsForm& w = open();
        const QByteArray before = storeFile();
        auto* gln = child<QLineEdit>(QStringLiteral("BedrEANEdit"));
        gln->setFocus();
        // Selecting everything and pressing Delete empties the field through key events.
        gln->selectAll();
        QTest::keyClick(gln, Qt::Key_Delete);
        QTest::keyClicks(gln, QLatin1String(c.typed));
        // Ticking KeepOriginal gives OK something to write, so an unchanged store proves that OK
        // refused.
        qobject_cast<QCheckBox*>(w.control(keys::KeepOriginal.name()))->setChecked(true);
        dialogs.clear();
        click(QStringLiteral("OKBtn"));
        if (c.accepted) {
            EXPECT_FALSE(w.isVisible()) << c.typed;
            EXPECT_TRUE(dialogs.shown().isEmpty()) << c.typed;
            const QVariant gln = column(QStringLiteral("SELECT BEDREAN FROM AANVOERDERNRS WHERE AANVOERDERNR = 0 AND JQVEILINGNR = 0"));
            EXPECT_EQ(gln.isNull(), c.stored.isNull()) << c.typed;
            if (!c.stored.isNull()) {
                EXPECT_EQ(gln.toLongLong(), c.stored.toLongLong()) << c.typed;
            }
            EXPECT_TRUE(app->Reg().readBool(keys::KeepOriginal.name(), false));
            // KeepOriginal is cleared again so each accepted case shows its own write.
            app->Reg().writeBool(keys::KeepOriginal.name(), false);
        } else {
            EXPECT_TRUE(w.isVisible()) << c.typed;
            EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
                      QStringList{QStringLiteral("Ongeldig EAN nr., moet 13 cijferig zijn (of geheel leeg)")})
                << c.typed;
            EXPECT_EQ(storeFile(), before) << c.typed;
            // The refused window is closed before the next case opens another one.
            w.reject();
        }
    }
}

TEST_F(SettingsFormTest, AnUnusablePhotoServiceAddressStopsOk)
{
    pic::TImagesSettingsForm& w = open();
    const QByteArray before = storeFile();
    // Two of the three addresses are unusable, but exactly one message is expected: the one naming
    // the first bad field.
    qobject_cast<QLineEdit*>(w.control(QStringLiteral("FotoDienstNLDEmail")))->setText(QStringLiteral("foto@naaldwijk.nl"));
    qobject_cast<QLineEdit*>(w.control(QStringLiteral("FotoDienstRBGEmail")))->setText(QStringLiteral("foto@rijnsburg"));
    qobject_cast<QLineEdit*>(w.control(QStringLiteral("FotoDienstVRMEmail")))->setText(QStringLiteral("fout adres@x.de"));
    click(QStringLiteral("OKBtn"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              QStringList{QStringLiteral("Ongeldig fotodienst e-mail adres voor Rijnsburg ingevuld.")});
    EXPECT_EQ(storeFile(), before);
}

// A standard sort code goes into every new picture row: one the database cannot hold is refused by its caption,
// and nothing is stored.
TEST_F(SettingsFormTest, AStandardSortCodeTheDatabaseCannotHoldStopsOk)
{
    pic::TImagesSettingsForm& w = open();
    const QByteArray before = storeFile();
    // StdSKimage[1] is the second standard sort code box, which the message calls "SK2".
    auto* sk = qobject_cast<QComboBox*>(w.control(keys::StdSKimage[1].name()));
    ASSERT_TRUE(sk && sk->lineEdit());
    sk->lineEdit()->clear();
    // The two characters typed here are named in the expected message.
    kv::test::typeText(sk->lineEdit(), QStringLiteral("\u0141\u01311"));
    click(QStringLiteral("OKBtn"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              QStringList{QStringLiteral("Het veld \"SK2\" bevat tekens die de database niet kan bewaren: \"\u0141\", \"\u0131\".\r\n"
                                         "Vervang of verwijder deze tekens.")});
    EXPECT_EQ(storeFile(), before);
}

// The standard sort-code boxes, typed at speed with real keys, whichever way the edit ends: the code typed is stored,
// not a longer code of the list it starts.
TEST_F(SettingsFormTest, AStandardSortCodeTypedIsStoredNotTheLongerOneOfTheList)
{
    // S20 and S21 both start with "S2", so the box has longer codes it could complete to.
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')"));
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Rijpheid')"));
    conn.commitRetaining();
    // The cached table is refreshed only if it is already open, so the new codes appear in it.
    if (mod->tbSortcodes().isActive())
        mod->tbSortcodes().refresh();
    // Four ways of ending the edit for each of the four boxes, 16 runs in all.
    const char* const ends[] = {"{Return}", "{Tab}", "{Backtab}", "{Click}"};
    for (int n = 0; n < 4; ++n)
        for (const char* end : ends) {
            SCOPED_TRACE(QStringLiteral("SK%1 %2").arg(n + 1).arg(QLatin1String(end)).toStdString());
            pic::TImagesSettingsForm& w = open();
            auto* sk = qobject_cast<QComboBox*>(w.control(keys::StdSKimage[n].name()));
            ASSERT_TRUE(sk);
            // The box's tab page is brought to the front, because a hidden widget takes no focus
            // or keys.
            for (auto* tabs : w.findChildren<QTabWidget*>())
                for (int t = 0; t < tabs->count(); ++t)
                    if (tabs->widget(t)->isAncestorOf(sk))
                        tabs->setCurrentIndex(t);
            // Real key events need the window to be active.
            QApplication::setActiveWindow(&w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            sk->setFocus(Qt::TabFocusReason);
            auto* perUnit = w.control(keys::Stdpereenheidimage.name());
            ASSERT_TRUE(perUnit);
            // The callback does the {Click} step: a mouse click on the per-unit control moves
            // focus out of the box.
            kv::test::pressKeys(QStringLiteral("S2") + QLatin1String(end), sk, [perUnit](const QString&) {
                QTest::mouseClick(perUnit, Qt::LeftButton);
                QApplication::processEvents();
            });
            // One way of ending may already close the window. Otherwise OK is pressed.
            if (w.isVisible())
                click(QStringLiteral("OKBtn"));
            ASSERT_FALSE(w.isVisible()) << dialogs.allTexts().join(u'\n').toStdString();
            EXPECT_EQ(app->Reg().readString(keys::StdSKimage[n].name(), QString()), QStringLiteral("S2"));
            dialogs.clear();
        }
}

TEST_F(SettingsFormTest, DependentControls)
{
    pic::TImagesSettingsForm& w = open();
    auto box = [&w](const QString& key) { return qobject_cast<QCheckBox*>(w.control(key)); };
    // Direct capture forces automatic capture; cleared, automatic capture stays ticked but may be changed.
    box(keys::AutoCapture.name())->setChecked(false);
    box(keys::DirectCapture.name())->click();
    EXPECT_TRUE(box(keys::AutoCapture.name())->isChecked());
    EXPECT_FALSE(box(keys::AutoCapture.name())->isEnabled());
    box(keys::DirectCapture.name())->click();
    EXPECT_TRUE(box(keys::AutoCapture.name())->isChecked());
    EXPECT_TRUE(box(keys::AutoCapture.name())->isEnabled());

    // Clearing the whole postbox on closing leaves nothing to choose.
    ASSERT_TRUE(box(keys::ImagesPostboxCloseClearAll.name())->isChecked());
    EXPECT_FALSE(box(keys::ImagesPostboxCloseClearSelected.name())->isEnabled());
    box(keys::ImagesPostboxCloseClearAll.name())->click();
    EXPECT_TRUE(box(keys::ImagesPostboxCloseClearSelected.name())->isEnabled());
    // With ClearAll ticked again, the Selected box is both disabled and unticked.
    box(keys::ImagesPostboxCloseClearSelected.name())->click();
    box(keys::ImagesPostboxCloseClearAll.name())->click();
    EXPECT_FALSE(box(keys::ImagesPostboxCloseClearSelected.name())->isChecked());

    // A local archive has no shared folder; a transparent text no background colour.
    box(keys::ImagesTableLocal.name())->click();
    EXPECT_FALSE(w.control(keys::DbaseImagesPath.name())->isEnabled());
    // The path's browse button is named after its key plus "Button".
    EXPECT_FALSE(child<QPushButton>(keys::DbaseImagesPath.name() + QStringLiteral("Button"))->isEnabled());
    box(keys::ImagesTableLocal.name())->click();
    EXPECT_TRUE(w.control(keys::DbaseImagesPath.name())->isEnabled());
    // The text background colour stays disabled while the transparent box is ticked.
    EXPECT_FALSE(w.control(keys::StdImageTextBackgroundColor.name())->isEnabled());
    box(keys::StdImageTextBackgroundTrans.name())->click();
    EXPECT_TRUE(w.control(keys::StdImageTextBackgroundColor.name())->isEnabled());
    EXPECT_FALSE(box(keys::ShowBeeldenFormAfterSnelcodeGPonly.name())->isEnabled());
    box(keys::ShowBeeldenFormAfterSnelcode.name())->click();
    EXPECT_TRUE(box(keys::ShowBeeldenFormAfterSnelcodeGPonly.name())->isEnabled());

    // The bank logins follow their bank's box.
    EXPECT_TRUE(w.control(keys::BeeldUNNLD.name())->isEnabled());
    EXPECT_FALSE(w.control(keys::BeeldPWPlantion.name())->isEnabled());
    box(keys::BeeldVeilenFH.name())->click();
    box(keys::BeeldVeilenPlantion.name())->click();
    EXPECT_FALSE(w.control(keys::BeeldUNNLD.name())->isEnabled());
    EXPECT_TRUE(w.control(keys::BeeldPWPlantion.name())->isEnabled());

    // The folder boxes take a folder from the dialog only.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(w.control(keys::ImagesPostboxPath.name()))->isReadOnly());
}

TEST_F(SettingsFormTest, StandardValidityIsTwoDaysAtLeast)
{
    // Stored below the minimum, the value is raised to 2 when the window loads.
    app->Reg().writeInteger(keys::ImageStdDaysValid.name(), 1);
    pic::TImagesSettingsForm& w = open();
    auto* days = qobject_cast<TNumFld*>(w.control(keys::ImageStdDaysValid.name()));
    EXPECT_EQ(days->integerValue(), 2);
    // The page must be current for the field to take focus.
    w.PageControl1()->setCurrentWidget(child<QWidget>(QStringLiteral("NieuweBeeldenTabSheet")));
    for (const auto& [typed, message] :
         {std::pair{"1", "Standaard geldigheid moet 2 of meer dagen zijn.\r\nPas de waarde aan."},
          std::pair{"10001", "Standaard geldigheid mag niet meer dan 10000 dagen zijn.\r\nPas de waarde aan."}}) {
        dialogs.clear();
        days->setFocus();
        days->selectAll();
        QTest::keyClicks(days, QLatin1String(typed));
        // evaluateText returns false when it refuses the typed value.
        EXPECT_FALSE(days->evaluateText()) << typed; // leaving the field
        EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QLatin1String(message)}) << typed;
    }
    // Refused: the field keeps its value.
    EXPECT_EQ(double(days->value()), 2.0);
}

TEST_F(SettingsFormTest, VideoInputsAndTheirFormats)
{
    // A first showing lists no inputs: the two lines, the stored line chosen; OK stores no device and no size.
    app->Reg().writeInteger(keys::VideoFormatIndex.name(), 1);
    pic::TImagesSettingsForm& w = open();
    auto* formats = qobject_cast<QListWidget*>(w.control(keys::VideoFormatIndex.name()));
    EXPECT_EQ(w.CaptureSourceComboBox()->count(), 0);
    ASSERT_EQ(formats->count(), 2);
    EXPECT_EQ(formats->item(0)->text(), QStringLiteral("Geen Directshow camera"));
    EXPECT_EQ(formats->item(1)->text(), QStringLiteral("of webcam gevonden"));
    EXPECT_EQ(formats->currentRow(), 1);
    EXPECT_FALSE(child<QWidget>(QStringLiteral("DirectShowPanel"))->isHidden());
    click(QStringLiteral("OKBtn"));
    // -1 is stored as the source when no input was listed, and no capture width is written.
    EXPECT_EQ(app->Reg().readInteger(keys::CaptureSource.name(), 99), -1);
    EXPECT_FALSE(app->Reg().valueExists(keys::DirectShowCaptureWidth.name()));

    // Looked up anew: the inputs and the formats of the first, one line each.
    pic::TImagesSettingsForm& v = open();
    click(QStringLiteral("RefreshCamerasBtn"));
    formats = qobject_cast<QListWidget*>(v.control(keys::VideoFormatIndex.name()));
    ASSERT_EQ(v.CaptureSourceComboBox()->count(), 2);
    // The first input is chosen and its formats are listed. The stored row 1 stays current and
    // selects MJPG 1280x720.
    EXPECT_EQ(v.CaptureSourceComboBox()->currentText(), QStringLiteral("Cam A"));
    ASSERT_EQ(formats->count(), 2);
    EXPECT_EQ(formats->item(0)->text(), QStringLiteral("YUY2 640x480"));
    EXPECT_EQ(formats->item(1)->text(), QStringLiteral("MJPG 1280x720"));
    EXPECT_EQ(formats->currentRow(), 1);
    click(QStringLiteral("OKBtn"));
    EXPECT_EQ(app->Reg().readInteger(keys::CaptureSource.name(), 99), 0);
    EXPECT_EQ(app->Reg().readInteger(keys::DirectShowCaptureWidth.name(), 0), 1280);
    EXPECT_EQ(app->Reg().readInteger(keys::DirectShowCaptureHeight.name(), 0), 720);

    // An input without formats: one line, and OK leaves the size as it was.
    open();
    click(QStringLiteral("RefreshCamerasBtn"));
    window->CaptureSourceComboBox()->setCurrentIndex(1);
    // Listing again after switching to Cam B asks the fake devices for formats and gets an empty
    // list.
    window->ListVideoFormats();
    formats = qobject_cast<QListWidget*>(window->control(keys::VideoFormatIndex.name()));
    ASSERT_EQ(formats->count(), 1);
    EXPECT_EQ(formats->item(0)->text(), QStringLiteral("Fout: Geen afmetingen"));
    click(QStringLiteral("OKBtn"));
    EXPECT_EQ(app->Reg().readInteger(keys::CaptureSource.name(), 99), 1);
    // The size stored by the earlier OK stays as it was.
    EXPECT_EQ(app->Reg().readInteger(keys::DirectShowCaptureWidth.name(), 0), 1280);
}

TEST_F(SettingsFormTest, CameraLibraryFolderOnTheCameraPage)
{
    const QString key = kv::keys::CameraSdkFolder.name();
    QStringList asked;
    // The stub records the starting folder and returns a folder without a trailing separator. The
    // field is expected to add one.
    chooseFolder = [&asked](QWidget*, const QString& start) {
        asked << start;
        return QStringLiteral("/opt/canon");
    };
    pic::TImagesSettingsForm& w = open();
    auto* page = child<QWidget>(QStringLiteral("CameraTabSheet"));
    auto* edit = page->findChild<QLineEdit*>(key);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->text().isEmpty());
    page->findChild<QPushButton*>(key + QStringLiteral("Button"))->click();
    // No folder is stored yet, so the dialog starts from an empty path.
    EXPECT_EQ(asked, QStringList{QString()});
    EXPECT_EQ(edit->text(), QStringLiteral("/opt/canon/"));
    click(QStringLiteral("OKBtn"));
    ASSERT_FALSE(w.isVisible());
    // Where the camera component looks for the libraries.
    EXPECT_EQ(camera::SdkLocationFromSettings(app->Reg(), camera::CamSdk::EDS).folder, QStringLiteral("/opt/canon/"));

    // Typed or emptied: no library then.
    open();
    edit = child<QLineEdit>(key);
    EXPECT_EQ(edit->text(), QStringLiteral("/opt/canon/"));
    edit->setFocus();
    edit->selectAll();
    // Emptying the field and pressing OK stores an empty folder.
    QTest::keyClick(edit, Qt::Key_Delete);
    click(QStringLiteral("OKBtn"));
    EXPECT_TRUE(camera::SdkLocationFromSettings(app->Reg(), camera::CamSdk::EDS).folder.isEmpty());
}

TEST_F(SettingsFormTest, ScannersOfTheSaneTestBackend)
{
    // Without scanimage there is neither a reference list nor a test backend.
    if (!kv::test::runTool(QStringLiteral("scanimage"), {QStringLiteral("--version")}))
        GTEST_SKIP() << "sane-utils is not installed";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile dll(config.filePath(QStringLiteral("dll.conf")));
    ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
    // A dll.conf naming only "test" makes SANE load just its test backend.
    dll.write("test\n");
    dll.close();
    const QByteArray saved = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(config.path()));
    // The destructor restores the environment on every exit, including a failed ASSERT. A variable
    // that was set but empty ends up unset.
    struct Restore
    {
        QByteArray value;
        ~Restore()
        {
            if (value.isEmpty())
                qunsetenv("SANE_CONFIG_DIR");
            else
                qputenv("SANE_CONFIG_DIR", value);
        }
    } restore{saved};

    // The independent reference: scanimage's own list.
    const auto listed = kv::test::runTool(QStringLiteral("scanimage"), {QStringLiteral("-f"), QStringLiteral("%d%n")});
    ASSERT_TRUE(listed);
    const QStringList names = listed->split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(names.isEmpty());

    // With camera source 2 stored, the source list is expected to show the scanners, as the checks
    // below show.
    app->Reg().writeInteger(keys::CameraSource.name(), 2);
    const std::unique_ptr<kv::capture::CaptureDevices> system = kv::capture::createSystemCaptureDevices();
    pic::TImagesSettingsForm& w = open(system.get());
    QComboBox* list = w.CaptureSourceComboBox();
    ASSERT_EQ(list->count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(list->itemText(i).endsWith(QStringLiteral("(%1)").arg(names.at(i)))) << list->itemText(i).toStdString();
    EXPECT_EQ(list->currentIndex(), 0);
    // Video formats belong to video inputs only.
    EXPECT_TRUE(child<QWidget>(QStringLiteral("DirectShowPanel"))->isHidden());
}

} // namespace
