#pragma once

#include <exception>

namespace platform {

// The last-chance report for a failure that escaped before the event loop ran: writes one
// report to standard error (exception class, program file, code address, message) and returns
// the exit code 1. No dialog is shown.
int ReportStartupFailure(const std::exception_ptr& failure);

} // namespace platform
