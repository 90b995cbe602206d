// A query read once, front to back, on each engine: other statements and blocks run on the connection
// between its rows, its values are those of a query read whole, and a connection lost under it is said so.

#include "support/TestDatabase.h"
#include "PgCluster.h"
#include "platform/base/Exception.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace vorta;
using namespace vorta::test;
using data::Query;

namespace {

// Rows with keys 71 and 72 are this fixture's own: 71 marks the rows that are read, 72 those a
// block writes while the read is going on.
class ForwardRead : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // The counts expected below (60 rows, 3 600 pairs, one row per block) hold only if neither
        // key has rows at the start.
        exec({QStringLiteral("delete from vorta.clausula_in where chave in (71, 72)")});
        // 60 rows of each kind of value, a null now and then; their square is 3 600 rows.
        for (int i = 1; i <= 60; ++i) {
            Query q;
            q.sql() << QStringLiteral("insert into vorta.clausula_in (chave, numero, data, caracter) values (71, :n, :d, :t)");
            // A quarter is exact in binary, so the sums built on these numbers can be compared for
            // equality.
            q.paramByName(QStringLiteral("n")).setAsFloat(i + 0.25);
            if (i % 10 == 0)
                q.paramByName(QStringLiteral("d")).setNull();
            else
                q.paramByName(QStringLiteral("d")).setAsDateTime(QDateTime(QDate(2026, 1, 1).addDays(i), QTime(i % 24, 30, 15)));
            // Rows 7, 14 and so on up to 56 get a null text; the others carry accents and quotes,
            // which must come back unchanged.
            q.paramByName(QStringLiteral("t")).setAsString(i % 7 == 0 ? QString() : QStringLiteral("texto ção 'x' %1").arg(i));
            q.execSql();
        }
    }

    void TearDown() override
    {
        // The lost-connection test closes the embedded connection itself, and then there is
        // nothing left to delete through.
        if (connection.db().isOpen())
            exec({QStringLiteral("delete from vorta.clausula_in where chave in (71, 72)")});
    }

    // The order by both numbers fixes each row's place: the pair (a, b), counted from 1, is at
    // index (a - 1) * 60 + (b - 1). The bound :desde of 0.5 is below the smallest number, 1.25, so
    // it drops no row.
    static QStringList square()
    {
        return {QStringLiteral("select a.numero * 1000 + b.numero n, a.data d, a.caracter t, b.chave k, :p p, :dia dia"),
                QStringLiteral("  from vorta.clausula_in a, vorta.clausula_in b"),
                QStringLiteral(" where a.chave = 71 and b.chave = 71 and a.numero > :desde"),
                QStringLiteral(" order by a.numero, b.numero")};
    }

    static void bind(Query& q)
    {
        q.paramByName(QStringLiteral("p")).setAsString(QStringLiteral("dado 'ligado'"));
        q.paramByName(QStringLiteral("desde")).setAsFloat(0.5);
        q.paramByName(QStringLiteral("dia")).setAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    }

    // The order of these members matters: the connection is built from the plant and the alias
    // from the connection, and they are destroyed the other way round.
    const Plant& plant = demoPlant(GetParam());
    Connection connection{plant};
    DataBaseAlias alias{connection};
};

INSTANTIATE_TEST_SUITE_P(Engines, ForwardRead, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const ::testing::TestParamInfo<Engine>& info) { return std::string(engineName(info.param)); });

using Rows = QList<QList<QVariant>>;

