/*
 * As root, gives the listed paths to nobody and lowers the effective user to nobody for the
 * object's lifetime; the destructor restores root.
 */
#include "unprivileged_scope.h"

#include <QFile>
#include <QtGlobal>
#include <unistd.h>

UnprivilegedScope::UnprivilegedScope(const QStringList& paths) : dropped_(::geteuid() == 0)
{
    if (!dropped_)
        return;
    for (const QString& path : paths) {
        if (::chown(QFile::encodeName(path).constData(), Nobody, Nobody) != 0)
            qFatal("chown failed");
    }
    // Ownership changes first, because as nobody the process may no longer chown; any failure
    // aborts the run.
    if (::seteuid(Nobody) != 0)
        qFatal("seteuid failed");
}

UnprivilegedScope::~UnprivilegedScope()
{
    if (dropped_ && ::seteuid(0) != 0)
        qFatal("seteuid back to root failed");
}
