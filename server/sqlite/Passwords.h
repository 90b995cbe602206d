#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace vorta::server {

// Salted PBKDF2-HMAC-SHA256; only the salt, the iteration count and the derived key are stored.
struct PasswordHash
{
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

PasswordHash hashPassword(const QString& password, int iterations = 20000);
bool verifyPassword(const QString& password, const PasswordHash& stored);
QString generatePassword(int length, const QString& alphabet);

// Catalog administration, on a connection with the server installed.
void setUserPassword(sqlite3* db, const QString& login, const QString& password, const QString& name = {});
void grantCompany(sqlite3* db, const QString& login, int company);
void setRolePassword(sqlite3* db, const QString& role, const QString& password);
// Throws ORA-01017 when the account is unknown, inactive, or the password does not match.
void checkLogin(sqlite3* db, const QString& login, const QString& password);

} // namespace vorta::server
