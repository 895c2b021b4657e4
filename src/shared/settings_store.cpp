#include "settings_store.h"

#include "password_encoding.h"
#include "settings_file_io.h"
#include "text_lines.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF");
const QByteArray Utf16LEMark("\xFF\xFE");
const QByteArray Utf16BEMark("\xFE\xFF");

// Blanks and all control characters below them; wider than QString::trimmed on the controls and
// narrower on Unicode spaces.
QString Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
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

QString DecodeUtf8(const QByteArray& bytes)
{
    // A second mark after the first is text, not a mark to drop.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        Raise(SettingsFileError(
            QStringLiteral("Die Einstellungsdatei ist kein gültiger UTF-8-Text")));
    return text;
}

QString DecodeUtf16(const QByteArray& bytes, IniDocument::Encoding encoding)
{
    if (bytes.size() % 2 != 0)
        Raise(SettingsFileError(
            QStringLiteral("Die Einstellungsdatei endet mitten in einem UTF-16-Zeichen")));
    const bool littleEndian = encoding == IniDocument::Encoding::Utf16LE;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto first = static_cast<uchar>(bytes[2 * i]);
        const auto second = static_cast<uchar>(bytes[2 * i + 1]);
        text[i] =
            QChar(littleEndian ? char16_t(first | second << 8) : char16_t(second | first << 8));
    }
    return text;
}

QByteArray EncodeUtf16(const QString& text, IniDocument::Encoding encoding)
{
    const bool littleEndian = encoding == IniDocument::Encoding::Utf16LE;
    QByteArray bytes = littleEndian ? Utf16LEMark : Utf16BEMark;
    bytes.reserve(bytes.size() + text.size() * 2);
    for (const QChar unit : text) {
        const auto low = static_cast<char>(unit.unicode() & 0xFF);
        const auto high = static_cast<char>(unit.unicode() >> 8);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The two's-complement pattern of at least one and at most eight significant hex digits.
std::optional<quint32> HexPattern(QStringView digits)
{
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return std::nullopt;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    if (digits.size() > 8)
        return std::nullopt;
    return static_cast<quint32>(HexToInt(digits.toString()));
}

// At least one decimal digit; the value saturates just above the 32-bit range.
std::optional<quint64> DecimalMagnitude(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<quint64>(value * 10 + (c.unicode() - u'0'), quint64(1) << 32);
    }
    return value;
}

} // namespace

QByteArray SettingsPath(const QByteArray& argument0)
{
    return argument0.left(argument0.lastIndexOf('/') + 1) + "Settings.cfg";
}

qint32 IniInteger(const QString& text, qint32 defaultValue)
{
    QStringView rest(text);
    while (!rest.isEmpty() && rest.front() == u' ')
        rest = rest.sliced(1);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }

    for (const QStringView prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        if (rest.startsWith(prefix)) {
            const std::optional<quint32> pattern = HexPattern(rest.sliced(prefix.size()));
            if (!pattern)
                return defaultValue;
            return static_cast<qint32>(negative ? 0u - *pattern : *pattern);
        }
    }

    const std::optional<quint64> magnitude = DecimalMagnitude(rest);
    const quint64 limit = negative ? quint64(1) << 31 : (quint64(1) << 31) - 1;
    if (!magnitude || *magnitude > limit)
        return defaultValue;
    return static_cast<qint32>(negative ? -static_cast<qint64>(*magnitude)
                                        : static_cast<qint64>(*magnitude));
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
    if (bytes.startsWith(Utf8Mark))
        return FromText(DecodeUtf8(bytes.sliced(Utf8Mark.size())), Encoding::Utf8);
    if (bytes.startsWith(Utf16LEMark))
        return FromText(DecodeUtf16(bytes.sliced(Utf16LEMark.size()), Encoding::Utf16LE),
                        Encoding::Utf16LE);
    if (bytes.startsWith(Utf16BEMark))
        return FromText(DecodeUtf16(bytes.sliced(Utf16BEMark.size()), Encoding::Utf16BE),
                        Encoding::Utf16BE);
    return FromText(DecodeUtf8(bytes), Encoding::Utf8);
}

IniDocument IniDocument::FromText(const QString& text, Encoding encoding)
{
    IniDocument document;
    document.encoding_ = encoding;
    document.gaveUpOnText_ = text.contains(QChar(u'\0'));

    bool textBeforeAnySection = false;
    for (const QString& rawLine : SplitLines(text)) {
        const QString line = Trimmed(rawLine);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            document.sections_.append({Trimmed(QStringView(line).sliced(1, line.size() - 2)), {}});
            continue;
        }
        if (document.sections_.isEmpty()) {
            textBeforeAnySection = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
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
    QString text;
    for (const Section& section : sections_) {
        text += u'[' + section.name + QStringLiteral("]\n");
        for (const QString& line : section.lines)
            text += line + u'\n';
        text += u'\n';
    }
    if (encoding_ == Encoding::Utf8)
        return Utf8Mark + text.toUtf8();
    return EncodeUtf16(text, encoding_);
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
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

qsizetype IniDocument::FindKeyLine(const Section& section, const QString& key)
{
    for (qsizetype i = 0; i < section.lines.size(); ++i) {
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
    return line.sliced(line.indexOf(u'=') + 1);
}

qint32 IniDocument::ReadInteger(const QString& section, const QString& key,
                                qint32 defaultValue) const
{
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

IniFile::IniFile(const QByteArray& path) : path_(path)
{
    if (const std::optional<QByteArray> bytes = ReadFileIfPresent(path))
        document_ = IniDocument::FromBytes(*bytes);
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
    if (document_.GaveUpOnText() && !changed_)
        return;
    WriteSettingsFile(path_, document_.ToBytes());
}
