/*
 * Reads, writes, lists and removes a test's files through POSIX calls on the raw bytes of their
 * paths, so names that are not valid UTF-8 stay reachable. Only the listing goes through QDir and
 * text paths.
 */
#include "file_bytes.h"

#include <QDir>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <unistd.h>

QByteArray ReadFileBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    QByteArray bytes;
    char buffer[4096];
    ssize_t count;
    // Reads in 4096-byte pieces until read returns 0 at the end or -1 on an error; the last count
    // tells which of the two ended the loop.
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, count);
    ::close(fd);
    return count < 0 ? QByteArray("<unreadable>") : bytes;
}

void WriteFileBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A short write counts as a failure, as a failed open does; the descriptor is closed in both
    // cases before the throw.
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write the test file " + path.toStdString());
}

QStringList DirectoryEntries(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void RemoveDirectoryTree(const QByteArray& directory)
{
    // FTW_DEPTH visits each directory after its contents, so remove finds it empty. FTW_PHYS
    // removes links themselves, not their targets. A failed removal returns -1, which stops the
    // walk.
    const auto removeEntry = [](const char* path, const struct stat*, int, struct FTW*) {
        return std::remove(path) == 0 ? 0 : -1;
    };
    ::nftw(directory.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}
