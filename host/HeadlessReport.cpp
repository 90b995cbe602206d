/*
 * Prints one stock report without a user: the command line becomes keystrokes and clicks on the
 * real screen, so the screen's own checks apply. runHeadlessReport parses the arguments into an
 * Est27Request, settles which database is meant, opens the session, starts the library and hands
 * over to Est27Run. That class goes from field to field; leaving one runs its check, and messages
 * and exceptions raised on the way feed two shared counters that are looked at between the steps.
 * A refusal or error while the fields are filled ends the run before the file is written.
 */
#include "HeadlessReport.h"

#include "HostSession.h"
#include "StockBalanceWorkbook.h"
#include "controls/NumEdit.h"
#include "library/Library.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/widgets/ExitCheck.h"
#include "reports/U_RFechamentoEstoqueV2.h"

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace vorta::host {
namespace {

const char* const Usage =
    "usage:\n"
    "  vorta-report est27 (--db DIR | --server [--host H] [--port P] [--database NAME])\n"
    "                     --warehouse N [--company N] [--lines A,B,...] [--product N]\n"
    "                     [--group N] [--date dd/mm/yyyy] [--basis 0-3] [--price-table N]\n"
    "                     (--pdf FILE | --xlsx FILE)\n"
    "Fills the EST27 screen with these values and prints its report into FILE: a PDF file, or a workbook\n"
    "with the detail rows, the groups as outline levels with live subtotals, and the summary.\n"
    "DIR is a data directory of the embedded server; --server is the central PostgreSQL server at the\n"
    "settings' address (database/host, database/port, database/name; VORTA_DB_HOST, VORTA_DB_PORT,\n"
    "VORTA_DB_NAME), --host, --port and --database taking their place. H is a host name or the folder of\n"
    "the server's Unix socket. Without --db and --server the settings must name the central server\n"
    "(database/driver QPSQL; VORTA_DB_DRIVER).\n"
    "--basis: 0 product cost, 1 weighted average cost, 2 stock price table (--price-table, else the\n"
    "company's default), 3 last entry. The password is the settings' one or the VORTA_PASSWORD\n"
    "environment variable.\n"
    "Exit status: 0 written, 1 refused by a check of the screen, 2 usage, 3 error.\n";

// Thrown by parse and by the checks on the settings; runHeadlessReport turns it into the status
// ReportUsage. An empty message prints the usage alone.
struct UsageError
{
    QString message;
};

// Holds what the command line gave; an empty text, an invalid date or an unset optional leaves
// that field as the screen has it. parse refuses a request without a warehouse.
struct Est27Request
{
    QString dataDir;
    ServerOptions server; // neither --db nor --server: the settings say which
    QString warehouse;
    std::optional<int> company;
    std::optional<QStringList> lines;
    QString product;
    QString group;
    QDate date;
    std::optional<int> basis;
    QString priceTable;
    QString pdf;
    QString xlsx;
};

// Checks the digits and returns the text as it came, because it is typed into an edit later. 1 to
// 15 digits pass; a sign, a blank or a 16th digit is refused.
QString code(const QString& value, const QString& option)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,15}$"));
    if (!digits.match(value).hasMatch())
        throw UsageError{QStringLiteral("%1 needs a whole number, not '%2'").arg(option, value)};
    return value;
}

