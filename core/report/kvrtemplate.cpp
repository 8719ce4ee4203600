/*
 * Reads an XML report design whose <report> root holds typed variables and at most one band of
 * each type, each band holding text, line, frame and picture items. Parsing checks the whole
 * design up front and throws TemplateError on the first fault, so rendering works from a Parsed
 * that has already been checked. render builds a Filler over the caller's tables and variables,
 * which flattens master, detail, group, footer and summary bands into an ordered list of entries.
 * That list becomes the variable-height detail rows of a BandReport, while the title, page header,
 * column header and page footer become fixed bands. Bracketed tokens in text are filled with field
 * values, sums, variables or the page number, formatted in Dutch.
 */
#include "core/report/kvrtemplate.h"
#include "platform/filefailure.h"

#include "platform/imageread.h"
#include "platform/money/money.h"
#include "platform/report/bandreport.h"
#include "platform/text/cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace kv::core::reports {

namespace {

// Checked against the file size in load and again against the buffer in parse, so either entry
// point refuses a design over 1 MiB.
constexpr qint64 kMaxTemplateBytes = 1024 * 1024;
// The count covers the items of all bands together, not each band on its own.
constexpr int kMaxItems = 5000;

enum class ItemKind { Text, Line, Frame, Picture };

// One drawable element of a band; only the members its kind uses are filled, the rest keep their
// defaults.
struct Item
{
    ItemKind kind = ItemKind::Text;
    // Relative to the band's top-left corner; draw shifts it by the band rectangle it receives.
    QRectF mm; // for a line: from topLeft to bottomRight
    QString text;
    // Only text items read align; the vertical alignment is always centred.
    int align = Qt::AlignLeft | Qt::AlignVCenter;
    // Point size of the text font, checked to lie between 4 and 72.
    double size = 10;
    bool bold = false;
    // Empty, money, integer, date:PATTERN or number:N / number:MIN-MAX, as checkFormat allows.
    QString format;
    QString field; // picture
    QString visibleIf;
    // Pen width of lines and frames, from 0 to 10; it is read for every item kind.
    double width = 0.2;
};

// One band of a design; bands are keyed by type, so a type appears at most once.
struct TBand
{
    QString type;
    // From 0 to 300; a row whose band height is 0 gets no height when rendered.
    double height = 0;
    // Must be an identifier for master and detail bands; value and sum compare it with a token's
    // dataset case-sensitively.
    QString dataset;
    // Upper-cased field names from link="MASTER=DETAIL"; only the detail band's link is used when
    // rows are matched.
    QString linkMaster;
    QString linkDetail;
    // An upper-cased field of the detail dataset; runs of consecutive detail rows with an equal
    // value form one group.
    QString group;
    QString visibleIf;
    QList<Item> items;
};

// Every band type the parser accepts; any other type attribute is refused.
const QStringList kBandTypes{QStringLiteral("title"),       QStringLiteral("pageheader"),  QStringLiteral("columnheader"),
                             QStringLiteral("master"),      QStringLiteral("detail"),      QStringLiteral("groupheader"),
                             QStringLiteral("groupfooter"), QStringLiteral("masterfooter"), QStringLiteral("summary"),
                             QStringLiteral("pagefooter")};

// One bracketed token without nested brackets; in "Totaal [SUM(Orders.Amount)]" the capture is
// "SUM(Orders.Amount)".
const QRegularExpression& tokenPattern()
{
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    return re;
}
const QRegularExpression& fieldPattern()
{
    // Dataset.FIELD; the field part may also contain '$'.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_$]*)$"));
    return re;
}
const QRegularExpression& sumPattern()
{
    // Case-insensitive, so "sum(Orders.Amount)" is accepted as well.
    static const QRegularExpression re(QStringLiteral("^SUM\\(([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_$]*)\\)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& namePattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

} // namespace

// Owned through a unique_ptr by KvrTemplate, and copied whole when a KvrTemplate is copied.
struct KvrTemplate::Parsed
{
    QString name;
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double margin = 12.7;
    // Defaults converted by typedValue; at render time the caller's variables of the same name
    // replace them.
    QMap<QString, QVariant> variables; // typed
    // Its keys also serve as the set of declared names that tokens and visible-if conditions may
    // use.
    QMap<QString, QString> variableTypes;
    QMap<QString, TBand> bands;
};

TemplateError::TemplateError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// Every validation failure ends here, throwing a TemplateError that names the design.
[[noreturn]] void refuse(const QString& name, const QString& what)
{
    throw TemplateError(QStringLiteral("Het rapport ontwerp %1 is ongeldig: %2").arg(name, what));
}

// A missing attribute yields the fallback unless required is set. A present attribute must parse
// as a finite number within [low, high]: margin="60" against the range 0 to 50 throws, and no
// margin at all gives 12.7.
double number(const pugi::xml_node& node, const QString& name, const char* attribute, double fallback, double low,
              double high, bool required = false)
{
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a) {
        if (required) {
            refuse(name, QStringLiteral("<%1> mist %2").arg(QString::fromUtf8(node.name()), QString::fromLatin1(attribute)));
        }
        return fallback;
    }
    bool ok = false;
    const double v = QString::fromUtf8(a.value()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high) {
        refuse(name, QStringLiteral("%1=\"%2\" bij <%3>")
                         .arg(QString::fromLatin1(attribute), QString::fromUtf8(a.value()), QString::fromUtf8(node.name())));
    }
    return v;
}

// string passes the text through, number and money become a double, and date needs ISO format; any
// other type sets ok to false, so parse refuses the variable.
QVariant typedValue(const QString& type, const QString& text, bool* ok)
{
    *ok = true;
    if (type == QStringLiteral("string")) {
        return text;
    }
    if (type == QStringLiteral("number") || type == QStringLiteral("money")) {
        const double v = text.trimmed().toDouble(ok);
        // The comma expression clears ok when the text parses to infinity or NaN.
        return *ok && std::isfinite(v) ? QVariant(v) : ((*ok = false), QVariant());
    }
    if (type == QStringLiteral("date")) {
        const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        *ok = d.isValid();
        return d;
    }
    *ok = false;
    return {};
}

// Every token must be PAGE, a field, a sum or a declared variable; surrounding blanks are ignored,
// so "[ PAGE ]" passes.
void checkTokens(const QString& text, const KvrTemplate::Parsed& p)
{
    for (auto it = tokenPattern().globalMatch(text); it.hasNext();) {
        const QString token = it.next().captured(1).trimmed();
        if (token == QStringLiteral("PAGE") || fieldPattern().match(token).hasMatch() || sumPattern().match(token).hasMatch()
            || p.variableTypes.contains(token)) {
            continue;
        }
        refuse(p.name, QStringLiteral("onbekende verwijzing [%1]").arg(token));
    }
}

// The decimals of a "number:N" or "number:MIN-MAX" format, 0 to 10; nullopt when it is neither.
std::optional<std::pair<int, int>> numberPlaces(const QString& format)
{
    // mid(7) skips "number:". "number:2" gives (2,2), "number:0-3" gives (0,3), while
    // "number:3-1", "number:1-2-3" and "number:" give nullopt.
    const QStringList range = format.mid(7).split(u'-');
    if (range.size() > 2) {
        return std::nullopt;
    }
    bool okMin = false;
    bool okMax = true;
    const int min = range.first().toInt(&okMin);
    const int max = range.size() == 2 ? range.last().toInt(&okMax) : min;
    if (!okMin || !okMax || min < 0 || max > 10 || min > max) {
        return std::nullopt;
    }
    return std::pair{min, max};
}

// The conditions of a visible-if: one or more, separated by commas, all of which must hold.
QStringList conditions(const QString& visibleIf)
{
    QStringList out;
    // "A.X, ,B.Y" yields two conditions; the blank middle part is dropped.
    for (const QString& part : visibleIf.split(u',', Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty()) {
            out << part.trimmed();
        }
    }
    return out;
}

// An empty attribute has no conditions and passes; each condition must be a field, a sum or a
// declared variable.
void checkField(const QString& field, const KvrTemplate::Parsed& p, const char* what)
{
    for (const QString& c : conditions(field)) {
        if (!fieldPattern().match(c).hasMatch() && !sumPattern().match(c).hasMatch() && !p.variableTypes.contains(c)) {
            refuse(p.name, QStringLiteral("%1=\"%2\" is geen Dataset.VELD, SUM(Dataset.VELD) of variabele")
                               .arg(QString::fromLatin1(what), c));
        }
    }
}

// Any pattern after "date:" is accepted here; it is handed to QDate::toString when rendering.
void checkFormat(const QString& format, const KvrTemplate::Parsed& p)
{
    if (format.isEmpty() || format == QStringLiteral("money") || format == QStringLiteral("integer")
        || format.startsWith(QStringLiteral("date:"))) {
        return;
    }
    if (format.startsWith(QStringLiteral("number:")) && numberPlaces(format)) {
        return;
    }
    refuse(p.name, QStringLiteral("onbekend formaat \"%1\"").arg(format));
}

} // namespace

// An unreadable file throws with the reason; the size is checked before reading so a large file is
// never loaded into memory.
KvrTemplate KvrTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TemplateError(QStringLiteral("Kan het rapport ontwerp %1 niet lezen: %2").arg(path, kv::fileReadFailure(path, file)));
    }
    if (file.size() > kMaxTemplateBytes) {
        refuse(path, QStringLiteral("het bestand is te groot"));
    }
    return parse(file.readAll(), path);
}

