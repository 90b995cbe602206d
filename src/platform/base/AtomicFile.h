#pragma once

#include <QFileDevice>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace vorta {

// A file written beside its target and put in the target's place only when it is complete: until
// commit() succeeds the target is untouched, and a failed or abandoned write leaves nothing behind.
// Where the folder allows it the file has no name until commit(), so that a process that dies while
// writing leaves nothing behind either; elsewhere it has a hidden name of its own, and one left by a
// write that died is removed at the next write to the same target.
// Write through device(), or let a writer that opens files by name fill inPlacePath() or
// temporaryPath(). Every failure throws vorta::Exception with a message for the user.
class AtomicFile
{
public:
    // Without permissions the file keeps the target's, or gets the usual ones for a new file.
    explicit AtomicFile(QString target, std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    ~AtomicFile(); // discards what was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& target() const { return target_; }
    // The folder the file is written in, once the file is made: the target's, or the folder of the file a
    // link as target points to.
    QString folder() const;

    // The temporary file, open for writing.
    QIODevice& device();
    // A name that opens the temporary file itself, for a writer that opens it by name and writes into
    // it (no file of its own beside it), and closes it before commit().
    QString inPlacePath();
    // The temporary file's own name (the file exists, empty, hidden, with the target's extension) for a
    // writer that opens it by name, may put a new file in its place, and closes it before commit().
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
    // The reason for the user of a system error number.
    QString reasonOf(int error) const;

private:
    class Device;
    enum class Use { None, Device, InPlace, Named };

    void use(Use use);
    void create(bool unnamed);
    bool createUnnamed();
    void createNamed();
    void linkIntoFolder();
    [[noreturn]] void fail(int error);
    // The reason, and whether the old file was kept.
    QString failureMessage(const QString& reason) const;

    QString target_;
    QString written_; // the target, or the file a link as target points to
    std::optional<QFileDevice::Permissions> permissions_;
    Use use_ = Use::None;
    int fd_ = -1;          // the temporary file, held (and locked) from its creation to the end
    bool unnamed_ = false; // has no name until commit() links it into the folder
    QString temporary_;    // its name: its own, or the one it is linked under at commit()
    std::unique_ptr<Device> device_;
    bool targetExisted_ = false;
    bool committed_ = false;
};

} // namespace vorta
