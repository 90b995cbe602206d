/*
 * Checks the session functions against the process's shared demo plant: company name and logo,
 * user, current company and clock, lookups, the key table and the hand-over of session parameters.
 * The fixture opens a connection, puts it under the default alias, through which the functions and
 * the exec and scalar helpers reach the database, and sets a pt_BR locale and session conventions.
 * Two cases set up their own connection instead: the clock one needs an environment variable in
 * place at login, the binding one a session whose conventions differ from the client's.
 */
#include "session/U_VORTA.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QLocale>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <time.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// The process's time zone for a scope; the one before comes back at its end.
class TimeZone
{
public:
    // Presence and value are both read before the body overwrites TZ.
    explicit TimeZone(const char* zone)
        : wasSet_(qEnvironmentVariableIsSet("TZ"))
        , saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library works from its own parsed copy of TZ, so changing the variable has no sure
        // effect on local time until tzset reads it again.
        tzset();
    }
    ~TimeZone()
    {
        if (wasSet_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would put the zone back a second time, at the end of its own scope.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // Tells an unset TZ from an empty one; saved_ is empty for both, yet an empty TZ means UTC
    // while an unset one means the system's zone.
    bool wasSet_;
    QByteArray saved_;
};

class U_VORTA : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process, so TearDown must reset it or later
        // cases would format numbers and dates the Brazilian way.
        QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
        exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Order matters: both members exist before SetUp runs its statement through the alias, and on
    // destruction the alias goes before the connection it adopted.
    Connection connection;
    DataBaseAlias alias{connection};
};

TEST_F(U_VORTA, CompanyNameRaisesOnlyAToZ)
{
    // The í and ú stay lower case among capitals because only a to z are raised; upper-casing by
    // Unicode rules would fail here.
    EXPECT_EQ(NomeEmpresa(1), QStringLiteral("FRIGORíFICO VALE DO TAQUARI LTDA"));
    EXPECT_EQ(NomeEmpresa(3), QStringLiteral("INDúSTRIA DE ALIMENTOS CAMPO BOM LTDA"));
    // A code with no company gives an empty text, not an error.
    EXPECT_EQ(NomeEmpresa(99), QString());
    // No query for 0 or less: it works with no database at all.
    alias.database().close();
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-5), QStringLiteral("<Todas>"));
}

TEST_F(U_VORTA, LogoIsTheCurrentCompanysBitmapOrNone)
{
    // The current company is state of the database session, which is why LogotipoEmpresa takes no
    // argument and each step sets the company first.
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    const auto logo = LogotipoEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width(), 240);
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(3); END;")});
    EXPECT_EQ(LogotipoEmpresa(), nullptr); // no logo stored

    // Read for every page of a report: the same stored bitmap gives the same image; another one stored
    // in its place is read at once.
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(2); END;")});
    // Two widths, so that the second pass replaces a bitmap already read: an image kept from the
    // first would still be 16 wide where 24 is expected.
    for (int width : {16, 24}) {
        QImage bitmap(width, 8, QImage::Format_RGB32);
        bitmap.fill(Qt::blue);
        QByteArray bmp;
        QBuffer out(&bmp);
        out.open(QIODevice::WriteOnly);
        bitmap.save(&out, "BMP");
        QSqlQuery raw(connection.db());
        raw.prepare(QStringLiteral("UPDATE VORTA_FIS.EMPRESA SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = 2"));
        raw.addBindValue(bmp);
        ASSERT_TRUE(raw.exec());
        const auto read = LogotipoEmpresa();
        const auto again = LogotipoEmpresa();
        // The pointers are dereferenced below, so a null one has to end the case here.
        ASSERT_NE(read, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(read->width(), width);
        // cacheKey identifies an image's contents in memory, so equal keys show that the second
        // call shared the first one's image instead of decoding the bytes again.
        EXPECT_EQ(read->cacheKey(), again->cacheKey());
    }

    // Company 2's logo replaced by a PNG: not a bitmap, so none.
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    {
        QSqlQuery raw(connection.db());
        raw.prepare(QStringLiteral("UPDATE VORTA_FIS.EMPRESA SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = 2"));
        raw.addBindValue(bytes);
        ASSERT_TRUE(raw.exec());
    }
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(2); END;")});
    EXPECT_EQ(LogotipoEmpresa(), nullptr);
    // A failing query is swallowed too.
    alias.database().close();
    EXPECT_EQ(LogotipoEmpresa(), nullptr);
}

