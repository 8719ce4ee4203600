/*
 * Gives the Dutch caption of a column that must have a value, by table and column name in any
 * letter case; unknown pairs give an empty string.
 */
#include "core/schema/columncaptions.h"

#include <QHash>

namespace kv::core::schema {

QString columnCaption(const QString& table, const QString& column)
{
    // The columns that must have a value, as the windows name them.
    static const QHash<QString, QString> captions{
        {QStringLiteral("AANVOERDERNRS.AANVOERDERNR"), QStringLiteral("Aanvoernummer")},
        {QStringLiteral("AFLEVFUST.FUSTCODE"), QStringLiteral("Fustcode")},
        {QStringLiteral("AVBLISTMASTER.LISTDESCR"), QStringLiteral("Lijst")},
        {QStringLiteral("AVBRIEVEN.AANVOERDERNR"), QStringLiteral("Aanvoerdernr.")},
        {QStringLiteral("AVBRIEVEN.ABVOLGNR"), QStringLiteral("Aanvoerbriefnr.")},
        {QStringLiteral("AVBRIEVEN.JQVEILINGNR"), QStringLiteral("Veiling")},
        {QStringLiteral("AVBRIEVEN.IDSCHED"), QStringLiteral("Lijst")},
        {QStringLiteral("AVBSNELCODES.SNELCODE"), QStringLiteral("Snelcode")},
        {QStringLiteral("AVPARTIJEN.PRODUCTCODE"), QStringLiteral("Productcode")},
        {QStringLiteral("AVPARTIJEN.AANTALPERFUST"), QStringLiteral("Aantal per fust")},
        {QStringLiteral("AVPARTIJEN.FUSTCOUNT"), QStringLiteral("Aantal fusten deze partij")},
        {QStringLiteral("AVPARTIJEN.PARTIJNR"), QStringLiteral("Partijnr")},
        {QStringLiteral("EANCOMNRS.COMPANY_NAME"), QStringLiteral("Bedrijfsnaam")},
        {QStringLiteral("EANCOMNRS.EAN"), QStringLiteral("EAN")},
        {QStringLiteral("EANLOCNRS.CITY"), QStringLiteral("Plaats")},
        {QStringLiteral("EANLOCNRS.COUNTRYCODE"), QStringLiteral("Landcode")},
        {QStringLiteral("EANLOCNRS.EANCOM"), QStringLiteral("EANcom")},
        {QStringLiteral("EANLOCNRS.EANLOC"), QStringLiteral("EANloc")},
        {QStringLiteral("EANLOCNRS.POSTALCODE"), QStringLiteral("Postcode")},
        {QStringLiteral("FHBRIEFNRS.REEKSID"), QStringLiteral("Reeks")},
        {QStringLiteral("IMAGES.IMAGEID"), QStringLiteral("Beeld volgnummer")},
        {QStringLiteral("INCOTERMS.CODE"), QStringLiteral("Code")},
        {QStringLiteral("LEVFUSTLABELS.FLABELNAME"), QStringLiteral("Labelnaam")},
        {QStringLiteral("ORDERLINES.PRODUCTCODE"), QStringLiteral("Productcode")},
        {QStringLiteral("PRODUCTCODES.PRODUCTCODE"), QStringLiteral("Productcode")},
        {QStringLiteral("PRODUCTCODES.PRODUCTNAAM"), QStringLiteral("Productnaam")},
        {QStringLiteral("SKVALUES.SKCODE"), QStringLiteral("Sorteerkenmerk")},
        {QStringLiteral("SKVALUES.SKVALUE"), QStringLiteral("Waarde")},
        {QStringLiteral("SORTCODES.CODE"), QStringLiteral("Code")},
        {QStringLiteral("UBDLANDCODES.UDBCODE"), QStringLiteral("Landcode")},
        {QStringLiteral("VEILGROEPNRS.JQVEILINGNR"), QStringLiteral("Veiling")},
        {QStringLiteral("VEILGROEPNRS.VEILVESTNR"), QStringLiteral("Vestiging")},
        {QStringLiteral("VEILINGNRS.JQVEILINGNR"), QStringLiteral("Veiling")},
        {QStringLiteral("VEILINGNRS.VEILINGNR"), QStringLiteral("Veiling")},
    };
    // Example: ("avpartijen", "fustcount") looks up AVPARTIJEN.FUSTCOUNT and gives its caption; a
    // pair not in the table gives an empty QString.
    return captions.value(table.toUpper() + u'.' + column.toUpper());
}

} // namespace kv::core::schema
