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

// Inlined, so that the raise site recorded is the caller's.
[[noreturn]] [[gnu::always_inline]] inline void ThrowReadError(const QString& path, int error)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht gelesen werden: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)))));
}

[[noreturn]] [[gnu::always_inline]] inline void ThrowWriteError(const QString& path, int error)
{
    Raise(SettingsFileError(
        QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht geschrieben werden: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)))));
}

// Everything up to and including the last '/', empty when there is none.
QByteArray DirectoryPart(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

// Follows symbolic links, also a dangling last one, so the write-back lands on the link's target.
QByteArray ResolveSymbolicLinks(const QString& path)
{
    QByteArray resolved = QFile::encodeName(path);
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

// The permission bits of the existing file, or nothing when there is none. Opening it for
// writing lets the kernel decide whether this process may change it.
std::optional<mode_t> ExistingFileMode(const QString& path, const QByteArray& target)
{
    FileDescriptor existing(
        ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!existing.valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        ThrowWriteError(path, errno);
    }
    struct stat status;
    if (::fstat(existing.get(), &status) != 0)
        ThrowWriteError(path, errno);
    return status.st_mode & 07777;
}

// Makes the rename itself durable. Some file systems cannot sync a directory; the file is in
// place by then, so a failure here is no reason to report the save as failed.
void SyncDirectory(const QByteArray& directory)
{
    FileDescriptor dir(::open(directory.isEmpty() ? "." : directory.constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

} // namespace

std::optional<QByteArray> ReadFileIfPresent(const QString& path)
{
    // Non-blocking, so that a pipe or device under that name cannot hold the program.
    FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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
        Raise(SettingsFileError(
            QStringLiteral("Die Einstellungsdatei \"%1\" ist keine gewöhnliche Datei").arg(path)));

    QByteArray bytes;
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
        bytes.append(buffer, count);
    }
}

void ReplaceFileDurably(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = ResolveSymbolicLinks(path);
    const std::optional<mode_t> existingMode = ExistingFileMode(path, target);

    const QByteArray directory = DirectoryPart(target);
    QByteArray temporaryPath = directory + '.' + target.mid(directory.size()) + ".XXXXXX";
    // mkostemp creates the file with mode 0600, so a new settings file is never readable by others.
    FileDescriptor temporary(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!temporary.valid())
        ThrowWriteError(path, errno);
    TemporaryFileGuard guard(temporaryPath);

    if (existingMode && ::fchmod(temporary.get(), *existingMode) != 0)
        ThrowWriteError(path, errno);
    if (!WriteAll(temporary.get(), bytes) || ::fsync(temporary.get()) != 0 || !temporary.close())
        ThrowWriteError(path, errno);
    if (::rename(temporaryPath.constData(), target.constData()) != 0)
        ThrowWriteError(path, errno);
    guard.Keep();
    SyncDirectory(directory);
}
