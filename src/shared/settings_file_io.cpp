#include "settings_file_io.h"

#include "extended_attributes.h"
#include "file_descriptor.h"
#include "file_flags.h"
#include "file_lock.h"
#include "settings_store.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough to catch a loop of links, as the kernel does.
constexpr int MaxSymbolicLinkHops = 40;

QString DisplayPath(const QByteArray& path)
{
    return QFile::decodeName(path);
}

// The throw helpers are inlined, so that the raise site recorded is the caller's.
[[noreturn]] [[gnu::always_inline]] inline void ThrowReadError(const QByteArray& path, int error)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht gelesen werden: %2")
            .arg(DisplayPath(path), QString::fromLocal8Bit(std::strerror(error)))));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowWriteError(const QByteArray& path, int error)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
            .arg(DisplayPath(path), QString::fromLocal8Bit(std::strerror(error)))));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowDamaged(const QByteArray& path, int error,
                                                             int putBackError)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2. Auch das "
                       "Zurückschreiben des alten Inhalts ist gescheitert (%3): die Datei ist "
                       "möglicherweise beschädigt")
            .arg(DisplayPath(path), QString::fromLocal8Bit(std::strerror(error)),
                 QString::fromLocal8Bit(std::strerror(putBackError)))));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowNoRegularFile(const QByteArray& path)
{
    Raise(
        SettingsFileError(QStringLiteral("Die Einstellungsdatei \"%1\" ist keine gewöhnliche Datei")
                              .arg(DisplayPath(path))));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowTooLargeToWrite(const QByteArray& path)
{
    Raise(SettingsFileError(
        QStringLiteral(
            "Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: sie wäre größer "
            "als %2 MiB")
            .arg(DisplayPath(path))
            .arg(MaxSettingsFileSize / (1024 * 1024))));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowLocked(const QByteArray& path)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" ist gesperrt: ein anderes Programm gibt sie "
                       "seit %2 Sekunden nicht frei")
            .arg(DisplayPath(path))
            .arg(std::chrono::duration_cast<std::chrono::seconds>(SettingsFileLockWait).count())));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowTooLarge(const QByteArray& path)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" ist zu groß (mehr als %2 MiB)")
            .arg(DisplayPath(path))
            .arg(MaxSettingsFileSize / (1024 * 1024))));
}

