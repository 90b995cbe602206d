/*
 * Creates demo databases and runs SQL from the command line, against an embedded data directory or
 * the central PostgreSQL server. runDbConsole reads the command and its options first; create ends
 * there, while sql and console log in, adopt the connection under the name Data_Base and, on the
 * central server, enable the role. Statements then reach runStatement, from the arguments or from
 * the loop in interactive, and their rows go out through printRows as tab-separated text. The
 * queries find the connection by that shared name, so it has to be adopted before the first of
 * them runs.
 */
#include "DbConsole.h"

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Servers.h"
#include "platform/data/SqlLexer.h"
#include "ServerOptions.h"
#include "Servers.h"
#include "postgres/PostgresDemo.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QRegularExpression>

namespace vorta {
namespace {

const char* const Usage =
    "usage:\n"
    "  vorta-db create DIR [--products N] [--movements M] [--seed S]\n"
    "  vorta-db create --server [SERVER] [--owner ROLE] [--products N] [--movements M] [--seed S]\n"
    "  vorta-db sql DIR|--server [SERVER] [--user U] [--bind NAME=VALUE]... STATEMENT...\n"
    "  vorta-db console DIR|--server [SERVER] [--user U]\n"
    "DIR is a data directory of the embedded server; --server is the central PostgreSQL server, at\n"
    "SERVER: [--host H] [--port P] [--database NAME], each taken from the settings when not given\n"
    "(database/host, database/port, database/name; VORTA_DB_HOST, VORTA_DB_PORT, VORTA_DB_NAME). H is a\n"
    "host name or the folder of the server's Unix socket.\n"
    "The password is the settings' one or the VORTA_PASSWORD environment variable. create --server\n"
    "logs in as ROLE (else libpq's default user), the database's owner or a superuser, with the password\n"
    "of the PGPASSWORD environment variable or libpq's password file; it makes the database when missing.\n";

// Thrown while the arguments are read and caught at the end of runDbConsole, which prints the
// message, then the usage, and returns 2. With no message the usage stands alone.
struct UsageError
{
    QString message;
};

// Takes 0 to 2147483647; "-1", "12x" and "3000000000" are refused with the option's name.
int intOption(const QString& value, const QString& option)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 0)
        throw UsageError{QStringLiteral("%1 needs a whole number, not '%2'").arg(option, value)};
    return n;
}

// The form of the text decides the type, tried as date, integer, real, then text: "05" goes in as
// the integer 5, "1,5" as 1.5, and "1.234,56" as text because it has two separators.
void bindValue(data::Param& p, const QString& value)
{
    static const QRegularExpression date(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}( \\d{2}:\\d{2}(:\\d{2})?)?$"));
    // Up to 18 digits fit a 64-bit integer. A longer run of digits has no separator for the next
    // pattern either, so it is bound as text and keeps its digits.
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d{1,18}$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?(\\d+[.,]\\d*|[.,]\\d+)$"));
    if (date.match(value).hasMatch()) {
        QDateTime dt;
        // A format has to fit the whole text, so a date with minutes but no seconds skips the
        // first one and fits the second. "31/02/2024" has the shape of a date but fits none: it is
        // refused below, not bound as text.
        for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
            dt = QDateTime::fromString(value, QString::fromLatin1(f));
            if (dt.isValid())
                break;
        }
        if (!dt.isValid())
            throw Exception(QStringLiteral("Invalid date for parameter %1: %2").arg(p.name(), value));
        p.setAsDateTime(dt);
    } else if (integer.match(value).hasMatch()) {
        p.setAsInteger(value.toLongLong());
    } else if (real.match(value).hasMatch()) {
        p.setAsFloat(QString(value).replace(u',', u'.').toDouble());
    } else {
        p.setAsString(value);
    }
}

// A cell as one piece of a tab-separated line: a backslash is written as \\, a tab, line feed or carriage
// return as \t, \n or \r, any other control character as \xNN and the Unicode line and paragraph
// separators as \uNNNN, so that a value never passes for another column or row, nor drives the terminal.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            // DEL and the range 0x80 to 0x9F are control characters too. Zero padding keeps the
            // length fixed: an escape character comes out as \x1b, a bell as \x07.
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
                out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
            else if (u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// Writes a line of names, a line per row and an empty line that parts this result from the next. A
// result without rows still gives the names.
void printRows(data::Query& q, QTextStream& out)
{
    QStringList names;
    for (const QString& name : q.fieldNames())
        names << escaped(name);
    out << names.join(u'\t') << '\n';
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c) {
            const data::Field f = q.field(c);
            const Variant v = f.value();
            cells << (v.type() == VarType::ByteArray ? QStringLiteral("<%1 bytes>").arg(v.toBytes().size()) : escaped(v.toText()));
        }
        out << cells.join(u'\t') << '\n';
    }
    out << '\n';
}

