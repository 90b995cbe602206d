/*
 * Makes random passwords and tests their form; the two functions share no state.
 */
#include "PasswordRules.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace vorta::server {

QString generatePassword(int length, const QString& alphabet)
{
    QString out;
    // The bound is exclusive, so an alphabet of 3 gives indexes 0 to 2; a length of 0 or less
    // gives an empty string.
    for (int i = 0; i < length; ++i)
        out += alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())));
    return out;
}

bool isUnquotedRolePassword(const QString& password)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]*$"));
    return word.match(password).hasMatch();
}

} // namespace vorta::server
