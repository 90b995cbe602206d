// The server packages the library calls: current company, NLS settings, company rights, error wording,
// accounting inconsistencies (and the posting that produces them), and the role password check.

#include "FunctionSupport.h"
#include "OracleFormat.h"
#include "Passwords.h"
#include "Routines.h"
#include "Session.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"

#include <sqlite3.h>

#include <cmath>

namespace vorta::server {
namespace {

using namespace detail;

void setEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The functions that can throw do their work inside guarded, because a C++ exception must not
    // unwind through SQLite's C frames.
    guarded(ctx, [&] {
        Session* s = sessionOf(ctx);
        // A null argument clears the company instead of storing a zero, and getEmpresa then
        // answers null.
        if (argIsNull(argv[0]))
            s->company.reset();
        else
            s->company = argNumber(ctx, argv[0]);
        sqlite3_result_null(ctx);
    });
}

void getEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    const Session* s = sessionOf(ctx);
    // A whole company number goes back as an integer, so 7.0 reads as 7 when the engine turns it
    // into text. A fractional one stays a real.
    if (!s->company)
        sqlite3_result_null(ctx);
    else if (*s->company == std::trunc(*s->company))
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(*s->company));
    else
        sqlite3_result_double(ctx, *s->company);
}

// Takes no argument and only switches the flag on. contabilizaDocumento reads the flag when it has
// to parse a date.
void setNls(sqlite3_context* ctx, int, sqlite3_value**)
{
    sessionOf(ctx)->brazilianNls = true;
    sqlite3_result_null(ctx);
}

void permissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        const Session* s = sessionOf(ctx);
        // A null company or a session without a user has no rights. The answer is then 0, not
        // null, so a caller can compare it directly.
        if (argIsNull(argv[0]) || s->user.isEmpty()) {
            sqlite3_result_int(ctx, 0);
            return;
        }
        Statement st(s->db, "SELECT 1 FROM main.USUARIO_EMPRESA WHERE LOGIN = ? AND CODIGO_EMPRESA = ?");
        st.bindText(1, s->user).bindDouble(2, argNumber(ctx, argv[0]));
        sqlite3_result_int(ctx, st.step() ? 1 : 0);
    });
}

void mensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0])) {
            sqlite3_result_null(ctx);
            return;
        }
        const QString raw = argText(argv[0]);
        // The patterns are tried in SEQUENCIA order and the first match wins, so a narrow pattern
        // needs a lower SEQUENCIA than a broad one. With '%ORA-02292%' at 1 and '%ORA-%' at 2, an
        // ORA-02292 error gets the first wording.
        Statement st(sessionOf(ctx)->db, "SELECT PADRAO, MENSAGEM FROM main.ERRO_MENSAGEM ORDER BY SEQUENCIA");
        // An error that fits no pattern comes back with its own text.
        QString wording = raw;
        while (st.step()) {
            if (likeMatch(raw, st.text(0))) {
                wording = st.text(1);
                break;
            }
        }
        const QByteArray utf8 = wording.toUtf8();
        // SQLITE_TRANSIENT makes the engine take its own copy, since utf8 is gone when the lambda
        // returns.
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    });
}

// Writes what contabilizaDocumento left pending. The list lives in the session's memory, so it
// outlasts a rollback of the statement that failed. It is not emptied here: zeraInconsistencia
// does that.
void gravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&] {
        Session* s = sessionOf(ctx);
        Statement st(s->db, "INSERT INTO VORTA.INCONSISTENCIA_CONTABILIZACAO "
                            "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (?, ?, ?, ?, ?, ?)");
        for (const PendingInconsistency& p : s->pending) {
            st.bindDouble(1, p.empresa).bindText(2, p.data).bindText(3, p.chave).bindText(4, p.especie);
            st.bindText(5, p.documento).bindText(6, p.descricao);
            st.run();
        }
        sqlite3_result_null(ctx);
    });
}

void zeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    sessionOf(ctx)->pending.clear();
    sqlite3_result_null(ctx);
}

