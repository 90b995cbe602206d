/*
 * Runs statements through the data layer and checks what reaches each consumer: field access on a
 * Query, a QueryModel feeding a view, and a report pipeline. Most tests first make a connection
 * and then an alias over it, because a Query looks its Database up by name when it opens. Rows are
 * then read in steps, so much of the checking is about where the cursor stands, how many rows were
 * fetched and who hears of an error. The last tests take the connection away in the middle of a
 * read.
 */
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/QueryModel.h"
#include "platform/report/Layout.h"
#include "platform/report/Pipeline.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

TEST(Query, ParametersAreLookedUpWithoutCaseAndUnknownOrUnboundOnesAreNamed)
{
    // The order of these locals matters: they are destroyed in reverse, so the query goes before
    // the alias it uses, and the alias before its connection.
    Connection c;
    DataBaseAlias alias(c);
    Query q; // "Data_Base" by default; the alias is found without regard to case
    q.setDatabaseName(QStringLiteral("data_base"));
    // Each << adds one line to the statement; text() puts a newline between lines and none after
    // the last.
    q.sql() << QStringLiteral("select RAZAO_SOCIAL NOME from VORTA_FIS.EMPRESA") << QStringLiteral("WHERE Codigo_Empresa=:empresa");
    EXPECT_EQ(q.text(), QStringLiteral("select RAZAO_SOCIAL NOME from VORTA_FIS.EMPRESA\nWHERE Codigo_Empresa=:empresa"));
    // An unset parameter stops open() and is named as the statement spells it. A name the
    // statement lacks fails at the lookup itself, before anything is opened.
    EXPECT_EQ(errorOf([&] { q.open(); }), QStringLiteral("No value for parameter 'empresa'"));
    EXPECT_EQ(errorOf([&] { q.paramByName(QStringLiteral("empresas")); }), QStringLiteral("Parameter 'empresas' not found"));
    q.paramByName(QStringLiteral("EMPRESA")).setAsFloat(2);
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Carnes Serra Azul S.A."));
    // The field is named by its alias NOME, and a lookup needs the whole name: the start of a
    // column's name finds nothing.
    EXPECT_EQ(errorOf([&] { q.fieldByName(QStringLiteral("RAZAO")); }), QStringLiteral("Field 'RAZAO' not found"));

    // A new statement renews the list; a parameter that keeps its name keeps its value.
    q.close();
    // No open() is needed for the new list to show. :EMPRESA takes over the 2 set for :empresa, as
    // case does not count, while :Outro has no earlier value and starts unbound.
    q.sql() = QStringList{QStringLiteral("select :EMPRESA + :Outro x from dual")};
    EXPECT_EQ(q.params().size(), 2u);
    EXPECT_DOUBLE_EQ(q.paramByName(QStringLiteral("empresa")).value().toDouble(), 2);
    EXPECT_FALSE(q.paramByName(QStringLiteral("outro")).isBound());
}

TEST(Query, FieldsConvertAndNavigate)
{
    Connection c;
    DataBaseAlias alias(c);
    Query q;
    // Two rows of five columns; the first row sets the column names, and index 4 is the date d.
    q.sql() << QStringLiteral("select 12.5 f, 7 i, 'texto' s, null n, SYSDATE d from dual union all "
                              "select 1, 2, 'b', null, SYSDATE from dual");
    q.open();
    EXPECT_TRUE(q.bof());
    EXPECT_FALSE(q.isEmpty());
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("F")).asFloat(), 12.5);
    EXPECT_EQ(q.fieldByName(QStringLiteral("I")).asInteger(), 7);
    EXPECT_EQ(q.fieldByName(QStringLiteral("S")).asString(), QStringLiteral("texto"));
    EXPECT_TRUE(q.fieldByName(QStringLiteral("N")).isNull());
    // A null also reads as empty text, so only isNull() tells it apart from an empty string.
    EXPECT_EQ(q.fieldByName(QStringLiteral("N")).asString(), QString());
    EXPECT_EQ(q.fieldType(4), FieldType::DateTime);
    EXPECT_TRUE(q.fieldByName(QStringLiteral("D")).asDateTime().isValid());
    // The label belongs to the column, so a field looked up later, under another case, shows it.
    q.setDisplayLabel(QStringLiteral("s"), QStringLiteral("Texto"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("S")).displayName(), QStringLiteral("Texto"));
    // With two rows, the first next() stands on the last row and eof() is still false; it turns
    // true only when the second next() moves past that row.
    q.next();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName(QStringLiteral("S")).asString(), QStringLiteral("b"));
    q.next();
    EXPECT_TRUE(q.eof());
    q.first();
    EXPECT_EQ(q.fieldByName(QStringLiteral("I")).asInteger(), 7);

    Query empty;
    // A result without rows still has its columns: the lookup of X succeeds and the field reads as
    // null instead of failing.
    empty.sql() << QStringLiteral("select 1 x from dual where 1 = 0");
    empty.open();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.fieldByName(QStringLiteral("X")).isNull());

    Query dml;
    dml.sql() << QStringLiteral("delete vorta.vorta_session where name like 'x%'");
    // A statement that gives no rows is an error for open(), not an empty result.
    EXPECT_EQ(errorOf([&] { dml.open(); }), QStringLiteral("The statement returns no rows"));
}

