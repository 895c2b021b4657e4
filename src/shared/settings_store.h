#pragma once

#include "error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

// The settings file lives beside the program: the directory part of argument 0 (everything up to
// and including its last '/', nothing when it has none) followed by "Settings.cfg". Argument 0 is
// kept as the bytes it was given, whatever their encoding.
QByteArray SettingsPath(const QByteArray& argument0);

// The settings file could not be loaded (unreadable, too large, or not valid in its encoding) or
// written back, or a value cannot be stored in it.
class SettingsFileError : public Error
{
public:
    using Error::Error;
};

// The integer rule of the settings file: optional leading blanks, an optional sign, then either a
// hexadecimal prefix ("$", "x", "X", "0x", "0X") and up to eight significant hexadecimal digits as
// a 32-bit two's-complement pattern, or decimal digits within the 32-bit range. Anything else,
// trailing text included, gives defaultValue.
qint32 IniInteger(const QString& text, qint32 defaultValue);

// CR and LF end a line of the settings file and NUL ends its text, so a value holding one of them
// would break its line, or cut the file short, on the next load.
bool EndsSettingsLine(QChar c);
bool IsStorableValue(const QString& value);

// The INI document in memory. Loading normalises every line (trimmed, "key=value" without blanks
// around "=", comments, blank lines and lines before the first section dropped); lookups take the
// first section and the first key line that match without regard to letter case; repeated
// sections and keys are kept and written back as they are.
class IniDocument
{
public:
    // Detects the byte-order mark (EF BB BF, FF FE, FE FF; none means UTF-8) and parses the text.
    // Throws SettingsFileError on invalid UTF-8, a cut-off sequence at the end included, and on a
    // UTF-16 text with an odd number of bytes.
    static IniDocument FromBytes(const QByteArray& bytes);

    // The normal form in the encoding found at load, with its byte-order mark; LF line ends.
    QByteArray ToBytes() const;

    // True when the load had to give up on part of the text: text from a NUL on, or, in a text
    // without any section line, lines that are neither blank nor comments. Such a file is no
    // settings file as written, or a damaged one; its normal form would lose what was there.
    bool GaveUpOnText() const { return gaveUpOnText_; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;

    // Replaces the first matching key line (the key takes the caller's letter case), or appends
    // the line to the section, or adds the section at the end. The value is stored unchanged.
    // Throws SettingsFileError, changing nothing, for a value that is not storable.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint32 value);

private:
    struct Section
    {
        QString name;
        QStringList lines; // key lines are "key=value"; other lines are kept as they are
    };

    static IniDocument FromText(const QString& text, QStringConverter::Encoding encoding);
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    static qsizetype FindKeyLine(const Section& section, const QString& key);

    QStringConverter::Encoding encoding_ = QStringConverter::Utf8;
    QList<Section> sections_;
    bool gaveUpOnText_ = false;
};

// The INI object of one read or one save: loads the file when constructed and writes the whole
// document back on Release(). Nothing reaches the disk before Release(); an object destroyed
// without it writes nothing.
class IniFile
{
public:
    // A missing file, or a directory at the path, gives an empty document. Throws
    // SettingsFileError when an existing file cannot be read or decoded, or is too large.
    explicit IniFile(const QByteArray& path);

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint32 value);

    // Writes the document's bytes to the file (see WriteSettingsFile), unless they are the bytes
    // loaded. A document whose load gave up on part of the text is left unwritten unless this
    // object changed it, so that a read never destroys what it could not place. A read (nothing
    // changed) writes only while the file still holds what it loaded (see
    // WriteSettingsFileIfUnchanged). Throws SettingsFileError when it cannot write; the file then
    // keeps its bytes, or stays missing.
    void Release();

private:
    QByteArray path_;
    std::optional<QByteArray> loaded_; // the file's bytes at load; none when it was missing
    IniDocument document_;
    bool changed_ = false;
};
