#include "shared/settings_file_io.h"
#include "shared/settings_store.h"
#include "support/file_bytes.h"
#include "support/small_disk.h"
#include "support/unprivileged_scope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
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

// A settings file of 4,082 bytes, and its saved form, which crosses the end of its first 4 KiB
// block.
const QByteArray OldFile =
    "\xEF\xBB\xBF[Tolvex]\nBenutzername=max\nHostname=" + QByteArray(4042, 'h') + "\n\n";
const QByteArray NewFile =
    "\xEF\xBB\xBF[Tolvex]\nBenutzername=max\nHostname=" + QByteArray(4042, 'h') +
    "\nEinstellungen=Ja\nUpdateIntervall=5\n\n";

// The message of the failure that call raises, or nothing when it raises none.
template <class Call> std::optional<QString> FailureOf(Call call)
{
    try {
        call();
        return std::nullopt;
    } catch (const SettingsFileError& error) {
        return error.Message();
    }
}

// The first argument that makes this program a writer for concurrentCopiesNeverTearTheFile.
const char WriterArgument[] = "--schreiber";
constexpr int WritesPerWriter = 150;

// What a writer writes: a long and a short text of its own letter, so that any mix of two is none.
QByteArray WriterText(char letter, bool longText)
{
    return QByteArray(longText ? 300 * 1024 : 100 * 1024, letter);
}

