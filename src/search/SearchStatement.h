#pragma once

#include <QString>
#include <QStringList>

// The search core shared by the search dialogs. It has four pieces:
//
//  - SearchStatement (this file): the caller's statement wrapped between a head and a tail line and
//    followed by the two marker comments "/* Clausula WHERE */" and "/* Clausula ORDER BY */". A
//    search replaces what lies from the WHERE marker up to the ORDER BY marker with the marker and
//    one WHERE line; a sort replaces the ORDER BY marker and everything after it with the marker and
//    one ORDER BY line. So a search keeps the sort and a sort keeps the search.
//  - SearchPredicate (SearchPredicate.h): the WHERE line for a field, an operator item, a case mode
//    and the typed text. The value never becomes SQL text: it is bound to the parameter
//    SearchParameterName with the field's own type.
//  - SearchFields (SearchPredicate.h): the result's field names and kinds, kept from the unfiltered
//    opening; the only source of the names that go into WHERE and ORDER BY lines.
//  - WordSearchDialog (WordSearchDialog.h): the dialog with the field, operator, text and case
//    controls, a lazy grid (rows are read as the user scrolls), the keys, the search command with its
//    optional one-row confirmation and the title-click sort. Dialogs that return several rows derive
//    from it and read their result through currentRow() / the query.
namespace vorta::search {

inline const QString WhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString OrderByMarker = QStringLiteral("/* Clausula ORDER BY */");

// The caller's statement (one entry, line breaks and all) between head and tail, then the two markers.
QStringList wrapStatement(const QString& sql, const QString& head = QStringLiteral("SELECT * FROM ("),
                          const QString& tail = QStringLiteral(")"));

// The last line that contains the marker text anywhere; 0 when none does.
qsizetype findMarker(const QStringList& lines, const QString& marker);

// Drops the previous WHERE marker and line (everything from the WHERE marker up to the ORDER BY
// marker) and puts the marker and whereLine in their place.
void replaceWhere(QStringList& lines, const QString& whereLine);

// Drops the ORDER BY marker and every line after it, then appends the marker and orderLine. A
// statement without the marker keeps all its lines.
void replaceOrderBy(QStringList& lines, const QString& orderLine);

// A name between double quotes, double quotes inside doubled.
QString quoteName(const QString& name);

// "ORDER BY" and the quoted name.
QString orderByLine(const QString& fieldName);

// The alternating sort of statements without markers. text is the statement with every line ended by
// a line break; the result is one line: what comes before the first "where" (or "order by"), the
// trimmed condition, and " order by" the quoted field with " ASC /* ORDER ASC */", or DESC when the
// text was already sorted ascending by that field.
QString alternateOrder(const QString& text, const QString& fieldName);

} // namespace vorta::search