TEST(Query, TextsRepeatedDownAColumnReadAsEachRowHoldsThem)
{
    Connection c;
    DataBaseAlias alias(c);
    Query q;
    // Equal texts stand both side by side (rows 0 and 1) and apart (rows 3 and 8), among an
    // impossible date, a null and plain words. A conversion carried over from the wrong row would
    // therefore show.
    const char* const texts[] = {"2026-06-30 00:00:00", "2026-06-30 00:00:00", "2026-02-30 00:00:00", "2026-06-30 00:00:00",
                                 nullptr,               "2026-06-30 13:45:10", "texto",               "texto",
                                 "2026-06-30 00:00:00"};
    QStringList rows;
    for (const char* t : texts)
        rows << (t ? QStringLiteral("select '%1' d, '%1' e from dual").arg(QString::fromLatin1(t)) : QStringLiteral("select null, null from dual"));
    q.sql() << rows.join(QStringLiteral(" union all "));
    q.open();
    // Works out the value from the text alone: a valid date and time becomes a QDateTime, anything
    // else stays text. Row 2 holds 30 February, which has the right form but no such day, so it is
    // expected as text.
    auto expected = [&](size_t row) -> QVariant {
        if (!texts[row])
            return {};
        const QString text = QString::fromLatin1(texts[row]);
        const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return date.isValid() ? QVariant(date) : QVariant(text);
    };
    // Two nulls count as equal whatever type they carry; values are compared only when neither
    // side is null.
    auto same = [](const QVariant& a, const QVariant& b) { return a.isNull() == b.isNull() && (a.isNull() || a == b); };
    // Forward, backward and at random: each row's own value, whatever the row read before it held.
    for (size_t row = 0; row < std::size(texts); ++row, q.next())
        for (int column = 0; column < 2; ++column)
            EXPECT_TRUE(same(q.currentValue(column), expected(row))) << row << ' ' << q.currentValue(column).toString().toStdString();
    // The index is unsigned, so it is tested before it is lowered: the body sees 8 down to 0 and
    // the loop ends without using a wrapped value.
    for (size_t row = std::size(texts); row-- > 0;)
        EXPECT_TRUE(same(q.valueAt(int(row), 1), expected(row))) << row;
    // The jumps change the kind of value between reads: text at row 2, a date at 0, text at 6,
    // null at 4, then dates again.
    for (size_t row : {2u, 0u, 6u, 4u, 1u, 5u})
        EXPECT_TRUE(same(q.valueAt(int(row), 0), expected(row))) << row;
    // Pins the types themselves: the real date comes back converted, the impossible one as the
    // text it was.
    EXPECT_EQ(q.valueAt(0, 0).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(q.valueAt(2, 0).typeId(), QMetaType::QString);
}

TEST(Query, AGridOverHalfAMillionRowsReadsOnlyItsFirstBatch)
{
    Connection c;
    DataBaseAlias alias(c);
    Query q;
    // The rows are generated by recursion, so no large table is needed to show that opening does
    // not read them all.
    q.sql() << QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < 500000) "
                              "select x from n");
    q.open();
    QueryModel model;
    model.setQuery(&q);
    EXPECT_EQ(model.rowCount(), QueryModel::BatchSize);
    // The query may hold one row more than the model shows, but no further part of the half
    // million.
    EXPECT_LE(q.fetchedRowCount(), QueryModel::BatchSize + 1);
    EXPECT_TRUE(model.canFetchMore());
    // Model rows count from 0 and x from 1, so index 255 shows 256.
    EXPECT_EQ(model.data(model.index(255, 0)).toString(), QStringLiteral("256"));
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 2 * QueryModel::BatchSize);

    Query small;
    small.sql() << QStringLiteral("select codigo_empresa from vorta_fis.empresa order by 1");
    small.open();
    // The same model takes a second query and its counts start afresh: 3 rows, not 3 added to the
    // two batches before.
    model.setQuery(&small);
    // A view learns that the rows are over by asking until canFetchMore() says no; only after that
    // is allFetched() relied on here.
    while (model.canFetchMore())
        model.fetchMore();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(small.allFetched());
}

