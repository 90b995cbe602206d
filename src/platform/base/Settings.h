#pragma once

#include <QMap>
#include <QString>

namespace vorta {

// Installation settings: an INI file ($VORTA_CONFIG, else ~/.config/vorta/vorta.conf) with each key
// overridable by an environment variable. A file that holds a password must be readable by its owner only.
class Settings
{
public:
    static constexpr const char Driver[] = "database/driver"; // QSQLITE (the default) or QPSQL
    static constexpr const char DataDir[] = "database/dataDir";
    static constexpr const char Host[] = "database/host";     // the central server: host, or socket folder
    static constexpr const char Port[] = "database/port";
    static constexpr const char Name[] = "database/name";     // the central server's database
    static constexpr const char User[] = "database/user";
    static constexpr const char Password[] = "database/password";
    static constexpr const char Role[] = "database/role";
    static constexpr const char RolePassword[] = "database/rolePassword";
    static constexpr const char FixedDate[] = "server/fixedDate";
    static constexpr const char ClockOffset[] = "server/clockOffsetSeconds";

    // Reads the file and the environment; throws vorta::Exception when the file holds a password and
    // can be read by other users.
    static Settings load();

    // The account the library and the tools log in with when none is configured, and the role.
    static constexpr const char DefaultUser[] = "vorta$admin";
    static constexpr const char DefaultRole[] = "VORTA_USER";

    static QString filePath();
    static QString environmentVariable(const QString& key);

    QString value(const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& key) const;

    // Writes the given keys into the settings file, which is created (or kept) readable by its owner only.
    static void store(const QMap<QString, QString>& values);

private:
    QMap<QString, QString> values_;
};

} // namespace vorta
