#include "Passwords.h"

#include "SqliteApi.h"
#include "platform/base/Exception.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace vorta::server {
namespace {

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype k = 0; k < out.size(); ++k)
            out[k] = char(out[k] ^ u[k]);
    }
    return out;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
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
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(h.salt.data()), 4);
    h.iterations = iterations;
    h.hash = pbkdf2(password.toUtf8(), h.salt, iterations);
    return h;
}

bool verifyPassword(const QString& password, const PasswordHash& stored)
{
    if (stored.iterations <= 0 || stored.hash.isEmpty())
        return false;
    return constantTimeEqual(pbkdf2(password.toUtf8(), stored.salt, stored.iterations), stored.hash);
}

QString generatePassword(int length, const QString& alphabet)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())));
    return out;
}

void setUserPassword(sqlite3* db, const QString& login, const QString& password, const QString& name)
{
    const PasswordHash h = hashPassword(password);
    Statement st(db, "INSERT INTO main.USUARIO (LOGIN, NOME, SALT, HASH, ITERACOES, ATIVO) VALUES (?, ?, ?, ?, ?, 1) "
                     "ON CONFLICT (LOGIN) DO UPDATE SET SALT = excluded.SALT, HASH = excluded.HASH, "
                     "ITERACOES = excluded.ITERACOES, NOME = COALESCE(excluded.NOME, NOME)");
    st.bindText(1, login.toUpper()).bindText(2, name).bind(3, h.salt).bind(4, h.hash).bindInt(5, h.iterations);
    st.run();
}

void grantCompany(sqlite3* db, const QString& login, int company)
{
    Statement st(db, "INSERT OR IGNORE INTO main.USUARIO_EMPRESA (LOGIN, CODIGO_EMPRESA) VALUES (?, ?)");
    st.bindText(1, login.toUpper()).bindInt(2, company);
    st.run();
}

void setRolePassword(sqlite3* db, const QString& role, const QString& password)
{
    const PasswordHash h = hashPassword(password);
    Statement st(db, "INSERT INTO main.PAPEL (NOME, SALT, HASH, ITERACOES) VALUES (?, ?, ?, ?) "
                     "ON CONFLICT (NOME) DO UPDATE SET SALT = excluded.SALT, HASH = excluded.HASH, "
                     "ITERACOES = excluded.ITERACOES");
    st.bindText(1, role.toUpper()).bind(2, h.salt).bind(3, h.hash).bindInt(4, h.iterations);
    st.run();
}

void checkLogin(sqlite3* db, const QString& login, const QString& password)
{
    Statement st(db, "SELECT SALT, HASH, ITERACOES FROM main.USUARIO WHERE LOGIN = ? AND ATIVO = 1");
    st.bindText(1, login.toUpper());
    if (!st.step() || !verifyPassword(password, {st.blob(0), st.blob(1), int(st.integer(2))}))
        throw DatabaseError(QStringLiteral("ORA-01017: invalid username/password; logon denied"));
}

} // namespace vorta::server
