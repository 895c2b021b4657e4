#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// An optional sign and at least one decimal digit, nothing else, within the signed 32-bit range;
// nothing otherwise.
std::optional<qint32> DecimalInt32(QStringView text);

// Reads a text as a signed 32-bit decimal integer: an optional sign and at least one digit,
// nothing else. Throws ConvertError otherwise (empty, lone sign, other characters, out of range).
qint32 StrToInt(const QString& text);