// Row 300 of the statement cannot be converted: an error the engine gives only when it reaches that row.
QString failingAt(int row, int rows)
{
    // In the chosen row the case yields the letter x, which to_number refuses; the others yield
    // their own number as text. arg() fills the lowest-numbered place first, so row goes to %1
    // although %2 stands earlier in the statement.
    return QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < %2) "
                          "select x, to_number(case when x = %1 then 'x' else '' || x end) v from n")
        .arg(row)
        .arg(rows);
}

TEST(QueryModel, ARowTheEngineFailsToReadStopsTheReadingAndGoesOnceToTheErrorHandler)
{
    Connection c;
    DataBaseAlias alias(c);
    QStringList errors;
    // The handler belongs to the one application object, not to the model, so it gathers errors
    // from both halves of this test.
    app::Application::instance().setExceptionHandler(
        [&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    Query q;
    q.sql() << failingAt(300, 600);
    q.open();
    QueryModel model;
    model.setQuery(&q);
    // The first batch must end before row 300, or the failure would come out of setQuery() instead
    // of fetchMore().
    ASSERT_EQ(model.rowCount(), QueryModel::BatchSize);
    EXPECT_NO_THROW(model.fetchMore()); // as a view asks, inside its own event
    EXPECT_TRUE(errors.isEmpty());      // reported after the view's event
    // After the failure the model offers no more rows, which keeps a view from asking again and
    // again. A further fetchMore() is harmless and must not add a second report.
    EXPECT_FALSE(model.canFetchMore());
    EXPECT_NO_THROW(model.fetchMore());
    // The report waits in the event queue; running the queue here delivers it, and the count of 1
    // covers both fetchMore() calls.
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("ORA-01722"))) << errors.first().toStdString();
    // The rows read so far stay readable.
    EXPECT_EQ(model.rowCount(), QueryModel::BatchSize);
    EXPECT_EQ(model.data(model.index(255, 1)).toString(), QStringLiteral("256"));

    // Failing within the first batch: the caller gets the error, and the reset is complete.
    Query early;
    // Row 100 lies inside the first batch, which setQuery() reads itself, so here there is a
    // caller to throw to.
    early.sql() << failingAt(100, 600);
    early.open();
    int aboutToReset = 0;
    int reset = 0;
    // Connected only now, so the counters see the failing setQuery() alone. The two signals must
    // come in a pair: a view told that a reset begins but never that it ended would be left
    // waiting.
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++aboutToReset; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++reset; });
    EXPECT_TRUE(errorOf([&] { model.setQuery(&early); }).contains(QStringLiteral("ORA-01722")));
    EXPECT_EQ(aboutToReset, 1);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(model.rowCount(), 0);
    // Gives a wrongly queued second report its chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.size(), 1); // the caller's error, not the handler's
    // The handler writes to this test's own list, so it is taken off the shared application before
    // that list goes.
    app::Application::instance().resetExceptionHandler();
}

