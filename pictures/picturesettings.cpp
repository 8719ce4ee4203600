#include "pictures/picturesettings.h"

#include "camera/camerakeys.h"
#include "core/dmod/globaldmod.h"
#include "core/services/fotodienst.h"
#include "core/settings/picturekeys.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/settingkey.h"
#include "platform/settings/stringcipher.h"
#include "platform/settings/yqregistry.h"

#include <cmath>

namespace kv::pictures {

namespace keys {
QString StdSKimage(int n)
{
    return QStringLiteral("StdSK%1image").arg(n);
}
} // namespace keys

using Kind = PictureSettings::Kind;
using Definition = PictureSettings::Definition;

QString defaultFloraHollandBankLocation()
{
    return kv::core::TJQglobalDmod::defaultWsdlLocation();
}

QString defaultPlantionBankLocation()
{
    // A deployment value: the reserved ".invalid" domain reaches nothing until the real host is set.
    return QStringLiteral("https://beeldbank.plantion.invalid/cgi-bin/jsmproxy.exe?service=ImageService");
}

namespace {

std::vector<Definition> buildDefinitions()
{
    std::vector<Definition> d;
    auto add = [&d](const QString& key, Kind kind, const QVariant& def) -> Definition& {
        d.push_back(Definition{key, kind, def});
        return d.back();
    };
    auto b = [&](const QString& key, bool def) -> Definition& { return add(key, Kind::Bool, def); };
    auto i = [&](const QString& key, int def) -> Definition& { return add(key, Kind::Integer, def); };
    auto s = [&](const QString& key, const QString& def = {}) -> Definition& { return add(key, Kind::String, def); };

    // Picture banks
    b(keys::BeeldVeilenFH, true);
    b(keys::BeeldVeilenPlantion, false);
    Definition& unNld = s(keys::BeeldUNNLD);
    unNld.login = unNld.trimmed = true;
    Definition& pwNld = s(keys::BeeldPWNLD);
    pwNld.login = pwNld.trimmed = pwNld.secret = true;
    s(keys::BeeldUNPlantion).login = true;
    Definition& pwPlantion = s(keys::BeeldPWPlantion);
    pwPlantion.login = pwPlantion.secret = true;
    s(keys::WSDlocNaaldwijk, defaultFloraHollandBankLocation());
    s(keys::WSDlocPlantion, defaultPlantionBankLocation());
    b(keys::CheckBeeldBankCount, false);
    for (const kv::settings::StringKey* k :
         {&kv::keys::BeeldbankHostFH, &kv::keys::BeeldbankHostPlantion, &kv::keys::BeeldbankCAfile})
        s(k->name()).trimmed = true;
    i(keys::EABautoSend, 0);
    i(keys::UnknownIRNAction, 1);
    i(keys::ExpiredWarnDaysMargin, 2);

    // Photo service
    for (int location : {1, 2, 3, 4, 5, 7, 24})
        s(kv::core::FotoDienstEmailKey(location)->name());
    b(keys::StandaardFotodienstFH, false);
    b(keys::StandaardFotodienstFHA, false);

    // New pictures and supply notes
    i(keys::StdCategoryIndex, 4);
    i(keys::StdSubjectIndex, -1);
    i(keys::ImageStdDaysValid, 7);
    b(keys::NewImagesAutoSendStatus, true);
    b(keys::NoSetSentStatus, true);
    for (int n = 1; n <= 4; ++n)
        s(keys::StdSKimage(n));
    s(keys::Stdpereenheidimage);
    b(keys::AVBimageFilteronArtikelCode, true);
    b(keys::AVBimageFilteronData, false);
    b(keys::AutoCopyPartijDataToImages, true);
    b(keys::ConfirmSetProdCodeFromAVB, true);
    b(keys::AutoAVBProdCode, true);
    b(keys::CopySKsToAVB, false);
    b(keys::CopyAantalpereenhToAVB, false);
    b(keys::ShowBeeldenFormAfterSnelcode, false);
    b(keys::ShowBeeldenFormAfterSnelcodeGPonly, false);

    // Camera
    i(keys::CameraSource, 0);
    i(keys::CaptureSource, 0);
    i(keys::CameraVolgNr, 0);
    i(keys::VideoFormatIndex, 0);
    b(keys::AutoCapture, false);
    b(keys::DirectCapture, false);
    s(kv::keys::CameraSdkFolder.name()).trimmed = true;

    // Display, processing and storage
    b(keys::BeeldShowToolbarCaptions, true);
    b(keys::EditOriginal, false);
    b(keys::ImageEditAutoSave, false);
    b(keys::KeepOriginal, false);
    b(keys::SizeandDPIinfo, true);
    b(keys::EABImageIDinfo, true);
    i(keys::HorMaxRes, 640);
    i(keys::VerMaxRes, 640);
    i(keys::HorDpi, 72);
    i(keys::VerDpi, 72);
    i(keys::JPEGquality, 90);
    i(keys::ResampleFilterIndex, 5);
    b(keys::ImagesInBU, true);
    b(keys::ImagesTableLocal, false);
    s(keys::DbaseImagesPath).folder = true;

    // Folders
    s(keys::ImagesImportPath).folder = true;
    b(keys::ImagesImportboxCloseClearSelected, false);
    s(keys::ImagesPostboxPath).folder = true;
    b(keys::ImagesPostboxOpenClearAll, true);
    b(keys::ImagesPostboxCloseClearSelected, false);
    b(keys::ImagesPostboxCloseClearAll, true);
    add(keys::ImagesPostboxRefreshInterval, Kind::Float, 1.0);

    // Overlays: logo and close-up alike
    for (const QString& p : {keys::LogoPrefix, keys::CloseupPrefix}) {
        const bool logo = p == keys::LogoPrefix;
        b(logo ? keys::StdImageAutoLogo : keys::StdImageAutoCloseup, false);
        i(p + QStringLiteral("PositionIndex"), logo ? 0 : 1);
        i(p + QStringLiteral("Margin"), 4);
        i(p + QStringLiteral("Height"), logo ? 200 : 150);
        i(p + QStringLiteral("Width"), logo ? 200 : 150);
        b(p + QStringLiteral("Shadow"), false);
        i(p + QStringLiteral("ShadowRadius"), 5);
        i(p + QStringLiteral("ShadowXoff"), 4);
        i(p + QStringLiteral("ShadowYoff"), 4);
        i(p + QStringLiteral("ShadowColor"), 0);
        i(p + QStringLiteral("BorderWidth"), 0);
        i(p + QStringLiteral("BorderColor"), 0);
    }
    b(keys::AutoSelectLogoByAanvoerdernr, true);
    b(keys::StdImageAutoText, false);
    s(keys::StdImageText);
    i(keys::StdImageTextPositionIndex, 2);
    i(keys::StdImageTextMargin, 4);
    s(keys::StdImageFontName, QStringLiteral("Arial"));
    i(keys::StdImageFontSize, 14);
    b(keys::StdImageFontBold, false);
    b(keys::StdImageFontItalic, false);
    b(keys::StdImageFontUnderline, false);
    i(keys::StdImageFontColor, 0);
    i(keys::StdImageTextBackgroundColor, 0xFFFFFF);
    b(keys::StdImageTextBackgroundTrans, true);

    // Kept behind hidden controls
    b(keys::TNindication, true);
    b(keys::UseCameraWIAgui, false);
    b(keys::NoShootButImport, false);
    return d;
}

// Read by the picture code but written only from another choice of the window (the web cam's size from
// the chosen video format): no control of their own, so not loaded or saved with the others.
const std::vector<Definition>& derivedDefinitions()
{
    static const std::vector<Definition> defs{
        Definition{keys::DirectShowCaptureWidth, Kind::Integer, 0},
        Definition{keys::DirectShowCaptureHeight, Kind::Integer, 0},
    };
    return defs;
}

const QHash<QString, const Definition*>& definitionIndex()
{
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
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        if (!c.isDigit() && !(c >= u'A' && c <= u'F') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

QVariant normalised(const Definition& def, const QVariant& value)
{
    switch (def.kind) {
    case Kind::Bool: return value.toBool();
    case Kind::Integer: return value.toInt();
    case Kind::Float: return value.toDouble();
    case Kind::String: return def.trimmed ? value.toString().trimmed() : value.toString();
    }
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
        if (def->key == keys::DbaseImagesPath)
            return folders.pictures;
        if (def->key == keys::ImagesImportPath)
            return folders.imports;
        return folders.postbox;
    }
    return def->defaultValue;
}

bool PictureSettings::readBool(const kv::settings::TYqRegistry& reg, const QString& key)
{
    return reg.readBool(key, defaultValue(key).toBool());
}

int PictureSettings::readInt(const kv::settings::TYqRegistry& reg, const QString& key)
{
    return reg.readInteger(key, defaultValue(key).toInt());
}

double PictureSettings::readFloat(const kv::settings::TYqRegistry& reg, const QString& key)
{
    return reg.readFloat(key, defaultValue(key).toDouble());
}

QString PictureSettings::readString(const kv::settings::TYqRegistry& reg, const QString& key)
{
    return reg.readString(key, defaultValue(key).toString());
}

QString PictureSettings::readSecret(const kv::settings::AppSettings& app, const QString& key)
{
    const QString stored = app.Reg().readString(key, QString());
    if (stored.trimmed().isEmpty())
        return {};
    if (!looksEnciphered(stored.trimmed()))
        return stored; // an earlier version kept it as plain text: the next save enciphers it
    return app.readEncryptedSetting(key);
}

PictureSettings::PictureSettings(PictureFolderDefaults folders)
    : m_folders(std::move(folders))
{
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
        if (def.login && standard)
            continue;
        const QVariant def0 = defaultValue(def.key, m_folders);
        QVariant v;
        if (def.secret) {
            v = readSecret(app, def.key);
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
    kv::settings::TYqRegistry::UpdateScope batch(reg);
    for (const Definition& def : definitions()) {
        const QVariant v = value(def.key);
        if (def.secret) {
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
    if (def)
        m_values.insert(key.toLower(), normalised(*def, v));
}

} // namespace kv::pictures
