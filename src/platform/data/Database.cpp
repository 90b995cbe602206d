/*
 * Keeps a registry of named databases, each holding at most one connection: its own, made by the
 * connector, or one adopted from the host. Statements get theirs through connection(), which opens
 * on demand and looks the Qt connection up by name. Attached queries are closed before the
 * connection goes, and lose their pointer to the database when it is destroyed.
 */
#include "Database.h"

#include "Query.h"
#include "platform/base/Exception.h"

#include <QSqlError>

#include <algorithm>
#include <atomic>

namespace vorta::data {
namespace {

// Built by the first Database constructed, so databases with static lifetime can register in any
// order, and the list outlives them.
std::vector<Database*>& aliases()
{
    static std::vector<Database*> list;
    return list;
}

} // namespace

Database::Database(QString alias)
    : alias_(std::move(alias))
{
    aliases().push_back(this);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
    }
    // Queries may outlive the database; a null pointer tells them it is gone.
    for (Query* q : dataSets_)
        q->database_ = nullptr;
    std::erase(aliases(), this);
}

Database* Database::find(const QString& alias)
{
    // Newest first: a later database with the same alias hides the earlier one until it is
    // destroyed.
    for (auto it = aliases().rbegin(); it != aliases().rend(); ++it) {
        if ((*it)->alias_.compare(alias, Qt::CaseInsensitive) == 0)
            return *it;
    }
    return nullptr;
}

Database& Database::byAlias(const QString& alias)
{
    if (Database* db = find(alias))
        return *db;
    throw DatabaseError(QStringLiteral("Unknown database: %1").arg(alias));
}

void Database::setParams(const QStringList& params)
{
    if (isConnected())
        throw DatabaseError(QStringLiteral("Cannot change the parameters of database %1 while it is connected").arg(alias_));
    params_ = params;
}

QString Database::paramValue(const QString& name, bool* found) const
{
    for (const QString& line : params_) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            // A line without '=' counts as found with an empty value, and "A=b=c" gives "b=c" for
            // A.
            return eq < 0 ? QString() : line.mid(eq + 1);
        }
    }
    if (found)
        *found = false;
    return {};
}

void Database::open()
{
    if (isConnected())
        return;
    if (!connector_)
        throw DatabaseError(QStringLiteral("Database %1 has no connection and cannot connect by itself").arg(alias_));
    // Gives every attempt a fresh Qt connection name, such as "vorta.main.1" and then
    // "vorta.main.2", so that a reconnect never meets an older name.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("vorta.%1.%2").arg(alias_).arg(++counter);
    QSqlDatabase db = connector_(*this, name);
    if (!db.isOpen()) {
        // The error text is taken before the handle is reset, and the handle is reset before
        // removeDatabase(), which expects no live copy of the connection.
        const QString message = db.lastError().databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DatabaseError(message.isEmpty() ? QStringLiteral("Could not connect database %1").arg(alias_) : message);
    }
    // Recorded before the handler runs, so that statements it issues through connection() find
    // this connection instead of opening another.
    ownName_ = name;
    ownConnected_ = true;
    if (!afterConnect_)
        return;
    try {
        afterConnect_(*this);
    } catch (...) {
        close(); // never reused half-prepared: the next use connects again from scratch
        throw;
    }
}

void Database::adopt(const QString& connectionName)
{
    // What was held is given up first, so a failed adoption leaves the database without a
    // connection.
    if (isConnected())
        close();
    if (!QSqlDatabase::contains(connectionName))
        throw DatabaseError(QStringLiteral("There is no database connection named '%1'").arg(connectionName));
    // The false keeps Qt from opening the host's connection as a side effect of looking it up.
    if (!QSqlDatabase::database(connectionName, false).isOpen())
        throw DatabaseError(QStringLiteral("The database connection '%1' is not open").arg(connectionName));
    adoptedName_ = connectionName;
}

void Database::release()
{
    adoptedName_.clear();
}

void Database::closeDataSets()
{
    // Walks a copy, so the loop holds even if closing a query changes the list.
    const auto sets = dataSets_;
    for (Query* q : sets)
        q->close();
}

void Database::close()
{
    closeDataSets();
    if (ownConnected_) {
        ownConnected_ = false;
        {
            // The inner block destroys this handle before the connection is removed by name.
            QSqlDatabase db = QSqlDatabase::database(ownName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(ownName_);
        ownName_.clear();
    }
    release();
}

QSqlDatabase Database::connection()
{
    open();
    return QSqlDatabase::database(isAdopted() ? adoptedName_ : ownName_, false);
}

QString Database::connectionLost(const QString& engineMessage)
{
    // Remembered now because close() clears the adopted name that the choice of message depends
    // on. An adopted connection keeps its name here, so later use does not connect anew.
    const bool adopted = isAdopted();
    if (adopted) {
        closeDataSets();
    } else {
        try {
            close();
        } catch (...) {
        }
    }
    return adopted ? QStringLiteral("A conexão com o servidor de banco de dados foi perdida (%1). A conexão é do programa "
                                    "principal: feche-o e abra-o de novo.")
                         .arg(engineMessage)
                   : QStringLiteral("A conexão com o servidor de banco de dados foi perdida (%1). A próxima operação "
                                    "conecta de novo.")
                         .arg(engineMessage);
}

void Database::attach(Query* q)
{
    // Attaching twice has no effect.
    if (std::find(dataSets_.begin(), dataSets_.end(), q) == dataSets_.end())
        dataSets_.push_back(q);
}

void Database::detach(Query* q)
{
    std::erase(dataSets_, q);
}

} // namespace vorta::data
