#include "AtomicFile.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace vorta {

// Writes straight to the temporary file's descriptor through a buffer of its own, keeping the first
// error's errno so that the user is told the real reason (a full disk, a missing permission).
class AtomicFile::Device : public QIODevice
{
public:
    explicit Device(int fd)
        : fd_(fd)
    {
        buffer_.reserve(Capacity);
        open(QIODevice::WriteOnly);
    }

    int error() const { return error_; }

    bool flushBuffer()
    {
        const char* data = buffer_.constData();
        qsizetype left = buffer_.size();
        while (left > 0 && error_ == 0) {
            const ssize_t written = ::write(fd_, data, size_t(left));
            if (written <= 0) {
                if (written == 0 || errno != EINTR)
                    error_ = written == 0 ? EIO : errno;
                continue;
            }
            data += written;
            left -= written;
        }
        buffer_.clear();
        return error_ == 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (error_ != 0)
            return -1;
        buffer_.append(data, size);
        if (buffer_.size() >= Capacity && !flushBuffer())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype Capacity = 1 << 16;
    int fd_;
    QByteArray buffer_;
    int error_ = 0;
};

namespace {

mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits)
        if (p.testFlag(permission))
            mode |= bit;
    return mode;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The hidden names a temporary file for `written` takes in its folder: prefix, six letters or digits,
// suffix (the target's extension, for writers that choose their format by it).
struct NamePattern
{
    QByteArray folder;
    QByteArray prefix;
    QByteArray suffix;

    static constexpr int Letters = 6;

    explicit NamePattern(const QString& written)
    {
        const QFileInfo info(written);
        const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        QString base = info.fileName().chopped(extension.size());
        // The name is 8 characters longer than the target's: shortened to what a folder holds.
        constexpr int NameMax = 255;
        while (!base.isEmpty() && QFile::encodeName(u'.' + base + u'.').size() + Letters + QFile::encodeName(extension).size() > NameMax)
            base.chop(1);
        folder = QFile::encodeName(info.absolutePath());
        prefix = QFile::encodeName(u'.' + base + u'.');
        suffix = QFile::encodeName(extension);
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

    bool matches(const char* name) const
    {
        const qsizetype size = qsizetype(std::strlen(name));
        if (size != prefix.size() + Letters + suffix.size() || std::memcmp(name, prefix.constData(), size_t(prefix.size())) != 0
            || std::memcmp(name + prefix.size() + Letters, suffix.constData(), size_t(suffix.size())) != 0)
            return false;
        return std::all_of(name + prefix.size(), name + prefix.size() + Letters, isLetter);
    }

    QByteArray randomPath() const
    {
        static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QByteArray letters(Letters, Qt::Uninitialized);
        for (char& c : letters)
            c = Alphabet[QRandomGenerator::system()->bounded(int(sizeof(Alphabet) - 1))];
        return folder + '/' + prefix + letters + suffix;
    }
};

// Temporary files of ours for the same target that a write which died left behind: our own name, our
// own user, not held by a live write, untouched for a minute (a file just made may not be held yet).
void removeLeftovers(const NamePattern& pattern)
{
    DIR* dir = ::opendir(pattern.folder.constData());
    if (!dir)
        return;
    const int folder = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!pattern.matches(entry->d_name))
            continue;
        const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_nlink == 1
            && now - held.st_mtime >= 60 && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray procPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
}

} // namespace

AtomicFile::AtomicFile(QString target, std::optional<QFileDevice::Permissions> permissions)
    : target_(std::move(target))
    , written_(target_)
    , permissions_(permissions)
{}

AtomicFile::~AtomicFile()
{
    discard();
}

QString AtomicFile::folder() const
{
    return QFileInfo(written_).absolutePath();
}

QString AtomicFile::reasonOf(int error) const
{
    QString reason;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        reason = QStringLiteral("não há espaço livre no disco");
        break;
    case EFBIG:
        reason = QStringLiteral("o arquivo passa do tamanho permitido");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("sem permissão de gravação na pasta %1").arg(folder());
        break;
    case EROFS:
        reason = QStringLiteral("a pasta %1 é somente para leitura").arg(folder());
        break;
    case ENOENT:
    case ENOTDIR:
        reason = QStringLiteral("a pasta %1 não existe").arg(folder());
        break;
    case EISDIR:
        reason = QStringLiteral("o destino é uma pasta");
        break;
    case EIO:
        reason = QStringLiteral("erro de leitura ou gravação no disco");
        break;
    default:
        reason = QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    return reason;
}

QString AtomicFile::failureMessage(const QString& reason) const
{
    QString message = QStringLiteral("Não foi possível gravar o arquivo %1: %2.").arg(target_, reason);
    if (targetExisted_)
        message += QStringLiteral(" O arquivo existente não foi alterado.");
    return message;
}

