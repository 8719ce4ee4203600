#pragma once

#include "platform/report/preparedreport.h"

#include <QMap>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace kv::core::reports {

// The file extension of our report templates.
inline const QString TemplateExtension = QStringLiteral(".kvr");

// A template that cannot be read or does not fit its data.
class TemplateError : public std::runtime_error
{
public:
    explicit TemplateError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Rows of one dataset as the template reads them.
struct TemplateTable
{
    QStringList fields; // upper case
    QList<QVariantList> rows;
    int field(const QString& name) const { return int(fields.indexOf(name.toUpper())); }
};

// What a template is filled with: the datasets by name and values for its variables.
struct TemplateData
{
    QMap<QString, TemplateTable> tables;
    QMap<QString, QVariant> variables;
};

// A declarative report template of our own (XML): bands with texts holding [Dataset.FIELD],
// [SUM(Dataset.FIELD)], [Variable] and [PAGE], lines, frames and pictures from blob fields; bands and
// texts may print only when a field, a sum or a variable is set (visible-if, several separated by commas
// must all be set). There are no scripts, expressions, files or processes. Amounts print rounded as the
// program's money is: exact decimals, halves to even. "number:2" prints two decimals; "number:0-6" as many as
// the value has (a rate as it was typed), at least 0 and at most 6.
//
//   <report title="..." orientation="portrait|landscape" margin="12.7">
//     <variable name="Btw" type="string|number|money|date" value="21"/>
//     <band type="title|pageheader|columnheader|master|detail|groupheader|groupfooter|masterfooter|summary|pagefooter"
//           height="mm" dataset="Notas" link="MASTERFIELD=DETAILFIELD" group="FIELD" visible-if="Dataset.FIELD">
//       <text x= y= w= h= align="left|center|right" size="pt" bold="1" format="number:2|number:0-6|money|integer|date:dd-MM-yyyy"
//             visible-if="Dataset.FIELD">Nota [Notas.NOTANR]</text>
//       <line x1= y1= x2= y2= width=/>  <frame x= y= w= h= width=/>  <picture x= y= w= h= field="Dataset.FIELD"/>
//     </band>
//   </report>
class KvrTemplate
{
public:
    // Both throw TemplateError for a template that is not well formed or names what does not exist.
    static KvrTemplate load(const QString& path);
    static KvrTemplate parse(const QByteArray& xml, const QString& name = QString());

    KvrTemplate(const KvrTemplate&);
    KvrTemplate& operator=(const KvrTemplate&);
    ~KvrTemplate();

    QString title() const;
    // The fields of the dataset that the template prints, sums or tests (visible-if), upper case, each once.
    QStringList fieldsOf(const QString& dataset) const;
    // Fills the template; throws TemplateError when it names a dataset or field the data lacks.
    report::PreparedReport render(const TemplateData& data) const;

    struct Parsed;

private:
    explicit KvrTemplate(std::unique_ptr<Parsed> parsed);
    std::unique_ptr<Parsed> m_parsed;
};

} // namespace kv::core::reports
