#pragma once

#include <QApplication>
#include <memory>

namespace platform {

// Creates the Qt application object, which opens the display. Where no display can be opened,
// Qt would abort the process; instead one line goes to standard error and the process ends with
// the exit code 1, as after every other start-up failure. Qt's other messages of the creation are
// held back until it has succeeded, so that the failure stays a single line. argc must outlive the
// application object.
std::unique_ptr<QApplication> CreateGuiApplication(int& argc, char** argv);

} // namespace platform