KvrTemplate KvrTemplate::parse(const QByteArray& xml, const QString& name)
{
    auto p = std::make_unique<Parsed>();
    // Used in every error message, so an empty name still gives a readable message.
    p->name = name.isEmpty() ? QStringLiteral("(zonder naam)") : name;
    if (xml.size() > kMaxTemplateBytes) {
        refuse(p->name, QStringLiteral("het bestand is te groot"));
    }
    pugi::xml_document doc;
    // pugixml expands no entities; a document type declaration is refused outright.
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_doctype);
    if (!result) {
        refuse(p->name, QStringLiteral("%1 (positie %2)").arg(QString::fromUtf8(result.description())).arg(result.offset));
    }
    // parse_doctype keeps a declaration as a node among the document's children, which is how this
    // loop finds it.
    for (const pugi::xml_node& node : doc.children()) {
        if (node.type() == pugi::node_doctype) {
            refuse(p->name, QStringLiteral("een DOCTYPE is niet toegestaan"));
        }
    }
    const pugi::xml_node root = doc.document_element();
    // An empty document has no element and an empty name, so it is refused here too.
    if (QString::fromUtf8(root.name()) != QStringLiteral("report")) {
        refuse(p->name, QStringLiteral("het hoofdelement is geen <report>"));
    }
    p->title = QString::fromUtf8(root.attribute("title").value());
    const QString orientation = QString::fromUtf8(root.attribute("orientation").as_string("portrait"));
    if (orientation != QStringLiteral("portrait") && orientation != QStringLiteral("landscape")) {
        refuse(p->name, QStringLiteral("orientation=\"%1\"").arg(orientation));
    }
    p->orientation = orientation == QStringLiteral("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Attributes are read only after the root is confirmed to be <report>.
    p->margin = number(root, p->name, "margin", 12.7, 0, 50);

    int items = 0;
    // Variables are collected in a first pass, so items may refer to variables declared after
    // their band.
    for (const pugi::xml_node& v : root.children("variable")) {
        const QString n = QString::fromUtf8(v.attribute("name").value());
        const QString type = QString::fromUtf8(v.attribute("type").as_string("string"));
        // PAGE is reserved because the token [PAGE] means the page number; a repeated name
        // replaces the earlier value.
        if (!namePattern().match(n).hasMatch() || n == QStringLiteral("PAGE")) {
            refuse(p->name, QStringLiteral("variabele \"%1\"").arg(n));
        }
        bool ok = false;
        const QVariant value = typedValue(type, QString::fromUtf8(v.attribute("value").value()), &ok);
        if (!ok) {
            refuse(p->name, QStringLiteral("waarde van variabele %1 (%2)").arg(n, type));
        }
        p->variables.insert(n, value);
        p->variableTypes.insert(n, type);
    }
    // Second pass over the same children; comments and text between elements are skipped.
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const QString element = QString::fromUtf8(child.name());
        if (element == QStringLiteral("variable")) {
            continue;
        }
        if (element != QStringLiteral("band")) {
            refuse(p->name, QStringLiteral("onbekend element <%1>").arg(element));
        }
        TBand band;
        band.type = QString::fromUtf8(child.attribute("type").value());
        if (!kBandTypes.contains(band.type)) {
            refuse(p->name, QStringLiteral("onbekende band \"%1\"").arg(band.type));
        }
        if (p->bands.contains(band.type)) {
            refuse(p->name, QStringLiteral("de band \"%1\" staat er twee keer in").arg(band.type));
        }
        band.height = number(child, p->name, "height", 0, 0, 300, true);
        band.dataset = QString::fromUtf8(child.attribute("dataset").value());
        // Upper-cased like every field name the filler looks up.
        band.group = QString::fromUtf8(child.attribute("group").value()).toUpper();
        band.visibleIf = QString::fromUtf8(child.attribute("visible-if").value());
        checkField(band.visibleIf, *p, "visible-if");
        const QString link = QString::fromUtf8(child.attribute("link").value());
        if (!link.isEmpty()) {
            // link="Id = OrderId" gives linkMaster "ID" and linkDetail "ORDERID"; more or fewer
            // than one '=' is refused.
            const QStringList parts = link.split(QLatin1Char('='));
            if (parts.size() != 2 || !namePattern().match(parts[0].trimmed()).hasMatch()
                || !namePattern().match(parts[1].trimmed()).hasMatch()) {
                refuse(p->name, QStringLiteral("link=\"%1\"").arg(link));
            }
            band.linkMaster = parts[0].trimmed().toUpper();
            band.linkDetail = parts[1].trimmed().toUpper();
        }
        if ((band.type == QStringLiteral("master") || band.type == QStringLiteral("detail"))
            && !namePattern().match(band.dataset).hasMatch()) {
            refuse(p->name, QStringLiteral("de band \"%1\" heeft geen dataset").arg(band.type));
        }
        for (const pugi::xml_node& node : child.children()) {
            if (node.type() != pugi::node_element) {
                continue;
            }
            // items is shared across bands, so 5000 items spread over several bands also hit the
            // limit.
            if (++items > kMaxItems) {
                refuse(p->name, QStringLiteral("te veel elementen"));
            }
            const QString kind = QString::fromUtf8(node.name());
            Item item;
            item.visibleIf = QString::fromUtf8(node.attribute("visible-if").value());
            checkField(item.visibleIf, *p, "visible-if");
            item.width = number(node, p->name, "width", 0.2, 0, 10);
            if (kind == QStringLiteral("line")) {
                item.kind = ItemKind::Line;
                // The two points are kept as the rectangle's corners without normalising, so
                // draw's topLeft and bottomRight give back (x1,y1) and (x2,y2).
                item.mm = QRectF(QPointF(number(node, p->name, "x1", 0, -50, 500, true), number(node, p->name, "y1", 0, -50, 500, true)),
                                 QPointF(number(node, p->name, "x2", 0, -50, 500, true), number(node, p->name, "y2", 0, -50, 500, true)));
            } else if (kind == QStringLiteral("text") || kind == QStringLiteral("frame") || kind == QStringLiteral("picture")) {
                item.kind = kind == QStringLiteral("text")    ? ItemKind::Text
                            : kind == QStringLiteral("frame") ? ItemKind::Frame
                                                             : ItemKind::Picture;
                item.mm = QRectF(number(node, p->name, "x", 0, -50, 500, true), number(node, p->name, "y", 0, -50, 500, true),
                                 number(node, p->name, "w", 0, 0, 500, true), number(node, p->name, "h", 0, 0, 500, true));
                if (item.kind == ItemKind::Text) {
                    // child_value takes the first text child only; the brackets in it are checked
                    // immediately.
                    item.text = QString::fromUtf8(node.child_value());
                    checkTokens(item.text, *p);
                    item.size = number(node, p->name, "size", 10, 4, 72);
                    item.bold = node.attribute("bold").as_bool(false);
                    item.format = QString::fromUtf8(node.attribute("format").value());
                    checkFormat(item.format, *p);
                    const QString align = QString::fromUtf8(node.attribute("align").as_string("left"));
                    if (align == QStringLiteral("right")) {
                        item.align = Qt::AlignRight | Qt::AlignVCenter;
                    } else if (align == QStringLiteral("center")) {
                        item.align = Qt::AlignHCenter | Qt::AlignVCenter;
                    } else if (align != QStringLiteral("left")) {
                        refuse(p->name, QStringLiteral("align=\"%1\"").arg(align));
                    }
                } else if (item.kind == ItemKind::Picture) {
                    item.field = QString::fromUtf8(node.attribute("field").value());
                    // A picture shows exactly one field; a sum or variable is refused.
                    if (!fieldPattern().match(item.field).hasMatch()) {
                        refuse(p->name, QStringLiteral("<picture> mist field=\"Dataset.VELD\""));
                    }
                }
            } else {
                refuse(p->name, QStringLiteral("onbekend element <%1>").arg(kind));
            }
            band.items.append(item);
        }
        p->bands.insert(band.type, band);
    }
    // A detail band without a master lists all of its rows in one run, but next to a master it
    // needs a link to select rows per master row.
    const bool hasMaster = p->bands.contains(QStringLiteral("master"));
    if (p->bands.contains(QStringLiteral("detail")) && hasMaster && p->bands[QStringLiteral("detail")].linkMaster.isEmpty()) {
        refuse(p->name, QStringLiteral("de band \"detail\" mist link bij een master"));
    }
    return KvrTemplate(std::move(p));
}

