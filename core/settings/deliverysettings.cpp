#include "core/settings/deliverysettings.h"

#include "platform/settings/appsettings.h"

#include <QDateTime>

#include <cmath>

namespace kv::core {

using Kind = DeliverySettings::Kind;
using Definition = DeliverySettings::Definition;

namespace {

const QString kStdVeiling = QStringLiteral("StdVeiling");

// The auctions' mailboxes for incoming electronic notes. Deployment values: the reserved
// ".invalid" domain keeps mail from going anywhere until the real addresses are filled in.
struct EdiAddress
{
    const char* key;
    const char* address;
};
constexpr EdiAddress kEdiAddresses[] = {
    {"EDIadresVBA", "eab-aalsmeer@edi.auction.invalid"},
    {"EDIadresBVF", "eab-rijnsburg@edi.auction.invalid"},
    {"EDIadresBVF_ELD", "eab-eelde@edi.auction.invalid"},
    {"EDIadresFH_BB", "eab-naaldwijk@edi.auction.invalid"},
    {"EDIadresFH_VRM", "eab-rheinmaas@edi.auction.invalid"},
    {"EDIadresVON", "eab-plantion@edi.auction.invalid"},
};

// Addresses and FLOWAV versions reset by the first start of a new program version.
const char* const kUpdatedEdiAddresses[] = {"EDIadresBVF", "EDIadresBVF_ELD", "EDIadresFH_BB", "EDIadresFH_VRM",
                                            "EDIadresVON"};
const char* const kFlowavKeys[] = {"FLOWAVversionFHA", "FLOWAVversionFH", "FLOWAVversionPlantion"};
constexpr int kFlowavDefault = 212;

bool isFlowavVersion(int v)
{
    return v == 27 || v == 28 || v == 212;
}

// PrintA4<X> takes the value of the older PrintAVBnr<X> as its default.
const QHash<QString, QString>& legacyA4Keys()
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("printa4vba"), QStringLiteral("PrintAVBnrVBA")},
        {QStringLiteral("printa4fh"), QStringLiteral("PrintAVBnrFH")},
        {QStringLiteral("printa4von"), QStringLiteral("PrintAVBnrVON")},
    };
    return keys;
}

QString lower(const QString& key)
{
    return key.toLower();
}

