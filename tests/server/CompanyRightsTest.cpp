// The central server holds the rights: a session reaches a company's rows only where its login has a right
// on the company, and no row at all until it has enabled the role with the role's password. The owner, who
// loads the plant, reaches everything.

#include "PgCluster.h"
#include "Servers.h"
#include "platform/base/Exception.h"
#include "platform/data/Servers.h"
#include "platform/data/SqlDialect.h"
#include "postgres/PostgresDemo.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// How a session of the login with a right on company 3 only stands towards the role.
enum class Who { Role, NoRole, RoleBySetting, WrongPassword, Owner };

// The name goes into the failure message of the loop over the cases, so a failing row says which
// session it ran in. The switch has no default branch, which lets a compiler warn about an
// enumerator added without a name.
const char* whoName(Who who)
{
    switch (who) {
    case Who::Role: return "role enabled";
    case Who::NoRole: return "no role";
    case Who::RoleBySetting: return "role named in a setting";
    case Who::WrongPassword: return "wrong role password";
    case Who::Owner: return "owner";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "";
}

// The name goes unquoted into GRANT, which folds it to lower case, and as a quoted text into
// concede_empresa, which gets it as written. Being lower case already, it names the same role in
// both.
const QString Login = QStringLiteral("direito_empresa3");
const QString LoginPassword = QStringLiteral("senha-direito-3");

// What one text gives, run as the data layer runs it: the first value of a query, the rows a write changed
// ("N rows"), nothing for a block or SET ROLE; or the error.
QString outcome(const QSqlDatabase& db, const QString& sql)
{
    const data::SqlDialect* dialect = data::dialectFor(db);
    // A block or SET ROLE reaches the central server as a SELECT of a function, so isSelect()
    // would be true and the function's value would come back as a result. The flag keeps such an
    // outcome empty. The match is case-sensitive: a block that begins in lower case would be taken
    // for a query.
    const bool call = sql.startsWith(QLatin1String("BEGIN")) || sql.startsWith(QLatin1String("SET ROLE"));
    QString result;
    try {
        // One text may become several engine statements, run in order until one fails. The result
        // is overwritten each time, so the last statement's counts.
        for (const data::EngineStatement& st : data::engineStatements(db, sql)) {
            QSqlQuery q(db);
            if (!q.exec(st.sql))
                return dialect->errorMessage(q.lastError());
            // A count of no rows gives "0" and a write that changed none gives "0 rows", so the
            // expected texts of the cases tell the two apart.
            if (!call)
                result = q.isSelect() ? (q.next() ? q.value(0).toString() : QString())
                                      : QStringLiteral("%1 rows").arg(q.numRowsAffected());
        }
    } catch (const Exception& e) {
        // The translation may refuse the text before anything is run; that message comes back in
        // the same form as an engine's error.
        return e.message();
    }
    return result;
}

// A plant of its own (what a session may write here must not reach the other tests), the login with a right
// on company 3 only, and one session of each kind.
class CompanyRights : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerServers();
        PgCluster& cluster = PgCluster::shared();
        const QString database = QStringLiteral("vorta_direitos");
        cluster.createDatabase(database);
        cluster.createLoginRole(Login, LoginPassword);
        // The owner connects as the cluster's superuser, whom PostgreSQL exempts from row-level
        // security. Its counts can therefore serve as the measure for what the other sessions see.
        owner_ = std::make_unique<PgConnection>(cluster, database, cluster.superuser(), cluster.superuserPassword());
        createPostgresDemo(owner_->db(), testDemoOptions(20, 1500, 3));
        QSqlQuery q(owner_->db());
        // The first statement makes the login a member of the session role, the second gives it
        // company 3. Both name things that must exist by then, so they follow createLoginRole and
        // createPostgresDemo.
        for (const QString& sql : {QStringLiteral("GRANT vorta_sessao TO %1").arg(Login),
                                   QStringLiteral("SELECT vorta_admin.concede_empresa('%1', 3)").arg(Login)})
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();

        address_.driver = QStringLiteral("QPSQL");
        // PostgreSQL's client library takes a host that is a directory path as the place of a Unix
        // socket.
        address_.host = cluster.socketDir();
        address_.port = cluster.port();
        address_.databaseName = database;
        const data::Server& server = data::requireServer(address_.driver);
        for (Who who : {Who::Role, Who::NoRole, Who::RoleBySetting, Who::WrongPassword}) {
            // The enumerator's number keeps the four connection names apart, from rights.0 for
            // Role to rights.3 for WrongPassword. Qt would replace a connection opened under a
            // name already in use.
            const QString name = QStringLiteral("rights.%1").arg(int(who));
            QSqlDatabase db = server.open(name, address_, Login, LoginPassword);
            if (who == Who::Role) {
                // An empty outcome means that no statement of the SET ROLE failed.
                ASSERT_EQ(outcome(db, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + TestRolePassword), QString());
            } else if (who == Who::RoleBySetting) {
                // The last argument, false, makes the setting last for the whole session and not
                // just the transaction, so it still stands when the cases run. They expect it to
                // open nothing, since no password was given.
                ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("select set_config('vorta.papeis', 'VORTA_USER', false)")));
            } else if (who == Who::WrongPassword) {
                // The refusal itself is asserted, so the cases for this session start from an
                // attempt that is known to have failed.
                ASSERT_TRUE(outcome(db, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY OUTRASENHA1")).startsWith(QStringLiteral("ORA-01979")));
            }
            // Only the name is kept. A stored QSqlDatabase would still refer to the connection
            // when TearDownTestSuite removes it, and Qt warns about a connection removed while in
            // use.
            sessions_[who] = name;
        }
    }

    static void TearDownTestSuite()
    {
        for (const auto& [who, name] : sessions_) {
            // The false argument stops Qt from opening the connection again just to close it. The
            // handle is a temporary that is gone before removeDatabase runs.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        sessions_.clear();
        owner_.reset();
    }

    // The owner's handle comes from owner_, the others from Qt's register by name. An enumerator
    // without a stored session makes at() throw.
    static QSqlDatabase session(Who who) { return who == Who::Owner ? owner_->db() : QSqlDatabase::database(sessions_.at(who), false); }
    static QString ownerReads(const QString& sql) { return outcome(owner_->db(), sql); }

    static inline std::unique_ptr<PgConnection> owner_;
    static inline data::ServerAddress address_;
    static inline std::map<Who, QString> sessions_;
};

