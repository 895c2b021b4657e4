/*
 * Turns the settings file's bytes into an in-memory INI document and back. IniDocument::FromBytes
 * picks the encoding from a leading byte-order mark, decodes the text and normalises each line
 * into named sections of "key=value" lines. ToBytes writes that normal form back in the same
 * encoding, with its mark. Lookups and writes match section and key names without regard to letter
 * case, and integers follow IniInteger's rule. IniFile loads the file once when constructed and
 * keeps the loaded bytes; Release compares them with the normal form to decide whether to write,
 * and how.
 */
#include "settings_store.h"

#include "settings_file_io.h"
#include "str_to_int.h"
#include "text_lines.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

namespace {

// The byte-order marks, tested in this order; a file with none is UTF-8.
struct ByteOrderMark
{
    QByteArray bytes;
    QStringConverter::Encoding encoding;
};
const ByteOrderMark ByteOrderMarks[] = {{"\xEF\xBB\xBF", QStringConverter::Utf8},
                                        {"\xFF\xFE", QStringConverter::Utf16LE},
                                        {"\xFE\xFF", QStringConverter::Utf16BE}};

// Gives the mark that ToBytes puts before the text; an encoding not in the table gets none.
QByteArray MarkOf(QStringConverter::Encoding encoding)
{
    for (const ByteOrderMark& mark : ByteOrderMarks) {
        if (mark.encoding == encoding)
            return mark.bytes;
    }
    return {};
}

// Blanks and all control characters below them; wider than QString::trimmed on the controls and
// narrower on Unicode spaces.
QString Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Any code unit at or below 32 counts as blank, so a tab, CR or NUL at either end is stripped
    // while a no-break space stays.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Decode(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    // UTF-16 needs two bytes for each code unit, so an odd count means the text was cut: seven
    // bytes after the mark leave half a unit.
    if (encoding != QStringConverter::Utf8 && bytes.size() % 2 != 0)
        Raise(SettingsFileError(
            QStringLiteral("Die Einstellungsdatei endet mitten in einem UTF-16-Zeichen")));
    // A second mark after the first is text, not a mark to drop.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless |
                                         QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        Raise(SettingsFileError(
            QStringLiteral("Die Einstellungsdatei ist kein gültiger UTF-8-Text")));
    return text;
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The two's-complement pattern of at least one and at most eight significant hex digits.
std::optional<quint32> HexPattern(QStringView digits)
{
    // Digits only: toUInt alone would also take blanks and a sign.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return std::nullopt;
    bool fits = false;
    // toUInt in base 16 fails above 32 bits, so nine significant digits such as "100000000" give
    // nothing; leading zeros do not count, so "000000001" still fits.
    const uint pattern = digits.toUInt(&fits, 16);
    return fits ? std::optional<quint32>(pattern) : std::nullopt;
}

} // namespace

QByteArray SettingsPath(const QByteArray& argument0)
{
    // DirectoryPart keeps the trailing '/', so "/opt/app/prog" gives "/opt/app/Settings.cfg",
    // while a bare "prog" gives "Settings.cfg", relative to the working directory.
    return DirectoryPart(argument0) + "Settings.cfg";
}

qint32 IniInteger(const QString& text, qint32 defaultValue)
{
    QStringView rest(text);
    // Only spaces are skipped, not tabs, and nothing is trimmed at the end, so "12 " gives
    // defaultValue.
    while (!rest.isEmpty() && rest.front() == u' ')
        rest = rest.sliced(1);

    const bool negative = rest.startsWith(u'-');
    const QStringView unsignedPart = negative || rest.startsWith(u'+') ? rest.sliced(1) : rest;
    for (const QStringView prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        // A text with a hex prefix is decided here even when its digits are bad: "0xZ" gives
        // defaultValue and never reaches the decimal rule.
        if (unsignedPart.startsWith(prefix)) {
            const std::optional<quint32> pattern = HexPattern(unsignedPart.sliced(prefix.size()));
            if (!pattern)
                return defaultValue;
            // The sign negates the pattern modulo 2^32: "-$1" gives -1, "$FFFFFFFF" gives -1 as
            // well, and "-$80000000" stays the minimum.
            return static_cast<qint32>(negative ? 0u - *pattern : *pattern);
        }
    }
    // rest still carries its sign here, because DecimalInt32 reads the sign itself.
    return DecimalInt32(rest).value_or(defaultValue);
}

bool EndsSettingsLine(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(u'\0');
}

bool IsStorableValue(const QString& value)
{
    return std::none_of(value.cbegin(), value.cend(), EndsSettingsLine);
}

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    for (const ByteOrderMark& mark : ByteOrderMarks) {
        if (bytes.startsWith(mark.bytes))
            return FromText(Decode(bytes.sliced(mark.bytes.size()), mark.encoding), mark.encoding);
    }
    return FromText(Decode(bytes, QStringConverter::Utf8), QStringConverter::Utf8);
}

