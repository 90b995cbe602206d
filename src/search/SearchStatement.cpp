/*
 * Builds and edits a search statement held as a list of lines, with two marker comments showing
 * where the condition and the sort belong. wrapStatement lays out the list; replaceWhere and
 * replaceOrderBy then locate the markers with findMarker and swap only their own part.
 * alternateOrder works on plain text without markers and recognises its earlier sort by the
 * comment it left there.
 */
#include "SearchStatement.h"

#include <algorithm>

namespace vorta::search {

QStringList wrapStatement(const QString& sql, const QString& head, const QString& tail)
{
    return {head, sql, tail, WhereMarker, OrderByMarker};
}

qsizetype findMarker(const QStringList& lines, const QString& marker)
{
    // Later matches overwrite earlier ones, so a marker text inside the caller's own statement
    // loses to the one wrapStatement appended after it.
    qsizetype found = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(marker))
            found = i;
    }
    return found;
}

void replaceWhere(QStringList& lines, const QString& whereLine)
{
    const qsizetype where = findMarker(lines, WhereMarker);
    const qsizetype order = findMarker(lines, OrderByMarker);
    // Both markers must be present, WHERE first. On a fresh list they sit at 3 and 4, so one line
    // goes; after a search they sit at 3 and 5, so the marker and its old condition go.
    if (order - where > 0)
        lines.remove(where, order - where);
    lines.insert(where, WhereMarker);
    lines.insert(where + 1, whereLine);
}

void replaceOrderBy(QStringList& lines, const QString& orderLine)
{
    const qsizetype order = findMarker(lines, OrderByMarker);
    // findMarker also answers 0 for "not found", so the line itself is checked before anything is
    // cut.
    if (!lines.isEmpty() && lines.at(order).contains(OrderByMarker))
        lines.remove(order, lines.size() - order);
    lines << OrderByMarker << orderLine;
}

QString quoteName(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString orderByLine(const QString& fieldName)
{
    return QStringLiteral("ORDER BY ") + quoteName(fieldName);
}

QString alternateOrder(const QString& text, const QString& fieldName)
{
    const QString lower = text.toLower();
    const qsizetype where = lower.indexOf(QLatin1String("where"));
    const qsizetype order = lower.indexOf(QLatin1String("order by"));
    const qsizetype end = std::max<qsizetype>(0, text.size() - 1); // before the final line break
    const QString head = where >= 0 ? text.left(where) : order >= 0 ? text.left(order) : text;
    QString condition;
    if (where >= 0) {
        const qsizetype from = where + 6;
        const qsizetype to = order > where ? order : end;
        if (to > from)
            condition = text.mid(from, to - from).trimmed();
    }
    QString oldOrder;
    if (order >= 0 && end > order + 9)
        oldOrder = text.mid(order + 9, end - order - 9);
    const QString quoted = quoteName(fieldName);
    QString result = head;
    if (!condition.isEmpty())
        result += QStringLiteral(" where ") + condition;
    const QString ascending = QStringLiteral(" ASC /* ORDER ASC */");
    // Sorting by the same field gives ASC, then DESC, then ASC again, because the DESC text no
    // longer matches; another field starts at ASC.
    const QString direction = text.contains(QStringLiteral(" order by ") + quoted + ascending)
                                  ? QStringLiteral(" DESC /* ORDER DESC */")
                                  : ascending;
    if (oldOrder != quoted)
        result += QStringLiteral(" order by ") + quoted + direction;
    return result;
}

} // namespace vorta::search
