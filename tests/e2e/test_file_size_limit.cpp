// The real program under a file size limit smaller than its settings file, as `ulimit -f` or
// `prlimit --fsize` sets one: the read at the start cannot write the file back, and the program
// must neither die in the middle of that write nor leave the file torn or a temporary file behind.

#include "support/closed_port.h"
#include "support/file_bytes.h"
#include "support/program_files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t FileSizeLimit = 64;

} // namespace

class TestFileSizeLimit : public QObject
{
    Q_OBJECT

private slots:
    void readAtTheStartKeepsTheFileWhole_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::newRow("rewritten in place") << true;
        QTest::newRow("replaced by rename") << false;
    }
    void readAtTheStartKeepsTheFileWhole()
    {
        QFETCH(bool, hardLinked);
        // The update at the start is refused, which ends the program once it has read the file.
        const ClosedPort service(SERVICE_PORT);
        const QTemporaryDir dir;
        // Complete settings with CR LF line ends, so that the read writes back their normal form.
        QByteArray settings = CompleteSettingsFile(QStringLiteral("demo"), QStringLiteral("geheim"),
                                                   QStringLiteral("heim.tolvex.example"), 1);
        settings.replace("\n", "\r\n");
        const QString program =
            CopyProgramBesideSettings(QStringLiteral(CLIENT_PROGRAM), dir, settings);
        QVERIFY(!program.isEmpty());
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("Settings.cfg")));
        QStringList entries = {QStringLiteral("Settings.cfg"), QStringLiteral("tolvex-client")};
        if (hardLinked) {
            QCOMPARE(::link(path.constData(), QFile::encodeName(dir.filePath("Kopie.cfg")).data()),
                     0);
            entries.prepend(QStringLiteral("Kopie.cfg"));
        }

        QProcess run;
        run.setChildProcessModifier([] {
            const struct rlimit limit = {FileSizeLimit, FileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Whatever this test inherited: the program has to ignore the signal itself.
            std::signal(SIGXFSZ, SIG_DFL);
        });
        run.setWorkingDirectory(dir.path());
        run.start(program, {});
        QVERIFY2(run.waitForFinished(30000), "the program did not end");

        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        const QString report = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(report.contains(QStringLiteral("Keine Verbindung zu 127.0.0.1 möglich")),
                 qPrintable(report));
        QCOMPARE(ReadFileBytes(path), settings);
        QCOMPARE(DirectoryEntries(dir.path()), entries);
    }
};

QTEST_GUILESS_MAIN(TestFileSizeLimit)
#include "test_file_size_limit.moc"
