#pragma once

#include <QStringList>
#include <sys/types.h>

// Root may write anything, so permission checks only bind when a test runs as an ordinary user:
// as root, the given paths are handed to "nobody" and the effective user drops to it for the
// scope's lifetime. The effective group stays.
class UnprivilegedScope
{
public:
    static constexpr uid_t Nobody = 65534;

    explicit UnprivilegedScope(const QStringList& paths);
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;
    ~UnprivilegedScope();

private:
    bool dropped_;
};
