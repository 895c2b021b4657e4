/*
 * Mounts a size-limited tmpfs on a new folder when run as root, and offers the same filling and
 * clean-up as SmallDisk with tmpfs as its only kind.
 */
#include "small_tmpfs.h"

#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

SmallTmpfs::SmallTmpfs(const QByteArray& directory, qint64 bytes) : directory_(directory)
{
    if (::mkdir(directory_.constData(), 0700) != 0)
        throw std::runtime_error("cannot create the mount folder " + directory_.toStdString());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // A run without root never makes the mount call and leaves mounted_ false.
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", directory_.constData(), "tmpfs",
                                           MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

SmallTmpfs::~SmallTmpfs()
{
    // A detached unmount succeeds even while a filling file is still open; a failure aborts the
    // run.
    if (mounted_ && ::umount2(directory_.constData(), MNT_DETACH) != 0)
        qFatal("cannot unmount the test's tmpfs");
    ::rmdir(directory_.constData());
}

void SmallTmpfs::FillUp(const QByteArray& name) const
{
    const QByteArray path = directory_ + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the filling file " + path.toStdString());
    const QByteArray block(4096, 'x');
    // Loops until the first write that returns 0 or -1; errno, saved next, tells whether the disk
    // filled up.
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    const int error = errno;
    ::close(fd);
    if (error != ENOSPC)
        throw std::runtime_error("the filling file ended before the disk was full");
}