void AtomicFile::fail(int error)
{
    abandon(reasonOf(error));
}

void AtomicFile::abandon(const QString& reason)
{
    discard();
    throw Exception(failureMessage(reason));
}

QString AtomicFile::incompleteReason() const
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder()).constData(), &fs) == 0 && fs.f_bavail == 0)
        return reasonOf(ENOSPC);
    return QStringLiteral("a gravação não foi concluída");
}

void AtomicFile::create(bool unnamed)
{
    if (target_.isEmpty())
        throw Exception(QStringLiteral("Nenhum arquivo foi informado para gravar."));
    const QByteArray target = QFile::encodeName(target_);
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw Exception(QStringLiteral("Não foi possível gravar em %1: não é um arquivo comum.").arg(target_));
        targetExisted_ = true;
    }
    // A link is followed: the file it points to is replaced, the link kept.
    if (QFileInfo(target_).isSymLink() && !QFileInfo(target_).canonicalFilePath().isEmpty())
        written_ = QFileInfo(target_).canonicalFilePath();
    removeLeftovers(NamePattern(written_));
    if (!unnamed || !createUnnamed())
        createNamed();
    // Held while it is written, so that no other write takes it for a leftover.
    ::flock(fd_, LOCK_EX);
}

bool AtomicFile::createUnnamed()
{
    const int fd = ::open(QFile::encodeName(folder()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return false; // the folder's file system has no unnamed files
        fail(errno);
    }
    // A writer that opens it by name, and the link at commit, reach it through /proc.
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(procPath(fd).constData(), &named) != 0 || held.st_ino != named.st_ino
        || held.st_dev != named.st_dev) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    unnamed_ = true;
    return true;
}

void AtomicFile::createNamed()
{
    const NamePattern pattern(written_);
    QByteArray name = pattern.folder + '/' + pattern.prefix + QByteArray(NamePattern::Letters, 'X') + pattern.suffix;
    fd_ = ::mkostemps(name.data(), int(pattern.suffix.size()), O_CLOEXEC);
    if (fd_ < 0)
        fail(errno);
    temporary_ = QFile::decodeName(name);
}

void AtomicFile::use(Use use)
{
    if (use_ != Use::None && use_ != use)
        throw Exception(QStringLiteral("O arquivo %1 já está sendo gravado de outra forma.").arg(target_));
    if (use_ == Use::None) {
        // A writer that may put its own file under the name needs a name.
        create(use != Use::Named);
        use_ = use;
    }
}

QIODevice& AtomicFile::device()
{
    use(Use::Device);
    if (!device_)
        device_ = std::make_unique<Device>(fd_);
    return *device_;
}

QString AtomicFile::inPlacePath()
{
    use(Use::InPlace);
    return unnamed_ ? QFile::decodeName(procPath(fd_)) : temporary_;
}

QString AtomicFile::temporaryPath()
{
    use(Use::Named);
    return temporary_;
}

void AtomicFile::linkIntoFolder()
{
    const NamePattern pattern(written_);
    const QByteArray from = procPath(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = pattern.randomPath();
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = QFile::decodeName(name);
            return;
        }
        if (errno != EEXIST)
            fail(errno);
    }
    fail(EEXIST);
}

void AtomicFile::commit()
{
    if (committed_)
        return;
    if (use_ == Use::None)
        use(Use::InPlace);
    if (device_ && !device_->flushBuffer())
        fail(device_->error());
    int fd = fd_;
    if (use_ == Use::Named) {
        // The writer has closed it, and may have put a new file under its name: that one is kept.
        fd = ::open(QFile::encodeName(temporary_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail(errno);
    }
    mode_t mode = newFileMode();
    struct stat st {};
    if (permissions_)
        mode = modeOf(*permissions_);
    else if (targetExisted_ && ::stat(QFile::encodeName(written_).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    const bool synced = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd != fd_)
        ::close(fd);
    if (!synced)
        fail(error);
    device_.reset();
    if (unnamed_)
        linkIntoFolder();
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(written_).constData()) != 0)
        fail(errno);
    temporary_.clear();
    committed_ = true;
    // Synced above: closing reports nothing new, and lets go of the lock.
    ::close(std::exchange(fd_, -1));
    // Make the rename itself durable; a folder that cannot be synced is no failure of the write.
    const int dir = ::open(QFile::encodeName(folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicFile::discard()
{
    device_.reset();
    // Removed while still held, so that no other write sees it free.
    if (!temporary_.isEmpty()) {
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    unnamed_ = false;
    use_ = Use::None;
}

} // namespace vorta