Est27Request parse(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError{};
    if (args[0] != QLatin1String("est27"))
        throw UsageError{QStringLiteral("unknown report '%1'").arg(args[0])};
    Est27Request r;
    // Tells an option given with an empty value from one that is missing, and finds repeats.
    QStringList seen;
    for (int i = 1; i < args.size(); ++i) {
        const QString option = args[i];
        if (!option.startsWith(QStringLiteral("--")))
            throw UsageError{QStringLiteral("unexpected argument '%1'").arg(option)};
        if (seen.contains(option))
            throw UsageError{QStringLiteral("%1 is given twice").arg(option)};
        seen << option;
        // The one option without a value, so it is handled before the next argument is taken.
        if (option == QLatin1String("--server")) {
            r.server.server = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("%1 needs a value").arg(option)};
        const QString value = args[++i];
        if (option == QLatin1String("--db")) {
            r.dataDir = value;
        } else if (ServerOptions::isAddressOption(option)) {
            // Passed on as a UsageError, because the caller catches that type around parse and no
            // other.
            try {
                r.server.take(option, value);
            } catch (const ServerOptionError& e) {
                throw UsageError{e.message};
            }
        } else if (option == QLatin1String("--warehouse")) {
            r.warehouse = code(value, option);
        } else if (option == QLatin1String("--company")) {
            bool ok = false;
            // code lets 15 digits through and an int holds less: 3000000000 passes code and fails
            // here.
            r.company = code(value, option).toInt(&ok);
            if (!ok)
                throw UsageError{QStringLiteral("%1 is not a company code").arg(value)};
        } else if (option == QLatin1String("--lines")) {
            // The comma alone parts the lines; a line break inside a value would be typed into the
            // memo like one more character.
            for (const QChar c : value) {
                if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                    || c.category() == QChar::Separator_Paragraph)
                    throw UsageError{QStringLiteral("--lines holds a control character")};
            }
            r.lines = value.split(u',');
        } else if (option == QLatin1String("--product")) {
            r.product = code(value, option);
        } else if (option == QLatin1String("--group")) {
            r.group = code(value, option);
        } else if (option == QLatin1String("--date")) {
            static const QRegularExpression form(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
            r.date = QDate::fromString(value, QStringLiteral("dd/MM/yyyy"));
            if (!form.match(value).hasMatch() || !r.date.isValid())
                throw UsageError{QStringLiteral("--date needs a date dd/mm/yyyy, not '%1'").arg(value)};
        } else if (option == QLatin1String("--basis")) {
            if (value.size() != 1 || value[0] < u'0' || value[0] > u'3')
                throw UsageError{QStringLiteral("--basis needs 0, 1, 2 or 3, not '%1'").arg(value)};
            r.basis = value.toInt();
        } else if (option == QLatin1String("--price-table")) {
            r.priceTable = code(value, option);
        } else if (option == QLatin1String("--pdf")) {
            r.pdf = value;
        } else if (option == QLatin1String("--xlsx")) {
            r.xlsx = value;
        } else {
            throw UsageError{QStringLiteral("unknown option '%1'").arg(option)};
        }
    }
    if (!seen.contains(QStringLiteral("--warehouse")))
        throw UsageError{QStringLiteral("--warehouse is required")};
    const bool embedded = seen.contains(QStringLiteral("--db"));
    if (embedded && r.server.server)
        throw UsageError{QStringLiteral("--db is the embedded server's; --server logs in to the central one")};
    // Without --db and --server an address is not refused here, since the settings may still name
    // the central server; runHeadlessReport decides that.
    if (embedded && r.server.addressGiven())
        throw UsageError{QStringLiteral("--host, --port and --database go with --server")};
    if (seen.contains(QStringLiteral("--pdf")) == seen.contains(QStringLiteral("--xlsx")))
        throw UsageError{QStringLiteral("one of --pdf and --xlsx is required")};
    // One of the two output paths is known to be given here, so both empty means that the given
    // one is empty.
    if ((embedded && r.dataDir.isEmpty()) || (r.pdf.isEmpty() && r.xlsx.isEmpty()))
        throw UsageError{QStringLiteral("--db, --pdf and --xlsx need a path")};
    // An unset basis also differs from 2, so a price table without --basis is refused too.
    if (!r.priceTable.isEmpty() && r.basis != 2)
        throw UsageError{QStringLiteral("--price-table goes with --basis 2")};
    return r;
}

// sendEvent delivers straight to the control and returns once it is handled, so the effect of a
// key is there before the next one is sent.
void sendKey(QWidget* control, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(control, &release);
}

// Types a text into the focused control key by key.
void typeText(QWidget* control, const QString& text)
{
    for (const QChar c : text) {
        // Qt's key codes for 0-9 and A-Z equal the upper-case characters: 'a' is sent as Key_A
        // with the text "a". Other characters go with Key_unknown, and their text tells what was
        // typed.
        const char16_t u = c.toUpper().unicode();
        const bool plain = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z');
        sendKey(control, plain ? int(u) : int(Qt::Key_unknown), Qt::NoModifier, QString(c));
    }
}

// The screen filled as the user fills it, field after field in the tab order, then the print command.
class Est27Run
{
public:
    Est27Run(const Est27Request& request, QTextStream& err)
        : request_(request)
        , err_(err)
    {
    }