TEST_F(U_VORTA, UserCompanyAndClock)
{
    // The login was made as vorta$admin; the name comes back in capitals.
    EXPECT_EQ(UsuarioConectado(), QStringLiteral("VORTA$ADMIN"));
    // With no company set the result is still an Integer holding 0, not a null.
    EXPECT_EQ(EmpresaAtual().type(), VarType::Integer);
    EXPECT_EQ(EmpresaAtual().toInt64(), 0); // none set yet
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(12); END;")});
    EXPECT_EQ(EmpresaAtual().toInt64(), 12);
    // Both values are in days, so 5.0 / 86400 allows five seconds between the two clock readings.
    // TestMain clears VORTA_FIXED_DATE, which would otherwise fix the server's clock.
    EXPECT_NEAR(DataHoraServidor(), toDays(QDateTime::currentDateTime()), 5.0 / 86400);
}

// Days count from midnight on 30/12/1899 with the time as a fraction, so 18:00 adds 0.75. Counting
// elapsed time instead would go wrong when the zone's offset has changed since: noon in Berlin's
// summer is one hour ahead of its 1899 offset, giving about 46218.458 instead of 46218.5.
TEST(ServerClock, CountsDaysOnTheCalendarWhateverTheTimeZone)
{
    const struct
    {
        const char* zone;
        const char* clock;
        double days;
    } cases[] = {
        {"America/Sao_Paulo", "15/12/2026 00:00:00", 46371.0}, // the zone's 1899 offset was its local mean time
        {"America/Sao_Paulo", "15/12/2026 18:00:00", 46371.75},
        {"Europe/Berlin", "15/07/2026 12:00:00", 46218.5}, // summer time
        {"UTC", "30/12/1899 06:00:00", 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.clock);
        const TimeZone zone(c.zone);
        // The variable is needed just while the session opens: the session keeps the fixed time,
        // as the clock read below, after the variable is gone, still shows it.
        qputenv("VORTA_FIXED_DATE", c.clock);
        Connection connection;
        qunsetenv("VORTA_FIXED_DATE");
        DataBaseAlias alias(connection);
        // Halves and quarters are exact in binary, so the doubles can be compared without a
        // tolerance.
        EXPECT_EQ(DataHoraServidor(), c.days);
        // The way back must give the same local date and time, so it is checked while the zone is
        // still in force.
        EXPECT_EQ(fromDays(c.days), QDateTime::fromString(QLatin1String(c.clock), QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    }
}

TEST_F(U_VORTA, LookupBindsTheKeyByItsType)
{
    EXPECT_EQ(BuscaDescricao(QStringLiteral("VORTA_PEC.INSPECAO_FEDERAL"), QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_INSPECAO"), {},
                             Variant::fromDouble(2))
                  .toText(),
              QStringLiteral("SIF 1156 - Abate de Suínos"));
    // A null key gives a null result, not an empty text.
    EXPECT_TRUE(BuscaDescricao(QStringLiteral("VORTA_PEC.INSPECAO_FEDERAL"), QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_INSPECAO"), {},
                               Variant::null())
                    .isNull());
    // The fourth argument is a further condition beside the key; when no row meets both, the
    // result is null.
    EXPECT_TRUE(BuscaDescricao(QStringLiteral("VORTA_VEN.TABELA_PRECO"), QStringLiteral("DESCRICAO"), QStringLiteral("NUMERO_TABELA"),
                               QStringLiteral("CANCELADO = 0"), Variant::fromUString(QStringLiteral("90")))
                    .isNull());
    // Several rows: the first.
    EXPECT_EQ(BuscaDescricao(QStringLiteral("(select 'primeira' d, 1 k from dual union all select 'segunda', 1 from dual)"),
                             QStringLiteral("D"), QStringLiteral("K"), {}, Variant::fromInteger(1))
                  .toText(),
              QStringLiteral("primeira"));
    // The key is text and the column names are in lower case, yet the row is found and the result
    // keeps the column's numeric type.
    const Variant seq = BuscaDescricao(QStringLiteral("VORTA_VEN.PARAMETROS"), QStringLiteral("tabela_preco_estoque"),
                                       QStringLiteral("codigo_empresa"), {}, Variant::fromUString(QStringLiteral("1")));
    EXPECT_TRUE(seq.isNumeric());
    EXPECT_EQ(seq.toInt64(), 1);
}

TEST_F(U_VORTA, KeyTableTakesNumbersDatesAndStringsOnly)
{
    // Rows are grouped under a number chosen by the caller; clearing 5 first keeps earlier rows
    // out of the list compared below.
    LimpaClausulaIn(5);
    InsereClausulaIn(5, Variant::fromUString(QStringLiteral("12")));
    InsereClausulaIn(5, Variant::fromDouble(12.5));
    InsereClausulaIn(5, Variant::fromInteger(12));
    InsereClausulaIn(5, Variant::fromDate(QDateTime(QDate(2024, 3, 15), QTime(10, 30))));
    // The exact type decides, not whether the value could be converted: Int64, Word and ShortInt
    // are refused although Integer passes, and OleStr although a string passes.
    for (const Variant& bad : {Variant(), Variant::null(), Variant::fromBoolean(true), Variant::fromInt64(1), Variant::fromWord(1),
                               Variant::fromOleStr(QStringLiteral("x")), Variant::fromShortInt(1)})
        EXPECT_EQ(errorOf([&] { InsereClausulaIn(5, bad); }), QStringLiteral("Tipo de dado inválido!")) << int(bad.type());
    data::Query rows;
    rows.sql() << QStringLiteral("select numero, data, caracter from vorta.clausula_in where chave = 5 order by rowid");
    rows.open();
    QStringList seen;
    for (; !rows.eof(); rows.next())
        seen << rows.field(0).asString() + u'|' + rows.field(1).asString() + u'|' + rows.field(2).asString();
    // One column is filled per row, chosen by the value's type, so the text 12 lands in caracter
    // and the integer 12 in numero. Just four rows also shows that the refused values left nothing
    // behind.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("||12"), QStringLiteral("12,5||"), QStringLiteral("12||"),
                                 QStringLiteral("|15/03/2024 10:30:00|")}));
    rows.close();
    LimpaClausulaIn(5);
    // This count covers the whole table, not just key 5.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in")}), QStringLiteral("0"));
}