KvrTemplate::KvrTemplate(std::unique_ptr<Parsed> parsed) : m_parsed(std::move(parsed)) {}
// Both copy operations duplicate the Parsed, so copies never share state.
KvrTemplate::KvrTemplate(const KvrTemplate& other) : m_parsed(std::make_unique<Parsed>(*other.m_parsed)) {}
KvrTemplate& KvrTemplate::operator=(const KvrTemplate& other)
{
    m_parsed = std::make_unique<Parsed>(*other.m_parsed);
    return *this;
}
KvrTemplate::~KvrTemplate() = default;

QString KvrTemplate::title() const { return m_parsed->title; }

// Collects the upper-cased field names of the given dataset that appear in visible-if conditions,
// picture fields and text tokens, sums included, each once. Datasets are compared
// case-insensitively; bands are walked in the map's key order.
QStringList KvrTemplate::fieldsOf(const QString& dataset) const
{
    QStringList fields;
    const auto add = [&](const QString& reference) {
        // At most one pattern matches a reference, since only a sum has parentheses.
        for (const QRegularExpression* pattern : {&fieldPattern(), &sumPattern()}) {
            const QRegularExpressionMatch m = pattern->match(reference.trimmed());
            if (m.hasMatch() && m.captured(1).compare(dataset, Qt::CaseInsensitive) == 0
                && !fields.contains(m.captured(2).toUpper()))
                fields << m.captured(2).toUpper();
        }
    };
    const auto addConditions = [&](const QString& visibleIf) {
        for (const QString& c : conditions(visibleIf))
            add(c);
    };
    for (const TBand& band : std::as_const(m_parsed->bands)) {
        addConditions(band.visibleIf);
        for (const Item& item : band.items) {
            addConditions(item.visibleIf);
            if (!item.field.isEmpty())
                add(item.field);
            for (auto it = tokenPattern().globalMatch(item.text); it.hasNext();)
                add(it.next().captured(1));
        }
    }
    return fields;
}

