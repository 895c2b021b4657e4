/*
 * Creates a mount folder and, when run as root, mounts on it either a tmpfs or a loop-mounted ext4
 * image of the given size. FillUp then writes until the disk reports that it is full, and the
 * destructor unmounts and removes what the constructor made. A mount that is skipped or fails
 * leaves mounted() false with the folder in place, so a test can check mounted() and skip.
 */
#include "small_disk.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a tool to its end; false when it cannot be started or fails.
bool Succeeds(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error output still reaches the test log while standard output is discarded. A tool that runs
    // longer than 30 seconds counts as a failure.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

SmallDisk::SmallDisk(Kind kind, const QByteArray& directory, qint64 bytes) : directory_(directory)
{
    // mkdir fails when the folder already exists, so each disk needs a new folder; the throw comes
    // before anything is mounted.
    if (::mkdir(directory_.constData(), 0700) != 0)
        throw std::runtime_error("cannot create the mount folder " + directory_.toStdString());
    // Without root the folder stays empty and unmounted; the destructor still removes it.
    if (::geteuid() != 0)
        return;
    if (kind == Kind::Ext4) {
        // The image is named after the folder with ".img" appended; for example, a folder
        // "/tmp/t/disk" gets the image "/tmp/t/disk.img".
        image_ = directory_ + ".img";
        mounted_ = MountExt4(bytes);
        return;
    }
    // tmpfs takes the size in bytes. For example, 65536 gives "size=65536,mode=0700", which keeps
    // the mounted root private to its owner, as the folder is.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", directory_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
}

bool SmallDisk::MountExt4(qint64 bytes) const
{
    const QString image = QFile::decodeName(image_);
    QFile file(image);
    // resize sets the image's length without writing data, so the file system made on it gets
    // exactly that many bytes.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes))
        return false;
    file.close();
    // The mount tool finds a free loop device, and frees it again at the unmount.
    return Succeeds(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), image}) &&
           Succeeds(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("loop,nosuid,nodev"), image,
                     QFile::decodeName(directory_)});
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH lets the unmount succeed while files on the disk are still open. A failure aborts
    // the run rather than leave a mount behind, and rmdir then finds an empty mount point.
    if (mounted_ && ::umount2(directory_.constData(), MNT_DETACH) != 0)
        qFatal("cannot unmount the test's small disk");
    ::rmdir(directory_.constData());
    if (!image_.isEmpty())
        ::unlink(image_.constData());
}

void SmallDisk::FillUp(const QByteArray& name) const
{
    const QByteArray path = directory_ + '/' + name;
    // O_EXCL makes the open fail when a file of that name exists, so an existing file is never
    // overwritten.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the filling file " + path.toStdString());
    const QByteArray block(4096, 'x');
    // Writes 4096-byte blocks until a write returns 0 or -1; a short last write still counts as
    // progress.
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    // errno is saved before close, which could change it. Only ENOSPC counts as a full disk.
    const int error = errno;
    ::close(fd);
    if (error != ENOSPC)
        throw std::runtime_error("the filling file ended before the disk was full");
}