// CONTABILIZA_DOCUMENTO(empresa, data, especie, documento, chave, valor_debito, valor_credito): posts a
// document to the ledger. An inconsistent document is not posted; its inconsistencies stay pending for
// the session and the call fails with an error that carries CTB_ONLINE.
void contabilizaDocumento(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        Session* s = sessionOf(ctx);
        // A null company counts as 0 and goes through the same lookup below as a given number.
        const double empresa = argIsNull(argv[0]) ? 0 : argNumber(ctx, argv[0]);
        QString data = argText(argv[1]);
        // A date already in the engine's form is kept. Other text is read with the session's
        // default format and converted, so the ledger and the pending list hold one form. Text
        // that can't be read throws here, before an inconsistency is recorded.
        if (!data.isEmpty() && !dateFromEngine(data).isValid())
            data = dateToEngine(textToDate(data, {}, Nls::of(s->brazilianNls)));
        const QString especie = argText(argv[2]);
        const QString documento = argText(argv[3]);
        const QString chave = argText(argv[4]);
        // Both amounts are rounded to cents before they are compared, so 10.001 and 10.004 both
        // count as 10.00 and balance.
        const double debito = argIsNull(argv[5]) ? 0 : roundTo(argNumber(ctx, argv[5]), 2);
        const double credito = argIsNull(argv[6]) ? 0 : roundTo(argNumber(ctx, argv[6]), 2);
        // The wording of the problems uses Brazilian conventions whatever the session has set.
        const Nls pt = Nls::of(true);

        // The checks add to this list instead of stopping at the first failure, so one call
        // reports every problem of the document.
        QStringList problems;
        {
            Statement st(s->db, "SELECT 1 FROM VORTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = ?");
            st.bindDouble(1, empresa);
            if (!st.step())
                problems << QStringLiteral("Empresa %1 não cadastrada.").arg(numberToText(empresa, pt));
        }
        if (data.isEmpty())
            problems << QStringLiteral("Data do lançamento não informada.");
        // One positive side is enough to pass here. A debit of 100 with a credit of 0 is caught by
        // the balance check below.
        if (debito <= 0 && credito <= 0)
            problems << QStringLiteral("Lançamento sem valor.");
        // Rounded amounts are either equal or at least a cent apart. Half a cent as the limit
        // tells a true difference, such as 0.30 against 0.31, from binary rounding noise.
        if (std::fabs(debito - credito) >= 0.005)
            problems << QStringLiteral("Lançamento desbalanceado: débito %1 e crédito %2.")
                            .arg(formatNumber(debito, QStringLiteral("FM999G999G990D00"), pt),
                                 formatNumber(credito, QStringLiteral("FM999G999G990D00"), pt));
        if (!problems.isEmpty()) {
            // Each problem becomes an entry of its own, with the document's data repeated, and is
            // stored before the throw that ends the call.
            for (const QString& p : problems)
                s->pending.push_back({empresa, data, chave, especie, documento, p});
            throw DatabaseError(QStringLiteral("ORA-20100: CTB_ONLINE - Inconsistências na contabilização online do "
                                               "documento %1 (%2).")
                                    .arg(documento, especie));
        }
        Statement st(s->db, "INSERT INTO VORTA_FIS.LANCAMENTO_CONTABIL (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
                            "DOCUMENTO, VALOR_DEBITO, VALOR_CREDITO) VALUES (?, ?, ?, ?, ?, ?, ?)");
        st.bindDouble(1, empresa).bindText(2, data).bindText(3, chave).bindText(4, especie).bindText(5, documento);
        st.bindDouble(6, debito).bindDouble(7, credito);
        st.run();
        sqlite3_result_null(ctx);
    });
}

void setRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        Session* s = sessionOf(ctx);
        // The name is put in upper case because setRolePassword stores it so. The password is
        // checked as it arrives: an unquoted one must already be in upper case.
        const QString role = argText(argv[0]).toUpper();
        Statement st(s->db, "SELECT SALT, HASH, ITERACOES FROM main.PAPEL WHERE NOME = ?");
        st.bindText(1, role);
        if (!st.step())
            throw DatabaseError(QStringLiteral("ORA-01919: role '%1' does not exist").arg(role));
        if (!verifyPassword(argText(argv[1]), {st.blob(0), st.blob(1), int(st.integer(2))}))
            throw DatabaseError(QStringLiteral("ORA-01979: missing or invalid password for role '%1'").arg(role));
        // Reached only after the password has matched. Setting a role again leaves a single entry
        // in the list.
        if (!s->roles.contains(role))
            s->roles << role;
        sqlite3_result_null(ctx);
    });
}

} // namespace

// The number beside each function is its argument count, and the functions index argv relying on
// it: contabilizaDocumento reads argv[0] to argv[6], hence 7.
void registerPackages(sqlite3* db, Session* s)
{
    addFunction(db, fn::SetEmpresa, 1, s, setEmpresa);
    addFunction(db, fn::GetEmpresa, 0, s, getEmpresa);
    addFunction(db, fn::SetNls, 0, s, setNls);
    addFunction(db, fn::PermissaoEmpresa, 1, s, permissaoEmpresa);
    addFunction(db, fn::MensagemErro, 1, s, mensagemErro);
    addFunction(db, fn::GravaInconsistencia, 0, s, gravaInconsistencia);
    addFunction(db, fn::ZeraInconsistencia, 0, s, zeraInconsistencia);
    addFunction(db, fn::ContabilizaDocumento, 7, s, contabilizaDocumento);
    addFunction(db, fn::SetRole, 2, s, setRole);
}

} // namespace vorta::server
