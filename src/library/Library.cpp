/*
 * Carries the library from load to unload on a database connection that belongs to the host.
 * startUp creates the long-lived forms and the data module, DBSync adopts the named connection and
 * takes the session's parameters and language from it, and the report entry point then opens its
 * window. LibExit frees the long-lived objects and unload destroys the application object. The
 * global form pointers are the shared state, and requireStarted checks them together with the
 * stored start-up error.
 */
#include "Library.h"

#include "errors/U_Erro.h"
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/report/Devices.h"
#include "reports/U_RFechamentoEstoqueV2.h"
#include "search/C_PesquisaGlobal.h"
#include "search/C_PesquisaGlobal2.h"
#include "search/C_PesquisaGlobal5.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_VORTA.h"
#include "platform/data/Servers.h"
#include "Servers.h"

#include <QCoreApplication>
#include <QSqlDatabase>

namespace vorta::library {
namespace {

// A local static is built on first use, so it is ready even when startUp runs during static
// initialisation.
QString& startUpError()
{
    static QString error;
    return error;
}

void requireStarted()
{
    // The start-up error is tested first: a failed start can also leave DataModule_Library null,
    // and would otherwise be reported as a library already closed.
    if (!startUpError().isEmpty())
        throw Exception(QStringLiteral("A biblioteca não foi iniciada: %1").arg(startUpError()));
    if (!DataModule_Library)
        throw Exception(QStringLiteral("A biblioteca já foi encerrada."));
}

template<typename T>
T* createOwned(T*& reference)
{
    reference = new T;
    app::Application::instance().own(reference);
    return reference;
}

template<typename T>
void freeReference(T*& reference)
{
    // The global is cleared before the delete, so code that runs during the destructor finds null
    // and not a half-destroyed object.
    T* object = reference;
    reference = nullptr;
    delete object;
}

// Lets the library's database work on an adopted connection: the server of its driver prepares it.
void prepareAdopted(const QString& connection)
{
    // The false argument looks the connection up without opening it; an unknown name gives an
    // invalid connection, which counts as not open.
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        return;
    if (const data::Server* server = data::serverFor(db.driverName()))
        server->prepare(db);
}

} // namespace

void startUp() noexcept
{
    try {
        app::Application::instance(); // the toolkit: the application object the windows need
        registerServers();
        createOwned(F_PesquisaGlobal);
        createOwned(F_PesquisaGlobal2);
        createOwned(F_PesquisaGlobal5);
        createOwned(F_PesquisaGlobal5Report);
        createOwned(F_Erro);
        createOwned(DataModule_Library);
        formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
        if (!report::arialIsMetricCompatible())
            qWarning("est27: no font with Arial's metrics (install fonts-liberation2); printed texts will be wider");
    } catch (const std::exception& e) {
        // Kept as text for requireStarted, which raises it at the next entry point; the steps
        // after the failed one have not run.
        startUpError() = QString::fromUtf8(e.what());
    }
}

void DBSync(std::int32_t, const char* connection, std::int32_t)
{
    requireStarted();
    const QString name = QString::fromUtf8(connection ? connection : "");
    app::Application& application = app::Application::instance();
    application.ensureWindow();
    application.setExceptionHandler([](QObject* sender, const std::exception& e) {
        // Tested at the time of the call, because LibExit frees F_Erro before it removes this
        // handler.
        if (F_Erro)
            F_Erro->Translate(sender, e);
    });
    data::Database& db = DataModule_Library->Database1;
    db.closeDataSets();
    db.close();
    prepareAdopted(name);
    db.adopt(name);
    // Needs the adopted connection to read the session text; the parameters are then set between
    // the release and the second adoption.
    const QString text = LeParametrosSessao();
    db.release();
    // "A=1\r\nB=2\r\n" splits into "A=1", "B=2" and an empty piece, which is dropped; an empty
    // text leaves an empty list.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    db.setParams(lines);
    db.adopt(name);
    bool ok = false;
    int language = db.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    // A missing or non-numeric value selects language 1, while " 2 " is trimmed and read as 2.
    if (!ok)
        language = 1;
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(language);
}

void Ex_F_RFechamentoEstoqueV2(std::int32_t, bool Modal)
{
    requireStarted();
    F_RFechamentoEstoqueV2 = new TF_RFechamentoEstoqueV2;
    app::Application::instance().own(F_RFechamentoEstoqueV2);
    F_RFechamentoEstoqueV2->Executar(Modal);
}

void LibExit()
{
    freeReference(F_PesquisaGlobal);
    freeReference(F_PesquisaGlobal2);
    freeReference(F_PesquisaGlobal5);
    freeReference(F_PesquisaGlobal5Report);
    freeReference(F_Erro);
    // From here on requireStarted refuses further calls, since it takes a null data module to mean
    // a closed library.
    freeReference(DataModule_Library);
    // The toolkit's finalisation: nothing of ours stays on the host's connections or in its loop.
    if (app::Application::exists())
        app::Application::instance().resetExceptionHandler();
    data::releaseServers();
    // Carries out pending deleteLater requests now, while the library's code is still loaded to
    // run the destructors.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void unload() noexcept
{
    try {
        // Windows still open (a modeless report screen) go with the application object.
        app::Application::destroy();
        // Covers an unload without LibExit before it; otherwise this is a second call.
        data::releaseServers();
    } catch (...) {
    }
}

} // namespace vorta::library
