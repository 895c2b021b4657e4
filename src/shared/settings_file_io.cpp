#include "settings_file_io.h"

#include "settings_store.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Enough to catch a loop of links, as the kernel does.
constexpr int MaxSymbolicLinkHops = 40;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closing can report a late write error, so the writer checks it.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryFileGuard
{
public:
    explicit TemporaryFileGuard(QByteArray path) : path_(std::move(path)) {}
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard()
    {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    void Keep() { path_.clear(); }

private:
    QByteArray path_;
};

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

[[noreturn]] [[gnu::always_inline]] inline void ThrowNoRegularFile(const QByteArray& path)
{
    Raise(
        SettingsFileError(QStringLiteral("Die Einstellungsdatei \"%1\" ist keine gewöhnliche Datei")
                              .arg(DisplayPath(path))));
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

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        remaining -= written;
    }
    return true;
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

// The new file carries what the old one carried to its owner, or the rename must not happen.
bool TakeOverOwnerAndGroup(int fd, const struct stat& existing)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    if (status.st_uid == existing.st_uid && status.st_gid == existing.st_gid)
        return true;
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

// Writes a temporary file beside target and renames it over target, so that a crash leaves the
// old or the new bytes, never a mix. With an existing file it returns false, having changed
// nothing, where the new file could not be created in that directory or could not be given the
// old one's owner and group; the caller then rewrites the file in place.
bool ReplaceByRename(const QByteArray& path, const QByteArray& target, const QByteArray& bytes,
                     const struct stat* existing)
{
    const QByteArray directory = DirectoryPart(target);
    QByteArray temporaryPath = directory + '.' + target.mid(directory.size()) + ".XXXXXX";
    // mkostemp creates the file with mode 0600, so a new settings file is never readable by others.
    FileDescriptor temporary(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!temporary.valid()) {
        const bool directoryRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
        if (existing && directoryRefuses)
            return false;
        ThrowWriteError(path, errno);
    }
    TemporaryFileGuard guard(temporaryPath);

    if (existing) {
        if (!TakeOverOwnerAndGroup(temporary.get(), *existing))
            return false;
        // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
        if (::fchmod(temporary.get(), existing->st_mode & 07777) != 0)
            ThrowWriteError(path, errno);
    }
    if (!WriteAll(temporary.get(), bytes) || ::fsync(temporary.get()) != 0 || !temporary.close())
        ThrowWriteError(path, errno);
    if (::rename(temporaryPath.constData(), target.constData()) != 0)
        ThrowWriteError(path, errno);
    guard.Keep();
    SyncDirectory(directory);
    return true;
}

// The file stays the same inode, so owner, group, mode and every hard link keep it. Written
// before it is cut, so that a crash leaves at worst old bytes after the new ones, not an empty
// file.
void RewriteInPlace(const QByteArray& path, FileDescriptor& file, const QByteArray& bytes)
{
    if (::lseek(file.get(), 0, SEEK_SET) != 0 || !WriteAll(file.get(), bytes) ||
        ::ftruncate(file.get(), bytes.size()) != 0 || ::fsync(file.get()) != 0 || !file.close())
        ThrowWriteError(path, errno);
}

} // namespace

QByteArray DirectoryPart(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

std::optional<QByteArray> ReadFileIfPresent(const QByteArray& path)
{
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

    QByteArray bytes;
    bytes.reserve(status.st_size);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ThrowReadError(path, errno);
        }
        if (count == 0)
            return bytes;
        // The file may grow while it is read.
        if (bytes.size() + count > MaxSettingsFileSize)
            ThrowTooLarge(path);
        bytes.append(buffer, count);
    }
}

void WriteSettingsFile(const QByteArray& path, const QByteArray& bytes)
{
    const QByteArray target = ResolveSymbolicLinks(path);
    // Opening the existing file for writing lets the kernel decide whether this process may
    // change it; the descriptor then serves the rewrite in place.
    FileDescriptor existing(
        ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!existing.valid()) {
        if (errno != ENOENT)
            ThrowWriteError(path, errno);
        ReplaceByRename(path, target, bytes, nullptr);
        return;
    }
    struct stat status;
    if (::fstat(existing.get(), &status) != 0)
        ThrowWriteError(path, errno);
    if (!S_ISREG(status.st_mode))
        ThrowNoRegularFile(path);
    if (status.st_nlink == 1 && ReplaceByRename(path, target, bytes, &status))
        return;
    RewriteInPlace(path, existing, bytes);
}
