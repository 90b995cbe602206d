#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vorta::data {

class Query;

// A named database that queries find by alias (compared without regard to case). It either holds a
// connection it opened itself from its parameter list, or a host connection it adopted by name, which it
// never closes.
class Database
{
public:
    using Connector = std::function<QSqlDatabase(const Database& db, const QString& connectionName)>;
    using AfterConnect = std::function<void(Database& sender)>;

    explicit Database(QString alias);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    static Database* find(const QString& alias);
    static Database& byAlias(const QString& alias); // throws when no such alias

    const QString& alias() const { return alias_; }

    // Parameter list, one "NAME=VALUE" line each. Refused while a connection is held.
    const QStringList& params() const { return params_; }
    void setParams(const QStringList& params);
    // First line whose name matches without regard to case.
    QString paramValue(const QString& name, bool* found = nullptr) const;

    void setConnector(Connector connector) { connector_ = std::move(connector); }
    void setAfterConnect(AfterConnect handler) { afterConnect_ = std::move(handler); }

    bool isConnected() const { return ownConnected_ || !adoptedName_.isEmpty(); }
    bool isAdopted() const { return !adoptedName_.isEmpty(); }
    // The connection was found gone: its data sets close, and an own connection is dropped so that the
    // next use connects again. Returns the message for the user, given the engine's.
    QString connectionLost(const QString& engineMessage);

    // Connects by itself with the connector and runs the after-connect handler. When the handler
    // throws, the connection is closed again and the error goes on. Does nothing while a connection
    // is held.
    void open();
    // Takes the host's open connection with that name; throws when there is none or it is not open.
    void adopt(const QString& connectionName);
    // Drops an adopted connection without closing it.
    void release();
    // Closes attached data sets, then the own connection or releases the adopted one.
    void close();
    void closeDataSets();

    // The connection to run statements on; opens one when none is held.
    QSqlDatabase connection();

private:
    friend class Query;
    void attach(Query* q);
    void detach(Query* q);

    QString alias_;
    QStringList params_;
    Connector connector_;
    AfterConnect afterConnect_;
    QString ownName_;
    bool ownConnected_ = false;
    QString adoptedName_;
    std::vector<Query*> dataSets_;
};

} // namespace vorta::data
