// Rows bulk-loaded into the central server with COPY: every kind of value arrives as it was written.

#include "postgres/PostgresDemo.h"
#include "support/Errors.h"
#include "PgCluster.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

TEST(PostgresCopy, LoadsEveryKindOfValueAsWrittenAndFailsCleanly)
{
    PgCluster& cluster = PgCluster::shared();
    const QString database = QStringLiteral("copy_values");
    cluster.createDatabase(database);
    cluster.execute(database, QStringLiteral("CREATE TABLE public.t (id bigint, texto text, valor numeric, quando timestamp(0), bytes bytea)"));
    const PgConnection c(cluster, database, cluster.superuser(), cluster.superuserPassword());
    const QStringList columns{QStringLiteral("ID"), QStringLiteral("TEXTO"), QStringLiteral("VALOR"), QStringLiteral("QUANDO"),
                              QStringLiteral("BYTES")};
    // What COPY's text format would read as a separator, an end of row, an escape, NULL or the end of data.
    const QString awkward = QStringLiteral("a\tb\\c\nd\re \\N \\. ção");
    const QByteArray bytes("\x00\\\t\n\xff\\x41", 9);
    copyRows(c.db(), QStringLiteral("PUBLIC.T"), columns,
             {{qint64(1), awkward, 0.1, QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)), bytes},
              {qint64(2), QString(), 1234567.895, DemoValue(), DemoValue()},
              {qint64(3), QStringLiteral("\\."), -2.0, DemoValue(), QByteArray("x")}});

    QSqlQuery q(c.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT texto, texto IS NULL, valor::text, to_char(quando, 'YYYY-MM-DD HH24:MI:SS'), bytes "
                                      "FROM public.t ORDER BY id")))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), awkward);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("2026-03-05 07:08:09"));
    EXPECT_EQ(q.value(4).toByteArray(), bytes);
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(1).toBool()); // the empty text is NULL
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("1234567.895"));
    EXPECT_TRUE(q.value(3).isNull());
    EXPECT_TRUE(q.value(4).isNull());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("\\."));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("-2"));
    EXPECT_FALSE(q.next());

    // A row the server refuses: the load fails with its message, nothing of it stays, the connection goes on.
    const QString error = errorOf([&] {
        copyRows(c.db(), QStringLiteral("PUBLIC.T"), columns,
                 {{qint64(4), QStringLiteral("fica?"), 1.0, DemoValue(), DemoValue()},
                  {QStringLiteral("cinco"), QString(), 1.0, DemoValue(), DemoValue()}});
    });
    EXPECT_TRUE(error.contains(QStringLiteral("invalid input syntax for type bigint"))) << error.toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM public.t")) && q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toInt(), 3);
}