std::vector<Definition> buildDefinitions()
{
    std::vector<Definition> d;
    auto add = [&d](const QString& key, Kind kind, const QVariant& def) -> Definition& {
        d.push_back(Definition{key, kind, def});
        return d.back();
    };
    auto b = [&](const QString& key, bool def) -> Definition& { return add(key, Kind::Bool, def); };
    auto i = [&](const QString& key, int def) -> Definition& { return add(key, Kind::Integer, def); };
    auto f = [&](const QString& key, double def) -> Definition& { return add(key, Kind::Float, def); };
    auto s = [&](const QString& key, const QString& def = {}) -> Definition& { return add(key, Kind::String, def); };
    const auto L = [](const char* t) { return QString::fromLatin1(t); };

    // General
    i(kStdVeiling, -1);
    b(L("StdABfullwidth"), false);
    for (int n = 0; n < DeliverySettings::kRepeatOptionCount; ++n)
        b(QStringLiteral("HH_%1").arg(n), false);
    i(L("Stdperfust"), 200);
    i(L("StdFustenperkar"), 36);
    i(L("StdFustenperKP"), 0);
    b(L("CopySKandKKABpartij"), false);
    b(L("RememberAVBtabsheet"), true);
    b(L("LockUsedBriefNrs"), true);
    b(L("EnableEDI"), true);
    b(L("AutoEAB"), true);
    b(L("WarnChangeAfterEAB"), true);
    b(L("ConfimPrintVolgwgns"), true);
    b(L("ShowBackGroundBitmap"), true);

    // Per auction: notes
    for (const char* x : {"VBA", "BVF", "VON"}) {
        s(L(x) + L("stdFustcode"));
        s(L(x) + L("stdQcode"));
        i(L(x) + L("stdprod"), 0);
        b(L(x) + L("autoinvul"), true);
        b(L(x) + L("invulcheck"), true);
    }
    b(L("BVFkarnrscontrole"), false);
    b(L("VONkarnrscontrole"), true);
    for (const char* k : {"FHABeeldCheck", "FHBeeldCheck", "PlantionBeeldCheck", "VBAFilterProductType",
                          "FHFilterProductType", "VONFilterProductType", "VBAavnrselect", "FHavnrselect",
                          "VONavnrselect", "GlobalLastAVB_VBA", "GlobalLastAVB_FH", "GlobalLastAVB_VON"})
        b(L(k), false);
    for (const char* k : kFlowavKeys)
        i(L(k), kFlowavDefault);
    for (const EdiAddress& a : kEdiAddresses)
        s(L(a.key), L(a.address));

    // Per auction: printing
    for (const char* x : {"VBA", "BVF", "VON"}) {
        b(L("PrintBedrGeg") + L(x), true);
        b(L("PrintAanvnr") + L(x), true);
        b(L("PrintOpm") + L(x), true);
        b(L("Printprijs") + L(x), true);
    }
    b(L("AVBvolgwagensVBA"), true);
    b(L("AVBvolgwagensBVF"), true);
    for (const char* x : {"VBA", "FH", "VON"}) {
        b(L("DagAand") + L(x), false);
        b(L("PrintA4") + L(x), true); // default: PrintAVBnr<x>
        b(L("PrintBBCopy") + L(x), true);
        b(L("PrintCopy") + L(x), false);
        s(L(x) + L("printer"));
        b(L(x) + L("PrintDlg"), true);
        i(L(x) + L("bin"), -1);
    }
    b(L("PrintA4backgroundVBA"), true);
    b(L("FHPrintKarVolgnr"), true);
    b(L("ExtraCopyVRM"), true);
    // FloraHolland's note-number service: like the mail servers, kept by a reset.
    for (const char* k : {"FHbriefnrsHost", "FHbriefnrsCAfile"}) {
        Definition& def = s(L(k));
        def.trimmed = true;
        def.mailAccount = true;
    }
    for (const char* x : {"VBA", "BVF", "VON"}) {
        f(L(x) + L("xoff"), 2);
        f(L(x) + L("yoff"), 1);
    }

    // Extra columns of the note window
    for (const char* c : {"ColSvrcode", "ColPrice", "ColOrdnrs", "ColBeeld", "ColOpm", "ColProductID", "ColTransp",
                          "ColFustAanbr", "ColLocaties"}) {
        for (const char* x : {"VBA", "FH", "VON"})
            b(L(c) + L(x), true);
    }

    // Default sort characteristics
    for (const char* x : {"VBA", "BVF", "VON"}) {
        const bool fh = qstrcmp(x, "BVF") == 0;
        const char* const cut[] = {"S20", "S21", "S05", ""};
        const char* const plants[] = {"S01", "S02", fh ? "" : "S03", ""};
        for (int n = 1; n <= 4; ++n) {
            s(QStringLiteral("SK%1%2_b").arg(n).arg(L(x)), L(cut[n - 1]));
            s(QStringLiteral("SK%1%2_p").arg(n).arg(L(x)), L(plants[n - 1]));
        }
    }

    // Direct delivery
    s(L("DirLevstdFustcode"));
    add(L("DirLevStdFustPrijs"), Kind::Currency, qint64(85000));
    f(L("DirLevStdVakhefperc"), 0);
    s(L("DirLevVKomschrijving"), L("Dozen")).maxLength = 10;
    b(L("DirLevKleuripvCultivar"), false);
    b(L("WgnsInPregels"), false);
    f(L("DirLevxoff"), 0);
    f(L("DirLevyoff"), 15);
    f(L("DirLevAdrXoff"), 0);
    f(L("DirLevAdrYoff"), 0);
    f(L("DirLevLogoxoff"), 0);
    f(L("DirLevLogoyoff"), 0);
    s(L("DirLevprinter"));
    b(L("DirLevPrintDlg"), true);
    i(L("DirLevbin"), -1);
    b(L("RepeatAfnLevdata"), false);

    // Mail and EDI
    auto mailString = [&](const char* key) -> Definition& {
        Definition& def = s(L(key));
        def.trimmed = true;
        return def;
    };
    mailString("EDIhost").mailAccount = true;
    mailString("EDIfrom").mailAccount = true;
    b(L("SMTPauth"), false).mailAccount = true;
    mailString("SMTPuserID").mailAccount = true;
    Definition& smtpPassword = add(L("SMTPpassword"), Kind::EncryptedString, QString());
    smtpPassword.trimmed = true;
    smtpPassword.mailAccount = true;
    i(L("SMTPportnr"), 25);
    b(L("SMTPTLS"), false);
    b(L("ReadMessages"), false).mailAccount = true;
    mailString("EDIpop").mailAccount = true;
    mailString("EDIUserID").mailAccount = true;
    Definition& popPassword = add(L("EDIPassword"), Kind::EncryptedString, QString());
    popPassword.trimmed = true;
    popPassword.mailAccount = true;
    i(L("POPportnr"), 110);
    b(L("POPTLS"), false);
    b(L("ReceiveBeforeSend"), true).mailAccount = true;
    b(L("EDIPOPnodelete"), false);
    b(L("EDItest"), false);
    b(L("ManualEDIErrorProcessing"), false);
    b(L("DeleteDAGSTA"), true);
    b(L("DeleteAllNonEAB"), false);
    b(L("UnknownOverveilen"), true);
    b(L("SendReceiveOnShow"), false);
    i(L("AutoSendReceiveOption"), -1);
    add(L("AutoSendReceiveTime"), Kind::DateTime, kv::settings::fromOleDate(19.0 / 24.0));
    i(L("EDIictype"), 0).mailAccount = true;
    mailString("EDIdun").mailAccount = true;
    b(L("AutoCall"), true).mailAccount = true;
    b(L("RASisPOPpw"), false).mailAccount = true;

    // Company data
    s(L("BedrLogoEdit"));
    for (const char* k : {"BedrNaam", "BedrAdres", "BedrPCPlaats", "Bedrtel", "Bedrfax", "BedrKvK", "Bedrbtw",
                          "Bedrbankrek", "Bedremail", "Bedrwww", "BedrEAN"})
        s(L(k)).readOnly = true;
    return d;
}