namespace {

// One band to print with the rows it stands for.
struct Entry
{
    // One entry per printed band instance; draw and value read the rows below to choose which data
    // the band shows.
    const TBand* band = nullptr;
    // -1 when there is no master row, as for the summary or designs without a master band.
    int masterRow = -1;
    int detailRow = -1;
    // Rows that SUM over the detail dataset adds up, and the fallback row for its plain fields
    // when detailRow is -1.
    QList<int> sumRows; // detail rows a sum adds up
};

// A number with these decimals in Dutch, rounded as money is (halves to even) when it has at most 4 decimals.
QString decimals(const QVariant& v, int places)
{
    const QLocale nl(QLocale::Dutch);
    if (places <= 4) {
        try {
            const kv::Money amount = kv::Money::fromVariant(v);
            // A double with more decimals than money has is rounded once, below.
            if (v.typeId() == QMetaType::Double && amount.toDouble() != v.toDouble()) {
                throw std::invalid_argument("no amount");
            }
            const qint64 rounded = amount.roundedTo(places);
            qint64 scale = 1;
            // 10^places, at most 10^4.
            for (int i = 0; i < places; ++i) {
                scale *= 10;
            }
            // The magnitude is split so the sign is added once in front: -5 units at 2 places give
            // "-0,05", which the whole part 0 alone would lose.
            const qint64 whole = (rounded < 0 ? -rounded : rounded) / scale;
            QString text = nl.toString(whole);
            if (places > 0) {
                const qint64 fraction = (rounded < 0 ? -rounded : rounded) % scale;
                text += nl.decimalPoint() + QStringLiteral("%1").arg(fraction, places, 10, QLatin1Char('0'));
            }
            return rounded < 0 ? nl.negativeSign() + text : text;
        } catch (const std::exception&) {
        }
    }
    // Also the path for doubles with more decimals than money holds, and for anything
    // Money::fromVariant throws on.
    return nl.toString(v.toDouble(), 'f', places);
}

// Holds references to the Parsed and the caller's data, so it must not outlive either; render
// keeps it alive until prepare returns.
class Filler
{
public:
    Filler(const KvrTemplate::Parsed& p, const TemplateData& data) : m_p(p), m_data(data)
    {
        // Pointers into the bands map, valid while the Parsed is not changed.
        const auto master = p.bands.constFind(QStringLiteral("master"));
        m_master = master != p.bands.constEnd() ? &*master : nullptr;
        const auto detail = p.bands.constFind(QStringLiteral("detail"));
        m_detail = detail != p.bands.constEnd() ? &*detail : nullptr;
        // Only declared names are taken from the caller; extra variables in the data are ignored.
        for (auto it = p.variables.begin(); it != p.variables.end(); ++it) {
            QVariant value = data.variables.value(it.key(), it.value());
            m_variables.insert(it.key(), value);
        }
    }