// Values reach the database by their type, so the client's locale and the session's conventions need not
// agree: here the client writes 12,5 and 15/03/2024 while the session reads 12.5 and 15-MAR-24.
TEST(U_VORTA_Binding, NumbersAndDatesDoNotGoThroughTheClientsLocale)
{
    Connection connection;
    DataBaseAlias alias{connection};
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    // A scope guard: the deleter ignores its pointer and resets the locale on every way out,
    // including the early return of a failed ASSERT. The address of connection serves as a
    // non-null value, since unique_ptr skips the deleter for null.
    const std::unique_ptr<void, void (*)(void*)> restoreLocale(&connection, [](void*) { QLocale::setDefault(QLocale::c()); });
    const QDateTime moment(QDate(2024, 3, 15), QTime(10, 30));
    LimpaClausulaIn(8);
    InsereClausulaIn(8, Variant::fromDouble(12.5));
    InsereClausulaIn(8, Variant::fromDate(moment));
    data::Query rows;
    rows.sql() << QStringLiteral("select numero, data from vorta.clausula_in where chave = 8 order by rowid");
    rows.open();
    // Read by type rather than as text, so the client's locale has no part in the check.
    EXPECT_DOUBLE_EQ(rows.field(0).asFloat(), 12.5);
    rows.next();
    EXPECT_EQ(rows.field(1).asDateTime(), moment);
    rows.close();

    // A cost with a fraction is needed, as a whole number reads the same under either decimal
    // sign. The next query repeats the filter and order to get the code of the same product.
    const QString custo = scalar({QStringLiteral("select custo_padrao from vorta_ven.produto where custo_padrao <> round(custo_padrao) "
                                                 "order by sequencial_produto")});
    const QString codigo = scalar({QStringLiteral("select codigo_produto from vorta_ven.produto where custo_padrao <> round(custo_padrao) "
                                                  "order by sequencial_produto")});
    const Variant found = BuscaDescricao(QStringLiteral("VORTA_VEN.PRODUTO"), QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("CUSTO_PADRAO"), {},
                                         Variant::fromDouble(QString(custo).replace(u',', u'.').toDouble()));
    EXPECT_EQ(found.toText(), codigo);
    QSqlQuery first(connection.db());
    ASSERT_TRUE(first.exec(QStringLiteral("select data_movimento, sequencial_movimento from vorta_mat.movimento_estoque order by 2")));
    ASSERT_TRUE(first.next());
    const QDateTime when = QDateTime::fromString(first.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const qint64 sequencial = first.value(1).toLongLong();
    // Ends the open result before the lookup queries the same table.
    first.finish();
    // Several movements may share one moment, so the condition pins the row; the bound date must
    // still match it for a result to come back.
    EXPECT_EQ(BuscaDescricao(QStringLiteral("VORTA_MAT.MOVIMENTO_ESTOQUE"), QStringLiteral("SEQUENCIAL_MOVIMENTO"), QStringLiteral("DATA_MOVIMENTO"),
                             QStringLiteral("SEQUENCIAL_MOVIMENTO = ") + QString::number(sequencial), Variant::fromDate(when))
                  .toInt64(),
              sequencial);
}

TEST_F(U_VORTA, SessionParametersAreReadInOrderThenDeleted)
{
    EXPECT_EQ(LeParametrosSessao(), QString());
    // The rows go in out of order: the one with n_value 1 must come out first, giving LANGUAGE=2
    // before LANGUAGE=3. The *BDE* mark is cut from both ends of a name, and a null value leaves
    // nothing after the equals sign.
    exec({QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) select '*BDE*LANGUAGE', 2, '3' from dual union all "
                         "select '*BDE*LANGUAGE', 1, '2' from dual union all select '*BDE*SERVER NAME*BDE*', 3, null from dual "
                         "union all select 'OUTRO', 0, 'fica' from dual")});
    EXPECT_EQ(LeParametrosSessao(), QStringLiteral("LANGUAGE=2\r\nLANGUAGE=3\r\nSERVER NAME=\r\n"));
    // The row left is OUTRO: without the *BDE* prefix it is neither read nor deleted.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session")}), QStringLiteral("1"));
}

