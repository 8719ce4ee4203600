/*
 * Makes the program Dutch: the default locale, Qt's own translated texts, and the way plain values
 * are turned into text.
 */
#include "platform/language.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>
#include <QtGlobal>

namespace kv {

QLocale programLocale()
{
    return QLocale(QLocale::Dutch, QLocale::Netherlands);
}

bool useDutchLanguage(QCoreApplication& app)
{
    const QLocale dutch = programLocale();
    // Set as the default, so every default-built QLocale after this, such as shownText's, is
    // Dutch.
    QLocale::setDefault(dutch);

    // "qt" names Qt's catalogue of all its modules; it pulls in qtbase and the others it lists.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Owned by app, so it lives as long as the application; on failure it is deleted at once.
    auto* translator = new QTranslator(&app);
    // Falls back to the qtbase catalogue alone when the full qt catalogue is missing.
    if (!translator->load(dutch, QStringLiteral("qt"), QStringLiteral("_"), folder)
        && !translator->load(dutch, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        qWarning("Qt's Dutch translations were not found in %s; Qt's own texts stay English.", qPrintable(folder));
        return false;
    }
    app.installTranslator(translator);
    return true;
}

QString shownText(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QLocale locale;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return locale.toString(value.toTime(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        return locale.toString(value.toDateTime(), QLocale::ShortFormat);
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits in 'g' form, so 0.1 shows as 0,1 rather than with a binary tail,
        // and with a Dutch decimal comma.
        return locale.toString(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace kv