    // An unknown dataset is detected only when rendering, and it throws the same TemplateError.
    const TemplateTable& table(const QString& name) const
    {
        auto it = m_data.tables.find(name);
        if (it == m_data.tables.end()) {
            refuse(m_p.name, QStringLiteral("onbekende dataset %1").arg(name));
        }
        return *it;
    }

    int column(const TemplateTable& t, const QString& dataset, const QString& field) const
    {
        const int c = t.field(field);
        if (c < 0) {
            refuse(m_p.name, QStringLiteral("onbekend veld %1.%2").arg(dataset, field));
        }
        return c;
    }

    // The master dataset reads masterRow, or row 0 when it is -1. The detail dataset reads
    // detailRow, else the first sum row, else row 0; a group footer with sumRows {4,5} reads row
    // 4. Any other dataset reads row 0, and a row past the end gives an invalid QVariant.
    QVariant value(const QString& dataset, const QString& field, const Entry& e) const
    {
        const TemplateTable& t = table(dataset);
        const int c = column(t, dataset, field);
        int row = 0;
        if (m_master && dataset == m_master->dataset) {
            row = qMax(0, e.masterRow);
        } else if (m_detail && dataset == m_detail->dataset) {
            row = e.detailRow >= 0 ? e.detailRow : (e.sumRows.isEmpty() ? 0 : e.sumRows.first());
        }
        return row < t.rows.size() ? t.rows[row].value(c) : QVariant();
    }

