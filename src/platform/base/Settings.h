#pragma once

#include <QMap>
#include <QString>

namespace vorta {

// Installation settings: an INI file ($VORTA_CONFIG, else ~/.config/vorta/vorta.conf) with each key
// overridable by an environment variable. A file that holds a password must be readable by its owner only.
class Settings
{
public:
    static inline const QString DataDir = QStringLiteral("database/dataDir");
    static inline const QString User = QStringLiteral("database/user");
    static inline const QString Password = QStringLiteral("database/password");
    static inline const QString Role = QStringLiteral("database/role");
    static inline const QString RolePassword = QStringLiteral("database/rolePassword");
    static inline const QString FixedDate = QStringLiteral("server/fixedDate");
    static inline const QString ClockOffset = QStringLiteral("server/clockOffsetSeconds");

    // Reads the file and the environment; throws vorta::Exception when the file holds a password and
    // can be read by other users.
    static Settings load();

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