IniDocument IniDocument::FromText(const QString& text, QStringConverter::Encoding encoding)
{
    IniDocument document;
    document.encoding_ = encoding;
    // A NUL anywhere sets the flag, so Release leaves such a file unwritten unless a value was
    // written.
    document.gaveUpOnText_ = text.contains(QChar(u'\0'));

    bool textBeforeAnySection = false;
    for (const QString& rawLine : SplitLines(text)) {
        const QString line = Trimmed(rawLine);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A section line must start with '[' and end with ']' after trimming; "[Tolvex" falls
        // through as a plain line of the previous section, or as text before any section.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            document.sections_.append({Trimmed(QStringView(line).sliced(1, line.size() - 2)), {}});
            continue;
        }
        // Lines before the first section are dropped; they count against the file only when no
        // section follows at all, as checked after the loop.
        if (document.sections_.isEmpty()) {
            textBeforeAnySection = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line without '=' is kept whole. A key line loses only the blanks around its first '=',
        // so " a = b=c " becomes "a=b=c".
        document.sections_.back().lines.append(
            equals < 0 ? line
                       : Trimmed(QStringView(line).left(equals)) + u'=' +
                             Trimmed(QStringView(line).sliced(equals + 1)));
    }
    if (document.sections_.isEmpty() && textBeforeAnySection)
        document.gaveUpOnText_ = true;
    return document;
}

QByteArray IniDocument::ToBytes() const
{
    // Each section ends with a blank line. An empty document gives only the mark, and a file
    // loaded without a mark is UTF-8 and gets the UTF-8 mark.
    QString text;
    for (const Section& section : sections_) {
        text += u'[' + section.name + QStringLiteral("]\n");
        for (const QString& line : section.lines)
            text += line + u'\n';
        text += u'\n';
    }
    // toUtf8, unlike the encoder, writes a lone surrogate as "?", as the file always had it.
    if (encoding_ == QStringConverter::Utf8)
        return MarkOf(encoding_) + text.toUtf8();
    return MarkOf(encoding_) + QByteArray(QStringEncoder(encoding_)(text));
}

const IniDocument::Section* IniDocument::FindSection(const QString& name) const
{
    for (const Section& section : sections_) {
        if (SameName(section.name, name))
            return &section;
    }
    return nullptr;
}

IniDocument::Section* IniDocument::FindSection(const QString& name)
{
    // The non-const overload reuses the const search; the cast only restores the constness this
    // non-const call started with.
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

qsizetype IniDocument::FindKeyLine(const Section& section, const QString& key)
{
    for (qsizetype i = 0; i < section.lines.size(); ++i) {
        // Only the first '=' separates key from value, so a key never contains '=', and lines
        // without '=' never match.
        const qsizetype equals = section.lines[i].indexOf(u'=');
        if (equals >= 0 && SameName(QStringView(section.lines[i]).left(equals), key))
            return i;
    }
    return -1;
}

QString IniDocument::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const
{
    const Section* found = FindSection(section);
    if (!found)
        return defaultValue;
    const qsizetype index = FindKeyLine(*found, key);
    if (index < 0)
        return defaultValue;
    const QString& line = found->lines[index];
    // The value is everything after the first '=': empty for "key=", and it may itself contain
    // '='.
    return line.sliced(line.indexOf(u'=') + 1);
}

qint32 IniDocument::ReadInteger(const QString& section, const QString& key,
                                qint32 defaultValue) const
{
    // A missing key reads as an empty string, which IniInteger turns into defaultValue.
    return IniInteger(ReadString(section, key, QString()), defaultValue);
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (!IsStorableValue(value))
        Raise(SettingsFileError(QStringLiteral("Der Wert von \"%1\" enthält einen Zeilenumbruch "
                                               "oder ein NUL-Zeichen und kann nicht "
                                               "in der Einstellungsdatei gespeichert werden")
                                    .arg(key)));
    Section* target = FindSection(section);
    if (!target) {
        sections_.append({section, {}});
        target = &sections_.back();
    }
    // The line takes the caller's spelling of the key even when it replaces a line spelled
    // otherwise, so writing "hostname" over "Hostname=x" renames it.
    const QString line = key + u'=' + value;
    const qsizetype index = FindKeyLine(*target, key);
    if (index < 0)
        target->lines.append(line);
    else
        target->lines[index] = line;
}

void IniDocument::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

IniFile::IniFile(const QByteArray& path) : path_(path), loaded_(ReadFileIfPresent(path))
{
    // A missing file leaves the default document: UTF-8, no sections, nothing given up.
    if (loaded_)
        document_ = IniDocument::FromBytes(*loaded_);
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    return document_.ReadString(section, key, defaultValue);
}

qint32 IniFile::ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const
{
    return document_.ReadInteger(section, key, defaultValue);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    document_.WriteString(section, key, value);
    changed_ = true;
}

void IniFile::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    document_.WriteInteger(section, key, value);
    changed_ = true;
}

void IniFile::Release()
{
    // Only an unchanged document is held back, since a written value means the file is written in
    // its normal form anyway.
    if (document_.GaveUpOnText() && !changed_)
        return;
    const QByteArray bytes = document_.ToBytes();
    // A file already in its normal form is left alone: a normal start touches the disk not at all.
    if (loaded_ == bytes)
        return;
    // A save writes what the user chose. A read only puts what it loaded in normal form, which
    // must not undo a save that another running copy made since the load.
    if (changed_)
        WriteSettingsFile(path_, bytes);
    else
        WriteSettingsFileIfUnchanged(path_, bytes, loaded_);
}
