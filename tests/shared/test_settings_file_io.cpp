#include "shared/settings_file_io.h"
#include "shared/settings_store.h"
#include "support/file_bytes.h"
#include "support/unprivileged_scope.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Neither root's nor nobody's group, so that only root can hand it out.
constexpr gid_t SharedGroup = 4711;

struct stat Status(const QByteArray& path)
{
    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0)
        qFatal("stat failed");
    return status;
}

void SetOwner(const QByteArray& path, uid_t owner, gid_t group, mode_t mode)
{
    QCOMPARE(::chown(path.constData(), owner, group), 0);
    QCOMPARE(::chmod(path.constData(), mode), 0);
}

} // namespace

class TestSettingsFileIo : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> dir_;
    QByteArray path_;

    // Owner, group and mode of the file as they were, with the new bytes in it.
    void VerifyKept(const struct stat& before, const QByteArray& bytes)
    {
        const struct stat after = Status(path_);
        QCOMPARE(ReadFileBytes(path_), bytes);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

private slots:
    void init()
    {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = QFile::encodeName(dir_->filePath(QStringLiteral("Settings.cfg")));
    }

    void newFileIsOwnerOnly()
    {
        WriteSettingsFile(path_, "neu");
        QCOMPARE(ReadFileBytes(path_), QByteArray("neu"));
        QCOMPARE(Status(path_).st_mode & 07777, mode_t(0600));
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    // Run through sudo, the program must not take a user's file over.
    void rootKeepsAnotherUsersOwnerGroupAndMode()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to hand the file to another user");
        WriteFileBytes(path_, "alt");
        SetOwner(path_, UnprivilegedScope::Nobody, SharedGroup, 0640);
        const struct stat before = Status(path_);
        WriteSettingsFile(path_, "neu");
        VerifyKept(before, "neu");
    }

    void hardLinkStaysOneFile()
    {
        WriteFileBytes(path_, "alt");
        const QByteArray other = QFile::encodeName(dir_->filePath("Kopie.cfg"));
        QCOMPARE(::link(path_.constData(), other.constData()), 0);
        const struct stat before = Status(path_);

        WriteSettingsFile(path_, "neu, länger als vorher");
        QCOMPARE(ReadFileBytes(other), QByteArray("neu, länger als vorher"));
        QCOMPARE(Status(path_).st_ino, before.st_ino);
        QCOMPARE(Status(path_).st_nlink, nlink_t(2));

        // A shorter text leaves nothing of the longer one behind.
        WriteSettingsFile(path_, "kurz");
        QCOMPARE(ReadFileBytes(other), QByteArray("kurz"));
    }

    // A file prepared for the user in a folder only root may change.
    void writableFileInFolderThatIsNot()
    {
        WriteFileBytes(path_, "alt und lang");
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
        struct stat before
        {
        };
        {
            // Only the file becomes nobody's: the folder stays root's.
            UnprivilegedScope unprivileged({QFile::decodeName(path_)});
            before = Status(path_);
            WriteSettingsFile(path_, "neu");
        }
        VerifyKept(before, "neu");
    }

    // The writer may not give the new file the old one's group, so it rewrites in place.
    void groupThatCannotBeGivenIsKept()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to prepare a group the writer is no member of");
        WriteFileBytes(path_, "alt");
        SetOwner(path_, UnprivilegedScope::Nobody, SharedGroup, 0660);
        SetOwner(QFile::encodeName(dir_->path()), UnprivilegedScope::Nobody, 0, 0700);
        const struct stat before = Status(path_);
        {
            UnprivilegedScope unprivileged({});
            WriteSettingsFile(path_, "neu");
        }
        VerifyKept(before, "neu");
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << MaxSettingsFileSize << true;
        QTest::newRow("one byte above") << MaxSettingsFileSize + 1 << false;
        QTest::newRow("2 GiB, sparse") << (qint64(2) << 30) << false;
    }
    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        {
            QFile file(QFile::decodeName(path_));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        QElapsedTimer clock;
        clock.start();
        if (read)
            QCOMPARE(ReadFileIfPresent(path_)->size(), size);
        else
            QVERIFY_THROWS_EXCEPTION(SettingsFileError, ReadFileIfPresent(path_));
        // Refused by its size, not after reading it.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(QFileInfo(QFile::decodeName(path_)).size(), size);
    }

    // Argument 0 with a folder name in a single-byte code page, as found on old disks.
    void folderNameThatIsNotUtf8()
    {
        const QByteArray folder = QFile::encodeName(dir_->path()) + "/Gr\xFC\xDF"
                                                                    "e";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray path = SettingsPath(folder + "/tolvex-client");
        QCOMPARE(path, folder + "/Settings.cfg");

        WriteSettingsFile(path, "[Tolvex]\nBenutzername=max\n");
        IniFile ini(path);
        QCOMPARE(ini.ReadString("Tolvex", "Benutzername", QString()), QStringLiteral("max"));
        ini.Release();
        QCOMPARE(ReadFileBytes(path), "\xEF\xBB\xBF[Tolvex]\nBenutzername=max\n\n");
    }
};

QTEST_GUILESS_MAIN(TestSettingsFileIo)
#include "test_settings_file_io.moc"
