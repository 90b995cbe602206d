#pragma once

// The demo plant the benchmarks start from: known passwords, nothing stored in the settings, the same
// rows every run.

#include "common/DemoPlant.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace vorta::bench {

inline DemoOptions benchDemoOptions(int products)
{
    DemoOptions o;
    o.products = products;
    o.movements = 0;
    o.seed = 1;
    o.endDate = QDate(2026, 6, 30);
    o.password = QStringLiteral("bench-password");
    o.rolePassword = QStringLiteral("BENCHROLEPASSWORD");
    o.storeGeneratedSecrets = false;
    return o;
}

// A plain connection to the plant's files with the product schema of `vorta_ven.db` attached, for a
// benchmark's own table: it goes in before any session logs in, since sessions define no objects in the
// product's schemas. closeSetup() drops it.
inline QSqlDatabase setupConnection(const QString& dataDir)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
    db.setDatabaseName(dataDir + QStringLiteral("/catalog.db"));
    QSqlQuery attach(db);
    if (!db.open() || !attach.exec(QStringLiteral("ATTACH DATABASE '%1/vorta_ven.db' AS vorta_ven").arg(dataDir)))
        qFatal("setup: %s", qPrintable(db.lastError().text()));
    return db;
}

inline void closeSetup()
{
    QSqlDatabase::database(QStringLiteral("setup")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

} // namespace vorta::bench
