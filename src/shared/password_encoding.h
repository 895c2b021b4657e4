#pragma once

#include <QString>

// The stored form of the password: every UTF-16 code unit plus a fixed key, written as upper-case
// hexadecimal of at least two digits. Decoding reads fixed pairs, so only code units up to
// 0xFF - PasswordKey read back.
constexpr int PasswordKey = TOLVEX_PASSWORD_KEY;
static_assert(PasswordKey >= 1 && PasswordKey <= 15, "the key is one hexadecimal digit, 1 to 15");

// Each code unit plus the key, as upper-case hexadecimal, two digits at least.
QString Verschluesseln(const QString& Passwort);

// One code unit per pair of characters: the pair read by HexToInt, minus the key, taken modulo
// 0x10000 (a pair below the key wraps to 0xFFF1..0xFFFF). A last unpaired character is ignored.
// Nothing is refused.
QString Entschluesseln(const QString& Passwort);

// Reads hexadecimal digits (either case), most significant first, in wrapping 32-bit arithmetic:
// more than eight digits leave the last eight, and a pattern with the top bit set is negative.
// No sign, prefix or blank is recognised. A character that is no hexadecimal digit still takes a
// digit place and counts as the digit 0, so "1G" gives 16.
qint32 HexToInt(const QString& S);

// True when every code unit is at most 0xFF - PasswordKey, i.e. the encoded text reads back.
bool IsWithinStoredFormLimit(const QString& Passwort);