// Runs one statement; binds every parameter it names from the given values.
void runStatement(const QString& sql, const QMap<QString, QString>& binds, QTextStream& out)
{
    data::Query q(QStringLiteral("Data_Base"));
    q.sql() = QStringList{sql};
    for (data::Param& p : q.params()) {
        // Names match without regard to case. If ID and id are both given, the map hands out ID
        // first and the value of id stays. A parameter without a given value is left as it is.
        for (auto it = binds.begin(); it != binds.end(); ++it) {
            if (it.key().compare(p.name(), Qt::CaseInsensitive) == 0)
                bindValue(p, it.value());
        }
    }
    if (q.execute())
        printRows(q, out);
    out.flush();
}

// The central server, and the owner that makes the demo there.
struct ServerOptions : host::ServerOptions
{
    QString owner;
};

// The password comes from the settings even when the account is given. Both ways open the
// connection as vorta-db, the name runDbConsole removes at the end.
QSqlDatabase login(const QString& dir, const ServerOptions& server, const QString& user)
{
    const Settings settings = Settings::load();
    const QString account = user.isEmpty() ? settings.value(Settings::User, Settings::DefaultUser) : user;
    if (!server.server)
        return openEmbeddedDatabase(QStringLiteral("vorta-db"), dir, account, settings.value(Settings::Password));
    registerServers();
    const data::ServerAddress address = server.address(settings);
    return data::requireServer(address.driver).open(QStringLiteral("vorta-db"), address, account, settings.value(Settings::Password));
}

// The words of a text, comments and blanks left out; string literals and quoted names stay whole.
std::vector<data::SqlToken> words(const QString& text)
{
    std::vector<data::SqlToken> out;
    for (data::SqlToken& t : data::tokenizeSql(text))
        if (!t.isTrivia())
            out.push_back(std::move(t));
    return out;
}

