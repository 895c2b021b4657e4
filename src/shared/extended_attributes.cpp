#include "extended_attributes.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <optional>
#include <sys/xattr.h>

namespace {

// Asks twice, for the size and then for the data; the second call fails with ERANGE when the data
// grew in between, and then the two are asked again.
template <class Call> std::optional<QByteArray> SizedQuery(Call call)
{
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        if (size == 0)
            return QByteArray();
        QByteArray data(size, Qt::Uninitialized);
        const ssize_t length = call(data.data(), data.size());
        if (length >= 0)
            return data.left(length);
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// A file system without extended attributes has none to copy.
std::optional<QList<QByteArray>> AttributeNames(int fd)
{
    const std::optional<QByteArray> list =
        SizedQuery([fd](char* data, size_t size) { return ::flistxattr(fd, data, size); });
    if (!list)
        return errno == ENOTSUP ? std::optional<QList<QByteArray>>(QList<QByteArray>())
                                : std::nullopt;
    QList<QByteArray> names = list->split('\0');
    names.removeAll(QByteArray());
    return names;
}

std::optional<QByteArray> AttributeValue(int fd, const QByteArray& name)
{
    return SizedQuery([fd, &name](char* data, size_t size) {
        return ::fgetxattr(fd, name.constData(), data, size);
    });
}

} // namespace

bool CopyExtendedAttributes(int from, int to)
{
    const std::optional<QList<QByteArray>> names = AttributeNames(from);
    const std::optional<QList<QByteArray>> ownNames = AttributeNames(to);
    if (!names || !ownNames)
        return false;
    for (const QByteArray& name : *ownNames) {
        if (!names->contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (const QByteArray& name : *names) {
        const std::optional<QByteArray> value = AttributeValue(from, name);
        if (!value)
            return false;
        // The new file may carry the value already, as a security label given by the system, which
        // this process may not be allowed to set even to the same value.
        if (ownNames->contains(name) && AttributeValue(to, name) == value)
            continue;
        if (::fsetxattr(to, name.constData(), value->constData(),
                        static_cast<size_t>(value->size()), 0) != 0)
            return false;
    }
    return true;
}