// Company 2's rows as the owner reads them: what no session of the login may change.
const QString Company2Rows = QStringLiteral(
    "select md5(string_agg(t, ' ' order by t)) from ("
    "select e::text t from vorta_fis.empresa e where codigo_empresa = 2 union all "
    "select a::text from vorta_mat.almoxarifado a where codigo_empresa = 2 union all "
    "select m::text from vorta_mat.movimento_estoque m where codigo_empresa = 2 union all "
    "select p::text from vorta_ven.parametros p where codigo_empresa = 2 union all "
    "select l::text from vorta_ven.linha l) x");

// The owner's counts are taken first and give the expected values; then the cases run in their
// order on sessions that last for the whole suite. What one row leaves behind is there for the
// next row of the same session.
TEST_F(CompanyRights, ASessionReachesOnlyItsCompaniesRowsAndOnlyOnceItHasEnabledTheRole)
{
    const QString movements3 = ownerReads(QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_empresa = 3"));
    const QString warehouses3 = ownerReads(QStringLiteral("select count(*) from vorta_mat.almoxarifado where codigo_empresa = 3"));
    const QString products = ownerReads(QStringLiteral("select count(*) from vorta_ven.produto"));
    const QString lines = ownerReads(QStringLiteral("select count(*) from vorta_ven.linha"));
    // Without movements in company 2, the zeros expected of the session would prove nothing.
    ASSERT_NE(ownerReads(QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_empresa = 2")), QStringLiteral("0"));
    ASSERT_NE(movements3, QStringLiteral("0"));
    // The rows are sorted as text before they are hashed, so the same rows give the same hash
    // whatever order the table returns them in.
    const QString before = ownerReads(Company2Rows);

    // PostgreSQL goes on to name the table after these words, so the cases compare just the start.
    const QString refused = QStringLiteral("new row violates row-level security policy");
    const QString noCompany2 = QStringLiteral("ORA-20012: Sem permissão para a empresa 2.");
    const QString noRole = QStringLiteral("ORA-01031");
    const QString insertWarehouse2 = QStringLiteral("insert into vorta_mat.almoxarifado (codigo_empresa, nome) values (2, 'Nova')");
    const QString insertMovement2 = QStringLiteral(
        "insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento, "
        "tipo_movimento, especie, quantidade, peso) values (2, 11, 1, SYSDATE, 'E', 'PRD', 1, 1)");
    // The fourth argument, 11, is the warehouse and the fifth, 2, the company, which is what the
    // procedure must refuse.
    const QString prepare2 = QStringLiteral(
        "BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(0, TO_DATE('30/06/2026', 'DD/MM/YYYY'), 0, 11, 2, 0, 0, 0); END;");
    // Run right after prepare2 in the same session: a count of 0 shows that the refused procedure
    // left no balance rows behind.
    const QString prepared = QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque)");
    const QString post2 = QStringLiteral("BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(2, SYSDATE, 'NF', 'D2', 'K', 10, 10); END;");

    enum class Match { Equal, Start };
    struct Case
    {
        Who who;
        QString sql;
        QString expected; // the outcome, or the start of the error
        // A row that gives three values compares the whole outcome; Start has to be asked for.
        Match match = Match::Equal;
    };
    constexpr Match Start = Match::Start;
    const Case cases[] = {
        // Reads: its company's rows and the shared ones, nothing of another company.
        {Who::Role, QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_empresa = 2"), QStringLiteral("0")},
        {Who::Role, QStringLiteral("select count(*) from vorta_mat.movimento_estoque"), movements3},
        {Who::Role, QStringLiteral("select count(*) from vorta_mat.almoxarifado"), warehouses3},
        {Who::Role, QStringLiteral("select count(*) from vorta_fis.empresa"), QStringLiteral("1")},
        {Who::Role, QStringLiteral("select count(*) from vorta_ven.parametros where codigo_empresa <> 3"), QStringLiteral("0")},
        {Who::Role, QStringLiteral("select count(*) from vorta_ven.produto"), products},
        // Writes on another company's rows change nothing; rows written for it are refused.
        {Who::Role, QStringLiteral("update vorta_fis.empresa set nome_fantasia = 'Outra' where codigo_empresa = 2"), QStringLiteral("0 rows")},
        {Who::Role, QStringLiteral("delete from vorta_mat.almoxarifado where codigo_empresa = 2"), QStringLiteral("0 rows")},
        {Who::Role, QStringLiteral("update vorta_mat.movimento_estoque set quantidade = 0 where codigo_empresa = 2"), QStringLiteral("0 rows")},
        {Who::Role, insertWarehouse2, refused, Start},
        {Who::Role, insertMovement2, refused, Start},
        {Who::Role, QStringLiteral("update vorta_mat.almoxarifado set codigo_empresa = 2 where codigo_empresa = 3"), refused, Start},
        // The packaged procedures refuse another company's code.
        {Who::Role, QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(2); END;"), noCompany2},
        {Who::Role, post2, noCompany2},
        {Who::Role, prepare2, noCompany2},
        {Who::Role, prepared, QStringLiteral("0")},
        {Who::Role, QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(3); END;"), QString()},
        // Without the role enabled by its password: nothing at all.
        {Who::NoRole, QStringLiteral("select count(*) from vorta_mat.movimento_estoque"), QStringLiteral("0")},
        {Who::NoRole, QStringLiteral("select count(*) from vorta_ven.produto"), QStringLiteral("0")},
        {Who::NoRole, QStringLiteral("update vorta_ven.linha set descricao = descricao"), QStringLiteral("0 rows")},
        {Who::NoRole, QStringLiteral("insert into vorta_mat.almoxarifado (codigo_empresa, nome) values (3, 'Nova')"), refused, Start},
        {Who::NoRole, QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(3); END;"), noRole, Start},
        {Who::RoleBySetting, QStringLiteral("select count(*) from vorta_mat.movimento_estoque"), QStringLiteral("0")},
        {Who::RoleBySetting, QStringLiteral("update vorta_ven.linha set descricao = descricao"), QStringLiteral("0 rows")},
        {Who::RoleBySetting, QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(3); END;"), noRole, Start},
        {Who::WrongPassword, QStringLiteral("select count(*) from vorta_fis.empresa"), QStringLiteral("0")},
        {Who::WrongPassword, QStringLiteral("select count(*) from vorta_ven.linha"), QStringLiteral("0")},
        {Who::WrongPassword, QStringLiteral("delete from vorta_mat.almoxarifado where codigo_empresa = 3"), QStringLiteral("0 rows")},
        // The owner reaches everything.
        {Who::Owner, QStringLiteral("select count(*) from vorta_fis.empresa"), QStringLiteral("3")},
        {Who::Owner, QStringLiteral("select count(*) from vorta_ven.linha"), lines},
    };
    for (const Case& c : cases) {
        const QString got = outcome(session(c.who), c.sql);
        const bool ok = c.match == Match::Equal ? got == c.expected : got.startsWith(c.expected);
        // EXPECT and not ASSERT, so one failing row does not hide the ones after it.
        EXPECT_TRUE(ok) << whoName(c.who) << ": " << c.sql.toStdString() << "\n  got: " << got.toStdString()
                        << "\n  expected: " << c.expected.toStdString();
    }
    // The cases check what the session was told; this checks what is stored, read by the owner,
    // who sees the rows hidden from the session.
    EXPECT_EQ(ownerReads(Company2Rows), before);
}

} // namespace
