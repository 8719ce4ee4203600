/*
 * Splits a script into statements in one character scan. The terminator starts as ";" and changes
 * whenever a collected statement is a SET TERM line, which is used up rather than returned.
 */
#include "platform/db/sqlscript.h"

#include <QRegularExpression>

namespace kv::db {

QStringList splitSqlScript(const QString& script)
{
    // Matched against a whole trimmed statement: "SET TERM ^ ;" collects "SET TERM ^" and switches
    // to "^"; later "SET TERM ; ^" switches back.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();

    // Empty statements, such as two terminators in a row, are dropped.
    auto finish = [&] {
        const QString sql = current.trimmed();
        current.clear();
        if (sql.isEmpty())
            return;
        const auto m = setTerm.match(sql);
        if (m.hasMatch())
            term = m.captured(1);
        else
            out << sql;
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        // A line comment is skipped up to the newline, which is then kept as ordinary text.
        if (c == u'-' && next == u'-') {
            while (i < n && script.at(i) != u'\n')
                ++i;
            continue;
        }
        // A block comment becomes one space, so the words on either side stay apart; an unclosed
        // one runs to the end.
        if (c == u'/' && next == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += u' ';
            continue;
        }
        // Quoted text is copied up to the next same quote, so a terminator inside quotes does not
        // split. A doubled quote simply starts a new quoted run, with the same result.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = script.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            current += script.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(term, Qt::CaseInsensitive)) {
            i += term.size();
            finish();
            continue;
        }
        current += c;
        ++i;
    }
    // Text after the last terminator still counts as a statement.
    finish();
    return out;
}

} // namespace kv::db