// Statements end with ';' (the last word of a line, a comment may follow), or with a line holding only
// '/'; a block that begins with BEGIN ends with a line 'END;' or '/'. A ';' inside a literal or a
// comment ends nothing. A statement still unfinished when the input ends is not run (its end may have
// been lost): it is reported, and the console fails; comments alone after the last statement are not.
int interactive(QTextStream& in, QTextStream& out, QTextStream& err)
{
    QString buffer;
    out << "vorta-db: type statements ending with ';' (blocks end with 'END;'), an empty input ends.\n" << Qt::flush;
    int failures = 0;
    while (true) {
        out << (buffer.isEmpty() ? "SQL> " : "  2> ") << Qt::flush;
        // An empty line is not null and stays in the buffer; null comes at the end of the input.
        const QString line = in.readLine();
        if (line.isNull())
            break;
        // The line break is put back because a -- comment ends with its line; joined by a blank,
        // it would swallow the next line.
        buffer += (buffer.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        const QString t = line.trimmed();
        // The buffer is split anew from its start, so a literal or comment opened on an earlier
        // line still hides a ';' in this one.
        const auto all = words(buffer);
        const bool block = !all.empty() && all.front().isWord(u"BEGIN");
        bool complete = t == u'/';
        if (!complete && block) {
            // The line has to hold END and ';' alone: "end; -- done" closes the block, "end loop;"
            // has three words and does not, and neither does a statement inside the block.
            const auto last = words(line);
            complete = last.size() == 2 && last[0].isWord(u"END") && last[1].isSymbol(u";");
        } else if (!complete) {
            // Looks at the last word of the buffer: "select 1; -- note" is complete, "select 1;
            // select 2" waits for more.
            complete = !all.empty() && all.back().isSymbol(u";");
        }
        if (!complete)
            continue;
        // The buffer is emptied before the statement runs, so one that fails leaves nothing in
        // front of the next.
        QString statement = buffer.trimmed();
        buffer.clear();
        if (statement.endsWith(u'/'))
            statement.chop(1);
        // A block runs at its 'END;' line, and a '/' on the line after it leaves nothing here to
        // run.
        if (words(statement).empty())
            continue;
        try {
            runStatement(statement, {}, out);
        } catch (const ConnectionLostError& e) {
            // Nothing after it can run: the rest of the input is left alone.
            err << QString::fromUtf8(e.what()) << '\n'
                << "vorta-db: a conexão com o banco de dados foi perdida; o restante da entrada não foi executado.\n"
                << Qt::flush;
            return 1;
        } catch (const std::exception& e) {
            ++failures;
            err << QString::fromUtf8(e.what()) << '\n' << Qt::flush;
        }
    }
    if (!words(buffer).empty()) {
        ++failures;
        err << "vorta-db: the input ended inside a statement (no ';', 'END;' or '/' after it); it was not run:\n"
            << buffer.trimmed() << '\n'
            << Qt::flush;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// Returns 0 on success, 1 when a statement or the connection fails, 2 for a wrong command line.
int runDbConsole(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err)
{
    try {
        if (args.size() < 2)
            throw UsageError{};
        const QString command = args[0];
        ServerOptions server;
        server.server = args[1] == QLatin1String("--server");
        const QString dir = server.server ? QString() : args[1];
        QString user;
        QMap<QString, QString> binds;
        QStringList statements;
        DemoOptions demo;
        for (int i = 2; i < args.size(); ++i) {
            const QString a = args[i];
            // Moves i on to the value, so it is called once per option and after the option is
            // recognised.
            auto value = [&] {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(a)};
                return args[++i];
            };
            // Options are tested together with the command they belong to; one given with another
            // command falls through to the unknown option at the end.
            if (command == QLatin1String("create") && a == QLatin1String("--products"))
                demo.products = intOption(value(), a);
            else if (command == QLatin1String("create") && a == QLatin1String("--movements"))
                demo.movements = intOption(value(), a);
            else if (command == QLatin1String("create") && a == QLatin1String("--seed"))
                demo.seed = quint64(intOption(value(), a));
            else if (server.server && host::ServerOptions::isAddressOption(a))
                server.take(a, value());
            else if (server.server && command == QLatin1String("create") && a == QLatin1String("--owner"))
                server.owner = value();
            else if (command != QLatin1String("create") && a == QLatin1String("--user"))
                user = value();
            else if (command == QLatin1String("sql") && a == QLatin1String("--bind")) {
                const QString b = value();
                const qsizetype eq = b.indexOf(u'=');
                // The first '=' parts name and value: "A=b=c" gives A the value "b=c" and "A=" an
                // empty one. "=x" has no name and is refused.
                if (eq <= 0)
                    throw UsageError{QStringLiteral("--bind needs NAME=VALUE, not '%1'").arg(b)};
                binds.insert(b.left(eq), b.mid(eq + 1));
            } else if (command == QLatin1String("sql") && !a.startsWith(QStringLiteral("--")))
                statements << a;
            else
                throw UsageError{QStringLiteral("unknown option '%1'").arg(a)};
        }
        if (command == QLatin1String("create") && server.server) {
            const data::ServerAddress address = server.address(Settings::load());
            createPostgresDemoDatabase(address, server.owner, demo);
            out << "Demo database created on the server, database " << address.databaseName << '\n';
            return 0;
        }
        if (command == QLatin1String("create")) {
            createDemoDatabase(dir, demo);
            out << "Demo database created in " << dir << '\n';
            return 0;
        }
        if (command != QLatin1String("sql") && command != QLatin1String("console"))
            throw UsageError{QStringLiteral("unknown command '%1'").arg(command)};
        if (command == QLatin1String("sql") && statements.isEmpty())
            throw UsageError{QStringLiteral("no statement given")};

        int rc = 0;
        {
            // The blocks end in a set order: the queries, the Database, then this handle.
            // removeDatabase needs them gone, as Qt warns of a connection still in use and its
            // queries stop working.
            const QSqlDatabase connection = login(dir, server, user);
            {
                data::Database db(QStringLiteral("Data_Base"));
                db.adopt(connection.connectionName());
                // The central server holds the rights: its sessions read and write only once the role is
                // enabled, as the hosts enable it.
                if (server.server) {
                    if (const QString setRole = host::roleStatement(Settings::load()); !setRole.isEmpty()) {
                        data::Query role(QStringLiteral("Data_Base"));
                        role.sql() << setRole;
                        role.execSql();
                    }
                }
                // An sql statement that throws leaves the loop, so the ones after it do not run
                // and the status is 1; the console goes on after a failed one while the connection
                // holds.
                if (command == QLatin1String("console"))
                    rc = interactive(in, out, err);
                else
                    for (const QString& s : statements)
                        runStatement(s, binds, out);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("vorta-db"));
        return rc;
    } catch (const UsageError& e) {
        if (!e.message.isEmpty())
            err << "vorta-db: " << e.message << '\n';
        err << Usage;
        return 2;
    } catch (const host::ServerOptionError& e) {
        err << "vorta-db: " << e.message << '\n' << Usage;
        return 2;
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
}

} // namespace vorta