// The result holds one NAME=value per line, so a break inside a value would start a line of its
// own: /x followed by a break and LANGUAGE=2 would read as a second parameter.
TEST_F(U_VORTA, ALineBreakInAParameterRefusesTheWholeHandOver)
{
    // CR LF, LF and CR each count as a break, in the name as in the value. The message shows the
    // name without its prefix and with the breaks written out as visible escapes.
    const struct
    {
        const char* name;
        const char* value;
        const char* shown;
    } cases[] = {
        {"*BDE*SERVER NAME", "/x\r\nLANGUAGE=2", "SERVER NAME"},
        {"*BDE*SERVER NAME", "/x\nLANGUAGE=2", "SERVER NAME"},
        {"*BDE*SERVER NAME", "/x\rLANGUAGE=2", "SERVER NAME"},
        {"*BDE*LANGUAGE=2\r\nUSER NAME", "x", "LANGUAGE=2\\r\\nUSER NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A valid parameter comes first in order, to show that one bad row refuses it too.
        exec({QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values ('*BDE*LANGUAGE', 1, '3')")});
        data::Query insert;
        insert.sql() << QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values (:name, 2, :value)");
        insert.paramByName(QStringLiteral("name")).setAsString(QString::fromLatin1(c.name));
        insert.paramByName(QStringLiteral("value")).setAsString(QString::fromLatin1(c.value));
        insert.execSql();
        EXPECT_EQ(errorOf([] { LeParametrosSessao(); }),
                  QStringLiteral("Parâmetros da sessão recusados: o nome ou o valor do parâmetro \"%1\" contém uma quebra de linha.")
                      .arg(QLatin1String(c.shown)));
        // The rows are deleted even when refused, so the next call, and the next pass of this
        // loop, starts without them.
        EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session")}), QStringLiteral("0"));
    }
}

} // namespace
