#pragma once

#include <QString>

namespace platform {

// A modal message dialog of the error kind with one OK button. Returns when it is closed;
// the event loop runs meanwhile.
void ShowErrorMessage(const QString& message);

} // namespace platform