TEST_P(ForwardRead, OtherStatementsAndBlocksRunBetweenItsRows)
{
    Rows whole;
    {
        Query q;
        q.sql() = square();
        bind(q);
        q.open();
        for (; !q.eof(); q.next()) {
            QList<QVariant> row;
            for (int c = 0; c < q.fieldCount(); ++c)
                row << q.currentValue(c);
            whole << row;
        }
    }
    ASSERT_EQ(whole.size(), 3600);

    Rows forward;
    int blocks = 0;
    {
        Query q;
        q.setForwardOnly(true);
        q.sql() = square();
        bind(q);
        q.open();
        // The aliases are written in lower case and come back in upper case.
        EXPECT_EQ(q.fieldNames(), (QStringList{QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("K"),
                                               QStringLiteral("P"), QStringLiteral("DIA")}));
        EXPECT_EQ(q.fieldType(0), data::FieldType::Float);
        for (; !q.eof(); q.next()) {
            QList<QVariant> row;
            for (int c = 0; c < q.fieldCount(); ++c)
                row << q.currentValue(c);
            forward << row;
            // True at rows 1, 701, 1401, 2101, 2801 and 3501, hence the six blocks expected after
            // the loop.
            if (forward.size() % 700 == 1) {
                // On the central server the rows wait in a cursor of the session's, not in the client.
                if (GetParam() == Engine::Central && forward.size() == 1) {
                    EXPECT_EQ(scalar({QStringLiteral("select count(*) from pg_cursors")}), QStringLiteral("1"));
                }
                // Another query, a block that writes and commits, and a statement on what it wrote.
                EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in where chave = 71")}), QStringLiteral("60"));
                // The read takes key 71 on both sides of its join, so rows written under key 72
                // cannot change what it returns.
                exec({QStringLiteral("begin"), QStringLiteral("  insert into vorta.clausula_in (chave, numero) values (72, 1);"),
                      QStringLiteral("  vorta.set_nls_parameters;"), QStringLiteral("end;")});
                ++blocks;
                EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in where chave = 72")}), QString::number(blocks));
            }
        }
    }
    EXPECT_EQ(blocks, 6);
    ASSERT_EQ(forward.size(), whole.size());
    for (qsizetype r = 0; r < whole.size(); ++r) {
        for (qsizetype c = 0; c < whole[r].size(); ++c) {
            // Type and nullness are compared apart from the value, because QVariant's == can call
            // numbers of different types equal.
            ASSERT_EQ(forward[r][c].metaType(), whole[r][c].metaType()) << r << ',' << c;
            ASSERT_EQ(forward[r][c].isNull(), whole[r][c].isNull()) << r << ',' << c;
            ASSERT_EQ(forward[r][c], whole[r][c]) << r << ',' << c << ' ' << forward[r][c].toString().toStdString();
        }
    }
    // The first row pairs row 1 with itself: 1.25 * 1000 + 1.25 = 1251.25, dated one day after 1
    // January at hour 1.
    EXPECT_EQ(whole[0][0], QVariant(1251.25));
    EXPECT_EQ(whole[0][1].toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(1, 30, 15)));
    EXPECT_EQ(whole[0][4], QVariant(QStringLiteral("dado 'ligado'")));
    EXPECT_EQ(whole[0][5].toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    // Index 540 is the first pair whose left row is the tenth, which has a null date; index 360 is
    // the first whose left row is the seventh, which has a null text.
    EXPECT_TRUE(whole[9 * 60][1].isNull());
    EXPECT_TRUE(whole[6 * 60][2].isNull());

    // The forward query was destroyed at the end of its block, so a cursor listed now would have
    // outlived its reader.
    if (GetParam() == Engine::Central) {
        // Nothing of the read stays on the server.
        EXPECT_EQ(scalar({QStringLiteral("select count(*) from pg_cursors")}), QStringLiteral("0"));
    }
}

// A read dropped while its connection is in a failed transaction leaves nothing on the server once the
// connection is idle again.
TEST_P(ForwardRead, ACursorDroppedInAFailedTransactionIsClosedLater)
{
    if (GetParam() != Engine::Central)
        GTEST_SKIP() << "the embedded server keeps no rows for a reader";
    {
        Query q;
        q.setForwardOnly(true);
        q.sql() = square();
        bind(q);
        q.open();
        QSqlDatabase db = connection.db();
        ASSERT_TRUE(db.transaction());
        // After an error PostgreSQL refuses further commands until the transaction is rolled back,
        // so the query destroyed at the end of this block cannot have its cursor closed at that
        // moment.
        EXPECT_FALSE(QSqlQuery(db).exec(QStringLiteral("select 1 / 0")));
    }
    ASSERT_TRUE(connection.db().rollback());
    Query next;
    next.setForwardOnly(true);
    next.sql() = square();
    bind(next);
    next.open();
    // The one cursor is that of the read just opened; a count of 2 would mean the dropped one is
    // still there.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from pg_cursors")}), QStringLiteral("1"));
}

TEST_P(ForwardRead, AConnectionLostInTheMiddleIsSaidSo)
{
    Query q(QStringLiteral("Data_Base"));
    q.setForwardOnly(true);
    q.sql() = square();
    bind(q);
    q.open();
    for (int i = 0; i < 100; ++i)
        q.next();
    if (GetParam() == Engine::Central) {
        // The process id is asked for on the session that the read is using, so ending that
        // process cuts the read's own connection.
        const QString pid = [] {
            Query p;
            p.sql() << QStringLiteral("select pg_backend_pid() from dual");
            p.open();
            return p.field(0).asString();
        }();
        PgCluster::shared().execute(plant.address.databaseName, QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    } else {
        connection.db().close();
    }
    int read = 100;
    QString error;
    // Rows the client already holds may still be handed out, so the exact row at which the error
    // comes is left open.
    try {
        for (; !q.eof(); q.next())
            ++read;
    } catch (const ConnectionLostError& e) {
        error = e.message();
    }
    // A read that reached its end would count 100 + 3 500 = 3 600.
    EXPECT_LT(read, 3600);
    EXPECT_TRUE(error.contains(QStringLiteral("ORA-03114"))) << error.toStdString();
}

} // namespace
