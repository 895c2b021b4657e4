#include "file_flags.h"

#include <cerrno>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>

namespace {

// Flags that say how the file system stores a file, not what its user chose; two files alike to
// their user can differ in them (a small one held inline, say), and they cannot be set.
constexpr int StorageFlags = FS_EXTENT_FL | FS_INLINE_DATA_FL | FS_HUGE_FILE_FL | FS_EA_INODE_FL;

// The file's flags, or nothing (errno set). The kernel reads and writes an int, whatever the
// request's declared type.
std::optional<int> Flags(int fd)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return std::nullopt;
    return flags;
}

} // namespace

bool CopyFileFlags(int from, int to)
{
    const std::optional<int> wanted = Flags(from);
    if (!wanted)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
    const std::optional<int> own = Flags(to);
    if (!own)
        return false;
    const int chosen = *wanted & ~StorageFlags;
    if ((*own & ~StorageFlags) == chosen)
        return true;
    const int flags = (*own & StorageFlags) | chosen;
    if (::ioctl(to, FS_IOC_SETFLAGS, &flags) != 0)
        return false;
    // Some file systems take a flag they do not keep.
    const std::optional<int> result = Flags(to);
    return result && (*result & ~StorageFlags) == chosen;
}