TEST(Query, ANameWithADoubleQuoteKeepsItAndAClosedConnectionIsSaidSo)
{
    Connection c;
    DataBaseAlias alias(c);
    Query q;
    // Inside a quoted name two double quotes stand for one, so the first column is C"X.
    q.sql() << QStringLiteral("select 7 \"C\"\"X\", 8 \"Y\" from dual");
    q.open();
    EXPECT_EQ(q.fieldNames(), (QStringList{QStringLiteral("C\"X"), QStringLiteral("Y")}));
    q.close();

    // Closes the connection beneath the alias. The next open() has to say that the connection was
    // closed, not fail with a general error.
    c.db().close();
    EXPECT_EQ(errorOf([&] { q.open(); }), QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada."));
}

TEST(Database, AdoptsReleasesAndClosesItsDataSetsWithoutClosingTheHostConnection)
{
    Connection c;
    Database db(QStringLiteral("Data_Base"));
    EXPECT_EQ(Database::find(QStringLiteral("DATA_BASE")), &db);
    // A failed adopt() leaves the database unconnected, so the valid adopt() below starts from a
    // clean state.
    EXPECT_EQ(errorOf([&] { db.adopt(QStringLiteral("no-such-connection")); }),
              QStringLiteral("There is no database connection named 'no-such-connection'"));
    EXPECT_FALSE(db.isConnected());

    db.adopt(c.name());
    // Parameters cannot change while connected; the same call is accepted further down, once
    // close() has run.
    EXPECT_FALSE(errorOf([&] { db.setParams({QStringLiteral("A=1")}); }).isEmpty());
    Query q;
    q.sql() << QStringLiteral("select 1 x from dual");
    q.open();
    // close() ends what belongs to the Database, its open queries and its own connected state. The
    // adopted connection belongs to the host, which goes on using it.
    db.close();
    EXPECT_FALSE(q.isActive());
    EXPECT_FALSE(db.isConnected());
    EXPECT_TRUE(c.db().isOpen());
    QSqlQuery host(c.db());
    EXPECT_TRUE(host.exec(QStringLiteral("select 1")));

    // Names match without regard to case and the first entry wins: LANGUAGE=2 hides language=3.
    db.setParams({QStringLiteral("LANGUAGE=2"), QStringLiteral("language=3"), QStringLiteral("EMPTY=")});
    bool found = false;
    EXPECT_EQ(db.paramValue(QStringLiteral("Language"), &found), QStringLiteral("2"));
    EXPECT_TRUE(found);
    // found is still true from the lookup before, so this shows that a miss writes false and does
    // not just leave the flag alone.
    db.paramValue(QStringLiteral("missing"), &found);
    EXPECT_FALSE(found);
}

TEST(Database, ConnectsByItselfAndConnectsAgainWhenTheAfterConnectStepFailed)
{
    Database db(QStringLiteral("Own_Base"));
    int connects = 0;
    QStringList names;
    // Called for every new connection with the name to register it under; the names are kept to
    // check later which connections remain.
    db.setConnector([&](const Database&, const QString& name) {
        names << name;
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(QStringLiteral(":memory:"));
        d.open();
        return d;
    });
    db.setAfterConnect([&](Database& sender) {
        EXPECT_EQ(&sender, &db);
        // Fails on the first connection only, so the second open() can get through.
        if (++connects == 1)
            throw DatabaseError(QStringLiteral("start-up failed"));
    });
    Query q(QStringLiteral("own_base"));
    q.sql() << QStringLiteral("select :a + 1 as x");
    // Set before any connection exists: finding the parameters takes only the statement's text.
    q.paramByName(QStringLiteral("A")).setAsInteger(41);
    EXPECT_EQ(errorOf([&] { q.open(); }), QStringLiteral("start-up failed"));
    EXPECT_FALSE(db.isConnected());
    ASSERT_EQ(names.size(), 1);
    EXPECT_FALSE(QSqlDatabase::contains(names[0])); // the half-prepared connection is gone
    q.open(); // a new connection, with its start-up step
    // 41 + 1: the value survived the open() that failed. Both counts at 2 show that the start-up
    // step ran again on a new connection, not on the first one.
    EXPECT_EQ(q.field(0).asInteger(), 42);
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(names.size(), 2);
    db.close();
    EXPECT_FALSE(db.isConnected());
}

TEST(QueryPipeline, AReportRunsOverAnOpenQuery)
{
    Connection c;
    DataBaseAlias alias(c);
    Query q;
    q.sql() << QStringLiteral("select codigo_empresa, razao_social from vorta_fis.empresa order by 1");
    q.open();
    // The report keeps only a pointer to the pipeline, and the pipeline works on the query, so
    // both must outlive the generator.
    report::QueryPipeline pipe(q);
    report::Report r;
    r.pipeline = &pipe;
    r.detail.height = 5;
    report::Item name;
    name.kind = report::Item::Kind::DataText;
    name.field = QStringLiteral("razao_social"); // fields by name, without regard to case
    r.detail.add(name);
    report::Item total;
    total.kind = report::Item::Kind::DataCalc;
    total.field = QStringLiteral("CODIGO_EMPRESA");
    r.summary.height = 5;
    r.summary.add(total);
    report::Generator generator(r);
    generator.runToEnd();
    QStringList texts;
    // Bands come in the order they were placed, three details and then the summary, whose
    // calculated item gives 6, the sum of the company codes.
    for (const report::PlacedBand& b : generator.model().pages.at(0))
        texts << b.instance->items.at(0).text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Frigorífico Vale do Taquari Ltda"), QStringLiteral("Carnes Serra Azul S.A."),
                                  QStringLiteral("Indústria de Alimentos Campo Bom Ltda"), QStringLiteral("6")}));
}

