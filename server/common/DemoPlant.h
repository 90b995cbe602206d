#pragma once

// The demo plant's rows, produced once from the options and the seed and handed to a sink that writes
// them into one server or the other.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace vorta {

struct DemoOptions
{
    int products = 400;
    int movements = 30000;
    quint64 seed = 27;
    QDate endDate;          // last day of movements; today when not set
    int onlyWarehouse = 0;  // when not 0, every movement goes to this warehouse (benchmarks)
    // Passwords of the settings' account and of the role; taken from the settings when empty, and
    // generated (and stored in the settings file) when the settings have none.
    QString user;
    QString password;
    QString rolePassword;
    bool storeGeneratedSecrets = true;
    // PBKDF2 iterations of the stored passwords; 0 is the server's figure. Each hash keeps its own count,
    // so a lower one (for fixtures that log in very often) still verifies. Not a setting.
    int passwordIterations = 0;
};

// One value of a row: null, a whole number, a real number, text, bytes or a date (whole seconds).
using DemoValue = std::variant<std::monostate, qint64, double, QString, QByteArray, QDateTime>;
using DemoRow = std::vector<DemoValue>;

class DemoSink
{
public:
    virtual ~DemoSink() = default;
    // The rows of one table follow (SCHEMA.TABLE, upper case), each with the given columns in order.
    virtual void beginTable(const QString& table, const QStringList& columns) = 0;
    virtual void row(const DemoRow& values) = 0;
    virtual void endTable() = 0;
};

// Hands every row of the demo plant to the sink, table by table, parents before children; the same
// options give the same rows in the same order. Throws vorta::Exception for a warehouse the demo has not.
void produceDemoPlant(const DemoOptions& options, DemoSink& sink);

// The demo's account and role with their passwords: the options', else the settings', else new ones
// (listed in `generated` by settings key, for the settings file once the demo is in place).
struct DemoAccounts
{
    QString user;
    QString password;
    QString role;
    QString rolePassword;
    QMap<QString, QString> generated;
};

// Throws vorta::Exception when the role password could never be given as the sessions give it (unquoted).
DemoAccounts resolveDemoAccounts(const DemoOptions& options);

} // namespace vorta
