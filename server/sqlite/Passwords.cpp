/*
 * Derives, stores and checks the password hashes of user accounts and roles, and records which
 * companies a user may use. Storing goes through hashPassword and checking through verifyPassword.
 * Both rest on pbkdf2, so a change to its digest or key length makes the hashes already stored
 * fail. Logins and role names are put in upper case before they reach the catalog.
 */
#include "Passwords.h"

#include "SqliteApi.h"
#include "platform/base/Exception.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

#include <algorithm>

namespace vorta::server {
namespace {

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    // 32 bytes is the full output of SHA-256, and the length given to the derivation is taken from
    // this buffer.
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw Exception(QStringLiteral("Falha ao calcular o hash da senha."));
    return out;
}

// Negative counts fall back to the default as well as 0.
int iterationsOrDefault(int iterations)
{
    return iterations > 0 ? iterations : PasswordIterations;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes instead of returning at the first mismatch, so the
    // time taken does not show how much of the key was right.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

PasswordHash hashPassword(const QString& password, int iterations)
{
    PasswordHash h;
    h.salt.resize(16);
    // Four 32-bit words fill the 16 bytes reserved above. The two sizes must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(h.salt.data()), 4);
    h.iterations = iterations;
    h.hash = pbkdf2(password.toUtf8(), h.salt, iterations);
    return h;
}

bool verifyPassword(const QString& password, const PasswordHash& stored)
{
    // A record without a hash or a positive count matches no password, and is refused before any
    // hashing.
    if (stored.iterations <= 0 || stored.hash.isEmpty())
        return false;
    return constantTimeEqual(pbkdf2(password.toUtf8(), stored.salt, stored.iterations), stored.hash);
}

QString rolePasswordAsChecked(const QString& password)
{
    // Abc1 becomes ABC1, while a password with a space in it goes on to the checks below and keeps
    // its case.
    if (isUnquotedRolePassword(password))
        return password.toUpper();
    const bool control = std::any_of(password.begin(), password.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (password.isEmpty() || password.contains(u'"') || control)
        throw Exception(QStringLiteral("A senha do papel não pode ser usada em SET ROLE: escreva-a sem aspas (uma letra seguida de "
                                       "letras, algarismos, _, $ ou #) ou entre aspas duplas (sem aspas duplas nem caracteres de "
                                       "controle dentro)."));
    return password;
}

void setUserPassword(sqlite3* db, const QString& login, const QString& password, const QString& name, int iterations)
{
    const PasswordHash h = hashPassword(password, iterationsOrDefault(iterations));
    // For an existing login the salt, hash and count are replaced together. A null name keeps the
    // stored one, and ATIVO is not updated, so a new password does not reactivate an inactive
    // account.
    Statement st(db, "INSERT INTO main.USUARIO (LOGIN, NOME, SALT, HASH, ITERACOES, ATIVO) VALUES (?, ?, ?, ?, ?, 1) "
                     "ON CONFLICT (LOGIN) DO UPDATE SET SALT = excluded.SALT, HASH = excluded.HASH, "
                     "ITERACOES = excluded.ITERACOES, NOME = COALESCE(excluded.NOME, NOME)");
    st.bindText(1, login.toUpper()).bindText(2, name).bind(3, h.salt).bind(4, h.hash).bindInt(5, h.iterations);
    st.run();
}

void grantCompany(sqlite3* db, const QString& login, int company)
{
    // A grant that the table's key refuses as a duplicate is skipped without an error.
    Statement st(db, "INSERT OR IGNORE INTO main.USUARIO_EMPRESA (LOGIN, CODIGO_EMPRESA) VALUES (?, ?)");
    st.bindText(1, login.toUpper()).bindInt(2, company);
    st.run();
}

void setRolePassword(sqlite3* db, const QString& role, const QString& password, int iterations)
{
    // Hashed as SET ROLE will hand it over, so that the check can ever succeed.
    const PasswordHash h = hashPassword(rolePasswordAsChecked(password), iterationsOrDefault(iterations));
    Statement st(db, "INSERT INTO main.PAPEL (NOME, SALT, HASH, ITERACOES) VALUES (?, ?, ?, ?) "
                     "ON CONFLICT (NOME) DO UPDATE SET SALT = excluded.SALT, HASH = excluded.HASH, "
                     "ITERACOES = excluded.ITERACOES");
    st.bindText(1, role.toUpper()).bind(2, h.salt).bind(3, h.hash).bindInt(4, h.iterations);
    st.run();
}

void checkLogin(sqlite3* db, const QString& login, const QString& password)
{
    // An inactive account yields no row and so takes the same path as an unknown one.
    Statement st(db, "SELECT SALT, HASH, ITERACOES FROM main.USUARIO WHERE LOGIN = ? AND ATIVO = 1");
    st.bindText(1, login.toUpper());
    bool ok = false;
    if (st.step()) {
        ok = verifyPassword(password, {st.blob(0), st.blob(1), int(st.integer(2))});
    } else {
        // Nobody by that name: hash anyway, as long as a wrong password of the catalog's accounts takes,
        // so that the time taken does not tell which accounts exist.
        Statement most(db, "SELECT max(ITERACOES) FROM main.USUARIO");
        // max over an empty table still gives one row, holding null, and the default count is used
        // then.
        const int iterations = most.step() && !most.isNull(0) ? int(most.integer(0)) : PasswordIterations;
        // The result is dropped, as only the time matters. The lower bound of 1 keeps the count
        // valid for the derivation.
        pbkdf2(password.toUtf8(), QByteArray(16, '\0'), std::max(1, iterations));
    }
    // Every refusal ends in the same error, so the text does not tell a wrong password from an
    // unknown login.
    if (!ok)
        throw DatabaseError(QStringLiteral("ORA-01017: invalid username/password; logon denied"));
}

} // namespace vorta::server
