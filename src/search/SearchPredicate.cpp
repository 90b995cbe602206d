/*
 * Turns a field, an operator and typed text into a WHERE line with one bound parameter.
 * SearchFields supplies the column names and kinds, taken from an opened query.
 * makeSearchCondition is the entry that joins the rest: it applies the case mode to the text, lets
 * makePredicate build the comparison and its value, and lets columnExpression write the column
 * side. Both sides get the same mode and kind, because a value in upper case matches only a column
 * converted the same way.
 */
#include "SearchPredicate.h"

#include "SearchStatement.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"

#include <QCoreApplication>
#include <QLocale>

namespace vorta::search {
namespace {

// The category test adds control characters that are not blanks, such as 0x7F.
bool isTrimmed(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c.unicode() < 0x20;
}

bool isLike(const QString& operatorItem)
{
    return operatorItem == QLatin1String("Contendo") || operatorItem == QLatin1String("Iniciado") ||
           operatorItem == QLatin1String("Finalizado");
}

Variant readNumber(const QString& text)
{
    bool ok = false;
    // A whole number stays exact beyond a double's 53 bits (codes of 16 digits and more).
    const qlonglong whole = QLocale().toLongLong(text, &ok);
    if (ok)
        return Variant::fromInt64(whole);
    // Reached for fractions and for whole numbers that do not fit in 64 bits. Where the locale
    // writes a decimal comma, \"12,5\" fails as a whole number and is read here as 12.5.
    const double value = QLocale().toDouble(text, &ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("ORA-01722: invalid number"));
    return Variant::fromDouble(value);
}

// Tries the short date format and then a variant without forced leading zeros, each first as a
// date alone and then followed by a time. With dd/MM/yyyy the variant is d/M/yyyy, which accepts
// 5/3/2024.
Variant readDate(const QString& text)
{
    const FormatSettings& f = formatSettings();
    QString lenient = f.shortDateFormat;
    lenient.replace(QStringLiteral("dd"), QStringLiteral("d"))
        .replace(QStringLiteral("MM"), QStringLiteral("M"));
    for (const QString& format : {f.shortDateFormat, lenient}) {
        const QDate date = QDate::fromString(text, format);
        // A date typed without a time becomes midnight of that day, and that exact moment is what
        // the operators compare with.
        if (date.isValid())
            return Variant::fromDate(QDateTime(date, QTime(0, 0)));
        const QDateTime dateTime = QDateTime::fromString(text, format + u' ' + f.longTimeFormat);
        if (dateTime.isValid())
            return Variant::fromDate(dateTime);
    }
    throw DatabaseError(QStringLiteral("ORA-01861: literal does not match format string"));
}

} // namespace

// makePredicate also uses this list to decide which operators it accepts, so an item added here is
// written into the statement as it stands.
const QStringList& searchOperators()
{
    static const QStringList items{
        QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
        QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
        QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    return items;
}

const QStringList& searchOperatorsContainsFirst()
{
    static const QStringList items{
        QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
        QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
        QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
    return items;
}

// Blanks inside the text stay. For \" ab \" begin stops at 1 and end at 3, giving \"ab\"; for text
// made only of blanks the two meet and the result is empty.
QString trimSearchText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString applyCase(const QString& text, CaseMode mode)
{
    switch (mode) {
    case CaseMode::Upper:
        return text.toUpper();
    case CaseMode::Lower:
        return text.toLower();
    case CaseMode::Identical:
        break;
    }
    return text;
}

// For \"ab\" the modes give \"%ab%\", \"ab%\" and \"%ab\". An empty value leaves only wildcards,
// which match any text that is not null.
QString likePattern(const QString& value, LikeMode mode)
{
    switch (mode) {
    case LikeMode::Contains:
        return u'%' + value + u'%';
    case LikeMode::StartsWith:
        return value + u'%';
    case LikeMode::EndsWith:
        break;
    }
    return u'%' + value;
}

// names and kinds run in parallel, so every field must add exactly one kind. Types other than
// numbers and dates are searched as text.
SearchFields SearchFields::fromQuery(const data::Query& query)
{
    SearchFields fields;
    fields.names = query.fieldNames();
    for (int i = 0; i < query.fieldCount(); ++i) {
        switch (query.fieldType(i)) {
        case data::FieldType::Integer:
        case data::FieldType::Float:
            fields.kinds.push_back(ColumnKind::Number);
            break;
        case data::FieldType::DateTime:
            fields.kinds.push_back(ColumnKind::Date);
            break;
        default:
            fields.kinds.push_back(ColumnKind::Text);
            break;
        }
    }
    return fields;
}

int SearchFields::indexOf(const QString& name) const
{
    return int(names.indexOf(name));
}

QString SearchFields::resolve(const QString& name) const
{
    // The exact spelling is tried first, so when two fields differ only in case each name finds
    // its own field. Otherwise the first match in field order is taken.
    if (indexOf(name) >= 0)
        return name;
    for (const QString& own : names) {
        if (own.compare(name, Qt::CaseInsensitive) == 0)
            return own;
    }
    throw Exception(QCoreApplication::translate("vorta::search",
                                                "O campo \"%1\" não é uma coluna do resultado da pesquisa.")
                        .arg(name));
}

ColumnKind SearchFields::kindOf(const QString& name) const
{
    const int i = indexOf(name);
    // An unknown name counts as text instead of raising an error; callers that need the field to
    // exist check that themselves.
    return i >= 0 && i < int(kinds.size()) ? kinds[size_t(i)] : ColumnKind::Text;
}

// Returns the comparison with its placeholder and the value to bind. For \">=\" and \"10\" on a
// number field these are \">= :PESQUISA_VALOR \" and the number 10. The three text operators
// return early, so their value is always a text pattern, whatever the kind.
Predicate makePredicate(const QString& operatorItem, const QString& value, ColumnKind kind)
{
    const QString text = trimSearchText(value);
    const QString placeholder = u':' + SearchParameterName + u' ';
    if (operatorItem == QLatin1String("Contendo"))
        return {QStringLiteral("LIKE ") + placeholder,
                Variant::fromUString(likePattern(text, LikeMode::Contains))};
    if (operatorItem == QLatin1String("Iniciado"))
        return {QStringLiteral("LIKE ") + placeholder,
                Variant::fromUString(likePattern(text, LikeMode::StartsWith))};
    if (operatorItem == QLatin1String("Finalizado"))
        return {QStringLiteral("LIKE ") + placeholder,
                Variant::fromUString(likePattern(text, LikeMode::EndsWith))};
    // From here on the operator is copied into the statement, so only items of the list may pass.
    if (!searchOperators().contains(operatorItem))
        throw Exception(
            QCoreApplication::translate("vorta::search", "Operador de pesquisa desconhecido: \"%1\".")
                .arg(operatorItem));
    Predicate p{operatorItem + u' ' + placeholder, Variant::fromUString(text)};
    // Tested before the kinds because readNumber and readDate would throw on an empty text.
    if (text.isEmpty())
        p.value = Variant::null(); // the database takes the empty text for null
    else if (kind == ColumnKind::Number)
        p.value = readNumber(text);
    else if (kind == ColumnKind::Date)
        p.value = readDate(text);
    return p;
}

QString columnExpression(const QString& fieldName, CaseMode mode, ColumnKind kind, bool like)
{
    const QString quoted = quoteName(fieldName);
    // The date becomes text so that a part of it can be found: \"03/2024\" with \"Contendo\"
    // matches 15/03/2024.
    if (kind == ColumnKind::Date && like)
        return QStringLiteral("TO_CHAR(%1, 'DD/MM/YYYY')").arg(quoted);
    // A number matched as text reads as the session writes it (its decimal character), as the
    // database's own implicit conversion does.
    if (kind == ColumnKind::Number && like)
        return QStringLiteral("TO_CHAR(%1)").arg(quoted);
    // Numbers and dates compared by value use the bare column, since their bound value has the
    // column's own kind.
    if (kind != ColumnKind::Text)
        return quoted;
    switch (mode) {
    case CaseMode::Upper:
        return QStringLiteral("Upper(") + quoted + u')';
    case CaseMode::Lower:
        return QStringLiteral("Lower(") + quoted + u')';
    case CaseMode::Identical:
        break;
    }
    return quoted;
}

// For a text field Nome, \"Contendo\", \"ana\" and Upper, the column becomes Upper(\"Nome\"), the
// comparison LIKE :PESQUISA_VALOR and the value %ANA%.
SearchCondition makeSearchCondition(const SearchFields& fields, const QString& fieldName,
                                    const QString& operatorItem, const QString& text, CaseMode mode)
{
    // The spelling must match exactly here because the name goes into the statement between
    // quotes, where the database respects case. SearchFields::resolve yields that spelling.
    if (fields.indexOf(fieldName) < 0)
        throw Exception(QCoreApplication::translate(
                            "vorta::search", "O campo \"%1\" não é uma coluna do resultado da pesquisa.")
                            .arg(fieldName));
    const ColumnKind kind = fields.kindOf(fieldName);
    const bool like = isLike(operatorItem);
    // Numbers and dates compared by value need no case.
    const QString value = like || kind == ColumnKind::Text ? applyCase(text, mode) : text;
    const Predicate p = makePredicate(operatorItem, value, kind);
    return {QStringLiteral("WHERE ") + columnExpression(fieldName, mode, kind, like) + u' ' + p.comparison,
            p.value};
}

} // namespace vorta::search
