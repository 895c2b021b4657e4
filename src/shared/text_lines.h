#pragma once

#include <QStringList>

// Cuts a text into lines: CR LF is one break, any other CR or LF is a break of its own, a break
// at the very end opens no empty last line, and a NUL character ends the text.
QStringList SplitLines(const QString& text);
