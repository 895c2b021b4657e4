// Faults that a disk gives only when it breaks: a sync that fails, writes that fail after it, and a
// close that reports an error after the sync succeeded. This program defines fsync, pwrite and
// close itself, in front of the C library's, so that the settings writer meets these faults on
// real files and needs no hook for them.

#include "shared/settings_file_io.h"
#include "shared/settings_store.h"
#include "support/file_bytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <unistd.h>

namespace {

enum class Fault
{
    None,
    SyncFailsOnce,
    // Every sync and write fails from the first sync on.
    DiskBreaksAtSync,
    // Every close that succeeds reports an error all the same.
    CloseFails,
};

Fault injected = Fault::None;
bool syncFailed = false;

template <class Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// What a call that the disk fails returns.
int Failed()
{
    errno = EIO;
    return -1;
}

const QByteArray OldBytes = "\xEF\xBB\xBF[Tolvex]\nBenutzername=max\n\n";
const QByteArray NewBytes = "\xEF\xBB\xBF[Tolvex]\nBenutzername=moritz\nEinstellungen=Ja\n\n";

} // namespace

extern "C" int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    const bool fails =
        (injected == Fault::SyncFailsOnce && !syncFailed) || injected == Fault::DiskBreaksAtSync;
    if (fails) {
        syncFailed = true;
        return Failed();
    }
    return next(fd);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (injected == Fault::DiskBreaksAtSync && syncFailed)
        return Failed();
    return next(fd, data, size, offset);
}

extern "C" int close(int fd)
{
    static const auto next = Next<int (*)(int)>("close");
    const int result = next(fd);
    if (injected == Fault::CloseFails && result == 0)
        return Failed();
    return result;
}

class TestSettingsWriteFaults : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> dir_;
    QByteArray path_;

    // The message of the write's failure under the fault, or nothing when it succeeded.
    std::optional<QString> WriteUnder(Fault fault, const QByteArray& bytes)
    {
        injected = fault;
        syncFailed = false;
        std::optional<QString> failure;
        try {
            WriteSettingsFile(path_, bytes);
        } catch (const SettingsFileError& error) {
            failure = error.Message();
        }
        injected = Fault::None;
        return failure;
    }

    void LinkASecondName()
    {
        QCOMPARE(::link(path_.constData(), QFile::encodeName(dir_->filePath("Kopie.cfg")).data()),
                 0);
    }

private slots:
    void init()
    {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = QFile::encodeName(dir_->filePath("Settings.cfg"));
        WriteFileBytes(path_, OldBytes);
    }

    // A rewrite in place whose sync fails puts the old bytes back; where that fails too, the
    // message does not pass the file off as kept.
    void failedPutBackSaysTheFileMayBeDamaged_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("the sync fails once") << int(Fault::SyncFailsOnce) << false;
        QTest::newRow("the disk breaks at the sync") << int(Fault::DiskBreaksAtSync) << true;
    }
    void failedPutBackSaysTheFileMayBeDamaged()
    {
        QFETCH(int, fault);
        QFETCH(bool, damaged);
        LinkASecondName();

        const std::optional<QString> failure = WriteUnder(Fault(fault), NewBytes);
        QVERIFY(failure);
        QVERIFY2(failure->contains(QFile::decodeName(path_)), qPrintable(*failure));
        QVERIFY2(failure->contains(QString::fromLocal8Bit(std::strerror(EIO))),
                 qPrintable(*failure));
        QCOMPARE(failure->contains(u"möglicherweise beschädigt"), damaged);
        if (!damaged)
            QCOMPARE(ReadFileBytes(path_), OldBytes);
    }

    // Once the sync has succeeded the new bytes are on disk: a close that reports an error then
    // is no failed write.
    void closeErrorAfterTheSyncIsNoFailure_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::newRow("rewritten in place") << true;
        QTest::newRow("replaced by rename") << false;
    }
    void closeErrorAfterTheSyncIsNoFailure()
    {
        QFETCH(bool, hardLinked);
        if (hardLinked)
            LinkASecondName();

        QCOMPARE(WriteUnder(Fault::CloseFails, NewBytes), std::nullopt);
        QCOMPARE(ReadFileBytes(path_), NewBytes);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWriteFaults)
#include "test_settings_write_faults.moc"