    // The fields follow one pattern: enter a field, stop if the check of the field just left
    // refused, then fill it. A bad warehouse is therefore found on entering the next field, or by
    // leave at the end.
    int run()
    {
        app::Application::instance().setExceptionHandler([this](QObject*, const std::exception& e) {
            err_ << QString::fromUtf8(e.what()) << '\n' << Qt::flush;
            ++errors_;
        });
        // The screen's messages go to err. A warning is passed on and does not count; the other
        // types count as a refusal.
        app::setMessageSink([this](app::MessageType type, const QString& text) {
            err_ << text << '\n' << Qt::flush;
            if (type != app::MessageType::Warning)
                ++refusals_;
        });
        // Both handlers point at this object, so they are removed on every way out. Declared
        // before the form, it is destroyed after it, and messages from the form's destruction
        // still reach them.
        struct Restore
        {
            ~Restore()
            {
                app::setMessageSink({});
                app::Application::instance().resetExceptionHandler();
            }
        } restore;

        auto form = std::make_unique<TF_RFechamentoEstoqueV2>();
        form->show(); // the session's company and the server's date
        if (!activate(form.get()))
            return fail(QStringLiteral("the screen could not be given the focus"));
        if (stopped())
            return status();
        // A date the base-date edit cannot hold would be moved into its range, and a report of another day
        // written.
        if (request_.date.isValid()
            && (request_.date < form->DataBase->minimumDate() || request_.date > form->DataBase->maximumDate())) {
            err_ << "vorta-report: --date needs a date from " << form->DataBase->minimumDate().toString(QStringLiteral("dd/MM/yyyy"))
                 << " to " << form->DataBase->maximumDate().toString(QStringLiteral("dd/MM/yyyy")) << '\n'
                 << Usage << Qt::flush;
            return ReportUsage;
        }
        // No company selected (none of the account's is the one asked for) refuses as an unknown one.
        const Variant empresa = form->empresaSelecionada();
        if (request_.company && (empresa.isNull() || empresa.isEmpty() || empresa.toDouble() != *request_.company))
            return refuse(QStringLiteral("company %1 is not among the companies this account may use").arg(*request_.company));

        if (!enter(form->NumEdit1))
            return status();
        typeText(form->NumEdit1, request_.warehouse);
        if (request_.lines) {
            if (!enter(form->Memo1))
                return status();
            for (qsizetype i = 0; i < request_.lines->size(); ++i) {
                if (i > 0)
                    sendKey(form->Memo1, Qt::Key_Return, Qt::ControlModifier); // a line break
                typeText(form->Memo1, request_.lines->at(i));
            }
        }
        if (!request_.product.isEmpty()) {
            if (!enter(form->nedt_produto))
                return status();
            typeText(form->nedt_produto, request_.product);
        }
        if (!request_.group.isEmpty()) {
            if (!enter(form->NumEdit3))
                return status();
            typeText(form->NumEdit3, request_.group);
        }
        if (request_.date.isValid()) {
            if (!enter(form->DataBase))
                return status();
            form->DataBase->setDate(request_.date);
        }
        if (request_.basis) {
            QRadioButton* item = form->RadioGroup1->item(*request_.basis);
            if (!enter(item))
                return status();
            // A price table given is in its edit before item 2 is chosen: the screen keeps a typed table and
            // checks it, and never looks at the company's default one (which may be cancelled).
            if (!request_.priceTable.isEmpty())
                form->Ed_TabelaPreco->setText(request_.priceTable);
            item->click();
            // Lets events queued by the click run, so that a refusal they raise is seen by the
            // test below.
            QCoreApplication::processEvents();
            if (stopped())
                return status();
        }

        // The last field is left before the command (as the command itself would leave it): a check that
        // only tells something, and lets the command go on, still stops the run before anything is written.
        if (!leave(form.get()))
            return status();
        // parse has made sure that one path is set. The workbook is written inside the screen's
        // print command, from the screen's own detail and summary queries.
        const bool written = request_.xlsx.isEmpty() ? form->imprimeEmPdf(request_.pdf)
                                                     : form->imprimeEm([this](TF_RFechamentoEstoqueV2& screen) {
                                                           writeStockBalanceWorkbook(screen.Q_Relatorio, screen.Q_Resumo, request_.xlsx,
                                                                                     screen.cabecalhoRelatorio());
                                                       });
        QCoreApplication::processEvents();
        // Tested before written: a refusal or error already reported sets the status, and a plain
        // false without a message is left for fail.
        if (stopped())
            return status();
        if (!written)
            return fail(QStringLiteral("the report was not written"));
        return ReportWritten;
    }

private:
    bool activate(QWidget* window)
    {
        // Activation may take a few turns of the event loop; it is waited for in steps of up to 50
        // ms for about 10 s, and the result is asked again after the last events.
        QApplication::setActiveWindow(window);
        const QDeadlineTimer deadline(10000);
        while (QApplication::activeWindow() != window && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        return QApplication::activeWindow() == window;
    }

    // Moves the focus into a field as a click would; the field left runs its check.
    bool enter(QWidget* control)
    {
        // enter returns true when the run may go on, which takes in the messages and exceptions
        // raised by the check as well as the move of the focus.
        const bool left = widgets::moveFocus(control);
        QCoreApplication::processEvents();
        if (!left && !stopped())
            ++refusals_; // a field that refuses to be left without a message
        return !stopped();
    }

    bool leave(QWidget* window)
    {
        const bool left = widgets::leaveActiveControl(window);
        QCoreApplication::processEvents();
        if (!left && !stopped())
            ++refusals_;
        return !stopped();
    }

    bool stopped() const { return refusals_ > 0 || errors_ > 0; }
    // Asked once stopped() is true. An error outranks a refusal: one of both gives ReportFailed.
    int status() const { return errors_ > 0 ? ReportFailed : ReportRefused; }

    int refuse(const QString& text)
    {
        err_ << "vorta-report: " << text << '\n' << Qt::flush;
        return ReportRefused;
    }

    int fail(const QString& text)
    {
        err_ << "vorta-report: " << text << '\n' << Qt::flush;
        return ReportFailed;
    }

    const Est27Request& request_;
    QTextStream& err_;
    int refusals_ = 0;
    int errors_ = 0;
};

} // namespace

