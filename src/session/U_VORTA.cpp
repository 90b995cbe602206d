#include "U_VORTA.h"

#include "platform/base/Exception.h"
#include "platform/data/Query.h"

using vorta::Variant;
using vorta::VarType;
using vorta::data::Query;

namespace {

QString upperAsciiLetters(QString text)
{
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

QString NomeEmpresa(double empresa)
{
    if (empresa <= 0)
        return QStringLiteral("<Todas>");
    Query q;
    q.sql() << QStringLiteral("select RAZAO_SOCIAL NOME from VORTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.open();
    if (q.eof())
        return {};
    return upperAsciiLetters(q.fieldByName(QStringLiteral("NOME")).asString());
}

std::unique_ptr<QImage> LogotipoEmpresa()
{
    try {
        Query q;
        q.sql() << QStringLiteral("SELECT LOGOTIPO FROM VORTA_FIS.EMPRESA")
                << QStringLiteral(" WHERE CODIGO_EMPRESA = VORTA.PKG_VORTA.GET_EMPRESA");
        q.open();
        if (q.eof() || q.fieldByName(QStringLiteral("LOGOTIPO")).isNull())
            return nullptr;
        // A report reads the logo for every page: the same stored bitmap is decoded once, and the pages
        // share the one image (which a PDF then stores once). Kept once, not per thread: an object with a
        // destructor kept per thread would keep the plug-in loaded after its host unloads it.
        static QByteArray lastBytes;
        static QImage lastImage;
        const QByteArray bytes = q.fieldByName(QStringLiteral("LOGOTIPO")).asBytes();
        if (lastImage.isNull() || bytes != lastBytes) {
            QImage decoded;
            if (!decoded.loadFromData(bytes, "BMP"))
                return nullptr;
            lastBytes = bytes;
            lastImage = decoded;
        }
        return std::make_unique<QImage>(lastImage);
    } catch (const std::exception&) {
        return nullptr;
    }
}

QString UsuarioConectado()
{
    Query q;
    q.sql() << QStringLiteral("select user \"USER\" from dual");
    q.open();
    return q.fieldByName(QStringLiteral("USER")).asString();
}

Variant BuscaDescricao(const QString& tabela, const QString& coluna, const QString& chave, const QString& filtro,
                       const Variant& valor)
{
    Query q;
    q.sql() << QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") + chave
                   + QStringLiteral(" = :1");
    if (!filtro.isEmpty())
        q.sql() << QStringLiteral("AND (") + filtro + QStringLiteral(")");
    // Bound by its type: a number as a number and a date as a date, never as text in the client's locale.
    q.paramByName(QStringLiteral("1")).setValue(valor);
    q.open();
    if (q.eof())
        return Variant::null();
    return q.field(0).value();
}

Variant EmpresaAtual()
{
    Query q;
    q.sql() << QStringLiteral("select VORTA.PKG_VORTA.Get_Empresa EMPRESA from dual");
    q.open();
    return Variant::fromInteger(q.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

double DataHoraServidor()
{
    Query q;
    q.sql() << QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    return vorta::toDays(q.fieldByName(QStringLiteral("Data")).asDateTime());
}

void LimpaClausulaIn(std::int32_t chave)
{
    Query q;
    q.sql() << QStringLiteral("DELETE VORTA.CLAUSULA_IN WHERE CHAVE = :Chave");
    q.paramByName(QStringLiteral("Chave")).setAsInteger(chave);
    q.execSql();
}

void InsereClausulaIn(std::int32_t chave, const Variant& valor)
{
    QString column;
    switch (valor.type()) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Byte:
        column = QStringLiteral("NUMERO ) ");
        break;
    case VarType::Date:
        column = QStringLiteral("DATA )");
        break;
    case VarType::String:
    case VarType::UString:
        column = QStringLiteral("CARACTER ) ");
        break;
    default:
        throw vorta::Exception(QStringLiteral("Tipo de dado inválido!"));
    }
    Query q;
    q.sql() << QStringLiteral("INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , ") << column << QStringLiteral("VALUES ( :CHAVE , :DADOS )");
    q.paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    q.paramByName(QStringLiteral("DADOS")).setValue(valor);
    q.execSql();
}

QString LeParametrosSessao()
{
    Query q;
    q.sql() << QStringLiteral("select * from vorta.vorta_session where name like '*BDE*%' order by n_value");
    q.open();
    QString result;
    bool refused = false;
    QString refusedName;
    for (; !q.eof(); q.next()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        const QString value = q.fieldByName(QStringLiteral("c_value")).asString();
        if (!refused && (hasLineBreak(name) || hasLineBreak(value))) {
            refused = true;
            refusedName = name;
        }
        result += name + u'=' + value + QStringLiteral("\r\n");
    }
    q.close();
    q.sql().clear();
    q.sql() << QStringLiteral("delete vorta.vorta_session where name like '*BDE*%'");
    q.execSql();
    // A line break inside a name or a value would pass for further parameters of its own: the whole
    // hand-over is refused, and the rows, read once, are gone like those of any other hand-over.
    if (refused)
        throw vorta::Exception(
            QStringLiteral("Parâmetros da sessão recusados: o nome ou o valor do parâmetro \"%1\" contém uma quebra de linha.")
                .arg(refusedName.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"))));
    return result;
}