const QHash<QString, int>& definitionIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& defs = DeliverySettings::definitions();
        for (int n = 0; n < int(defs.size()); ++n)
            h.insert(lower(defs[size_t(n)].key), n);
        return h;
    }();
    return index;
}

} // namespace

const std::vector<Definition>& DeliverySettings::definitions()
{
    static const std::vector<Definition> defs = buildDefinitions();
    return defs;
}

const Definition* DeliverySettings::definition(const QString& key)
{
    const auto it = definitionIndex().constFind(lower(key));
    return it == definitionIndex().constEnd() ? nullptr : &definitions()[size_t(*it)];
}

QString DeliverySettings::builtInEdiAddress(const QString& key)
{
    for (const EdiAddress& a : kEdiAddresses) {
        if (key.compare(QLatin1String(a.key), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(a.address);
    }
    return {};
}

int DeliverySettings::stdVeilingToFilter(int stored)
{
    if (stored == 0)
        return 5;
    if (stored == 1 || stored == 3 || stored == 4)
        return stored;
    return 0; // -1, the retired auction 2 and anything unknown: all notes
}

int DeliverySettings::stdVeilingFromFilter(int filter)
{
    if (filter == 5)
        return 0;
    if (filter == 1 || filter == 3 || filter == 4)
        return filter;
    return -1;
}

DeliverySettings::DeliverySettings()
{
    for (const Definition& def : definitions())
        m_values.insert(lower(def.key), def.defaultValue);
}

QVariant DeliverySettings::normalised(const Definition& def, const QVariant& value) const
{
    switch (def.kind) {
    case Kind::Bool: return value.toBool();
    case Kind::Integer: return value.toInt();
    case Kind::Float: return value.toDouble();
    case Kind::Currency: return value.toLongLong();
    case Kind::DateTime: return value.toDateTime();
    case Kind::String:
    case Kind::EncryptedString: {
        QString text = value.toString();
        if (def.trimmed)
            text = text.trimmed();
        if (def.maxLength > 0 && text.size() > def.maxLength)
            text.truncate(def.maxLength);
        return text;
    }
    }
    return value;
}

void DeliverySettings::applyRules()
{
    const QString stdVeiling = lower(kStdVeiling);
    m_values[stdVeiling] = stdVeilingFromFilter(stdVeilingToFilter(m_values.value(stdVeiling).toInt()));
    for (const char* k : kFlowavKeys) {
        const QString key = lower(QString::fromLatin1(k));
        if (!isFlowavVersion(m_values.value(key).toInt()))
            m_values[key] = kFlowavDefault;
    }
    if (repeatOptionZeroForced())
        m_values[QStringLiteral("hh_0")] = true;
}

void DeliverySettings::load(kv::settings::AppSettings& app, const LoadOptions& options)
{
    if (options.defaults) {
        resetToDefaults();
        return;
    }
    kv::settings::TYqRegistry& reg = app.Reg();

    if (options.firstLoad && options.firstRunOfNewVersion) {
        for (const char* k : kUpdatedEdiAddresses)
            reg.writeString(QString::fromLatin1(k), builtInEdiAddress(QString::fromLatin1(k)));
    }
    if (options.firstLoad) {
        for (const char* k : kFlowavKeys) {
            const QString key = QString::fromLatin1(k);
            if (options.firstRunOfNewVersion || !isFlowavVersion(reg.readInteger(key, kFlowavDefault)))
                reg.writeInteger(key, kFlowavDefault);
        }
    }

    for (const Definition& def : definitions()) {
        const QString key = lower(def.key);
        QVariant v;
        switch (def.kind) {
        case Kind::Bool: {
            bool fallback = def.defaultValue.toBool();
            const auto legacy = legacyA4Keys().constFind(key);
            if (legacy != legacyA4Keys().constEnd())
                fallback = reg.readBool(*legacy, true);
            v = reg.readBool(def.key, fallback);
            break;
        }
        case Kind::Integer: v = reg.readInteger(def.key, def.defaultValue.toInt()); break;
        case Kind::Float: v = reg.readFloat(def.key, def.defaultValue.toDouble()); break;
        case Kind::Currency: v = reg.readCurrency(def.key, def.defaultValue.toLongLong()); break;
        case Kind::DateTime: v = reg.readDateTime(def.key, def.defaultValue.toDateTime()); break;
        case Kind::String: v = reg.readString(def.key, def.defaultValue.toString()); break;
        case Kind::EncryptedString: v = app.readEncryptedSetting(def.key); break;
        }
        m_values[key] = normalised(def, v);
    }
    applyRules();
}

void DeliverySettings::resetToDefaults()
{
    // Ports and TLS go back with the rest, except that a reset never turns TLS off under a kept login.
    const bool smtpTls = boolValue(QStringLiteral("SMTPTLS"));
    const bool popTls = boolValue(QStringLiteral("POPTLS"));
    const int smtpPort = intValue(QStringLiteral("SMTPportnr"));
    const int popPort = intValue(QStringLiteral("POPportnr"));
    for (const Definition& def : definitions()) {
        if (!def.mailAccount)
            m_values[lower(def.key)] = def.defaultValue;
    }
    if (smtpTls) {
        setValue(QStringLiteral("SMTPTLS"), true);
        setValue(QStringLiteral("SMTPportnr"), smtpPort);
    }
    if (popTls) {
        setValue(QStringLiteral("POPTLS"), true);
        setValue(QStringLiteral("POPportnr"), popPort);
    }
    applyRules();
}

void DeliverySettings::save(kv::settings::AppSettings& app)
{
    applyRules();
    kv::settings::TYqRegistry& reg = app.Reg();
    const kv::settings::TYqRegistry::UpdateScope batch(reg);
    for (const Definition& def : definitions()) {
        if (def.readOnly)
            continue;
        const QVariant v = normalised(def, m_values.value(lower(def.key)));
        switch (def.kind) {
        case Kind::Bool: reg.writeBool(def.key, v.toBool()); break;
        case Kind::Integer: reg.writeInteger(def.key, v.toInt()); break;
        case Kind::Float: reg.writeFloat(def.key, v.toDouble()); break;
        case Kind::Currency: reg.writeCurrency(def.key, v.toLongLong()); break;
        case Kind::DateTime: reg.writeDateTime(def.key, v.toDateTime()); break;
        case Kind::String: reg.writeString(def.key, v.toString()); break;
        case Kind::EncryptedString: app.writeEncryptedSetting(v.toString(), def.key); break;
        }
    }
}

QVariant DeliverySettings::value(const QString& key) const
{
    return m_values.value(lower(key));
}

bool DeliverySettings::boolValue(const QString& key) const
{
    return value(key).toBool();
}

int DeliverySettings::intValue(const QString& key) const
{
    return value(key).toInt();
}

double DeliverySettings::floatValue(const QString& key) const
{
    return value(key).toDouble();
}

qint64 DeliverySettings::currencyValue(const QString& key) const
{
    return value(key).toLongLong();
}

QDateTime DeliverySettings::dateTimeValue(const QString& key) const
{
    return value(key).toDateTime();
}

QString DeliverySettings::stringValue(const QString& key) const
{
    return value(key).toString();
}

void DeliverySettings::setValue(const QString& key, const QVariant& value)
{
    const Definition* def = definition(key);
    if (!def)
        return;
    m_values[lower(def->key)] = normalised(*def, value);
}

bool DeliverySettings::repeatOption(int index) const
{
    if (index == 0 && repeatOptionZeroForced())
        return true;
    return boolValue(QStringLiteral("HH_%1").arg(index));
}

bool DeliverySettings::repeatOptionZeroForced() const
{
    return boolValue(QStringLiteral("HH_7")) || boolValue(QStringLiteral("HH_14")) || boolValue(QStringLiteral("HH_19"));
}

} // namespace kv::core