    // Amounts add up exactly (as money); what is no amount adds up as a double.
    QVariant sum(const QString& dataset, const QString& field, const Entry& e) const
    {
        const TemplateTable& t = table(dataset);
        const int c = column(t, dataset, field);
        QList<int> rows;
        // A sum over the detail dataset covers the entry's rows; any other dataset is summed over
        // all its rows.
        if (m_detail && dataset == m_detail->dataset) {
            rows = e.sumRows;
        } else {
            for (int r = 0; r < t.rows.size(); ++r) {
                rows << r;
            }
        }
        double total = 0;
        kv::Money exact;
        bool isExact = true;
        // The double total is kept alongside, and the first value Money refuses switches the
        // result to it.
        for (int r : rows) {
            const QVariant v = t.rows[r].value(c);
            total += v.toDouble();
            if (isExact) {
                try {
                    exact += kv::Money::fromVariant(v);
                } catch (const std::exception&) {
                    isExact = false;
                }
            }
        }
        return isExact ? exact.toDouble() : total;
    }

    // An empty visible-if holds; otherwise every condition must hold.
    bool isSet(const QString& visibleIf, const Entry& e) const
    {
        for (const QString& c : conditions(visibleIf)) {
            if (!conditionHolds(c, e)) {
                return false;
            }
        }
        return true;
    }

    // A missing or null value fails; a bool is used as it is, a number holds when non-zero, and
    // anything else holds when its text is not blank, so any valid date holds.
    bool conditionHolds(const QString& field, const Entry& e) const
    {
        QVariant v;
        if (const auto s = sumPattern().match(field); s.hasMatch()) {
            v = sum(s.captured(1), s.captured(2).toUpper(), e);
        } else if (const auto m = fieldPattern().match(field); m.hasMatch()) {
            v = value(m.captured(1), m.captured(2).toUpper(), e);
        } else {
            v = m_variables.value(field);
        }
        if (!v.isValid() || v.isNull()) {
            return false;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toDouble() != 0;
        default:
            return !v.toString().trimmed().isEmpty();
        }
    }

