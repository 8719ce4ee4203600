/*
 * Builds, once, the table of every picture setting the window edits: its key, kind and default,
 * plus flags for bank logins, enciphered passwords, trimmed strings and folder defaults. A
 * case-insensitive index covers that table and the derived web-cam size keys. PictureSettings
 * holds one value per window key in a hash keyed by the lower-cased key. The constructor fills it
 * with defaults, load reads each key from the registry, save writes them all back, and value and
 * setValue go through the same lower-cased key. Both load and setValue pass values through
 * normalised, so a stored value always has its definition's kind.
 */
#include "pictures/picturesettings.h"

#include "camera/camerakeys.h"
#include "core/services/fotodienst.h"
#include "core/settings/generalkeys.h"
#include "core/settings/picturekeys.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/settingkey.h"
#include "platform/settings/yqregistry.h"

namespace kv::pictures {

using Kind = PictureSettings::Kind;
using Definition = PictureSettings::Definition;

namespace {

// One definition per key, of the key's kind and with its default.
class Definitions
{
public:
    Definition& add(const kv::settings::BoolKey& k) { return push(k.name(), Kind::Bool, k.def); }
    Definition& add(const kv::settings::IntKey& k) { return push(k.name(), Kind::Integer, k.def); }
    Definition& add(const kv::settings::FloatKey& k) { return push(k.name(), Kind::Float, k.def); }
    Definition& add(const kv::settings::StringKey& k) { return push(k.name(), Kind::String, k.defaultValue()); }
    Definition& add(const kv::settings::SecretKey& k)
    {
        Definition& d = push(k.name(), Kind::String, k.defaultValue());
        d.secret = true;
        return d;
    }
    // Moves the collected definitions out; called once, after the last add.
    std::vector<Definition> take() { return std::move(m_defs); }

private:
    // The returned reference points into m_defs and is invalidated by the next push_back, so a
    // caller must set a definition's flags before adding the next key, as buildDefinitions does.
    Definition& push(const QString& key, Kind kind, const QVariant& def)
    {
        m_defs.push_back(Definition{key, kind, def});
        return m_defs.back();
    }
    std::vector<Definition> m_defs;
};

// The order here is the order load and save visit the keys; definitions() builds this list only
// once and keeps it.
std::vector<Definition> buildDefinitions()
{
    namespace k = kv::keys;
    Definitions d;

    // Picture banks
    d.add(k::BeeldVeilenFH);
    d.add(k::BeeldVeilenPlantion);
    // Login keys are skipped when the standard values are loaded; trimmed strings lose leading and
    // trailing blanks in normalised.
    Definition& unNld = d.add(k::BeeldUNNLD);
    unNld.login = unNld.trimmed = true;
    Definition& pwNld = d.add(k::BeeldPWNLD);
    pwNld.login = pwNld.trimmed = true;
    d.add(k::BeeldUNPlantion).login = true;
    d.add(k::BeeldPWPlantion).login = true;
    d.add(k::WSDlocNaaldwijk);
    d.add(k::WSDlocPlantion);
    d.add(k::CheckBeeldBankCount);
    for (const kv::settings::StringKey* key : {&k::BeeldbankHostFH, &k::BeeldbankHostPlantion, &k::BeeldbankCAfile})
        d.add(*key).trimmed = true;
    d.add(k::EABautoSend);
    d.add(k::UnknownIRNAction);
    d.add(k::ExpiredWarnDaysMargin);

    // Photo service
    for (int location : {1, 2, 3, 4, 5, 7, 24})
        d.add(*kv::core::FotoDienstEmailKey(location));
    d.add(k::StandaardFotodienstFH);
    d.add(k::StandaardFotodienstFHA);

    // New pictures and supply notes
    d.add(k::StdCategoryIndex);
    d.add(k::StdSubjectIndex);
    d.add(k::ImageStdDaysValid);
    d.add(k::NewImagesAutoSendStatus);
    d.add(k::NoSetSentStatus);
    for (const kv::settings::StringKey& key : k::StdSKimage)
        d.add(key);
    d.add(k::Stdpereenheidimage);
    d.add(k::AVBimageFilteronArtikelCode);
    d.add(k::AVBimageFilteronData);
    d.add(k::AutoCopyPartijDataToImages);
    d.add(k::ConfirmSetProdCodeFromAVB);
    d.add(k::AutoAVBProdCode);
    d.add(k::CopySKsToAVB);
    d.add(k::CopyAantalpereenhToAVB);
    d.add(k::ShowBeeldenFormAfterSnelcode);
    d.add(k::ShowBeeldenFormAfterSnelcodeGPonly);

    // Camera
    d.add(k::CameraSource);
    d.add(k::CaptureSource);
    d.add(k::CameraVolgNr);
    d.add(k::VideoFormatIndex);
    d.add(k::AutoCapture);
    d.add(k::DirectCapture);
    d.add(k::CameraSdkFolder).trimmed = true;

    // Display, processing and storage
    d.add(k::BeeldShowToolbarCaptions);
    d.add(k::EditOriginal);
    d.add(k::ImageEditAutoSave);
    d.add(k::KeepOriginal);
    d.add(k::SizeandDPIinfo);
    d.add(k::EABImageIDinfo);
    d.add(k::HorMaxRes);
    d.add(k::VerMaxRes);
    d.add(k::HorDpi);
    d.add(k::VerDpi);
    d.add(k::JPEGquality);
    d.add(k::ResampleFilterIndex);
    d.add(k::ImagesInBU);
    d.add(k::ImagesTableLocal);
    // folder makes defaultValue ignore the key's own default and take the path from
    // PictureFolderDefaults (this key: pictures).
    d.add(k::DbaseImagesPath).folder = true;

    // Folders
    d.add(k::ImagesImportPath).folder = true;
    d.add(k::ImagesImportboxCloseClearSelected);
    d.add(k::ImagesPostboxPath).folder = true;
    d.add(k::ImagesPostboxOpenClearAll);
    d.add(k::ImagesPostboxCloseClearSelected);
    d.add(k::ImagesPostboxCloseClearAll);
    d.add(k::ImagesPostboxRefreshInterval);

    // Overlays: logo and close-up alike
    for (const kv::keys::PictureOverlayKeys* o : {&k::StdImageLogo, &k::StdImageCloseup}) {
        d.add(o->automatic);
        d.add(o->place.positionIndex);
        d.add(o->place.margin);
        d.add(o->height);
        d.add(o->width);
        d.add(o->shadow);
        d.add(o->shadowRadius);
        d.add(o->shadowXoff);
        d.add(o->shadowYoff);
        d.add(o->shadowColor);
        d.add(o->borderWidth);
        d.add(o->borderColor);
    }
    d.add(k::AutoSelectLogoByAanvoerdernr);
    d.add(k::StdImageAutoText);
    d.add(k::StdImageText);
    d.add(k::StdImageTextPlace.positionIndex);
    d.add(k::StdImageTextPlace.margin);
    d.add(k::StdImageFontName);
    d.add(k::StdImageFontSize);
    d.add(k::StdImageFontBold);
    d.add(k::StdImageFontItalic);
    d.add(k::StdImageFontUnderline);
    d.add(k::StdImageFontColor);
    d.add(k::StdImageTextBackgroundColor);
    d.add(k::StdImageTextBackgroundTrans);

    // Kept behind hidden controls
    d.add(k::TNindication);
    d.add(k::UseCameraWIAgui);
    d.add(k::NoShootButImport);
    return d.take();
}

// Read by the picture code but written only from another choice of the window (the web cam's size from
// the chosen video format): no control of their own, so not loaded or saved with the others.
const std::vector<Definition>& derivedDefinitions()
{
    // A function-local static, built on first use; these keys are indexed by definition() but have
    // no entry in m_values.
    static const std::vector<Definition> defs = [] {
        Definitions d;
        d.add(kv::keys::DirectShowCaptureWidth);
        d.add(kv::keys::DirectShowCaptureHeight);
        return d.take();
    }();
    return defs;
}

const QHash<QString, const Definition*>& definitionIndex()
{
    // Keys are lower-cased, so lookups ignore case. The pointers point into two static vectors
    // that never change after they are built, so they stay valid. A key defined twice would keep
    // the later definition, because QHash::insert replaces.
    static const QHash<QString, const Definition*> index = [] {
        QHash<QString, const Definition*> h;
        for (const auto* defs : {&PictureSettings::definitions(), &derivedDefinitions()}) {
            for (const Definition& def : *defs)
                h.insert(def.key.toLower(), &def);
        }
        return h;
    }();
    return index;
}

// Stored values: enciphered hex text of even length.
bool looksEnciphered(const QString& text)
{
    // Example: "0A1f" passes; "", "0A1" (odd length) and "0G" fail.
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        if (!c.isDigit() && !(c >= u'A' && c <= u'F') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

// A password stored by its name: enciphered, or plain as earlier versions stored it.
QString readSecretNamed(const kv::settings::AppSettings& app, const QString& name)
{
    // A value that is only blanks counts as no password.
    const QString stored = app.Reg().readString(name, QString());
    if (stored.trimmed().isEmpty())
        return {};
    // The hex test is made on the trimmed text, but a plain password is returned untrimmed.
    if (!looksEnciphered(stored.trimmed()))
        return stored; // an earlier version kept it as plain text: the next save enciphers it
    return app.readEncryptedSetting(name);
}

// Coerces a value to the definition's kind with QVariant's conversions: "abc" as Integer becomes
// 0, and "  x " becomes "x" only when trimmed is set.
QVariant normalised(const Definition& def, const QVariant& value)
{
    switch (def.kind) {
    case Kind::Bool: return value.toBool();
    case Kind::Integer: return value.toInt();
    case Kind::Float: return value.toDouble();
    case Kind::String: return def.trimmed ? value.toString().trimmed() : value.toString();
    }
    // Reached only for a kind outside the enum; the value is passed through unchanged.
    return value;
}

} // namespace

const std::vector<Definition>& PictureSettings::definitions()
{
    static const std::vector<Definition> defs = buildDefinitions();
    return defs;
}

const Definition* PictureSettings::definition(const QString& key)
{
    return definitionIndex().value(key.toLower(), nullptr);
}

QVariant PictureSettings::defaultValue(const QString& key, const PictureFolderDefaults& folders)
{
    const Definition* def = definition(key);
    Q_ASSERT_X(def, "PictureSettings", "unknown picture setting");
    if (!def)
        return {};
    if (def->folder) {
        if (def->key == kv::keys::DbaseImagesPath.name())
            return folders.pictures;
        if (def->key == kv::keys::ImagesImportPath.name())
            return folders.imports;
        return folders.postbox;
    }
    return def->defaultValue;
}

QString PictureSettings::readSecret(const kv::settings::AppSettings& app, const kv::settings::SecretKey& key)
{
    return readSecretNamed(app, key.name());
}

PictureSettings::PictureSettings(PictureFolderDefaults folders)
    : m_folders(std::move(folders))
{
    // Gives every window key its default before any load, so value() returns a typed value from
    // the start.
    for (const Definition& def : definitions())
        m_values.insert(def.key.toLower(), defaultValue(def.key, m_folders));
}

void PictureSettings::load(kv::settings::AppSettings& app, bool standard)
{
    kv::settings::TYqRegistry& reg = app.Reg();
    const QString company = reg.Company();
    // The standard values live under the key without the company level; it comes back whatever happens.
    struct Restore
    {
        kv::settings::TYqRegistry& reg;
        QString company;
        bool active;
        ~Restore()
        {
            if (active)
                reg.setCompany(company);
        }
    } restore{reg, company, standard};
    if (standard)
        reg.setCompany(QString());

    for (const Definition& def : definitions()) {
        // Under standard the current login values in m_values are left untouched.
        if (def.login && standard)
            continue;
        // This default is the fallback each typed registry read uses when the key is absent.
        const QVariant def0 = defaultValue(def.key, m_folders);
        QVariant v;
        if (def.secret) {
            // Secrets take no default: a missing password reads as an empty string.
            v = readSecretNamed(app, def.key);
        } else {
            switch (def.kind) {
            case Kind::Bool: v = reg.readBool(def.key, def0.toBool()); break;
            case Kind::Integer: v = reg.readInteger(def.key, def0.toInt()); break;
            case Kind::Float: v = reg.readFloat(def.key, def0.toDouble()); break;
            case Kind::String: v = reg.readString(def.key, def0.toString()); break;
            }
        }
        m_values.insert(def.key.toLower(), normalised(def, v));
    }
}

void PictureSettings::save(kv::settings::AppSettings& app) const
{
    kv::settings::TYqRegistry& reg = app.Reg();
    // A password the cipher does not take is refused before any key is written.
    for (const Definition& def : definitions())
        if (def.secret)
            app.refuseUnencipherable(value(def.key).toString());
    // Groups all the writes below for as long as batch lives.
    kv::settings::TYqRegistry::UpdateScope batch(reg);
    for (const Definition& def : definitions()) {
        const QVariant v = value(def.key);
        if (def.secret) {
            // The value comes first and the key second in this call.
            app.writeEncryptedSetting(v.toString(), def.key);
            continue;
        }
        switch (def.kind) {
        case Kind::Bool: reg.writeBool(def.key, v.toBool()); break;
        case Kind::Integer: reg.writeInteger(def.key, v.toInt()); break;
        case Kind::Float: reg.writeFloat(def.key, v.toDouble()); break;
        case Kind::String: reg.writeString(def.key, v.toString()); break;
        }
    }
}

QVariant PictureSettings::value(const QString& key) const
{
    Q_ASSERT_X(definition(key), "PictureSettings", "unknown picture setting");
    // Lower-cases the key, as the constructor and load do; a key with no entry yields an invalid
    // QVariant.
    return m_values.value(key.toLower());
}

bool PictureSettings::boolValue(const QString& key) const
{
    return value(key).toBool();
}

int PictureSettings::intValue(const QString& key) const
{
    return value(key).toInt();
}

double PictureSettings::floatValue(const QString& key) const
{
    return value(key).toDouble();
}

QString PictureSettings::stringValue(const QString& key) const
{
    return value(key).toString();
}

void PictureSettings::setValue(const QString& key, const QVariant& v)
{
    const Definition* def = definition(key);
    Q_ASSERT_X(def, "PictureSettings", "unknown picture setting");
    // In release builds an unknown key is dropped silently.
    if (def)
        m_values.insert(key.toLower(), normalised(*def, v));
}

} // namespace kv::pictures