int runHeadlessReport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Est27Request request;
    try {
        if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
            out << Usage;
            return ReportWritten;
        }
        request = parse(args);
        // Neither --db nor --server: the central server when the settings name it.
        if (request.dataDir.isEmpty() && !request.server.server) {
            bool central = false;
            try {
                // Settings that cannot be read are a failure and not wrong usage, hence the try of
                // its own.
                central = settingsNameTheServer(Settings::load());
            } catch (const std::exception& e) {
                err << QString::fromUtf8(e.what()) << '\n';
                return ReportFailed;
            }
            if (!central && request.server.addressGiven())
                throw UsageError{QStringLiteral("--host, --port and --database go with --server")};
            if (!central)
                throw UsageError{QStringLiteral("--db or --server is required (or database/driver QPSQL in the settings)")};
            request.server.server = true;
        }
    } catch (const UsageError& e) {
        if (!e.message.isEmpty())
            err << "vorta-report: " << e.message << '\n';
        err << Usage;
        return ReportUsage;
    }

    int status = ReportFailed;
    try {
        HostOptions options;
        // Copies the server part alone; the other fields of HostOptions keep their defaults unless
        // set below.
        static_cast<ServerOptions&>(options) = request.server;
        options.dataDir = request.dataDir;
        options.company = request.company.value_or(options.company);
        options.createDemo = false;
        // The session comes first and so is destroyed last, after libraryLife has closed the
        // library.
        HostSession session(options);
        session.writeParameters(1);
        library::startUp();
        // Set up after startUp, so a start that throws is not followed by LibExit. An exception
        // leaving a destructor would end the program, so it is swallowed, and unload runs in both
        // cases.
        struct Library
        {
            ~Library()
            {
                try {
                    library::LibExit();
                } catch (...) {
                }
                library::unload();
            }
        } libraryLife;
        library::DBSync(0, HostSession::ConnectionName.toUtf8().constData(), 0);
        // The form lives inside run and is gone when it returns, before the library is unloaded.
        status = Est27Run(request, err).run();
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << '\n';
        status = ReportFailed;
    }
    err.flush();
    return status;
}

} // namespace vorta::host
