#include "session/U_VORTA.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QLocale>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

class U_VORTA : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
        exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    Connection connection;
    DataBaseAlias alias{connection};
};

TEST_F(U_VORTA, CompanyNameRaisesOnlyAToZ)
{
    EXPECT_EQ(NomeEmpresa(1), QStringLiteral("FRIGORíFICO VALE DO TAQUARI LTDA"));
    EXPECT_EQ(NomeEmpresa(3), QStringLiteral("INDúSTRIA DE ALIMENTOS CAMPO BOM LTDA"));
    EXPECT_EQ(NomeEmpresa(99), QString());
    // No query for 0 or less: it works with no database at all.
    alias.database().close();
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-5), QStringLiteral("<Todas>"));
}

TEST_F(U_VORTA, LogoIsTheCurrentCompanysBitmapOrNone)
{
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    const auto logo = LogotipoEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width(), 240);
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(3); END;")});
    EXPECT_EQ(LogotipoEmpresa(), nullptr); // no logo stored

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
    EXPECT_EQ(UsuarioConectado(), QStringLiteral("VORTA$ADMIN"));
    EXPECT_EQ(EmpresaAtual().type(), VarType::Integer);
    EXPECT_EQ(EmpresaAtual().toInt64(), 0); // none set yet
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(12); END;")});
    EXPECT_EQ(EmpresaAtual().toInt64(), 12);
    EXPECT_NEAR(DataHoraServidor(), toDays(QDateTime::currentDateTime()), 5.0 / 86400);
}

TEST_F(U_VORTA, LookupBindsTheKeyByItsType)
{
    EXPECT_EQ(BuscaDescricao(QStringLiteral("VORTA_PEC.INSPECAO_FEDERAL"), QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_INSPECAO"), {},
                             Variant::fromDouble(2))
                  .toText(),
              QStringLiteral("SIF 1156 - Abate de Suínos"));
    EXPECT_TRUE(BuscaDescricao(QStringLiteral("VORTA_PEC.INSPECAO_FEDERAL"), QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_INSPECAO"), {},
                               Variant::null())
                    .isNull());
    EXPECT_TRUE(BuscaDescricao(QStringLiteral("VORTA_VEN.TABELA_PRECO"), QStringLiteral("DESCRICAO"), QStringLiteral("NUMERO_TABELA"),
                               QStringLiteral("CANCELADO = 0"), Variant::fromUString(QStringLiteral("90")))
                    .isNull());
    // Several rows: the first.
    EXPECT_EQ(BuscaDescricao(QStringLiteral("(select 'primeira' d, 1 k from dual union all select 'segunda', 1 from dual)"),
                             QStringLiteral("D"), QStringLiteral("K"), {}, Variant::fromInteger(1))
                  .toText(),
              QStringLiteral("primeira"));
    const Variant seq = BuscaDescricao(QStringLiteral("VORTA_VEN.PARAMETROS"), QStringLiteral("tabela_preco_estoque"),
                                       QStringLiteral("codigo_empresa"), {}, Variant::fromUString(QStringLiteral("1")));
    EXPECT_TRUE(seq.isNumeric());
    EXPECT_EQ(seq.toInt64(), 1);
}

TEST_F(U_VORTA, KeyTableTakesNumbersDatesAndStringsOnly)
{
    LimpaClausulaIn(5);
    InsereClausulaIn(5, Variant::fromUString(QStringLiteral("12")));
    InsereClausulaIn(5, Variant::fromDouble(12.5));
    InsereClausulaIn(5, Variant::fromInteger(12));
    InsereClausulaIn(5, Variant::fromDate(QDateTime(QDate(2024, 3, 15), QTime(10, 30))));
    for (const Variant& bad : {Variant(), Variant::null(), Variant::fromBoolean(true), Variant::fromInt64(1), Variant::fromWord(1),
                               Variant::fromOleStr(QStringLiteral("x")), Variant::fromShortInt(1)})
        EXPECT_EQ(errorOf([&] { InsereClausulaIn(5, bad); }), QStringLiteral("Tipo de dado inválido!")) << int(bad.type());
    data::Query rows;
    rows.sql() << QStringLiteral("select numero, data, caracter from vorta.clausula_in where chave = 5 order by rowid");
    rows.open();
    QStringList seen;
    for (; !rows.eof(); rows.next())
        seen << rows.field(0).asString() + u'|' + rows.field(1).asString() + u'|' + rows.field(2).asString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("||12"), QStringLiteral("12,5||"), QStringLiteral("12||"),
                                 QStringLiteral("|15/03/2024 10:30:00|")}));
    rows.close();
    LimpaClausulaIn(5);
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in")}), QStringLiteral("0"));
}

// Values reach the database by their type, so the client's locale and the session's conventions need not
// agree: here the client writes 12,5 and 15/03/2024 while the session reads 12.5 and 15-MAR-24.
TEST(U_VORTA_Binding, NumbersAndDatesDoNotGoThroughTheClientsLocale)
{
    Connection connection;
    DataBaseAlias alias{connection};
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const std::unique_ptr<void, void (*)(void*)> restoreLocale(&connection, [](void*) { QLocale::setDefault(QLocale::c()); });
    const QDateTime moment(QDate(2024, 3, 15), QTime(10, 30));
    LimpaClausulaIn(8);
    InsereClausulaIn(8, Variant::fromDouble(12.5));
    InsereClausulaIn(8, Variant::fromDate(moment));
    data::Query rows;
    rows.sql() << QStringLiteral("select numero, data from vorta.clausula_in where chave = 8 order by rowid");
    rows.open();
    EXPECT_DOUBLE_EQ(rows.field(0).asFloat(), 12.5);
    rows.next();
    EXPECT_EQ(rows.field(1).asDateTime(), moment);
    rows.close();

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
    first.finish();
    EXPECT_EQ(BuscaDescricao(QStringLiteral("VORTA_MAT.MOVIMENTO_ESTOQUE"), QStringLiteral("SEQUENCIAL_MOVIMENTO"), QStringLiteral("DATA_MOVIMENTO"),
                             QStringLiteral("SEQUENCIAL_MOVIMENTO = ") + QString::number(sequencial), Variant::fromDate(when))
                  .toInt64(),
              sequencial);
}

TEST_F(U_VORTA, SessionParametersAreReadInOrderThenDeleted)
{
    EXPECT_EQ(LeParametrosSessao(), QString());
    exec({QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) select '*BDE*LANGUAGE', 2, '3' from dual union all "
                         "select '*BDE*LANGUAGE', 1, '2' from dual union all select '*BDE*SERVER NAME*BDE*', 3, null from dual "
                         "union all select 'OUTRO', 0, 'fica' from dual")});
    EXPECT_EQ(LeParametrosSessao(), QStringLiteral("LANGUAGE=2\r\nLANGUAGE=3\r\nSERVER NAME=\r\n"));
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session")}), QStringLiteral("1"));
}

} // namespace
