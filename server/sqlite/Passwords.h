#pragma once

#include "common/PasswordRules.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace vorta::server {

// Salted PBKDF2-HMAC-SHA256; only the salt, the iteration count and the derived key are stored. Each hash
// keeps its own count, so hashes made with an earlier count keep verifying.
struct PasswordHash
{
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

// The iteration count of every password the server stores.
inline constexpr int PasswordIterations = 600000;

PasswordHash hashPassword(const QString& password, int iterations = PasswordIterations);
bool verifyPassword(const QString& password, const PasswordHash& stored);

// A role password as SET ROLE hands it to the check, by Oracle's rule: written unquoted (a letter, then
// letters, digits, '_', '$' or '#') it has no case and is compared in upper case; any other password is
// written between double quotes and compared as it is. Throws for a password that can be written
// neither way (empty, holding a double quote or a control character).
QString rolePasswordAsChecked(const QString& password);

// Catalog administration, on a connection with the server installed. A count of 0 means
// PasswordIterations.
void setUserPassword(sqlite3* db, const QString& login, const QString& password, const QString& name = {},
                     int iterations = 0);
void grantCompany(sqlite3* db, const QString& login, int company);
void setRolePassword(sqlite3* db, const QString& role, const QString& password, int iterations = 0);
// Throws ORA-01017 when the account is unknown, inactive, or the password does not match. An unknown or
// inactive account costs the same hashing as a wrong password.
void checkLogin(sqlite3* db, const QString& login, const QString& password);

} // namespace vorta::server
