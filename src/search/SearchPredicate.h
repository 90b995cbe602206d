#pragma once

#include "platform/data/Query.h"
#include "platform/data/Variant.h"

#include <QString>
#include <QStringList>
#include <vector>

// The WHERE line of a search (see SearchStatement.h for the whole core). The typed text is bound to
// the parameter SearchParameterName, never written into the statement:
//  - "Contendo", "Iniciado", "Finalizado" compare the field as text with LIKE against a pattern built
//    here ('%' and '_' typed by the user keep their wildcard meaning);
//  - the other operators compare by the field's kind: a number field gets a number (read with the
//    regional separators), a date field a date (read with the short date format), a text field the
//    text. Text that cannot be read as that kind raises the database's own conversion error.
// The case mode turns the value to upper or lower case with the same Unicode rules as the server's
// UPPER and LOWER, and wraps a text field in that function.
namespace vorta::search {

enum class CaseMode { Upper, Lower, Identical };
enum class ColumnKind { Text, Number, Date };
enum class LikeMode { Contains, StartsWith, EndsWith };

inline const QString SearchParameterName = QStringLiteral("PESQUISA_VALOR");

// "Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>".
const QStringList& searchOperators();
// The same items with "Contendo" first: "Contendo", "Iniciado", "Finalizado", "=", ...
const QStringList& searchOperatorsContainsFirst();

// Blanks and control characters removed at both ends.
QString trimSearchText(const QString& text);
QString applyCase(const QString& text, CaseMode mode);
QString likePattern(const QString& value, LikeMode mode);

// The result's field names and kinds, as the unfiltered statement gave them.
struct SearchFields
{
    QStringList names;
    std::vector<ColumnKind> kinds;

    static SearchFields fromQuery(const data::Query& query);
    int indexOf(const QString& name) const; // exact spelling; -1 when not a field
    // The field's own spelling, matched without regard to case; throws naming the field when none.
    QString resolve(const QString& name) const;
    ColumnKind kindOf(const QString& name) const;
};

// The comparison part of the WHERE line ("LIKE :PESQUISA_VALOR ") and the value to bind.
struct Predicate
{
    QString comparison;
    Variant value;
};
// Throws vorta::DatabaseError with the server's wording when the text is not a number or a date of
// the field's kind.
Predicate makePredicate(const QString& operatorItem, const QString& value,
                        ColumnKind kind = ColumnKind::Text);

// The field between double quotes, wrapped in Upper( ) or Lower( ) by the case mode for text, in
// TO_CHAR(..., 'DD/MM/YYYY') for a date compared as text, in TO_CHAR(...) for a number compared as text.
QString columnExpression(const QString& fieldName, CaseMode mode, ColumnKind kind, bool like);

struct SearchCondition
{
    QString whereLine; // "WHERE <column> <comparison>"
    Variant value;     // for SearchParameterName
};
// The field must be one of fields (throws otherwise).
SearchCondition makeSearchCondition(const SearchFields& fields, const QString& fieldName,
                                    const QString& operatorItem, const QString& text, CaseMode mode);

} // namespace vorta::search
