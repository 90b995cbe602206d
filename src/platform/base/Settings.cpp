/*
 * Reads the installation settings into a map from key to text, and writes chosen keys back to the
 * INI file. Loading checks the raw text before QSettings parses it, refuses a file with passwords
 * that is open to other users, and then lets environment variables override what the file said.
 * Storing fills a temporary copy with the current contents, sets the new keys in it through
 * QSettings and commits it over the old file. Settings objects already loaded keep their old
 * values after a store.
 */
#include "Settings.h"

#include "AtomicFile.h"
#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <sys/stat.h>

namespace vorta {
namespace {

// The one table of keys that the environment can override; load() walks it and
// environmentVariable() looks names up in it.
const QMap<QString, const char*>& environmentNames()
{
    static const QMap<QString, const char*> names{
        {Settings::DataDir, "VORTA_DATA_DIR"},   {Settings::User, "VORTA_USER"},
        {Settings::Password, "VORTA_PASSWORD"},  {Settings::Role, "VORTA_ROLE"},
        {Settings::RolePassword, "VORTA_ROLE_PASSWORD"}, {Settings::FixedDate, "VORTA_FIXED_DATE"},
        {Settings::ClockOffset, "VORTA_CLOCK_OFFSET"}, {Settings::Driver, "VORTA_DB_DRIVER"},
        {Settings::Host, "VORTA_DB_HOST"},       {Settings::Port, "VORTA_DB_PORT"},
        {Settings::Name, "VORTA_DB_NAME"},
    };
    return names;
}

bool holdsSecret(const QSettings& file)
{
    // The presence of a key is enough, even when its value is empty.
    return file.contains(QLatin1String(Settings::Password)) || file.contains(QLatin1String(Settings::RolePassword));
}

bool readableByOthers(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Any permission bit of the group or of others counts, not only reading: mode 0640 leaves 040
    // and is refused, while 0600 leaves nothing.
    return (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

// What stands in the way of reading a settings file, or nothing: its text must be UTF-8 without NUL
// characters, and each line a comment, a [section] or a key=value with a key. QSettings takes anything,
// garbage included, and reads what it makes of it as keys.
QString unreadable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("o arquivo não pode ser aberto (%1)").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("erro de leitura (%1)").arg(file.errorString());
    int line = 0;
    for (const QByteArray& raw : bytes.split('\n')) {
        ++line;
        if (raw.contains('\0'))
            return QStringLiteral("a linha %1 contém um caractere nulo").arg(line);
        // Each line is decoded on its own; being stateless, the decoder reports a character cut
        // off at the end of the line as an error instead of waiting for more bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(raw);
        if (line == 1 && text.startsWith(QChar(0xfeff)))
            text.remove(0, 1);
        if (utf8.hasError())
            return QStringLiteral("a linha %1 não é texto UTF-8").arg(line);
        // Trimming also removes the carriage return that splitting at '\n' leaves on files with
        // CRLF line ends.
        const QString t = text.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        if (t.startsWith(u'[')) {
            // The shortest section accepted has one character between the brackets, so "[]" is
            // refused.
            if (!t.endsWith(u']') || t.size() < 3)
                return QStringLiteral("a linha %1 abre uma seção sem fechá-la: %2").arg(line).arg(t.left(60));
            continue;
        }
        // Only the first '=' separates, so a value may contain more of them.
        const qsizetype eq = t.indexOf(u'=');
        if (eq < 0)
            return QStringLiteral("a linha %1 não tem a forma chave=valor: %2").arg(line).arg(t.left(60));
        if (t.left(eq).trimmed().isEmpty())
            return QStringLiteral("a linha %1 não tem chave antes do '=': %2").arg(line).arg(t.left(60));
    }
    return {};
}

} // namespace

QString Settings::filePath()
{
    // An empty VORTA_CONFIG counts as not set.
    const QString explicitPath = qEnvironmentVariable("VORTA_CONFIG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vorta/vorta.conf");
}

QString Settings::environmentVariable(const QString& key)
{
    const auto it = environmentNames().find(key);
    return it == environmentNames().end() ? QString() : QString::fromLatin1(it.value());
}

Settings Settings::load()
{
    Settings settings;
    const QString path = filePath();
    // A missing file is no error: the settings then come from the environment alone.
    if (QFileInfo::exists(path)) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (const QString fault = unreadable(path); !fault.isEmpty())
            throw Exception(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2.").arg(absolute, fault));
        QSettings file(path, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            throw Exception(QStringLiteral("Não foi possível ler o arquivo de configuração %1: o formato não é o de um "
                                           "arquivo de configuração.")
                                .arg(absolute));
        if (holdsSecret(file) && readableByOthers(path))
            throw Exception(QStringLiteral("O arquivo de configuração %1 contém senhas e pode ser lido por outros "
                                           "usuários. Restrinja o acesso (chmod 600 %1).")
                                .arg(path));
        // allKeys() returns names with their section, such as "database/host", the same form as
        // the key constants.
        for (const QString& key : file.allKeys())
            settings.values_.insert(key, file.value(key).toString());
    }
    // Runs after the file so that the environment wins. A variable that is set but empty also
    // replaces the file's value, with an empty text.
    for (auto it = environmentNames().begin(); it != environmentNames().end(); ++it) {
        if (qEnvironmentVariableIsSet(it.value()))
            settings.values_.insert(it.key(), qEnvironmentVariable(it.value()));
    }
    return settings;
}

QString Settings::value(const QString& key, const QString& fallback) const
{
    // The fallback serves only a key that is absent; one stored with an empty value returns that
    // empty text.
    return values_.value(key, fallback);
}

bool Settings::contains(const QString& key) const
{
    return values_.contains(key);
}

void Settings::store(const QMap<QString, QString>& values)
{
    const QString path = filePath();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(info.absolutePath()));
    const QString failed = QStringLiteral("Não foi possível gravar o arquivo de configuração %1.").arg(path);
    // The new settings are made in an owner-only copy beside the file, which replaces it when complete.
    AtomicFile file(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString temporary = file.temporaryPath();
    // The current contents go into the copy first, so that keys not in `values` survive the
    // replacement. A throw from here on destroys `file`, which discards the copy and leaves the
    // old settings in place.
    if (info.exists()) {
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Não foi possível ler o arquivo de configuração %1.").arg(path));
        const QByteArray bytes = current.readAll();
        QFile copy(temporary);
        if (current.error() != QFileDevice::NoError || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size()
            || !copy.flush())
            throw Exception(failed);
        // Closed before QSettings opens the same file by name, so that it finds all the bytes
        // there.
        copy.close();
    }
    {
        // Files that QSettings creates under this mask get no group or other permissions (0666
        // becomes 0600). The mask belongs to the whole process, so it is put back right after the
        // write.
        const mode_t old = ::umask(077);
        QSettings settings(temporary, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
        // Writes now instead of at destruction, while the mask is in force and in time for
        // status() to report a failure.
        settings.sync();
        ::umask(old);
        if (settings.status() != QSettings::NoError)
            throw Exception(failed);
    }
    // The QSettings object went with the block above, so nothing else still writes to the
    // temporary file when it takes the target's place.
    file.commit();
}

} // namespace vorta