    QString format(const QVariant& v, const QString& format) const
    {
        const QLocale nl(QLocale::Dutch);
        const bool numeric = format == QStringLiteral("money") || format == QStringLiteral("integer")
                             || format.startsWith(QStringLiteral("number:"));
        // A numeric format leaves text alone only when it does not parse as a number; "12.5" as
        // text is still formatted.
        if (numeric && v.typeId() == QMetaType::QString) {
            bool ok = false;
            v.toString().toDouble(&ok);
            if (!ok) {
                return v.toString(); // a number format leaves text as it is
            }
        }
        if (format == QStringLiteral("money")) {
            // 1234.5 becomes "€ 1.234,50".
            return QStringLiteral("€ ") + decimals(v, 2);
        }
        if (format == QStringLiteral("integer")) {
            return nl.toString(qRound64(v.toDouble()));
        }
        if (format.startsWith(QStringLiteral("number:"))) {
            // Falls back to (2,2) when the format does not parse.
            const auto [min, max] = numberPlaces(format).value_or(std::pair{2, 2});
            // As many decimals as the value has, within the format's range.
            QString digits = QString::number(v.toDouble(), 'f', max);
            int own = 0;
            if (const qsizetype point = digits.indexOf(u'.'); point >= 0) {
                while (digits.endsWith(u'0')) {
                    digits.chop(1);
                }
                own = int(digits.size() - point - 1);
            }
            return decimals(v, std::clamp(own, min, max));
        }
        if (format.startsWith(QStringLiteral("date:"))) {
            const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            // An invalid or non-date value prints as empty text.
            return d.isValid() ? d.toString(format.mid(5)) : QString();
        }
        // Without a format, doubles get two decimals, dates dd-MM-yyyy and byte arrays their text;
        // anything else uses QVariant's own text.
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return decimals(v, 2);
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("dd-MM-yyyy"));
        case QMetaType::QByteArray:
            return fromBinaryColumnText(v.toByteArray()); // the text of a binary column
        default:
            return v.toString();
        }
    }

    // Copies the text between tokens unchanged and replaces each token; with page 3, "Blad [PAGE]"
    // becomes "Blad 3".
    QString fill(const Item& item, const Entry& e, int page) const
    {
        QString out;
        qsizetype last = 0;
        for (auto it = tokenPattern().globalMatch(item.text); it.hasNext();) {
            const auto m = it.next();
            out += item.text.mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            const QString token = m.captured(1).trimmed();
            if (token == QStringLiteral("PAGE")) {
                out += QString::number(page);
            } else if (const auto s = sumPattern().match(token); s.hasMatch()) {
                out += format(sum(s.captured(1), s.captured(2).toUpper(), e), item.format);
            } else if (const auto f = fieldPattern().match(token); f.hasMatch()) {
                out += format(value(f.captured(1), f.captured(2).toUpper(), e), item.format);
            } else {
                // Any remaining token is a declared variable, as checkTokens ensured.
                out += format(m_variables.value(token), item.format);
            }
        }
        out += item.text.mid(last);
        return out;
    }

    void draw(report::PageCanvas& c, const QRectF& band, const Entry& e, int page) const
    {
        for (const Item& item : e.band->items) {
            // Each item's own condition is checked against the same entry as its band.
            if (!isSet(item.visibleIf, e)) {
                continue;
            }
            const QRectF r = item.mm.translated(band.topLeft());
            switch (item.kind) {
            case ItemKind::Text: {
                QFont font(QStringLiteral("Liberation Sans"));
                font.setPointSizeF(item.size);
                font.setBold(item.bold);
                c.setFont(font);
                c.text(r, fill(item, e, page), item.align);
                break;
            }
            case ItemKind::Line:
                c.line(r.topLeft(), r.bottomRight(), item.width);
                break;
            case ItemKind::Frame:
                c.frame(r, item.width);
                break;
            case ItemKind::Picture: {
                // Parsing required the picture field to match, so the captures are present.
                const auto f = fieldPattern().match(item.field);
                const QImage image = kv::images::fromData(value(f.captured(1), f.captured(2).toUpper(), e).toByteArray(),
                                                          QStringLiteral("Het beeld van ") + item.field);
                // A null image, such as one from an empty field, leaves the area blank.
                if (!image.isNull()) {
                    c.image(r, image);
                }
                break;
            }
            }
        }
    }

    // The bands in print order, with their rows.
    QList<Entry> entries() const
    {
        QList<Entry> out;
        const auto band = [&](const char* type) -> const TBand* {
            auto it = m_p.bands.find(QString::fromLatin1(type));
            return it == m_p.bands.end() ? nullptr : &*it;
        };
        const TBand* groupHeader = band("groupheader");
        const TBand* groupFooter = band("groupfooter");
        const TBand* masterFooter = band("masterfooter");
        // A single pass with row -1 when the design has no master band.
        QList<int> masters{-1};
        const TemplateTable* detailTable = m_detail ? &table(m_detail->dataset) : nullptr;
        if (m_master) {
            masters.clear();
            for (int r = 0; r < table(m_master->dataset).rows.size(); ++r) {
                masters.append(r);
            }
        }
        QList<int> all;
        for (int m : masters) {
            Entry master{m_master, m, -1, {}};
            // A master whose condition fails leaves out only its own band; its details and footer
            // are still listed.
            if (m_master && isSet(m_master->visibleIf, master)) {
                out.append(master);
            }
            QList<int> rows;
            if (detailTable) {
                int linkColumn = -1;
                QVariant key;
                if (m_master) {
                    // Both columns are looked up per master row, so an unknown link field throws
                    // on the first one.
                    linkColumn = column(*detailTable, m_detail->dataset, m_detail->linkDetail);
                    key = value(m_master->dataset, m_detail->linkMaster, master);
                }
                for (int r = 0; r < detailTable->rows.size(); ++r) {
                    // Without a master, linkColumn stays -1 and every detail row is a candidate.
                    if (linkColumn >= 0 && detailTable->rows[r].value(linkColumn) != key) {
                        continue;
                    }
                    // A detail band's condition is tested against the row it would print.
                    if (isSet(m_detail->visibleIf, Entry{m_detail, m, r, {}})) {
                        rows.append(r);
                    }
                }
            }
            const int groupColumn = detailTable && !m_detail->group.isEmpty()
                                        ? column(*detailTable, m_detail->dataset, m_detail->group)
                                        : -1;
            QList<int> group;
            QVariant groupKey;
            for (int r : rows) {
                // Groups are runs, not sorted sets: keys A, A, B, A give three groups and three
                // headers.
                if (groupColumn >= 0 && (group.isEmpty() || detailTable->rows[r].value(groupColumn) != groupKey)) {
                    if (!group.isEmpty() && groupFooter) {
                        // The footer's sumRows are the closed group's rows, so SUM over the detail
                        // dataset totals that group.
                        out.append({groupFooter, m, -1, group});
                    }
                    group.clear();
                    groupKey = detailTable->rows[r].value(groupColumn);
                    if (groupHeader) {
                        // A header's sum and detail fields cover only the group's first row.
                        out.append({groupHeader, m, r, {r}});
                    }
                }
                group.append(r);
                out.append({m_detail, m, r, {r}});
            }
            if (groupColumn >= 0 && !group.isEmpty() && groupFooter) {
                out.append({groupFooter, m, -1, group});
            }
            // m is -1 only without a master, so the footer appears once per master row, or once in
            // all.
            if (masterFooter && (m_master == nullptr || m >= 0)) {
                out.append({masterFooter, m, -1, rows});
            }
            // The summary's rows are the detail rows kept for every master row together.
            all += rows;
        }
        if (const TBand* summary = band("summary")) {
            // masterRow -1 makes master fields read row 0 in the summary.
            out.append({summary, -1, -1, all});
        }
        return out;
    }

