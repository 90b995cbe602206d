#include "AtomicFile.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
        reason = QStringLiteral("sem permissão de gravação na pasta %1").arg(QFileInfo(written_).absolutePath());
        break;
    case EROFS:
        reason = QStringLiteral("a pasta %1 é somente para leitura").arg(QFileInfo(written_).absolutePath());
        break;
    case ENOENT:
    case ENOTDIR:
        reason = QStringLiteral("a pasta %1 não existe").arg(QFileInfo(written_).absolutePath());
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
    const QByteArray dir = QFile::encodeName(QFileInfo(written_).absolutePath());
    if (::statvfs(dir.constData(), &fs) == 0 && fs.f_bavail == 0)
        return reasonOf(ENOSPC);
    return QStringLiteral("a gravação não foi concluída");
}

void AtomicFile::create()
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
    const QFileInfo info(written_);
    // Hidden, and with the target's extension for writers that choose their format by it.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString base = info.fileName().chopped(suffix.size());
    // The temporary name is 8 characters longer than the target's: shortened to what a folder holds.
    constexpr int NameMax = 255;
    while (!base.isEmpty() && QFile::encodeName(u'.' + base + QStringLiteral(".XXXXXX") + suffix).size() > NameMax)
        base.chop(1);
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + base + QStringLiteral(".XXXXXX") + suffix);
    fd_ = ::mkostemps(name.data(), int(QFile::encodeName(suffix).size()), O_CLOEXEC);
    if (fd_ < 0)
        fail(errno);
    temporary_ = QFile::decodeName(name);
}

QIODevice& AtomicFile::device()
{
    if (!device_) {
        if (temporary_.isEmpty())
            create();
        if (fd_ < 0)
            throw Exception(QStringLiteral("O arquivo %1 já está sendo gravado por nome.").arg(target_));
        device_ = std::make_unique<Device>(fd_);
    }
    return *device_;
}

QString AtomicFile::temporaryPath()
{
    if (temporary_.isEmpty()) {
        create();
        ::close(fd_);
        fd_ = -1;
    }
    return temporary_;
}

void AtomicFile::commit()
{
    if (committed_)
        return;
    if (temporary_.isEmpty())
        create();
    if (device_ && !device_->flushBuffer())
        fail(device_->error());
    if (fd_ < 0) {
        // Written by name: the writer has closed it; open it again to sync it.
        fd_ = ::open(QFile::encodeName(temporary_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            fail(errno);
    }
    mode_t mode = newFileMode();
    struct stat st {};
    if (permissions_)
        mode = modeOf(*permissions_);
    else if (targetExisted_ && ::stat(QFile::encodeName(written_).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        fail(errno);
    device_.reset();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(written_).constData()) != 0)
        fail(errno);
    temporary_.clear();
    committed_ = true;
    // Make the rename itself durable; a folder that cannot be synced is no failure of the write.
    const int dir = ::open(QFile::encodeName(QFileInfo(written_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicFile::discard()
{
    device_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
}

} // namespace vorta
