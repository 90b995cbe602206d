#pragma once

#include <QFileDevice>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace vorta {

// A file written beside its target and put in the target's place only when it is complete: until
// commit() succeeds the target is untouched, and a failed or abandoned write leaves nothing behind.
// Write either through device(), or let a writer that opens files by name fill temporaryPath().
// Every failure throws vorta::Exception with a message for the user.
class AtomicFile
{
public:
    // Without permissions the file keeps the target's, or gets the usual ones for a new file.
    explicit AtomicFile(QString target, std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    ~AtomicFile(); // discards what was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& target() const { return target_; }

    // The temporary file, open for writing.
    QIODevice& device();
    // The temporary file's path (the file exists, empty) for a writer that opens it by name and closes
    // it before commit().
    QString temporaryPath();

    // Flushes, syncs and closes the temporary file, checking every step, then renames it over the target.
    // On failure the temporary file is removed and the target left as it was. Once done, done: a second
    // call does nothing.
    void commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    // For a writer whose result says the file is incomplete: discards it and throws the user's
    // message with the reason (e.g. incompleteReason()).
    [[noreturn]] void abandon(const QString& reason);
    // Why a writer that reports no errors of its own left the file incomplete: a full disk, or unknown.
    QString incompleteReason() const;

private:
    class Device;

    void create();
    [[noreturn]] void fail(int error);
    QString reasonOf(int error) const;
    // The reason, and whether the old file was kept.
    QString failureMessage(const QString& reason) const;

    QString target_;
    QString written_; // the target, or the file a link as target points to
    std::optional<QFileDevice::Permissions> permissions_;
    QString temporary_;
    int fd_ = -1;
    std::unique_ptr<Device> device_;
    bool targetExisted_ = false;
    bool committed_ = false;
};

} // namespace vorta