private:
    const KvrTemplate::Parsed& m_p;
    const TemplateData& m_data;
    const TBand* m_master = nullptr;
    const TBand* m_detail = nullptr;
    QMap<QString, QVariant> m_variables;
};

} // namespace

// Only the detail rows vary; each entry becomes one BandReport row whose height and drawing come
// from its own band.
report::PreparedReport KvrTemplate::render(const TemplateData& data) const
{
    const Parsed& p = *m_parsed;
    // The lambdas below capture the filler and entries by reference; they stay valid because
    // prepare runs before this function returns.
    const Filler filler(p, data);
    const QList<Entry> entries = filler.entries();

    report::BandReport r(QPageSize(QPageSize::A4), p.orientation, p.margin);
    r.reportTitle = p.title;
    // A band type the design lacks leaves the target band unchanged.
    const auto fixed = [&](const char* type, report::Band& target) {
        auto it = p.bands.find(QString::fromLatin1(type));
        if (it == p.bands.end()) {
            return;
        }
        const TBand* band = &*it;
        target = {band->height, [&filler, band](report::PageCanvas& c, const QRectF& mm, const report::BandContext& ctx) {
                      // Fixed bands have no rows, so master and detail fields in them read row 0
                      // through value.
                      const Entry e{band, -1, -1, {}};
                      if (filler.isSet(band->visibleIf, e)) {
                          filler.draw(c, mm, e, ctx.page);
                      }
                  }};
    };
    fixed("title", r.title);
    fixed("pageheader", r.pageHeader);
    fixed("columnheader", r.columnHeader);
    fixed("pagefooter", r.pageFooter);
    r.detail = {1, [&](report::PageCanvas& c, const QRectF& mm, const report::BandContext& ctx) {
                    filler.draw(c, mm, entries.at(ctx.row), ctx.page);
                }};
    // A band with height 0 takes no space but stays in the row list.
    r.detailHeight = [&](int row) {
        const Entry& e = entries.at(row);
        // A band's own visible-if holds for the row it stands for; the detail rows were chosen by it already.
        return e.band == nullptr || e.band->height <= 0 ? 0.0 : e.band->height;
    };
    // Each row index that BandReport passes in ctx.row is an index into entries.
    return r.prepare(int(entries.size()));
}

} // namespace kv::core::reports
