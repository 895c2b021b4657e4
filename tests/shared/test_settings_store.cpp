/*
 * Tests the settings store: how the settings path is derived from argument zero, how integer text
 * is parsed, how an in-memory IniDocument reads and edits keys, and how an IniFile loads a file
 * and writes it back only on Release. Before every test, init makes a new temporary directory, so
 * each file test starts with no Settings.cfg. File tests write raw bytes, run a load and a
 * Release, then check the resulting bytes, mode, inode, times or directory listing to show what
 * the write-back did or left alone.
 */
#include "shared/settings_file_io.h"
#include "shared/settings_store.h"
#include "support/file_bytes.h"
#include "support/unprivileged_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The UTF-8 byte order mark. Every normal-form UTF-8 output starts with it, so an empty document
// serialises to exactly these three bytes.
const QByteArray Bom("\xEF\xBB\xBF");

// Builds UTF-16 file bytes from readable text, with the mark that matches the requested byte
// order, so rows can give UTF-16 input and output as strings.
QByteArray Utf16(QStringConverter::Encoding encoding, const QString& text)
{
    QStringEncoder encoder(encoding);
    // FFFE marks little-endian and FEFF big-endian. The encoder is built without the WriteBom
    // flag, so the mark is added by hand.
    const QByteArray mark =
        QByteArray::fromHex(encoding == QStringConverter::Utf16LE ? "FFFE" : "FEFF");
    return mark + QByteArray(encoder(text));
}

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails. A
// missing file therefore fails any check against a real mode such as 0600. stat follows symbolic
// links.
mode_t Mode(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Held in an optional so init can emplace a new directory before each test; emplace first
    // destroys the previous one.
    std::optional<QTemporaryDir> dir_;
    QString path_;
    // The 8-bit path from QFile::encodeName, the form the store's functions and the POSIX calls
    // here take.
    QByteArray filePath_; // path_ as the program passes it

private slots:
    void init()
    {
        // A new directory per test keeps one test's files, links, FIFOs or changed permissions
        // from reaching the next.
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("Settings.cfg"));
        filePath_ = QFile::encodeName(path_);
    }

    // The file lies beside the program: the last path component of argument zero is replaced by
    // Settings.cfg, and an argument with no slash, even an empty one, gives the bare name. Paths
    // stay raw bytes, so a folder name that is not UTF-8 passes through unchanged.
    void settingsPath_data()
    {
        QTest::addColumn<QByteArray>("argument0");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("full path")
            << QByteArray("/opt/x/tolvex-client") << QByteArray("/opt/x/Settings.cfg");
        QTest::newRow("bare name") << QByteArray("tolvex-client") << QByteArray("Settings.cfg");
        // Only the last component is replaced: ./a/b becomes ./a/Settings.cfg, with the leading ./
        // kept.
        QTest::newRow("relative path") << QByteArray("./a/b") << QByteArray("./a/Settings.cfg");
        QTest::newRow("empty") << QByteArray() << QByteArray("Settings.cfg");
        QTest::newRow("UTF-8") << QByteArray("/h\xC3\xB6he/x")
                               << QByteArray("/h\xC3\xB6he/Settings.cfg");
        QTest::newRow("Latin-1 folder name, not UTF-8")
            << QByteArray("/archiv/h\xF6he/x") << QByteArray("/archiv/h\xF6he/Settings.cfg");
    }
    void settingsPath()
    {
        QFETCH(QByteArray, argument0);
        QFETCH(QByteArray, path);
        QCOMPARE(SettingsPath(argument0), path);
    }

    // The rule: optional leading blanks, one optional sign, then decimal digits, or hex digits
    // after 0x, 0X, $ or x. Any other text gives the fallback.
    void integerRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("value");
        // Every rejected row expects 1, the fallback that integerRule passes to IniInteger.
        const qint32 fallback = 1;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("plus") << "+5" << 5;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("leading blanks") << "  90" << 90;
        QTest::newRow("0x") << "0x10" << 16;
        QTest::newRow("0X") << "0X10" << 16;
        QTest::newRow("$") << "$10" << 16;
        QTest::newRow("x") << "x10" << 16;
        QTest::newRow("lower-case hex digits") << "$ff" << 255;
        QTest::newRow("negated hex") << "-0x10" << -16;
        // Hex is taken as 32 raw bits, so FFFFFFFF with its top bit set gives -1. Decimal text
        // above 2147483647 is refused instead.
        QTest::newRow("eight hex digits, top bit set") << "$FFFFFFFF" << -1;
        // Only digits after leading zeros count. 000000010 still fits, but 100000000 needs nine
        // significant digits, that is 33 bits, and falls back.
        QTest::newRow("leading zeros are not significant") << "$000000010" << 16;
        QTest::newRow("nine significant hex digits") << "$100000000" << fallback;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // Written through numeric_limits because the literal -2147483648 has a type wider than
        // int, which the qint32 column would not accept.
        QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<qint32>::min();
        QTest::newRow("above the range") << "2147483648" << fallback;
        QTest::newRow("below the range") << "-2147483649" << fallback;
        QTest::newRow("far above the range") << "99999999999999999999" << fallback;
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("0x alone") << "0x" << fallback;
        QTest::newRow("$ alone") << "$" << fallback;
        QTest::newRow("sign alone") << "-" << fallback;
        QTest::newRow("letters") << "abc" << fallback;
        QTest::newRow("decimal point") << "1.5" << fallback;
        QTest::newRow("unit") << "5min" << fallback;
        // Blanks are accepted only before the sign. A blank after the digits or between sign and
        // digits makes the whole text invalid.
        QTest::newRow("trailing blank") << "5 " << fallback;
        QTest::newRow("blank after the sign") << "- 5" << fallback;
        QTest::newRow("two signs") << "--5" << fallback;
    }
    void integerRule()
    {
        QFETCH(QString, text);
        QFETCH(qint32, value);
        QCOMPARE(IniInteger(text, 1), value);
    }

    // Load, then write back untouched: every file comes out in normal form, except one whose load
    // had to give up on part of its text.
    void writeBackNormalForm_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // A missing file and an empty one both come back as the mark alone, so a plain read
        // creates the file.
        QTest::newRow("missing file") << false << QByteArray() << Bom;
        QTest::newRow("empty file") << true << QByteArray() << Bom;
        QTest::newRow("mark only") << true << Bom << Bom;
        // Shows the normal form: LF line ends, comment and blank lines dropped, keys before the
        // first section dropped, section names trimmed inside tight brackets, blanks around =
        // removed, lines without = kept trimmed, # lines kept as keys, and an empty line closing
        // each section.
        QTest::newRow("hand-written, CR LF")
            << true
            << QByteArray("; Kommentar\r\nvorher=weg\r\n\r\n  [ Tolvex ]  \r\n"
                          "\tBenutzername  =  max  \r\n\r\n; noch einer\r\nPasswort=\r\n"
                          "Hostname = a b \r\n  frei stehend \r\n# kein = Kommentar\r\n"
                          "UpdateIntervall=5")
            << Bom + "[Tolvex]\nBenutzername=max\nPasswort=\nHostname=a b\nfrei stehend\n"
                     "# kein=Kommentar\nUpdateIntervall=5\n\n";
        // A lone CR, a lone LF and CR LF each end one line. So y=2 followed by CR CR LF is one key
        // line and then an empty line, which is dropped.
        QTest::newRow("CR and LF alone")
            << true << QByteArray("[A]\rx=1\ny=2\r\r\n[B]\n") << Bom + "[A]\nx=1\ny=2\n\n[B]\n\n";
        QTest::newRow("UTF-8 without mark gains the mark")
            << true << QByteArray("[A]\nName=J\xC3\xB6rg\n") << Bom + "[A]\nName=J\xC3\xB6rg\n\n";
        // UTF-16 files keep their mark and byte order on write-back. Only line ends and the
        // closing empty line are normalised.
        QTest::newRow("UTF-16 LE bytes") << true << QByteArray::fromHex("FFFE5B0041005D000D000A00")
                                         << QByteArray::fromHex("FFFE5B0041005D000A000A00");
        QTest::newRow("UTF-16 BE bytes") << true << QByteArray::fromHex("FEFF005B0041005D000D")
                                         << QByteArray::fromHex("FEFF005B0041005D000A000A");
        // Adds a key before the section, blanks around key and value, and a character outside the
        // basic plane, so surrogate pairs must round-trip.
        const QString utf16Input =
            QStringLiteral("x=vorher\r\n[Tolvex]\r\n Name = Jörg \U0001F600\r\n");
        const QString utf16Output = QStringLiteral("[Tolvex]\nName=Jörg \U0001F600\n\n");
        QTest::newRow("UTF-16 LE round trip")
            << true << Utf16(QStringConverter::Utf16LE, utf16Input)
            << Utf16(QStringConverter::Utf16LE, utf16Output);
        QTest::newRow("UTF-16 BE round trip")
            << true << Utf16(QStringConverter::Utf16BE, utf16Input)
            << Utf16(QStringConverter::Utf16BE, utf16Output);
        // Lookups ignore letter case, yet duplicate sections and keys are written back as they
        // were, with nothing merged or dropped.
        QTest::newRow("duplicate sections and keys are kept")
            << true << QByteArray("[Tolvex]\nHostname=a\nhostname=b\n[tolvex]\nHostname=c\n")
            << Bom + "[Tolvex]\nHostname=a\nhostname=b\n\n[tolvex]\nHostname=c\n\n";
        // A bracket line with text after ] opens no section. The first one and its key lie before
        // any section and are dropped. The second stays as a plain line inside [A].
        QTest::newRow("text after ] opens no section")
            << true << QByteArray("[B] vorne\ny=0\n[A]\nx=1\n[B] ; Notiz\ny=2\n")
            << Bom + "[A]\nx=1\n[B] ; Notiz\ny=2\n\n";
        // Only the first = splits key from value. The trimmed value keeps its inner = signs and
        // blanks.
        QTest::newRow("value containing =")
            << true << QByteArray("[A]\nk = a=b = c \n") << Bom + "[A]\nk=a=b = c\n\n";
        // Once comments and blanks are dropped nothing is left, so the normal form is the mark
        // alone.
        QTest::newRow("only comments and blanks")
            << true << QByteArray("; nichts\r\n\r\n   \n") << Bom;

        // Text the load gave up on stays on disk: the file keeps its bytes.
        const QByteArray settings("[Tolvex]\nBenutzername=max\n");
        // The load stops at the NUL and uses what came before. Having given up on text, the
        // write-back keeps the file, so y=2 and [B] are not lost.
        const QByteArray textAfterNul = Bom + "[A]\nx=1\n" + '\0' + "y=2\n[B]\n";
        QTest::newRow("text after a NUL") << true << textAfterNul << textAfterNul;
        // Zeroed blocks after valid text, such as a crash can leave: the file keeps all 4096 NULs.
        QTest::newRow("NUL block after a power loss")
            << true << settings + QByteArray(4096, '\0') << settings + QByteArray(4096, '\0');
        // A second mark stops the load, so the file keeps its bytes.
        QTest::newRow("doubled UTF-8 mark") << true << Bom + Bom + settings << Bom + Bom + settings;
        // A control character before the first line stops the load at once, so nothing is
        // rewritten.
        QTest::newRow("control character before the section")
            << true << "\x7F" + settings << "\x7F" + settings;
        // UTF-16 bytes with their two-byte mark cut off. Without the mark they are not read as
        // UTF-16, and the file keeps them.
        const QByteArray utf16WithoutMark =
            Utf16(QStringConverter::Utf16LE, QString::fromLatin1(settings)).sliced(2);
        QTest::newRow("UTF-16 without a mark") << true << utf16WithoutMark << utf16WithoutMark;
        // A file of another kind comes back byte for byte, so a read through a path pointing at it
        // does not wipe it.
        const QByteArray otherFormat("root:x:0:0:root:/root:/bin/bash\nkey=value\n");
        QTest::newRow("a file of another format") << true << otherFormat << otherFormat;
    }
    void writeBackNormalForm()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        if (present)
            WriteFileBytes(filePath_, input);
        // The constructor loads; Release alone writes back, with no value changed in between.
        IniFile ini(filePath_);
        ini.Release();
        QCOMPARE(ReadFileBytes(filePath_), output);
    }

    // Another running copy writes the file between a load and its Release. A read's write-back
    // then leaves that newer file as it is; a save writes what the user chose.
    void writeBackLeavesANewerFile_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("meanwhile"); // empty: the file is removed
        QTest::addColumn<bool>("save");
        QTest::addColumn<QByteArray>("output");
        // What the other copy wrote, already in normal form.
        const QByteArray saved = Bom + "[Tolvex]\nBenutzername=moritz\nEinstellungen=Ja\n\n";
        QTest::newRow("read of a file not in normal form, saved since")
            << true << saved << false << saved;
        QTest::newRow("read of a missing file, saved since") << false << saved << false << saved;
        // The file is removed before Release. The write-back must not bring it back, so the result
        // is unreadable and the directory is empty.
        QTest::newRow("read of a file not in normal form, removed since")
            << true << QByteArray() << false << QByteArray("<unreadable>");
        // A save does not merge: the result is the loaded content plus the new Hostname, and the
        // other copy's changes are gone.
        QTest::newRow("save over a file saved since")
            << true << saved << true << Bom + "[Tolvex]\nBenutzername=max\nHostname=heim\n\n";
    }
    void writeBackLeavesANewerFile()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, meanwhile);
        QFETCH(bool, save);
        QFETCH(QByteArray, output);
        // CR LF line ends take the file out of normal form, so even a plain read has something to
        // write back.
        if (present)
            WriteFileBytes(filePath_, "[Tolvex]\r\nBenutzername=max\r\n");
        IniFile ini(filePath_);
        if (save)
            ini.WriteString("Tolvex", "Hostname", "heim");

        // An empty meanwhile value means removal. Otherwise WriteSettingsFile writes the other
        // copy's newer file.
        if (meanwhile.isEmpty())
            QCOMPARE(::unlink(filePath_.constData()), 0);
        else
            WriteSettingsFile(filePath_, meanwhile);
        ini.Release();
        QCOMPARE(ReadFileBytes(filePath_), output);
        // No temporary file stays behind: one entry when the settings file exists, none when it
        // was removed.
        QCOMPARE(DirectoryEntries(dir_->path()).size(), output == "<unreadable>" ? 0 : 1);
    }

    // A file already in normal form is not written at all: same inode, same times.
    void normalFileIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("saveSameValue");
        const QByteArray settings = Bom + "[Tolvex]\nBenutzername=max\nUpdateIntervall=5\n\n";
        QTest::newRow("read") << settings << false;
        QTest::newRow("read of the mark only") << Bom << false;
        // UTF-16 text in normal form also counts as normal and is not converted to UTF-8.
        QTest::newRow("read of UTF-16")
            << Utf16(QStringConverter::Utf16LE, QStringLiteral("[Tolvex]\nHostname=heim\n\n"))
            << false;
        // Saving a value equal to the stored one changes no bytes, so nothing is written.
        QTest::newRow("save of the value already there") << settings << true;
    }
    void normalFileIsLeftAlone()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, saveSameValue);
        WriteFileBytes(filePath_, input);
        // A time in the past, so that any write shows, however coarse the file system's clock.
        const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        // Sets access and modification times. The change time this call updates is captured by the
        // stat that follows.
        QCOMPARE(::utimensat(AT_FDCWD, filePath_.constData(), past, 0), 0);
        struct stat before;
        QCOMPARE(::stat(filePath_.constData(), &before), 0);

        IniFile ini(filePath_);
        if (saveSameValue)
            ini.WriteString("Tolvex", "Benutzername", "max");
        ini.Release();
        struct stat after;
        QCOMPARE(::stat(filePath_.constData(), &after), 0);
        // The same inode rules out replacement by rename. The change time, equal to the nanosecond
        // and not settable by the test, rules out any write or metadata change.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        QCOMPARE(ReadFileBytes(filePath_), input);
    }

    // A file of exactly the reader's ceiling whose normal form is longer: the read keeps it as it
    // is, so that it is read again the next time instead of growing past the ceiling.
    void fileAtTheCeilingStaysReadable()
    {
        const QByteArray header("[Tolvex]\nHostname=");
        // Header, filler and newline add up to exactly MaxSettingsFileSize bytes. The normal form
        // adds the mark and a closing empty line, which would pass the ceiling.
        const QByteArray atCeiling =
            header + QByteArray(MaxSettingsFileSize - header.size() - 1, 'h') + '\n';
        WriteFileBytes(filePath_, atCeiling);
        // A second round shows the file still loads after the first Release refused to rewrite it.
        for (int read = 0; read < 2; ++read) {
            IniFile ini(filePath_);
            QCOMPARE(ini.ReadString("Tolvex", "Hostname", QString()).size(),
                     MaxSettingsFileSize - header.size() - 1);
            // Release throws rather than write a file the next load could not read.
            QVERIFY_THROWS_EXCEPTION(SettingsFileError, ini.Release());
        }
        QCOMPARE(ReadFileBytes(filePath_), atCeiling);
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    void damagedFileGivesWhatItHoldsAndASaveNormalisesIt()
    {
        // Sixty-four NULs follow a last line that has no newline. The load keeps the text before
        // them.
        const QByteArray damaged =
            "[Tolvex]\nBenutzername=max\nHostname=heim" + QByteArray(64, '\0');
        WriteFileBytes(filePath_, damaged);
        {
            IniFile read(filePath_);
            QCOMPARE(read.ReadString("Tolvex", "Benutzername", QString()), QStringLiteral("max"));
            QCOMPARE(read.ReadString("Tolvex", "Hostname", QString()), QStringLiteral("heim"));
            // The read gave up on the NULs, so its write-back leaves the damaged bytes alone.
            read.Release();
        }
        QCOMPARE(ReadFileBytes(filePath_), damaged);

        // A save, unlike a read, rewrites the file in normal form: the NULs are dropped and the
        // new key is appended.
        IniFile save(filePath_);
        save.WriteString("Tolvex", "Einstellungen", "Ja");
        save.Release();
        QCOMPARE(ReadFileBytes(filePath_),
                 Bom + "[Tolvex]\nBenutzername=max\nHostname=heim\nEinstellungen=Ja\n\n");
    }

    // LF, CR or NUL would end the value's line when written. The LF row shows a value that would
    // add a further key.
    void valueThatWouldBreakItsLineIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("LF") << QStringLiteral("demo\nEinstellungen=Nein");
        QTest::newRow("CR") << QStringLiteral("demo\r");
        QTest::newRow("NUL") << QStringLiteral("demo") + QChar(u'\0') + QStringLiteral("rest");
    }
    void valueThatWouldBreakItsLineIsRefused()
    {
        QFETCH(QString, value);
        IniDocument document = IniDocument::FromBytes("[Tolvex]\nBenutzername=alt\n");
        // The refused write throws before changing anything, so ToBytes still shows the old value.
        QVERIFY_THROWS_EXCEPTION(SettingsFileError,
                                 document.WriteString("Tolvex", "Benutzername", value));
        QCOMPARE(document.ToBytes(), Bom + "[Tolvex]\nBenutzername=alt\n\n");
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Section and key match in any letter case, and blanks around the stored value are trimmed
        // on load.
        QTest::newRow("other letter case") << "Tolvex"
                                           << "Benutzername"
                                           << "max";
        // Of two keys that differ only in case, the first one in the section is returned.
        QTest::newRow("first of two keys") << "tolvex"
                                           << "hostname"
                                           << "erster";
        // An empty value counts as present, so the empty string is returned, not the default.
        QTest::newRow("empty value is no default") << "Tolvex"
                                                   << "Leer"
                                                   << "";
        QTest::newRow("value containing =") << "Tolvex"
                                            << "Wert"
                                            << "a=b";
        // A line without = is kept but is never found as a key.
        QTest::newRow("line without = is no key") << "Tolvex"
                                                  << "ohne Gleich"
                                                  << "D";
        // Keys before the first section belong to no section and cannot be read.
        QTest::newRow("key before the first section") << "Tolvex"
                                                      << "vorher"
                                                      << "D";
        // [Andere] ; x has text after ], so Passwort still belongs to the first section. That
        // section is searched first, so the later one's Passwort is never reached.
        QTest::newRow("a bracket line with trailing text keeps the section open; "
                      "the repeated section is never read")
            << "Tolvex"
            << "Passwort"
            << "versteckt";
        QTest::newRow("missing section") << "Fehlt"
                                         << "Leer"
                                         << "D";
        QTest::newRow("missing key") << "Tolvex"
                                     << "Fehlt"
                                     << "D";
    }
    void lookup()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const IniDocument document = IniDocument::FromBytes(
            "vorher=1\n[tOLVEX]\nbenutzername = max \nHostname=erster\nHOSTNAME=zweiter\nLeer=\n"
            "Wert= a=b \nohne Gleich\n[Andere] ; x\nPasswort=versteckt\n"
            "[Tolvex]\nPasswort=zweite Sektion\n");
        // Every miss returns the default D given here.
        QCOMPARE(document.ReadString(section, key, QStringLiteral("D")), value);
    }

    void readIntegerAppliesTheRule()
    {
        const IniDocument document =
            IniDocument::FromBytes("[Tolvex]\nUpdateIntervall = 0x10\nLeer=\nText=5min\n");
        // ReadInteger passes the found text through the integer rule: 0x10 gives 16. An empty,
        // non-numeric or missing value gives the default.
        QCOMPARE(document.ReadInteger("tolvex", "updateintervall", 1), 16);
        QCOMPARE(document.ReadInteger("Tolvex", "Leer", 1), 1);
        QCOMPARE(document.ReadInteger("Tolvex", "Text", 1), 1);
        QCOMPARE(document.ReadInteger("Tolvex", "Fehlt", 7), 7);
    }

    void writeString_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("output");
        // The first match is replaced and renamed to the caller's letter case; later duplicates
        // stay.
        QTest::newRow("replaces the first match in the caller's letter case")
            << QByteArray("[tolvex]\nhostname=a\nHostname=b\n") << "Tolvex"
            << "HostName"
            << "c" << Bom + "[tolvex]\nHostName=c\nHostname=b\n\n";
        // Only the first matching section is used. A key missing there is appended to it, even
        // though a later duplicate section has that key.
        QTest::newRow("appends to the first matching section")
            << QByteArray("[Tolvex]\nA=1\n[Tolvex]\nB=2\n") << "TOLVEX"
            << "B"
            << "3" << Bom + "[Tolvex]\nA=1\nB=3\n\n[Tolvex]\nB=2\n\n";
        // A missing section is added at the end, after an empty line closing the one before it.
        QTest::newRow("adds the section at the end")
            << QByteArray("[Andere]\nx=1\n") << "Tolvex"
            << "Benutzername"
            << "max" << Bom + "[Andere]\nx=1\n\n[Tolvex]\nBenutzername=max\n\n";
        // The value is stored exactly as given, blanks and = included.
        QTest::newRow("value stored unchanged")
            << QByteArray() << "Tolvex"
            << "Benutzername"
            << " max = x " << Bom + "[Tolvex]\nBenutzername= max = x \n\n";
    }
    void writeString()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, output);
        IniDocument document = IniDocument::FromBytes(input);
        document.WriteString(section, key, value);
        // Read back before any reload, the value is exactly as written.
        QCOMPARE(document.ReadString(section, key, QString()), value);
        QCOMPARE(document.ToBytes(), output);
        // Blanks around a value do not survive the next load.
        QCOMPARE(IniDocument::FromBytes(output).ReadString(section, key, QString()),
                 value.trimmed());
    }

    // Keys are written in call order, WriteInteger writes decimal text, the new file gets mode
    // 0600 and no temporary file remains.
    void firstSaveOnMissingFile()
    {
        IniFile ini(filePath_);
        ini.WriteString("Tolvex", "Benutzername", "max");
        ini.WriteString("Tolvex", "Passwort", "717273");
        ini.WriteString("Tolvex", "Hostname", "heim.example");
        ini.WriteString("Tolvex", "Einstellungen", "Ja");
        ini.WriteInteger("Tolvex", "UpdateIntervall", 5);
        ini.Release();
        QCOMPARE(ReadFileBytes(filePath_), Bom + "[Tolvex]\nBenutzername=max\nPasswort=717273\n"
                                                 "Hostname=heim.example\nEinstellungen=Ja\n"
                                                 "UpdateIntervall=5\n\n");
        QCOMPARE(Mode(path_), mode_t(0600));
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    void writeIntegerIsDecimal()
    {
        // A default-constructed document is empty; the first write creates the section.
        IniDocument document;
        document.WriteInteger("A", "n", -300);
        document.WriteInteger("A", "m", 0);
        QCOMPARE(document.ToBytes(), Bom + "[A]\nn=-300\nm=0\n\n");
    }

    // Rewriting an existing file keeps its mode, here 0644, instead of the 0600 that new files
    // get.
    void existingFileKeepsItsPermissions()
    {
        WriteFileBytes(filePath_, "[A]\nx=1\n");
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadGroup | QFile::ReadOther));
        IniFile ini(filePath_);
        ini.WriteString("A", "x", "2");
        ini.Release();
        QCOMPARE(ReadFileBytes(filePath_), Bom + "[A]\nx=2\n\n");
        QCOMPARE(Mode(path_), mode_t(0644));
    }

    void writesThroughSymbolicLink()
    {
        QVERIFY(QDir(dir_->path()).mkdir("echt"));
        const QString target = dir_->filePath("echt/Settings.cfg");
        WriteFileBytes(QFile::encodeName(target), "[A]\nx=1\n");
        // The link target is relative to the link's own directory.
        QCOMPARE(::symlink("echt/Settings.cfg", QFile::encodeName(path_).constData()), 0);

        IniFile ini(filePath_);
        ini.WriteString("A", "x", "2");
        ini.Release();
        // The link is still a link and its target holds the new bytes, so the store writes the
        // file the link points to. The target directory gains no stray file.
        QVERIFY(QFileInfo(path_).isSymLink());
        QCOMPARE(ReadFileBytes(QFile::encodeName(target)), Bom + "[A]\nx=2\n\n");
        QCOMPARE(DirectoryEntries(dir_->filePath("echt")), QStringList{"Settings.cfg"});
    }

    // Changes reach disk only through Release. The destructor writes nothing, so even the missing
    // file is not created.
    void destroyingWithoutReleaseWritesNothing()
    {
        {
            IniFile ini(filePath_);
            ini.WriteString("Tolvex", "Benutzername", "max");
        }
        QVERIFY(!QFile::exists(path_));
    }

    // Bytes that are not valid UTF-8, or UTF-16 of odd length, make the constructor throw instead
    // of giving up on part of the text.
    void invalidBytesFailTheLoad_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("single-byte umlaut") << QByteArray("[Tolvex]\nBenutzername=J\xF6rg\n");
        QTest::newRow("cut-off sequence at the end") << QByteArray("[A]\nk=\xC3\xA4\xE2\x82");
        QTest::newRow("invalid after the mark") << Bom + "[A]\nk=\xFF\n";
        // Invalid bytes after a NUL still fail the load, so the check covers the whole file, not
        // just the text before the NUL.
        QTest::newRow("invalid after a NUL") << Bom + "[A]\n" + '\0' + "\xFF";
        QTest::newRow("odd UTF-16 byte count") << QByteArray::fromHex("FFFE5B0041");
    }
    void invalidBytesFailTheLoad()
    {
        QFETCH(QByteArray, input);
        WriteFileBytes(filePath_, input);
        QVERIFY_THROWS_EXCEPTION(SettingsFileError, IniFile{filePath_});
        // A failed load leaves the file untouched.
        QCOMPARE(ReadFileBytes(filePath_), input);
    }

    void unreadableFileFailsTheLoad()
    {
        WriteFileBytes(filePath_, "[A]\nx=1\n");
        // With only the owner's write bit left, the load must throw rather than treat the file as
        // missing and empty.
        QVERIFY(QFile::setPermissions(path_, QFile::WriteOwner));
        UnprivilegedScope unprivileged({dir_->path(), path_});
        QVERIFY_THROWS_EXCEPTION(SettingsFileError, IniFile{filePath_});
    }

    // A directory at the path loads as an empty document, so reads give defaults. Release throws
    // and leaves the directory in place.
    void directoryAtThePathIsEmptyButCannotBeReplaced()
    {
        QVERIFY(QDir(dir_->path()).mkdir("Settings.cfg"));
        IniFile ini(filePath_);
        QCOMPARE(ini.ReadInteger("Tolvex", "UpdateIntervall", 1), 1);
        QVERIFY_THROWS_EXCEPTION(SettingsFileError, ini.Release());
        QVERIFY(QFileInfo(path_).isDir());
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    void pipeAtThePathIsRefusedWithoutWaiting()
    {
        // Nobody writes into the pipe: a blocking open or read would never return.
        QVERIFY(::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0);
        // The constructor throws for a FIFO instead of blocking in open or read.
        QVERIFY_THROWS_EXCEPTION(SettingsFileError, IniFile{filePath_});
    }

    void readOnlyFileKeepsItsBytes()
    {
        const QByteArray original("[Tolvex]\r\nBenutzername = max\r\n");
        WriteFileBytes(filePath_, original);
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup));
        {
            UnprivilegedScope unprivileged({dir_->path(), path_});
            IniFile ini(filePath_);
            // Reading still works on a file the process may not write. The save's Release throws,
            // and the original bytes and the directory listing stay unchanged.
            QCOMPARE(ini.ReadString("Tolvex", "Benutzername", QString()), QStringLiteral("max"));
            ini.WriteString("Tolvex", "Benutzername", "neu");
            QVERIFY_THROWS_EXCEPTION(SettingsFileError, ini.Release());
        }
        QCOMPARE(ReadFileBytes(filePath_), original);
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    void readOnlyDirectoryLeavesFileMissing()
    {
        // The owner may list and enter the directory but not create entries, so the write-back of
        // a missing file has nowhere to go.
        QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            UnprivilegedScope unprivileged({dir_->path()});
            IniFile ini(filePath_);
            QVERIFY_THROWS_EXCEPTION(SettingsFileError, ini.Release());
        }
        QVERIFY(QFile::setPermissions(dir_->path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The failed Release left neither the settings file nor a temporary file.
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{});
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
