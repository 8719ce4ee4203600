/*
 * Reads and writes typed program settings in two key-path files, one for the user scope and one
 * for the machine scope, and moves values between versions, companies and INI sections.
 * TYqRegistry keeps one RegistryFile per scope, index 0 for the user and 1 for the machine, and
 * refreshes a file from disk before each use. Reads can fall back from the user file to the
 * machine file; store and deleteValue change only the current root's file. beginUpdate/endUpdate
 * or UpdateScope batch several writes into one save. Doubles, OLE dates and currency amounts are
 * kept as 8 raw bytes, and listValues and the INI routines turn values into "Name [rdType] =value"
 * text and back.
 */
#include "platform/settings/yqregistry.h"

#include <exception>

#include "platform/settings/inifile.h"
#include "platform/settings/registryfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::settings {

namespace {

// Relative path of the settings file below either scope's root; userFile and machineFile append
// it, and fromEnvironment looks for it when choosing the machine root.
const QString kFileName = QStringLiteral("Ostrevan/registry.conf");
// Set in the company key once the former company's settings were taken over.
const QString kMovedMarker = QStringLiteral("CompanyKeyMovedFrom");

// Copies the double's 8 bytes in host byte order; bytesDouble reverses this.
QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

double bytesDouble(const QByteArray& bytes)
{
    double value = 0;
    // Uses at most the first 8 bytes and pads shorter data with zeros, so any binary value yields
    // some double. Readers that need an exact value check for size 8 first.
    QByteArray padded = bytes.left(8);
    padded.resize(8, '\0');
    std::memcpy(&value, padded.constData(), 8);
    return value;
}

// Floating-point text with 15 significant digits and the locale's decimal separator:
// fixed notation from 0.00001 up to 15 integer digits, else mantissa and "E" exponent (1E20, 1,5E-7).
QString floatText(double value, const QLocale& locale)
{
    if (std::isnan(value) || std::isinf(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    if (value == 0)
        return QStringLiteral("0");
    const double a = std::fabs(value);
    QString text;
    if (a >= 1e-5 && a < 1e15) {
        // Example: 1234.5 gives intDigits 4, so 11 decimals "1234.50000000000". Trailing zeros are
        // dropped to "1234.5", which becomes "1234,5" under a ',' locale. Values below 1 get more
        // decimals: 0.001 gives intDigits -2 and 17 decimals.
        const int intDigits = int(std::floor(std::log10(a))) + 1;
        text = QString::number(value, 'f', std::max(0, 15 - intDigits));
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
    } else {
        // Example: 1.5e-7 prints as "1.50000000000000e-07". The mantissa is trimmed to "1.5", the
        // exponent loses its sign and leading zero to "7", and the result is "1.5E-7". Likewise
        // 1e20 becomes "1E20".
        text = QString::number(value, 'e', 14);
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        while (mantissa.contains(QLatin1Char('.')) && mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

bool parseFloat(const QString& text, const QLocale& base, double* out)
{
    QLocale locale = base;
    // With group separators rejected, "1.234" under a locale whose group separator is '.' fails
    // here instead of reading as 1234. The retry below then reads it as 1.234.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = locale.toDouble(text, &ok);
    if (!ok) {
        // The file may come from a system with the other decimal separator.
        QString fixed = text;
        // Only the last ',' or '.' is taken as the decimal separator. For example, under a ','
        // locale, "2.5" is tried again as "2,5".
        const qsizetype pos = std::max(fixed.lastIndexOf(QLatin1Char(',')), fixed.lastIndexOf(QLatin1Char('.')));
        if (pos >= 0) {
            fixed.replace(pos, 1, locale.decimalPoint());
            v = locale.toDouble(fixed, &ok);
        }
    }
    *out = ok ? v : 0.0;
    return ok;
}

// These tags are what listValues writes and what importIniSection compares against, so both must
// keep the same spelling.
const char* typeName(TRegDataType type)
{
    switch (type) {
    case TRegDataType::rdString:
        return "rdString";
    case TRegDataType::rdInteger:
        return "rdInteger";
    case TRegDataType::rdBinary:
        return "rdBinary";
    case TRegDataType::rdUnknown:
        break;
    }
    return "rdUnknown";
}

QString joinPath(std::initializer_list<QString> levels)
{
    QStringList parts;
    for (const QString& level : levels) {
        // Empty levels are left out so no double backslash appears: {"Software", "", "App",
        // "10.1"} gives "Software\App\10.1".
        if (!level.isEmpty())
            parts.append(level);
    }
    return parts.join(QLatin1Char('\\'));
}

} // namespace

// The QString is kept as well, so message() returns the text unchanged rather than rebuilding it
// from the std::string.
SettingsError::SettingsError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString SettingsError::message() const
{
    return m_message;
}

SettingsRoots SettingsRoots::fromEnvironment()
{
    SettingsRoots roots;
    roots.userRoot = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (roots.userRoot.isEmpty() || !QDir::isAbsolutePath(roots.userRoot))
        roots.userRoot = QDir::homePath() + QStringLiteral("/.config");
    roots.machineRoot = QStringLiteral("/etc/xdg");
    // The first absolute entry of XDG_CONFIG_DIRS that already holds the settings file becomes the
    // machine root; otherwise /etc/xdg stays.
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        if (QDir::isAbsolutePath(dir) && QFileInfo::exists(dir + QLatin1Char('/') + kFileName)) {
            roots.machineRoot = dir;
            break;
        }
    }
    return roots;
}

QString SettingsRoots::userFile() const
{
    return userRoot + QLatin1Char('/') + kFileName;
}

QString SettingsRoots::machineFile() const
{
    return machineRoot + QLatin1Char('/') + kFileName;
}

double toOleDate(const QDateTime& dateTime)
{
    // An invalid date-time is stored as 0, which fromOleDate reads back as midnight on 30 December
    // 1899.
    if (!dateTime.isValid())
        return 0;
    static const QDate base(1899, 12, 30);
    // Example: 31 December 1899 06:00 gives days 1 and fraction 0.25, so 1.25. 29 December 1899
    // 18:00 gives days -1 and fraction 0.75, so -1.75.
    const qint64 days = base.daysTo(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the base date the fraction still counts forward from midnight.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime fromOleDate(double oleDate)
{
    // NaN and magnitudes above 3e6 give an invalid QDateTime, which readDateTime replaces with its
    // default.
    if (std::isnan(oleDate) || std::fabs(oleDate) > 3e6)
        return {};
    static const QDate base(1899, 12, 30);
    double whole = std::trunc(oleDate);
    // The fraction is taken as an absolute value, mirroring toOleDate. For example, -1.75 gives
    // whole -1 and 64800000 ms, which is 18:00 on 29 December 1899.
    qint64 msecs = std::llround(std::fabs(oleDate - whole) * 86400000.0);
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms. The time then becomes
    // midnight of the next day, counted away from the base date.
    if (msecs >= 86400000) {
        msecs -= 86400000;
        whole += oleDate < 0 ? -1 : 1;
    }
    return QDateTime(base.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

TYqRegistry::TYqRegistry(const SettingsRoots& roots)
    : m_roots(roots)
{
    // Every method relies on this order: index 0 holds the user file, index 1 the machine file.
    m_cache[0] = std::make_unique<RegistryFile>(roots.userFile());
    m_cache[1] = std::make_unique<RegistryFile>(roots.machineFile());
}

TYqRegistry::~TYqRegistry() = default;

void TYqRegistry::setNoticeHandler(const std::function<void(const QString&)>& handler)
{
    // The same handler goes to both files, so notices from either scope reach it.
    for (auto& file : m_cache)
        file->setNoticeHandler(handler);
}

QStringList TYqRegistry::takeNotices()
{
    // Notices of the user file come before those of the machine file.
    QStringList out;
    for (auto& file : m_cache)
        out += file->takeNotices();
    return out;
}
TYqRegistry::TYqRegistry(TYqRegistry&&) noexcept = default;
TYqRegistry& TYqRegistry::operator=(TYqRegistry&&) noexcept = default;

TRegistryHive TYqRegistry::AppRootKey() const
{
    return m_root;
}

void TYqRegistry::setAppRootKey(TRegistryHive hive)
{
    m_root = hive;
}

QString TYqRegistry::fileFor(TRegistryHive hive) const
{
    // Any hive other than rhCurrentUser maps to the machine file.
    return hive == TRegistryHive::rhCurrentUser ? m_roots.userFile() : m_roots.machineFile();
}

QString TYqRegistry::applicationKeyPath() const
{
    // The key is Software, company, application and version, joined with backslashes; empty parts
    // are dropped.
    return joinPath({QStringLiteral("Software"), m_company, m_applicName, m_version});
}

// The value in the current root, or (when missing there and the fallback is on) in the machine scope.
static const RegValue* lookup(std::unique_ptr<RegistryFile> (&files)[2], TRegistryHive root, bool revert,
                              const QString& keyPath, const QString& name)
{
    RegistryFile& first = *files[root == TRegistryHive::rhCurrentUser ? 0 : 1];
    // refresh reloads the file when it changed on disk, so a value written by another process is
    // seen here.
    first.refresh();
    if (const RegKey* key = first.key(keyPath)) {
        if (const RegValue* v = key->find(name))
            return v;
    }
    // The fallback applies only when reading from the user root. It also applies when the user key
    // exists but lacks this name; nullptr means the value is missing in both files.
    if (revert && root == TRegistryHive::rhCurrentUser) {
        RegistryFile& machine = *files[1];
        machine.refresh();
        if (const RegKey* key = machine.key(keyPath))
            return key->find(name);
    }
    return nullptr;
}

// The one-argument reads use the constant's built-in default; the two-argument forms use the
// caller's default instead.
bool TYqRegistry::read(const BoolKey& key) const
{
    return readBool(key.name(), key.def);
}

bool TYqRegistry::read(const BoolKey& key, bool def) const
{
    return readBool(key.name(), def);
}

qint32 TYqRegistry::read(const IntKey& key) const
{
    return readInteger(key.name(), key.def);
}

qint32 TYqRegistry::read(const IntKey& key, qint32 def) const
{
    return readInteger(key.name(), def);
}

double TYqRegistry::read(const FloatKey& key) const
{
    return readFloat(key.name(), key.def);
}

double TYqRegistry::read(const FloatKey& key, double def) const
{
    return readFloat(key.name(), def);
}

Currency TYqRegistry::read(const CurrencyKey& key) const
{
    return readCurrency(key.name(), key.def);
}

QDateTime TYqRegistry::read(const DateTimeKey& key) const
{
    // The key's default is an OLE number and is converted here. An out-of-range default becomes an
    // invalid QDateTime.
    return readDateTime(key.name(), fromOleDate(key.def));
}

QString TYqRegistry::read(const StringKey& key) const
{
    return readString(key.name(), key.defaultValue());
}

QString TYqRegistry::read(const StringKey& key, const QString& def) const
{
    return readString(key.name(), def);
}

QString TYqRegistry::read(const StringKeyFamily& family, const QString& member) const
{
    return readString(family.name(member), family.defaultValue());
}

void TYqRegistry::write(const BoolKey& key, bool value)
{
    writeBool(key.name(), value);
}

void TYqRegistry::write(const IntKey& key, qint32 value)
{
    writeInteger(key.name(), value);
}

void TYqRegistry::write(const FloatKey& key, double value)
{
    writeFloat(key.name(), value);
}

void TYqRegistry::write(const CurrencyKey& key, Currency value)
{
    writeCurrency(key.name(), value);
}

void TYqRegistry::write(const DateTimeKey& key, const QDateTime& value)
{
    writeDateTime(key.name(), value);
}

void TYqRegistry::write(const StringKey& key, const QString& value)
{
    writeString(key.name(), value);
}

bool TYqRegistry::readBool(const QString& name, bool def) const
{
    const RegValue* v = lookup(m_cache, m_root, m_revert, applicationKeyPath(), name);
    // A value stored with another type reads as the default; for example, a string "1" under a
    // boolean name gives def. Any nonzero integer reads as true.
    return v && v->type == TRegDataType::rdInteger ? v->integer != 0 : def;
}

qint32 TYqRegistry::readInteger(const QString& name, qint32 def) const
{
    const RegValue* v = lookup(m_cache, m_root, m_revert, applicationKeyPath(), name);
    return v && v->type == TRegDataType::rdInteger ? v->integer : def;
}

QString TYqRegistry::readString(const QString& name, const QString& def) const
{
    const RegValue* v = lookup(m_cache, m_root, m_revert, applicationKeyPath(), name);
    return v && v->type == TRegDataType::rdString ? v->text : def;
}

double TYqRegistry::readFloat(const QString& name, double def) const
{
    const RegValue* v = lookup(m_cache, m_root, m_revert, applicationKeyPath(), name);
    // Only a binary value of exactly 8 bytes counts as a double; any other length gives the
    // default.
    return v && v->type == TRegDataType::rdBinary && v->binary.size() == 8 ? bytesDouble(v->binary) : def;
}

QDateTime TYqRegistry::readDateTime(const QString& name, const QDateTime& def) const
{
    const RegValue* v = lookup(m_cache, m_root, m_revert, applicationKeyPath(), name);
    if (!v || v->type != TRegDataType::rdBinary || v->binary.size() != 8)
        return def;
    const QDateTime dt = fromOleDate(bytesDouble(v->binary));
    // A stored number outside fromOleDate's range gives the default rather than an invalid date.
    return dt.isValid() ? dt : def;
}

Currency TYqRegistry::readCurrency(const QString& name, Currency def) const
{
    const RegValue* v = lookup(m_cache, m_root, m_revert, applicationKeyPath(), name);
    if (!v || v->type != TRegDataType::rdBinary || v->binary.size() != 8)
        return def;
    qint64 amount = 0;
    // The amount is taken from the raw 8 bytes in host order, the form writeCurrency stores.
    std::memcpy(&amount, v->binary.constData(), 8);
    return amount;
}

bool TYqRegistry::valueExists(const QString& name) const
{
    // The machine fallback is off here, so only the current root's file is asked.
    return lookup(m_cache, m_root, false, applicationKeyPath(), name) != nullptr;
}

namespace {

RegValue makeValue(const QString& name, TRegDataType type)
{
    RegValue v;
    v.name = name;
    v.type = type;
    return v;
}

} // namespace

// The same choice lookup makes for its first file; store and endUpdate both write through it.
RegistryFile& TYqRegistry::currentFile() const
{
    return *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
}

void TYqRegistry::store(const RegValue& value)
{
    RegistryFile& file = currentFile();
    // Refreshing before set merges this change into the file as it is now on disk, so values
    // changed outside are not overwritten by a stale copy.
    file.refresh();
    file.createKey(applicationKeyPath()).set(value);
    if (m_updateDepth > 0) {
        // Marked unsaved so that later refreshes keep the change instead of reloading; endUpdate
        // then does the single save.
        file.setUnsaved();
        m_pendingSave = true;
        return;
    }
    // Outside an update every write saves the whole file, and a failed save throws SettingsError
    // to the writer.
    file.save();
}

void TYqRegistry::beginUpdate()
{
    ++m_updateDepth;
}

void TYqRegistry::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored. Only the outermost endUpdate saves,
    // and only when a write happened in between.
    if (m_updateDepth == 0 || --m_updateDepth > 0 || !m_pendingSave)
        return;
    m_pendingSave = false;
    currentFile().save();
}

TYqRegistry::UpdateScope::UpdateScope(TYqRegistry& reg)
    : m_reg(reg)
    , m_uncaught(std::uncaught_exceptions())
{
    m_reg.beginUpdate();
}

// Declared noexcept(false), so on a normal scope exit a SettingsError from the save reaches the
// caller.
TYqRegistry::UpdateScope::~UpdateScope() noexcept(false)
{
    // While another exception unwinds, a failed save must not end the process.
    if (std::uncaught_exceptions() > m_uncaught) {
        try {
            m_reg.endUpdate();
        } catch (const SettingsError&) {
        }
        return;
    }
    m_reg.endUpdate();
}

void TYqRegistry::writeBool(const QString& name, bool value)
{
    // Booleans are stored as integer 1 or 0, so readBool and readInteger see the same value.
    writeInteger(name, value ? 1 : 0);
}

void TYqRegistry::writeInteger(const QString& name, qint32 value)
{
    RegValue v = makeValue(name, TRegDataType::rdInteger);
    v.integer = value;
    store(v);
}

void TYqRegistry::writeString(const QString& name, const QString& value)
{
    RegValue v = makeValue(name, TRegDataType::rdString);
    v.text = value;
    store(v);
}

void TYqRegistry::writeFloat(const QString& name, double value)
{
    writeBinaryData(name, doubleBytes(value));
}

void TYqRegistry::writeDateTime(const QString& name, const QDateTime& value)
{
    // Stored as the 8 bytes of the OLE date's double, the same form readFloat reads.
    writeBinaryData(name, doubleBytes(toOleDate(value)));
}

void TYqRegistry::writeCurrency(const QString& name, Currency value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    writeBinaryData(name, bytes);
}

void TYqRegistry::writeBinaryData(const QString& name, const QByteArray& data)
{
    RegValue v = makeValue(name, TRegDataType::rdBinary);
    v.binary = data;
    store(v);
}

bool TYqRegistry::deleteValue(const QString& name)
{
    RegistryFile& file = *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
    file.refresh();
    RegKey* key = file.key(applicationKeyPath());
    // Returns false, without saving, when the key or the value is missing.
    if (!key || !key->remove(name))
        return false;
    // A failed save is reported as false instead of being thrown, unlike the write methods.
    try {
        file.save();
    } catch (const SettingsError&) {
        return false;
    }
    return true;
}

bool TYqRegistry::listValues(QStringList& list) const
{
    RegistryFile& file = *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
    file.refresh();
    const QString path = applicationKeyPath();
    // Returns false when neither the key nor any key below it exists; the list is then left
    // untouched.
    if (!file.keyOpens(path))
        return false;
    list.clear();
    const QLocale locale;
    // A key that exists only through subkeys gives an empty list and true.
    if (const RegKey* key = file.key(path)) {
        for (const RegValue& v : key->values()) {
            QString value;
            switch (v.type) {
            case TRegDataType::rdString:
                value = v.text;
                break;
            case TRegDataType::rdInteger:
                value = QString::number(v.integer);
                break;
            case TRegDataType::rdBinary:
                // Every binary value is shown as the double its first 8 bytes hold, whatever it
                // was written as.
                value = floatText(bytesDouble(v.binary), locale);
                break;
            case TRegDataType::rdUnknown:
                break;
            }
            // Lines take the form "BUinterval [rdInteger] =5".
            list.append(QStringLiteral("%1 [%2] =%3").arg(v.name, QLatin1String(typeName(v.type)), value));
        }
    }
    return true;
}

bool TYqRegistry::exportIniSection(const QString& section, IniFile& ini) const
{
    QStringList lines;
    if (!listValues(lines))
        return false;
    // Sorted case-insensitively, so names appear alphabetically regardless of case.
    std::sort(lines.begin(), lines.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The INI name is everything before the first '=', type and trailing space included. For
        // example, "BUinterval [rdInteger] " maps to "5", and importIniSection parses this form
        // back.
        ini.setValue(section, line.left(eq), line.mid(eq + 1));
    }
    return true;
}

void TYqRegistry::importIniSection(const QString& section, const IniFile& ini, const QStringList& skipList)
{
    if (!ini.sectionExists(section))
        return;
    RegistryFile& file = *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
    file.refresh();
    const QLocale locale;
    bool changed = false;
    const QString path = applicationKeyPath();
    for (const QString& line : ini.sectionValues(section)) {
        // "Name [rdType] =value"; the name ends where the type's bracket begins.
        const qsizetype open = line.indexOf(QLatin1Char('['));
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        // Lines without a "[type]" part are skipped.
        if (open < 0 || close < open)
            continue;
        const QString name = line.left(open).trimmed();
        // Names that contain '=' or appear in skipList are skipped; the skipList comparison
        // ignores case.
        if (name.isEmpty() || name.contains(QLatin1Char('='))
            || skipList.contains(name, Qt::CaseInsensitive))
            continue;
        const QString type = line.mid(open + 1, close - open - 1).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='), close);
        // The value is the trimmed text after the first '=' behind the bracket, so leading and
        // trailing spaces of string values are lost.
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        RegValue v;
        v.name = name;
        if (type == QLatin1String("rdString")) {
            v.type = TRegDataType::rdString;
            v.text = value;
        } else if (type == QLatin1String("rdInteger")) {
            v.type = TRegDataType::rdInteger;
            // toInt gives 0 for text that is not a whole number.
            v.integer = value.toInt();
        } else if (type == QLatin1String("rdBinary")) {
            double d = 0;
            // The result of parseFloat is not checked, so an unreadable number is stored as 0.
            parseFloat(value, locale, &d);
            v.type = TRegDataType::rdBinary;
            v.binary = doubleBytes(d);
        } else {
            // Unknown type tags are skipped and nothing is written for them.
            continue;
        }
        file.createKey(path).set(v);
        changed = true;
    }
    // The file is saved once, and only when at least one line was taken.
    if (changed)
        file.save();
}

bool TYqRegistry::copyFromVersion(const QString& oldVersion)
{
    RegistryFile& file = *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
    file.refresh();
    const QString from = joinPath({QStringLiteral("Software"), m_company, m_applicName, oldVersion});
    // Returns false when the old version has no key at or below its path.
    if (!file.keyOpens(from))
        return false;
    // Copied value by value, so nothing is lost to a text round trip.
    const RegKey* source = file.key(from);
    // Values are copied out before createKey adds the target. Same-named values in the target are
    // replaced and others kept; subkeys of the old version are not copied.
    const QList<RegValue> values = source ? source->values() : QList<RegValue>();
    RegKey& target = file.createKey(applicationKeyPath());
    for (const RegValue& v : values)
        target.set(v);
    // The file is saved even when the old version existed only through subkeys and nothing was
    // copied.
    file.save();
    return true;
}

void TYqRegistry::copyFromHKLMVersion(const QString& oldVersion)
{
    // Reads from the machine file and writes into the user file, whatever the current root.
    RegistryFile& machine = *m_cache[1];
    machine.refresh();
    const QString from = joinPath({QStringLiteral("Software"), m_company, m_applicName, oldVersion});
    const RegKey* source = machine.key(from);
    // Does nothing, and leaves the user file untouched, when the old machine key has no values.
    if (!source || source->values().isEmpty())
        return;
    const QList<RegValue> values = source->values();
    RegistryFile& user = *m_cache[0];
    user.refresh();
    RegKey& target = user.createKey(applicationKeyPath());
    for (const RegValue& v : values)
        target.set(v);
    user.save();
}

bool TYqRegistry::hasHKLMVersion(const QString& oldVersion) const
{
    // An empty version would name the application key itself, so it is refused.
    if (oldVersion.isEmpty())
        return false;
    RegistryFile& machine = *m_cache[1];
    machine.refresh();
    const RegKey* source = machine.key(joinPath({QStringLiteral("Software"), m_company, m_applicName, oldVersion}));
    return source && !source->values().isEmpty();
}

bool TYqRegistry::keyExists(const QString& key) const
{
    if (key.isEmpty())
        return false;
    RegistryFile& file = *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
    file.refresh();
    // The path is relative to the application key without a version, and it counts as existing
    // when only keys below it exist.
    return file.keyOpens(joinPath({QStringLiteral("Software"), m_company, m_applicName, key}));
}

bool TYqRegistry::moveCompanyKey(const QString& appKey, const QString& oldCompanyKey, bool deleteOld)
{
    RegistryFile& file = *m_cache[m_root == TRegistryHive::rhCurrentUser ? 0 : 1];
    file.refresh();
    if (oldCompanyKey.isEmpty() || m_company.isEmpty() || appKey.isEmpty()
        || !file.keyOpens(QStringLiteral("Software\\") + oldCompanyKey))
        return false;
    const QString from = joinPath({QStringLiteral("Software"), oldCompanyKey, appKey});
    const QString to = joinPath({QStringLiteral("Software"), m_company, appKey});
    // Refused when either path lies at or below the other, for example when both company names
    // differ only in case, because the tree would be copied into itself.
    if (!file.keyOpens(from) || RegistryFile::isAtOrBelow(to, from) || RegistryFile::isAtOrBelow(from, to))
        return false;
    // Once taken over, never again: a later start must not bring back older values.
    if (const RegKey* target = file.key(to)) {
        // The marker is compared ignoring case, and a marker naming a different old company does
        // not block the move.
        if (const RegValue* marker = target->find(kMovedMarker);
            marker && marker->text.compare(oldCompanyKey, Qt::CaseInsensitive) == 0)
            return false;
    }

    // The source sections are copied out before createKey adds keys to the file.
    QList<RegKey> sources;
    for (const RegKey* k : file.tree(from))
        sources.append(*k);
    for (const RegKey& src : sources) {
        // Each path keeps its part below from: "Software\Old\App\Sub" becomes to + "\Sub".
        RegKey& dst = file.createKey(to + src.path.mid(from.size()));
        // Values already present under the current company are newer: they stay.
        for (const RegValue& v : src.values()) {
            if (!dst.find(v.name))
                dst.set(v);
        }
    }
    RegValue marker = makeValue(kMovedMarker, TRegDataType::rdString);
    marker.text = oldCompanyKey;
    // The marker goes on the target's top key even when the source held values only in subkeys.
    file.createKey(to).set(marker);
    // The old tree is removed only on request, after its values were copied, and the whole result
    // is written in one save.
    if (deleteOld)
        file.removeTree(from);
    file.save();
    return true;
}

} // namespace kv::settings
