#pragma once

// Oracle's conversions between numbers, dates and text, under the session's NLS conventions.

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorta::server {

struct Nls
{
    QChar decimal = u'.';
    QChar group = u',';
    bool brazilian = false;
    static Nls of(bool brazilian);
};

// Throws vorta::DatabaseError with Oracle's error texts (ORA-01722, ORA-01821, ORA-01861, ...).
double textToNumber(const QString& text, const Nls& nls);
QString numberToText(double value, const Nls& nls);
QString formatNumber(double value, const QString& format, const Nls& nls);
QDateTime textToDate(const QString& text, const QString& format, const Nls& nls); // empty format: NLS default
QString formatDate(const QDateTime& value, const QString& format, const Nls& nls);

// Oracle LIKE: % and _ wildcards, optional escape character, case-sensitive.
bool likeMatch(QStringView text, QStringView pattern, QChar escape = QChar());

double roundTo(double value, int decimals);

} // namespace vorta::server