// A print reads its rows once: the engine keeps none behind, going back is refused, and a report
// generated again over the same query runs it again.
TEST(QueryPipeline, AForwardOnlyQueryIsReadOnceAndRunAgainForTheNextGeneration)
{
    Connection c;
    DataBaseAlias alias(c);
    Query q;
    // Set before open(), since it decides how the rows are read from the start.
    q.setForwardOnly(true);
    q.sql() << QStringLiteral("select razao_social from vorta_fis.empresa order by codigo_empresa");
    q.open();
    report::QueryPipeline pipe(q);
    report::Report r;
    r.pipeline = &pipe;
    r.detail.height = 5;
    report::Item name;
    name.kind = report::Item::Kind::DataText;
    name.field = QStringLiteral("RAZAO_SOCIAL");
    r.detail.add(name);
    const QStringList expected{QStringLiteral("Frigorífico Vale do Taquari Ltda"), QStringLiteral("Carnes Serra Azul S.A."),
                               QStringLiteral("Indústria de Alimentos Campo Bom Ltda")};
    // Nothing here reopens the query between rounds. The second generator gets the same rows
    // through the same pipeline, although first() on the query itself is refused.
    for (int run = 0; run < 2; ++run) {
        report::Generator generator(r);
        generator.runToEnd();
        QStringList texts;
        for (const report::PlacedBand& b : generator.model().pages.at(0))
            texts << b.instance->items.at(0).text;
        EXPECT_EQ(texts, expected) << run;
        EXPECT_TRUE(q.eof());
        EXPECT_FALSE(q.canRewind());
        EXPECT_THROW(q.first(), DatabaseError);
    }
}


// A read whose connection goes while its cursor is open never passes for a complete one: it either gives
// every row or fails saying the connection is gone.
class CutShort : public ::testing::TestWithParam<std::tuple<Engine, bool>>
{};

TEST_P(CutShort, AReadWhoseConnectionGoesGivesEveryRowOrFails)
{
    const auto [engine, forwardOnly] = GetParam();
    Connection c{demoPlant(engine)};
    DataBaseAlias alias(c);
    const int total = scalar({QStringLiteral("select count(*) from vorta_mat.movimento_estoque")}).toInt();
    // Far more rows than the ten read before the cut, so that stopping early cannot be mistaken
    // for reaching the end.
    ASSERT_GT(total, 1000);
    Query q;
    q.setForwardOnly(forwardOnly);
    q.sql() << QStringLiteral("select sequencial_movimento from vorta_mat.movimento_estoque");
    q.open();
    for (int i = 0; i < 10; ++i)
        q.next();
    // The connection is closed directly, not through the Database, so the query is still active
    // and must find out while reading.
    c.db().close();
    // open() stands on row 1 and ten next() calls lead to row 11, so ten rows are behind. The loop
    // counts from the current one: of 1200 rows it would add 1190.
    int read = 10;
    QString error;
    try {
        for (; !q.eof(); q.next())
            ++read;
    } catch (const DatabaseError& e) {
        error = e.message();
    }
    // Both endings are accepted, as rows already at hand may still be delivered in full. What must
    // not happen is a lower count without an error.
    if (error.isEmpty())
        EXPECT_EQ(read, total) << "a read cut short ended as if complete";
    else
        EXPECT_TRUE(error.contains(QStringLiteral("ORA-03114"))) << error.toStdString();
}

// A report's pass over a query the connection took with it when it went (its data sets are closed) has
// not reached the end of the rows.
TEST_P(CutShort, AReportPassOverAQueryClosedWithItsConnectionFails)
{
    const auto [engine, forwardOnly] = GetParam();
    Connection c{demoPlant(engine)};
    DataBaseAlias alias(c);
    Query q;
    q.setForwardOnly(forwardOnly);
    q.sql() << QStringLiteral("select sequencial_movimento from vorta_mat.movimento_estoque");
    q.open();
    report::QueryPipeline pipe(q);
    pipe.rewind();
    for (int i = 0; i < 10 && !pipe.atEnd(); ++i)
        pipe.advance();
    // Closing through the Database also closes its queries, unlike the direct close in the test
    // above.
    alias.database().close();
    // Answering true here would let a report end normally with rows missing, so the question
    // itself has to throw.
    EXPECT_THROW(pipe.atEnd(), ConnectionLostError);
}

// Two engines, each read forward only and scrollable: four runs of every CutShort test.
INSTANTIATE_TEST_SUITE_P(Engines, CutShort,
                         ::testing::Combine(::testing::Values(Engine::Embedded, Engine::Central), ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix keeps the names apart, as the same engine appears twice.
                             return std::string(engineName(std::get<0>(info.param)))
                                    + (std::get<1>(info.param) ? "ForwardOnly" : "Scrollable");
                         });

} // namespace
