#pragma once

#include <QString>

// Reads a text as a signed 32-bit decimal integer: an optional sign and at least one digit,
// nothing else. Throws ConvertError otherwise (empty, lone sign, other characters, out of range).
qint32 StrToInt(const QString& text);
