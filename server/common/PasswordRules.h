#pragma once

#include <QString>

namespace vorta::server {

// A password of `length` characters drawn from `alphabet` by the system's random source.
QString generatePassword(int length, const QString& alphabet);

// Whether a role password can stand unquoted in SET ROLE (a letter, then letters, digits, '_', '$' or '#').
bool isUnquotedRolePassword(const QString& password);

} // namespace vorta::server