// Follows symbolic links, also a dangling last one, so the write lands on the link's target.
QByteArray ResolveSymbolicLinks(const QByteArray& path)
{
    QByteArray resolved = path;
    for (int hop = 0; hop < MaxSymbolicLinkHops; ++hop) {
        struct stat status;
        if (::lstat(resolved.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return resolved;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(resolved.constData(), target, sizeof target);
        if (length < 0)
            ThrowWriteError(path, errno);
        if (length == static_cast<ssize_t>(sizeof target))
            ThrowWriteError(path, ENAMETOOLONG);
        const QByteArray next(target, length);
        resolved = next.startsWith('/') ? next : DirectoryPart(resolved) + next;
    }
    ThrowWriteError(path, ELOOP);
}

// Writes bytes from offset 0. Returns how many it wrote: all of them, or fewer when a write
// failed (errno set).
qsizetype WriteFromStart(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(fd, bytes.constData() + written,
                                       static_cast<size_t>(bytes.size() - written), written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        written += count;
    }
    return written;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    return WriteFromStart(fd, bytes) == bytes.size();
}

// The whole open file from offset 0, or nothing (errno set) when a read fails. Throws when the file
// passes the ceiling of any read, also when it grows while it is read.
std::optional<QByteArray> ReadWholeFile(const QByteArray& path, int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            return bytes;
        if (bytes.size() + count > MaxSettingsFileSize)
            ThrowTooLarge(path);
        bytes.append(buffer, count);
    }
}

// Makes the rename itself durable. Some file systems cannot sync a directory; the file is in
// place by then, so a failure here is no reason to report the write as failed.
void SyncDirectory(const QByteArray& directory)
{
    FileDescriptor dir(::open(directory.isEmpty() ? "." : directory.constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// Whether the open file has the owner, group and permission bits of the old one. fchmod drops the
// set-group-ID bit silently when this process is no member of the file's group.
bool CarriesOwnerGroupAndMode(int fd, const struct stat& existing)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 && status.st_uid == existing.st_uid &&
           status.st_gid == existing.st_gid &&
           (status.st_mode & 07777) == (existing.st_mode & 07777);
}

// An existing file, open and locked, with what fstat found of it.
struct ExistingFile
{
    int fd;
    struct stat status;
};

// Where a new file goes.
enum class Placement
{
    OverAnyFile,
    // Only while the path names no file: a file that another writer created meanwhile stays.
    WhereNoneIs,
};

// A new file beside target that takes target's place once it is complete, so that a crash leaves
// the old or the new bytes, never a mix. Removed when it goes, unless it took the place.
class FileBeside
{
public:
    // mkostemp creates the file with mode 0600, so a new settings file is never readable by others.
    explicit FileBeside(const QByteArray& target)
        : target_(target), directory_(DirectoryPart(target)),
          path_(directory_ + '.' + target.mid(directory_.size()) + ".XXXXXX"),
          file_(::mkostemp(path_.data(), O_CLOEXEC))
    {
        if (!file_.valid())
            path_.clear();
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;
    ~FileBeside()
    {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }

    // False, with errno set, when the file could not be created.
    bool created() const { return file_.valid(); }
    int fd() const { return file_.get(); }

    // Syncs the file and renames it to target. False, with errno set, when either fails; EEXIST
    // when placement wants no file at target and one is there.
    bool TakePlace(Placement placement)
    {
        if (::fsync(file_.get()) != 0 || !RenameTo(placement))
            return false;
        path_.clear();
        SyncDirectory(directory_);
        return true;
    }

private:
    bool RenameTo(Placement placement) const
    {
        if (placement == Placement::OverAnyFile)
            return ::rename(path_.constData(), target_.constData()) == 0;
        if (::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, target_.constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        // A file system whose rename cannot refuse to replace (a network one, say): a link refuses
        // an existing name as well.
        if (errno != EINVAL || ::link(path_.constData(), target_.constData()) != 0)
            return false;
        ::unlink(path_.constData());
        return true;
    }

    QByteArray target_;
    QByteArray directory_;
    QByteArray path_;
    FileDescriptor file_;
};

// A new file where the path named none.
void CreateByRename(const QByteArray& path, const QByteArray& target, const QByteArray& bytes,
                    Placement placement)
{
    FileBeside file(target);
    if (!file.created() || !WriteAll(file.fd(), bytes))
        ThrowWriteError(path, errno);
    if (!file.TakePlace(placement) && !(placement == Placement::WhereNoneIs && errno == EEXIST))
        ThrowWriteError(path, errno);
}

// What an attempt to replace an existing file by rename came to.
enum class RenameResult
{
    Replaced,
    // Nothing changed: the folder takes no new file, or the new file could not be given what the
    // existing one carries. The caller rewrites the existing file in place instead. Every other
    // failure throws, since a rewrite in place would meet it too.
    RewriteInPlaceInstead,
};

// Replaces the existing file by a new one that carries its owner, group, permission bits, access
// list and other extended attributes, and its file flags.
RenameResult ReplaceByRename(const QByteArray& path, const QByteArray& target,
                             const QByteArray& bytes, const ExistingFile& existing)
{
    FileBeside file(target);
    if (!file.created()) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return RenameResult::RewriteInPlaceInstead;
        ThrowWriteError(path, errno);
    }
    // The bytes before the rest: a write may clear set-ID bits and file capabilities.
    if (!WriteAll(file.fd(), bytes))
        ThrowWriteError(path, errno);
    // An owner, group, attribute or file flag this process may not give away keeps the file where
    // it is.
    if (::fchown(file.fd(), existing.status.st_uid, existing.status.st_gid) != 0 ||
        !CopyExtendedAttributes(existing.fd, file.fd()) || !CopyFileFlags(existing.fd, file.fd()))
        return RenameResult::RewriteInPlaceInstead;
    // Last: a change of owner clears the set-ID bits, and the mode sets the access list's mask to
    // the old group bits, which are the old mask.
    if (::fchmod(file.fd(), existing.status.st_mode & 07777) != 0)
        ThrowWriteError(path, errno);
    if (!CarriesOwnerGroupAndMode(file.fd(), existing.status))
        return RenameResult::RewriteInPlaceInstead;
    if (!file.TakePlace(Placement::OverAnyFile))
        ThrowWriteError(path, errno);
    return RenameResult::Replaced;
}

// Reserves the file's blocks up to length without changing its size, so that a full disk fails
// before a byte changes. A file system that cannot reserve counts as done: the put-back after a
// failed write covers it.
bool Reserve(int fd, qsizetype length)
{
    if (length == 0)
        return true;
    int reserved;
    do
        reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
    while (reserved != 0 && errno == EINTR);
    return reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// Puts the old bytes back where a failed rewrite may have changed them, from offset 0 up to
// changedUpTo, and cuts the file to its old length. Cutting also gives back the blocks reserved
// past its end, even at an unchanged length. False (errno set) when that fails too.
bool PutBack(int fd, const QByteArray& old, qsizetype changedUpTo)
{
    return WriteAll(fd, old.left(changedUpTo)) && ::ftruncate(fd, old.size()) == 0 &&
           ::fsync(fd) == 0;
}

// The file stays the same inode, so owner, group, mode, access list and every hard link keep it.
// The new length is reserved first; a write that still fails part-way puts the old bytes back, and
// where that fails too the error says that the file may be damaged. Once the sync has succeeded
// the bytes are on disk, so what closing reports is no failure of the write.
void RewriteInPlace(const QByteArray& path, int fd, const QByteArray& bytes)
{
    const std::optional<QByteArray> old = ReadWholeFile(path, fd);
    if (!old)
        ThrowWriteError(path, errno);
    if (!Reserve(fd, bytes.size())) {
        const int error = errno;
        // A reservation that ran out part-way keeps the blocks it got.
        ::ftruncate(fd, old->size());
        ThrowWriteError(path, error);
    }
    const qsizetype written = WriteFromStart(fd, bytes);
    if (written == bytes.size() && ::ftruncate(fd, bytes.size()) == 0 && ::fsync(fd) == 0)
        return;
    const int error = errno;
    // A write stopped part-way changed only what it reached; more could not be written back
    // where a file size limit stopped it. A failed cut or sync leaves every byte in doubt.
    if (!PutBack(fd, *old, written < bytes.size() ? written : old->size()))
        ThrowDamaged(path, error, errno);
    ThrowWriteError(path, error);
}

// Whether path still names the open file. A writer may have renamed a new file over it while
// this process waited for the lock; the old one then holds no current settings. Where the path
// keeps naming another file (a program replacing it without the lock, a file system whose inode
// numbers are not stable), the caller gives up at the lock deadline rather than use a file the
// path may no longer name.
bool StillAtPath(const QByteArray& path, int fd)
{
    struct stat atPath;
    struct stat open;
    return ::stat(path.constData(), &atPath) == 0 && ::fstat(fd, &open) == 0 &&
           atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
}

std::chrono::steady_clock::time_point LockDeadline()
{
    return std::chrono::steady_clock::now() + SettingsFileLockWait;
}

// Whether the open, locked file still holds exactly what a read loaded; a read that found no
// file expects none. Compared by length first, so that a file changed in length is not read.
bool StillHolds(const QByteArray& path, const ExistingFile& file,
                const std::optional<QByteArray>& loaded)
{
    if (!loaded || file.status.st_size != loaded->size())
        return false;
    const std::optional<QByteArray> bytes = ReadWholeFile(path, file.fd);
    if (!bytes)
        ThrowWriteError(path, errno);
    return *bytes == *loaded;
}

// What a write expects to find: a save (nullptr) writes over whatever is there; a read's write-back
// only over what it loaded (see WriteSettingsFileIfUnchanged).
using Expected = const std::optional<QByteArray>*;

void WriteFile(const QByteArray& path, const QByteArray& bytes, Expected expected)
{
    if (bytes.size() > MaxSettingsFileSize)
        ThrowTooLargeToWrite(path);
    const QByteArray target = ResolveSymbolicLinks(path);
    const auto deadline = LockDeadline();
    for (;;) {
        // Opening the existing file for writing lets the kernel decide whether this process may
        // change it; reading it too keeps the old bytes at hand for a rewrite in place.
        FileDescriptor existing(
            ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!existing.valid()) {
            if (errno != ENOENT)
                ThrowWriteError(path, errno);
            // A file that a read loaded and that is gone since stays gone.
            if (expected && *expected)
                return;
            CreateByRename(path, target, bytes,
                           expected ? Placement::WhereNoneIs : Placement::OverAnyFile);
            return;
        }
        ExistingFile file{existing.get(), {}};
        // Locked also for the rename, so that every writer waits for the one before it.
        if (!LockBefore(file.fd, FileLock::Exclusive, deadline))
            ThrowLocked(path);
        if (!StillAtPath(target, file.fd)) {
            if (!PauseBeforeRetry(deadline))
                ThrowLocked(path);
            continue;
        }
        // What the file is once locked; the writer before may have changed it.
        if (::fstat(file.fd, &file.status) != 0)
            ThrowWriteError(path, errno);
        if (!S_ISREG(file.status.st_mode))
            ThrowNoRegularFile(path);
        if (expected && !StillHolds(path, file, *expected))
            return;
        if (file.status.st_nlink == 1 &&
            ReplaceByRename(path, target, bytes, file) == RenameResult::Replaced)
            return;
        RewriteInPlace(path, file.fd, bytes);
        return;
    }
}

} // namespace

QByteArray DirectoryPart(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

std::optional<QByteArray> ReadFileIfPresent(const QByteArray& path)
{
    const auto deadline = LockDeadline();
    for (;;) {
        // Non-blocking, so that a pipe or device under that name cannot hold the program.
        FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file.valid()) {
            if (errno == ENOENT || errno == ENOTDIR)
                return std::nullopt;
            ThrowReadError(path, errno);
        }
        struct stat status;
        if (::fstat(file.get(), &status) != 0)
            ThrowReadError(path, errno);
        if (S_ISDIR(status.st_mode))
            return std::nullopt;
        if (!S_ISREG(status.st_mode))
            ThrowNoRegularFile(path);
        if (status.st_size > MaxSettingsFileSize)
            ThrowTooLarge(path);
        if (!LockBefore(file.get(), FileLock::Shared, deadline))
            ThrowLocked(path);
        if (!StillAtPath(path, file.get())) {
            if (!PauseBeforeRetry(deadline))
                ThrowLocked(path);
            continue;
        }
        if (std::optional<QByteArray> bytes = ReadWholeFile(path, file.get()))
            return bytes;
        ThrowReadError(path, errno);
    }
}

void WriteSettingsFile(const QByteArray& path, const QByteArray& bytes)
{
    WriteFile(path, bytes, nullptr);
}

void WriteSettingsFileIfUnchanged(const QByteArray& path, const QByteArray& bytes,
                                  const std::optional<QByteArray>& loaded)
{
    WriteFile(path, bytes, &loaded);
}