// Writes its two texts in turn, as a second copy of the program saving again and again.
int RunWriter(const QByteArray& path, char letter)
{
    try {
        for (int i = 0; i < WritesPerWriter; ++i)
            WriteSettingsFile(path, WriterText(letter, i % 2 == 0));
        return 0;
    } catch (const SettingsFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// A lock held through an open file of its own, as another process holds one; released after
// releaseAfter, or kept while the object lives when that is negative.
class ForeignLock
{
public:
    ForeignLock(const QByteArray& path, int operation, std::chrono::milliseconds releaseAfter)
        : fd_(::open(path.constData(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0 || ::flock(fd_, operation | LOCK_NB) != 0)
            qFatal("cannot lock the test file");
        if (releaseAfter.count() >= 0)
            releaser_ = std::thread([this, releaseAfter] {
                std::this_thread::sleep_for(releaseAfter);
                ::flock(fd_, LOCK_UN);
            });
    }
    ~ForeignLock()
    {
        if (releaser_.joinable())
            releaser_.join();
        ::close(fd_);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

private:
    int fd_;
    std::thread releaser_;
};

// A file size limit for this process, so that a write stops part-way as on a full disk, but
// after the writer's reservation: the limit binds writes, not reservations.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // Without this the signal that comes with the refusal would end the test.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, before_.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            qFatal("setrlimit failed");
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit before_
    {
    };
    void (*previousHandler_)(int) = nullptr;
};

// A POSIX access list as the kernel stores it in system.posix_acl_access: version 2, then
// entries of tag, permissions and id, sorted by tag and id.
constexpr quint16 AclUserObj = 0x01, AclUser = 0x02, AclGroupObj = 0x04, AclMask = 0x10,
                  AclOther = 0x20;
constexpr quint32 AclNoId = 0xFFFFFFFF;
struct AclEntry
{
    quint16 tag;
    quint16 permissions;
    quint32 id;
};
QByteArray AccessList(std::initializer_list<AclEntry> entries)
{
    QByteArray bytes;
    const auto append = [&bytes](auto value) {
        value = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    append(quint32(2));
    for (const AclEntry& entry : entries) {
        append(entry.tag);
        append(entry.permissions);
        append(entry.id);
    }
    return bytes;
}

// The user nobody may read, the owning group may not (setfacl -m u:nobody:r,g::-,m::r).
const QByteArray NobodyReadsGroupDoesNot = AccessList({{AclUserObj, 6, AclNoId},
                                                       {AclUser, 4, UnprivilegedScope::Nobody},
                                                       {AclGroupObj, 0, AclNoId},
                                                       {AclMask, 4, AclNoId},
                                                       {AclOther, 0, AclNoId}});

// The attribute's value, or nothing when the file has none of that name.
std::optional<QByteArray> Attribute(const QByteArray& path, const char* name)
{
    char value[1024];
    const ssize_t length = ::getxattr(path.constData(), name, value, sizeof value);
    if (length < 0)
        return std::nullopt;
    return QByteArray(value, length);
}

bool SetAttribute(const QByteArray& path, const char* name, const QByteArray& value)
{
    return ::setxattr(path.constData(), name, value.constData(), value.size(), 0) == 0;
}

// The file's flags (as chattr shows them), or nothing where its file system has none.
std::optional<int> FileFlags(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? std::optional<int>(flags) : std::nullopt;
}

bool SetFileFlags(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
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

    QByteArray PathInDir(const char* name) const { return QFile::encodeName(dir_->filePath(name)); }

private slots:
    void init()
    {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = PathInDir("Settings.cfg");
    }

    void cleanup()
    {
        // Also what QTemporaryDir leaves: a folder whose name is not UTF-8.
        RemoveDirectoryTree(QFile::encodeName(dir_->path()));
        dir_.reset();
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

    // The writer may not give the new file the old one's group or its set-group-ID bit, so it
    // rewrites in place.
    void groupThatCannotBeGivenIsKept_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("folderGroup");
        QTest::newRow("group") << 0660 << 0700 << 0u;
        // The folder hands the new file the group, but fchmod silently drops the bit.
        QTest::newRow("set-group-ID bit") << 02660 << 02700 << uint(SharedGroup);
    }
    void groupThatCannotBeGivenIsKept()
    {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(uint, folderGroup);
        if (::geteuid() != 0)
            QSKIP("needs root to prepare a group the writer is no member of");
        WriteFileBytes(path_, "alt");
        SetOwner(path_, UnprivilegedScope::Nobody, SharedGroup, mode_t(fileMode));
        SetOwner(QFile::encodeName(dir_->path()), UnprivilegedScope::Nobody, gid_t(folderGroup),
                 mode_t(folderMode));
        struct stat before = Status(path_);
        {
            UnprivilegedScope unprivileged({});
            WriteSettingsFile(path_, "neu");
        }
        // That the file stayed the same inode shows that the rename was not taken. Kernels since
        // 6.2 clear the bit on any write by a non-member, in place too, so either state is kept.
        QCOMPARE(Status(path_).st_ino, before.st_ino);
        if ((Status(path_).st_mode & S_ISGID) == 0)
            before.st_mode &= ~mode_t(S_ISGID);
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

    // A full disk refuses the new length before a byte of the file changes.
    void fullDiskLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::newRow("rewritten in place") << true;
        QTest::newRow("replaced by rename") << false;
    }
    void fullDiskLeavesTheFileAsItWas()
    {
        QFETCH(bool, hardLinked);
        const QByteArray disk = PathInDir("Platte");
        SmallDisk tmpfs(SmallDisk::Kind::Tmpfs, disk, 64 * 1024);
        if (!tmpfs.mounted())
            QSKIP("cannot mount a small tmpfs (needs root)");
        const QByteArray path = disk + "/Settings.cfg";
        WriteFileBytes(path, OldFile);
        if (hardLinked)
            QCOMPARE(::link(path.constData(), (disk + "/Kopie.cfg").constData()), 0);
        tmpfs.FillUp("Fuellung");

        QVERIFY_THROWS_EXCEPTION(SettingsFileError, WriteSettingsFile(path, NewFile));
        QCOMPARE(ReadFileBytes(path), OldFile);
        QCOMPARE(DirectoryEntries(QFile::decodeName(disk)).size(), hardLinked ? 3 : 2);
    }

    // A reservation that runs out part-way gives back the blocks it got, so that a failed write
    // leaves the disk no fuller than it was.
    void reservationThatRunsOutIsGivenBack()
    {
        const QByteArray disk = PathInDir("Platte");
        SmallDisk ext4(SmallDisk::Kind::Ext4, disk, 2 * 1024 * 1024);
        if (!ext4.mounted())
            QSKIP("cannot mount a small ext4 image (needs root, mkfs.ext4 and a loop device)");
        const QByteArray path = disk + "/Settings.cfg";
        WriteFileBytes(path, OldFile);
        QCOMPARE(::link(path.constData(), (disk + "/Kopie.cfg").constData()), 0);
        // Room for a block or two, fewer than the new text needs.
        const QByteArray room = disk + "/Platz";
        WriteFileBytes(room, QByteArray(2048, 'x'));
        ext4.FillUp("Fuellung");
        QCOMPARE(::unlink(room.constData()), 0);
        const blkcnt_t blocks = Status(path).st_blocks;

        QVERIFY_THROWS_EXCEPTION(SettingsFileError,
                                 WriteSettingsFile(path, OldFile + QByteArray(16 * 1024, 'n')));
        QCOMPARE(ReadFileBytes(path), OldFile);
        QCOMPARE(Status(path).st_blocks, blocks);
    }

    // A write that stops part-way, after the new length was reserved, puts the old bytes back.
    void writeFailingPartWayPutsTheOldBytesBack()
    {
        WriteFileBytes(path_, OldFile);
        QCOMPARE(::link(path_.constData(), PathInDir("Kopie.cfg").constData()), 0);
        {
            FileSizeLimit limit(4096);
            QVERIFY_THROWS_EXCEPTION(SettingsFileError, WriteSettingsFile(path_, NewFile));
        }
        QCOMPARE(ReadFileBytes(path_), OldFile);
    }

    // What the reader would refuse, the writer does not write.
    void writeCeiling_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("size");
        QTest::newRow("new file at the ceiling") << false << MaxSettingsFileSize;
        QTest::newRow("new file one byte above") << false << MaxSettingsFileSize + 1;
        QTest::newRow("existing file one byte above") << true << MaxSettingsFileSize + 1;
    }
    void writeCeiling()
    {
        QFETCH(bool, present);
        QFETCH(qint64, size);
        if (present)
            WriteFileBytes(path_, "alt");
        const QByteArray bytes(size, 'x');
        if (size <= MaxSettingsFileSize) {
            WriteSettingsFile(path_, bytes);
            QCOMPARE(ReadFileIfPresent(path_), bytes);
            return;
        }
        QVERIFY(FailureOf([&] { WriteSettingsFile(path_, bytes); })->contains(u"größer als 1 MiB"));
        QCOMPARE(ReadFileBytes(path_), present ? QByteArray("alt") : QByteArray("<unreadable>"));
        QCOMPARE(DirectoryEntries(dir_->path()).size(), present ? 1 : 0);
    }

    void lockOfAnotherProgram_data()
    {
        QTest::addColumn<int>("heldLock");
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("releaseAfterMs"); // negative: kept
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("a read waits for a write") << LOCK_EX << false << 300 << true;
        QTest::newRow("a write waits for a read") << LOCK_SH << true << 300 << true;
        QTest::newRow("reads share the file") << LOCK_SH << false << -1 << true;
        QTest::newRow("a lock kept fails a read") << LOCK_EX << false << -1 << false;
        QTest::newRow("a lock kept fails a write") << LOCK_SH << true << -1 << false;
    }
    void lockOfAnotherProgram()
    {
        QFETCH(int, heldLock);
        QFETCH(bool, write);
        QFETCH(int, releaseAfterMs);
        QFETCH(bool, succeeds);
        WriteFileBytes(path_, "alt");
        ForeignLock lock(path_, heldLock, std::chrono::milliseconds(releaseAfterMs));
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> failure = FailureOf([&] {
            if (write)
                WriteSettingsFile(path_, "neu");
            else
                QCOMPARE(ReadFileIfPresent(path_), QByteArray("alt"));
        });
        const qint64 waited = clock.elapsed();

        QCOMPARE(failure.has_value(), !succeeds);
        if (failure) {
            QVERIFY2(failure->contains(u"gesperrt"), qPrintable(*failure));
            QVERIFY(waited >= SettingsFileLockWait.count());
        } else if (releaseAfterMs >= 0) {
            QVERIFY(waited >= releaseAfterMs - 100);
        } else {
            QVERIFY(waited < 1000);
        }
        QCOMPARE(ReadFileBytes(path_), QByteArray(write && succeeds ? "neu" : "alt"));
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    // Two other copies of the program save again and again while this one reads.
    void concurrentCopiesNeverTearTheFile_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::newRow("rewritten in place") << true;
        QTest::newRow("replaced by rename") << false;
    }
    void concurrentCopiesNeverTearTheFile()
    {
        QFETCH(bool, hardLinked);
        WriteFileBytes(path_, WriterText('a', true));
        if (hardLinked)
            QCOMPARE(::link(path_.constData(), PathInDir("Kopie.cfg").constData()), 0);
        const QList<QByteArray> whole = {WriterText('a', true), WriterText('a', false),
                                         WriterText('b', true), WriterText('b', false)};
        QProcess writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i].setProcessChannelMode(QProcess::ForwardedChannels);
            writers[i].start(QCoreApplication::applicationFilePath(),
                             {WriterArgument, QFile::decodeName(path_), QString(QChar(u'a' + i))});
            QVERIFY(writers[i].waitForStarted());
        }
        const auto running = [](QProcess& process) {
            process.waitForFinished(0);
            return process.state() != QProcess::NotRunning;
        };
        int reads = 0;
        int torn = 0;
        while (running(writers[0]) || running(writers[1])) {
            const std::optional<QByteArray> bytes = ReadFileIfPresent(path_);
            ++reads;
            if (!bytes || !whole.contains(*bytes))
                ++torn;
        }
        for (QProcess& writer : writers) {
            QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer.exitCode(), 0);
        }
        QVERIFY2(torn == 0, qPrintable(QStringLiteral("%1 of %2 reads torn").arg(torn).arg(reads)));
        QVERIFY(whole.contains(ReadFileBytes(path_)));
    }

    // The rename must not widen who may read the file: its access list and attributes go along.
    void accessListAndAttributesAreKept()
    {
        WriteFileBytes(path_, "alt");
        QCOMPARE(::chmod(path_.constData(), 0640), 0);
        if (!SetAttribute(path_, "system.posix_acl_access", NobodyReadsGroupDoesNot) ||
            !SetAttribute(path_, "user.herkunft", "von Hand"))
            QSKIP("the temporary folder's file system has no access lists or user attributes");
        const std::optional<QByteArray> accessList = Attribute(path_, "system.posix_acl_access");
        const struct stat before = Status(path_);

        WriteSettingsFile(path_, "neu");
        QCOMPARE(ReadFileBytes(path_), QByteArray("neu"));
        QCOMPARE(Attribute(path_, "system.posix_acl_access"), accessList);
        QCOMPARE(Attribute(path_, "user.herkunft"), QByteArray("von Hand"));
        QCOMPARE(Status(path_).st_mode, before.st_mode);
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
    }

    // A file without an access list gets none from its folder's default list.
    void folderDefaultListIsNotTakenOver()
    {
        WriteFileBytes(path_, "alt");
        QCOMPARE(::chmod(path_.constData(), 0640), 0);
        const QByteArray nobodyWrites = AccessList({{AclUserObj, 7, AclNoId},
                                                    {AclUser, 6, UnprivilegedScope::Nobody},
                                                    {AclGroupObj, 0, AclNoId},
                                                    {AclMask, 6, AclNoId},
                                                    {AclOther, 0, AclNoId}});
        if (!SetAttribute(QFile::encodeName(dir_->path()), "system.posix_acl_default",
                          nobodyWrites))
            QSKIP("the temporary folder's file system has no access lists");

        WriteSettingsFile(path_, "neu");
        QCOMPARE(ReadFileBytes(path_), QByteArray("neu"));
        QCOMPARE(Attribute(path_, "system.posix_acl_access"), std::nullopt);
        QCOMPARE(Status(path_).st_mode & 07777, mode_t(0640));
    }

    // An attribute the writer may not set on a new file keeps the file in place, attribute and all.
    void attributeThatCannotBeCopiedKeepsTheFileInPlace()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to set an attribute that others may not set");
        WriteFileBytes(path_, "alt");
        if (!SetAttribute(path_, "security.tolvex-test", "fest"))
            QSKIP("the temporary folder's file system has no security attributes");
        // Nobody's file in the group the writer keeps, in nobody's folder: only the attribute
        // stands in the way of a rename.
        SetOwner(path_, UnprivilegedScope::Nobody, ::getegid(), 0600);
        const struct stat before = Status(path_);
        {
            UnprivilegedScope unprivileged({dir_->path()});
            WriteSettingsFile(path_, "neu");
        }
        QCOMPARE(Status(path_).st_ino, before.st_ino);
        QCOMPARE(Attribute(path_, "security.tolvex-test"), QByteArray("fest"));
        VerifyKept(before, "neu");
    }

    // The flags of chattr are no attributes: the rename carries them on its own.
    void fileFlagsAreKeptByTheRename()
    {
        WriteFileBytes(path_, "alt");
        const std::optional<int> before = FileFlags(path_);
        if (!before || !SetFileFlags(path_, *before | FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL))
            QSKIP("the temporary folder's file system has no such flags");
        const std::optional<int> flags = FileFlags(path_);
        const ino_t inode = Status(path_).st_ino;

        WriteSettingsFile(path_, "neu");
        QCOMPARE(ReadFileBytes(path_), QByteArray("neu"));
        QVERIFY(Status(path_).st_ino != inode);
        QCOMPARE(FileFlags(path_), flags);
        QCOMPARE(DirectoryEntries(dir_->path()), QStringList{"Settings.cfg"});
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

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], WriterArgument) == 0)
        return RunWriter(argv[2], argv[3][0]);
    QCoreApplication application(argc, argv);
    TestSettingsFileIo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_settings_file_io.moc"
