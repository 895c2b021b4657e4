// The last-chance report of a failure that escapes before the event loop runs, and the start of
// the real program where no display can be opened.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

Run RunToEnd(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The report out of everything the program wrote to standard error (Qt may warn before it).
QString ReportIn(const QByteArray& standardError)
{
    const QString all = QString::fromUtf8(standardError);
    const qsizetype start = all.indexOf(QStringLiteral("Ausnahme "));
    return start < 0 ? all : all.mid(start);
}

// A display number that no X server on this machine serves: no socket, no lock file.
QString UnusedDisplay()
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray socketList = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : "";
    for (int number = 4000; number < 4100; ++number) {
        const QString name = QString::number(number);
        if (!socketList.contains("/.X11-unix/X" + name.toLatin1() + '\n') &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(name)))
            return QLatin1Char(':') + name;
    }
    return {};
}

} // namespace

class TestStartupFailure : public QObject
{
    Q_OBJECT
private slots:
    void reportsRaiseSiteOnStandardErrorAndExitsWithOne();
    void writesControlCharactersVisibly();
    void noDisplayGivesOneLineAndExitCodeOne_data();
    void noDisplayGivesOneLineAndExitCodeOne();
};

void TestStartupFailure::reportsRaiseSiteOnStandardErrorAndExitsWithOne()
{
    const Run run = RunToEnd(QStringLiteral(FAILING_STARTUP_PROGRAM), {});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.standardOutput.isEmpty());

    const QString report = ReportIn(run.standardError);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Ausnahme ConvertError in Modul failing_startup_program "
                                          "bei 0x([0-9a-f]+):\n'x' ist kein gültiger Wert\\.\n$"))
            .match(report);
    QVERIFY2(match.hasMatch(), qPrintable(report));

    // The address lies in the function that raised the failure, not in the error's constructor.
    const Run range = RunToEnd(QStringLiteral(FAILING_STARTUP_PROGRAM), {"--raiser-range"});
    QCOMPARE(range.exitCode, 0);
    const QList<QByteArray> bounds = range.standardOutput.trimmed().split(' ');
    QCOMPARE(bounds.size(), 2);
    const qulonglong address = match.captured(1).toULongLong(nullptr, 16);
    QVERIFY2(
        bounds[0].toULongLong(nullptr, 16) <= address &&
            address < bounds[1].toULongLong(nullptr, 16),
        qPrintable(QStringLiteral("%1 not in %2").arg(match.captured(1), range.standardOutput)));
}

void TestStartupFailure::writesControlCharactersVisibly()
{
    // A program file name and a message (say, a service's status line) that would set the
    // terminal's title, clear it, ring, go back to the line's start, and start a C1 sequence.
    QTemporaryDir directory;
    const QString program = directory.filePath(QString::fromUtf8("failing\x1B[31mprogram"));
    QVERIFY(QFile::copy(QStringLiteral(FAILING_STARTUP_PROGRAM), program));
    const QString message =
        QString::fromUtf8("HTTP/1.1 500 \x1B]0;Titel\x07\x1B[2J\rFehler\t\x7F\xC2\x9B"
                          "1m Ende");

    const Run run = RunToEnd(program, {message});

    QCOMPARE(run.exitCode, 1);
    const QString report = ReportIn(run.standardError);
    const QRegularExpression expected(QStringLiteral(
        "^Ausnahme ConvertError in Modul failing\\\\x1B\\[31mprogram bei 0x[0-9a-f]+:\n"
        "HTTP/1\\.1 500 \\\\x1B\\]0;Titel\\\\x07\\\\x1B\\[2J\\\\x0DFehler\\\\x09\\\\x7F\\\\x9B1m "
        "Ende\\.\n$"));
    QVERIFY2(expected.match(report).hasMatch(), qPrintable(report));
}

void TestStartupFailure::noDisplayGivesOneLineAndExitCodeOne_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display named") << QString();
    QTest::newRow("display without a server") << UnusedDisplay();
}

void TestStartupFailure::noDisplayGivesOneLineAndExitCodeOne()
{
    QFETCH(QString, display);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);

    const Run run = RunToEnd(QStringLiteral(CLIENT_PROGRAM), {}, environment);

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.standardError),
             QString::fromUtf8("Es konnte keine Anzeige geöffnet werden.\n"));
    QVERIFY(run.standardOutput.isEmpty());
}

QTEST_MAIN(TestStartupFailure)
#include "test_startup_failure.moc"
