/*
 * Holds the delivery settings in memory as a map from lowercased key name to a QVariant, driven by
 * one static table of definitions that fixes each key's kind, default and handling flags (trimmed,
 * maxLength, mailAccount, readOnly). load reads every defined key from the settings store, save
 * writes every key not marked readOnly, and resetToDefaults restores defaults except mail-account
 * values. All three apply applyRules, which keeps StdVeiling, the FLOWAV versions and repeat
 * option 0 within their rules. The typed value and setValue overloads take the constants from
 * deliverykeys.h and assert in debug builds that the kind matches; the string overloads skip that
 * check. setValue and load pass each value through normalised.
 */
#include "core/settings/deliverysettings.h"

#include "platform/settings/appsettings.h"

#include <QDateTime>

#include <cmath>

namespace kv::core {

using Kind = DeliverySettings::Kind;
using Definition = DeliverySettings::Definition;
using kv::settings::BoolKey;
using kv::settings::CurrencyKey;
using kv::settings::DateTimeKey;
using kv::settings::FloatKey;
using kv::settings::IntKey;
using kv::settings::SecretKey;
using kv::settings::StringKey;

namespace {

// Addresses and FLOWAV versions reset by the first start of a new program version.
const StringKey* const kUpdatedEdiAddresses[] = {&keys::EDIadresBVF, &keys::EDIadresBVF_ELD, &keys::EDIadresFH_BB,
                                                 &keys::EDIadresFH_VRM, &keys::EDIadresVON};
// Lists all six mailbox keys, for registration and for builtInEdiAddress. kUpdatedEdiAddresses
// above leaves out EDIadresVBA, so that one keeps its stored value when a new version starts.
const StringKey* const kEdiAddresses[] = {&keys::EDIadresVBA, &keys::EDIadresBVF, &keys::EDIadresBVF_ELD,
                                          &keys::EDIadresFH_BB, &keys::EDIadresFH_VRM, &keys::EDIadresVON};
// The order VBA, FH, VON fixes the order in which per-auction keys are registered, read and
// written.
const keys::AuctionKeys* const kAuctions[] = {&keys::VBA, &keys::FH, &keys::VON};
// This is 212: every auction's FLOWAV fallback is FH's default, whatever VBA's or VON's own
// default holds.
constexpr int kFlowavDefault = keys::FH.flowavVersion.def;

bool isFlowavVersion(int v)
{
    // These are the only versions accepted; any other value, such as 0 or 210, is replaced by
    // kFlowavDefault.
    return v == 27 || v == 28 || v == 212;
}

// PrintA4<X> takes the value of the older PrintAVBnr<X> as its default.
const QHash<QString, QString>& legacyA4Keys()
{
    // The map keys are lowercased to match the lowercased definition names that load looks up,
    // while the values keep their stored spelling for reg.readBool.
    static const QHash<QString, QString> legacy{
        {keys::VBA.printA4.name().toLower(), keys::PrintAVBnrVBA.name()},
        {keys::FH.printA4.name().toLower(), keys::PrintAVBnrFH.name()},
        {keys::VON.printA4.name().toLower(), keys::PrintAVBnrVON.name()},
    };
    return legacy;
}

QString lower(const QString& key)
{
    return key.toLower();
}

// Registration order is the order in which load reads and save writes the keys; definitionIndex
// maps each lowercased name to its position in this vector.
std::vector<Definition> buildDefinitions()
{
    std::vector<Definition> d;
    // The returned reference into d is invalidated by the next push_back, so each caller sets its
    // flags (trimmed, maxLength, mailAccount, readOnly) before the next add.
    auto add = [&d](const char* key, Kind kind, const QVariant& def) -> Definition& {
        d.push_back(Definition{QString::fromLatin1(key), kind, def});
        return d.back();
    };
    auto b = [&](const BoolKey& k) -> Definition& { return add(k.key, Kind::Bool, k.def); };
    auto i = [&](const IntKey& k) -> Definition& { return add(k.key, Kind::Integer, k.def); };
    auto f = [&](const FloatKey& k) -> Definition& { return add(k.key, Kind::Float, k.def); };
    auto s = [&](const StringKey& k) -> Definition& { return add(k.key, Kind::String, k.defaultValue()); };
    auto c = [&](const CurrencyKey& k) -> Definition& { return add(k.key, Kind::Currency, k.def); };
    // A date-time default is kept in the key as a day fraction and turned into a QDateTime here
    // through fromOleDate.
    auto t = [&](const DateTimeKey& k) -> Definition& {
        return add(k.key, Kind::DateTime, kv::settings::fromOleDate(k.def));
    };

    // General
    i(keys::StdVeiling);
    b(keys::StdABfullwidth);
    for (const BoolKey& k : keys::HH)
        b(k);
    i(keys::Stdperfust);
    i(keys::StdFustenperkar);
    i(keys::StdFustenperKP);
    b(keys::CopySKandKKABpartij);
    b(keys::RememberAVBtabsheet);
    b(keys::LockUsedBriefNrs);
    b(keys::EnableEDI);
    b(keys::AutoEAB);
    b(keys::WarnChangeAfterEAB);
    b(keys::ConfimPrintVolgwgns);
    b(keys::ShowBackGroundBitmap);

    // Per auction: notes
    for (const keys::AuctionKeys* a : kAuctions) {
        s(a->stdFustcode);
        s(a->stdQcode);
        i(a->stdprod);
        b(a->autoinvul);
        b(a->invulcheck);
    }
    b(keys::BVFkarnrscontrole);
    b(keys::VONkarnrscontrole);
    for (const keys::AuctionKeys* a : kAuctions)
        b(a->beeldCheck);
    for (const keys::AuctionKeys* a : kAuctions)
        b(a->filterProductType);
    for (const keys::AuctionKeys* a : kAuctions)
        b(a->avnrselect);
    for (const keys::AuctionKeys* a : kAuctions)
        b(a->globalLastAVB);
    for (const keys::AuctionKeys* a : kAuctions)
        i(a->flowavVersion);
    for (const StringKey* k : kEdiAddresses)
        s(*k);

    // Per auction: printing
    for (const keys::AuctionKeys* a : kAuctions) {
        b(a->printBedrGeg);
        b(a->printAanvnr);
        b(a->printOpm);
        b(a->printprijs);
    }
    b(keys::AVBvolgwagensVBA);
    b(keys::AVBvolgwagensBVF);
    for (const keys::AuctionKeys* a : kAuctions) {
        b(a->dagAand);
        b(a->printA4); // default: PrintAVBnr<x>
        b(a->printBBCopy);
        b(a->printCopy);
        s(a->printer);
        b(a->printDlg);
        i(a->bin);
    }
    b(keys::PrintA4backgroundVBA);
    b(keys::FHPrintKarVolgnr);
    b(keys::ExtraCopyVRM);
    // FloraHolland's note-number service: like the mail servers, kept by a reset.
    for (const StringKey* k : {&keys::FHbriefnrsHost, &keys::FHbriefnrsCAfile}) {
        Definition& def = s(*k);
        def.trimmed = true;
        def.mailAccount = true;
    }
    for (const keys::AuctionKeys* a : kAuctions) {
        f(a->xoff);
        f(a->yoff);
    }

    // Extra columns of the note window
    for (auto column : {&keys::AuctionKeys::colSvrcode, &keys::AuctionKeys::colPrice, &keys::AuctionKeys::colOrdnrs,
                        &keys::AuctionKeys::colBeeld, &keys::AuctionKeys::colOpm, &keys::AuctionKeys::colProductID,
                        &keys::AuctionKeys::colTransp, &keys::AuctionKeys::colFustAanbr,
                        &keys::AuctionKeys::colLocaties}) {
        // Runs column by column (ColSvrcodeVBA, ColSvrcodeFH, ColSvrcodeVON, then ColPriceVBA and
        // so on); a->*column reads the chosen member of each auction.
        for (const keys::AuctionKeys* a : kAuctions)
            b(a->*column);
    }

    // Default sort characteristics
    for (const keys::AuctionKeys* a : kAuctions) {
        // For n = 0..3 the cut-flower key comes before the plant key, so VBA registers SK1VBA_b,
        // SK1VBA_p, SK2VBA_b and so on.
        for (int n = 0; n < 4; ++n) {
            s(a->skCut[n]);
            s(a->skPlants[n]);
        }
    }

    // Direct delivery
    s(keys::DirLevstdFustcode);
    c(keys::DirLevStdFustPrijs);
    f(keys::DirLevStdVakhefperc);
    s(keys::DirLevVKomschrijving).maxLength = 10;
    b(keys::DirLevKleuripvCultivar);
    b(keys::WgnsInPregels);
    f(keys::DirLevxoff);
    f(keys::DirLevyoff);
    f(keys::DirLevAdrXoff);
    f(keys::DirLevAdrYoff);
    f(keys::DirLevLogoxoff);
    f(keys::DirLevLogoyoff);
    s(keys::DirLevprinter);
    b(keys::DirLevPrintDlg);
    i(keys::DirLevbin);
    b(keys::RepeatAfnLevdata);

    // Mail and EDI
    auto mailString = [&](const StringKey& key) -> Definition& {
        Definition& def = s(key);
        def.trimmed = true;
        def.mailAccount = true;
        return def;
    };
    // A password gets an empty default and the EncryptedString kind, which routes load and save
    // through AppSettings' encrypted-setting calls instead of reg.
    auto password = [&](const SecretKey& key) {
        Definition& def = add(key.key, Kind::EncryptedString, QString());
        def.trimmed = true;
        def.mailAccount = true;
    };
    mailString(keys::EDIhost);
    mailString(keys::EDIfrom);
    // Only the flags set here mark a key as part of the mail account. SMTPportnr and SMTPTLS are
    // not marked, so a reset reverts them unless resetToDefaults puts them back.
    b(keys::SMTPauth).mailAccount = true;
    mailString(keys::SMTPuserID);
    password(keys::SMTPpassword);
    i(keys::SMTPportnr);
    b(keys::SMTPTLS);
    b(keys::ReadMessages).mailAccount = true;
    mailString(keys::EDIpop);
    mailString(keys::EDIUserID);
    password(keys::EDIPassword);
    i(keys::POPportnr);
    b(keys::POPTLS);
    b(keys::ReceiveBeforeSend).mailAccount = true;
    b(keys::EDIPOPnodelete);
    b(keys::EDItest);
    b(keys::ManualEDIErrorProcessing);
    b(keys::DeleteDAGSTA);
    b(keys::DeleteAllNonEAB);
    b(keys::UnknownOverveilen);
    b(keys::SendReceiveOnShow);
    i(keys::AutoSendReceiveOption);
    t(keys::AutoSendReceiveTime);
    i(keys::EDIictype).mailAccount = true;
    mailString(keys::EDIdun);
    b(keys::AutoCall).mailAccount = true;
    b(keys::RASisPOPpw).mailAccount = true;

    // Company data
    s(keys::BedrLogoEdit);
    // readOnly stops save from writing these keys; they are still loaded and can be read and set
    // in memory.
    for (const StringKey* k : {&keys::BedrNaam, &keys::BedrAdres, &keys::BedrPCPlaats, &keys::Bedrtel, &keys::Bedrfax,
                               &keys::BedrKvK, &keys::Bedrbtw, &keys::Bedrbankrek, &keys::Bedremail, &keys::Bedrwww,
                               &keys::BedrEAN})
        s(*k).readOnly = true;
    return d;
}

const QHash<QString, int>& definitionIndex()
{
    // Built once, on first use, from definitions(). A name that lowercases like an earlier one
    // would replace it here and in m_values, so names must differ beyond case.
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
    // Built on the first call and never changed afterwards, so pointers into it from definition()
    // stay valid for the life of the program.
    static const std::vector<Definition> defs = buildDefinitions();
    return defs;
}

const Definition* DeliverySettings::definition(const QString& key)
{
    // The lookup ignores case, so "smtpportnr" and "SMTPportnr" find the same entry; an unknown
    // name gives nullptr.
    const auto it = definitionIndex().constFind(lower(key));
    return it == definitionIndex().constEnd() ? nullptr : &definitions()[size_t(*it)];
}

QString DeliverySettings::builtInEdiAddress(const QString& key)
{
    // Matches any of the six mailbox keys, VBA included, ignoring case; any other key gives an
    // empty string.
    for (const StringKey* k : kEdiAddresses) {
        if (key.compare(QLatin1String(k->key), Qt::CaseInsensitive) == 0)
            return k->defaultValue();
    }
    return {};
}

// Maps the stored auction code to a filter value: 0 becomes 5, while 1, 3 and 4 stay as they are.
int DeliverySettings::stdVeilingToFilter(int stored)
{
    if (stored == 0)
        return 5;
    if (stored == 1 || stored == 3 || stored == 4)
        return stored;
    return 0; // -1, the retired auction 2 and anything unknown: all notes
}

// Reverses stdVeilingToFilter: 5 gives 0, 1, 3 and 4 stay as they are, and the all-notes filter 0
// or any other value gives -1.
int DeliverySettings::stdVeilingFromFilter(int filter)
{
    if (filter == 5)
        return 0;
    if (filter == 1 || filter == 3 || filter == 4)
        return filter;
    return -1;
}

// Every defined key starts at its default under its lowercased name, so stored() finds each one
// even before any load.
DeliverySettings::DeliverySettings()
{
    for (const Definition& def : definitions())
        m_values.insert(lower(def.key), def.defaultValue);
}

// Converts the value to the definition's type. For strings it trims first and then truncates, so
// with both flags set "  ab  " becomes "ab" before the length test.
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
    // Reached only for a kind value outside the enumerators; the value then passes through
    // unconverted.
    return value;
}

void DeliverySettings::applyRules()
{
    const QString stdVeiling = lower(keys::StdVeiling.name());
    // The round trip through the filter leaves 0, 1, 3 and 4 as they are and turns every other
    // code into -1: a stored 2 gives filter 0, which maps back to -1.
    m_values[stdVeiling] = stdVeilingFromFilter(stdVeilingToFilter(m_values.value(stdVeiling).toInt()));
    for (const keys::AuctionKeys* a : kAuctions) {
        const QString key = lower(a->flowavVersion.name());
        // An invalid version in memory, such as 0 after a bad generic setValue, goes back to 212.
        if (!isFlowavVersion(m_values.value(key).toInt()))
            m_values[key] = kFlowavDefault;
    }
    // HH_0 is written itself, so the saved value agrees with what repeatOption reports.
    if (repeatOptionZeroForced())
        m_values[lower(keys::HH[0].name())] = true;
}

void DeliverySettings::load(kv::settings::AppSettings& app, const LoadOptions& options)
{
    // When defaults are requested, nothing is read from or written to the store; values are reset
    // in memory only, and mail-account values keep what this object held.
    if (options.defaults) {
        resetToDefaults();
        return;
    }
    kv::settings::TYqRegistry& reg = app.Reg();

    // The stored EDI addresses are overwritten before the read loop below, so this same load
    // already sees the new defaults.
    if (options.firstLoad && options.firstRunOfNewVersion) {
        for (const StringKey* k : kUpdatedEdiAddresses)
            reg.write(*k, k->defaultValue());
    }
    if (options.firstLoad) {
        for (const keys::AuctionKeys* a : kAuctions) {
            // On a new version FLOWAV is reset even when it is valid; on other first loads only an
            // invalid stored version is replaced.
            if (options.firstRunOfNewVersion || !isFlowavVersion(reg.read(a->flowavVersion)))
                reg.write(a->flowavVersion, kFlowavDefault);
        }
    }

    for (const Definition& def : definitions()) {
        const QString key = lower(def.key);
        QVariant v;
        switch (def.kind) {
        case Kind::Bool: {
            bool fallback = def.defaultValue.toBool();
            // For PrintA4VBA, PrintA4FH and PrintA4VON, the fallback becomes the stored PrintAVBnr
            // value (true when that is missing too), and it is used only when PrintA4 itself has
            // no entry.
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
        // Passwords come from AppSettings rather than reg, and their definition default is not
        // used as a fallback.
        case Kind::EncryptedString: v = app.readEncryptedSetting(def.key); break;
        }
        m_values[key] = normalised(def, v);
    }
    // Runs after every value is in place, since repeat option 0 depends on HH_7, HH_14 and HH_19.
    applyRules();
}

void DeliverySettings::resetToDefaults()
{
    // Ports and TLS go back with the rest, except that a reset never turns TLS off under a kept login.
    const bool smtpTls = value(keys::SMTPTLS);
    const bool popTls = value(keys::POPTLS);
    const int smtpPort = value(keys::SMTPportnr);
    const int popPort = value(keys::POPportnr);
    for (const Definition& def : definitions()) {
        // Mail-account keys keep their current values; every other key, read-only ones included,
        // goes back to its default.
        if (!def.mailAccount)
            m_values[lower(def.key)] = def.defaultValue;
    }
    if (smtpTls) {
        setValue(keys::SMTPTLS, true);
        setValue(keys::SMTPportnr, smtpPort);
    }
    if (popTls) {
        setValue(keys::POPTLS, true);
        setValue(keys::POPportnr, popPort);
    }
    applyRules();
}

void DeliverySettings::save(kv::settings::AppSettings& app)
{
    // The rules are applied to the in-memory values first, so what is written already has HH_0,
    // FLOWAV and StdVeiling corrected.
    applyRules();
    kv::settings::TYqRegistry& reg = app.Reg();
    // A password the cipher does not take is refused before any key is written.
    for (const Definition& def : definitions())
        if (!def.readOnly && def.kind == Kind::EncryptedString)
            app.refuseUnencipherable(normalised(def, m_values.value(lower(def.key))).toString());
    // Every write below happens while this UpdateScope on reg is alive, which lasts until the
    // function returns.
    const kv::settings::TYqRegistry::UpdateScope batch(reg);
    for (const Definition& def : definitions()) {
        // Read-only keys, the old company data, are never written back.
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

const QVariant& DeliverySettings::stored(const QString& key, std::optional<Kind> kind) const
{
    const auto it = m_values.constFind(lower(key));
    if (it == m_values.constEnd()) {
        // In release builds an unknown key is only logged and reads as an empty QVariant, so a
        // typed getter then returns false, 0 or an empty string.
        qCritical("Unknown delivery setting %s", qPrintable(key));
        Q_ASSERT_X(false, "DeliverySettings", "unknown delivery setting");
        static const QVariant none;
        return none;
    }
    // The kind check exists only as a debug assertion; the generic getters pass nullopt to skip
    // it.
    Q_ASSERT_X(!kind || definition(key)->kind == *kind, "DeliverySettings", "setting of another kind");
    return *it;
}

void DeliverySettings::store(const QString& key, std::optional<Kind> kind, const QVariant& value)
{
    const Definition* def = definition(key);
    if (!def) {
        qCritical("Unknown delivery setting %s", qPrintable(key));
        Q_ASSERT_X(false, "DeliverySettings", "unknown delivery setting");
        // An unknown key is dropped after logging, and no entry is added to m_values.
        return;
    }
    Q_ASSERT_X(!kind || def->kind == *kind, "DeliverySettings", "setting of another kind");
    // The value is stored under the definition's lowercased name after normalising; for example,
    // text "  host  " on a trimmed key is kept as "host".
    m_values[lower(def->key)] = normalised(*def, value);
}

bool DeliverySettings::value(const BoolKey& key) const
{
    // Each typed getter passes its kind, so a key whose name is defined with another kind asserts
    // in debug builds.
    return stored(key.name(), Kind::Bool).toBool();
}

qint32 DeliverySettings::value(const IntKey& key) const
{
    return stored(key.name(), Kind::Integer).toInt();
}

double DeliverySettings::value(const FloatKey& key) const
{
    return stored(key.name(), Kind::Float).toDouble();
}

qint64 DeliverySettings::value(const CurrencyKey& key) const
{
    return stored(key.name(), Kind::Currency).toLongLong();
}

QDateTime DeliverySettings::value(const DateTimeKey& key) const
{
    return stored(key.name(), Kind::DateTime).toDateTime();
}

QString DeliverySettings::value(const StringKey& key) const
{
    return stored(key.name(), Kind::String).toString();
}

QString DeliverySettings::value(const SecretKey& key) const
{
    return stored(key.name(), Kind::EncryptedString).toString();
}

void DeliverySettings::setValue(const BoolKey& key, bool value)
{
    store(key.name(), Kind::Bool, value);
}

void DeliverySettings::setValue(const IntKey& key, qint32 value)
{
    store(key.name(), Kind::Integer, value);
}

void DeliverySettings::setValue(const FloatKey& key, double value)
{
    store(key.name(), Kind::Float, value);
}

void DeliverySettings::setValue(const CurrencyKey& key, qint64 value)
{
    store(key.name(), Kind::Currency, value);
}

void DeliverySettings::setValue(const DateTimeKey& key, const QDateTime& value)
{
    store(key.name(), Kind::DateTime, value);
}

void DeliverySettings::setValue(const StringKey& key, const QString& value)
{
    store(key.name(), Kind::String, value);
}

void DeliverySettings::setValue(const SecretKey& key, const QString& value)
{
    store(key.name(), Kind::EncryptedString, value);
}

QVariant DeliverySettings::value(const QString& key) const
{
    return stored(key, std::nullopt);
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
    // The value is converted to the defined kind: a QString "0" or "false" on a Bool key becomes
    // false, and any other non-empty text becomes true.
    store(key, std::nullopt, value);
}

bool DeliverySettings::repeatOption(int index) const
{
    // This is checked before the bounds test, so option 0 reads true while HH_7, HH_14 or HH_19 is
    // set, even between a setValue and the next applyRules.
    if (index == 0 && repeatOptionZeroForced())
        return true;
    // Indexes outside 0..22 give false, and the range test comes before HH[index] so no index
    // outside the array is used.
    return index >= 0 && index < keys::kRepeatOptionCount && value(keys::HH[index]);
}

bool DeliverySettings::repeatOptionZeroForced() const
{
    return value(keys::HH[7]) || value(keys::HH[14]) || value(keys::HH[19]);
}

} // namespace kv::core
