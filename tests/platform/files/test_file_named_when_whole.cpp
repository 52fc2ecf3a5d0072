// A file the run writes whole before it takes its name: made without a name (or, where the file
// system cannot, under a recorded work name), never put in place as any file but itself, and
// leaving no byte behind after a failure or a kill; and the removal of what a killed writer left.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include "platform/files/FileNamedWhenWhole.h"
#include "platform/files/SafeFiles.h"
#include "tests/support/FileBytes.h"

using namespace vh::files;

namespace {

using vhtest::fileBytes;
using vhtest::putFileBytes;

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The open file descriptor of this process that is `file` (another process finds it the same way,
// under /proc/PID/fd); -1 when none is.
int descriptorOf(const FileIdentity& file) {
  for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat st {};
    if (::stat(("/proc/self/fd/" + entry).toUtf8().constData(), &st) == 0 && quint64(st.st_dev) == file.Device &&
        quint64(st.st_ino) == file.Inode)
      return entry.toInt();
  }
  return -1;
}

// Every test in both ways of making the file: without a name, and under a work name.
class FileNamedWhenWholeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetUnnamedFilesRefusedForTesting(GetParam());
  }
  void TearDown() override { SetUnnamedFilesRefusedForTesting(false); }
  QString path(const QString& name) const { return dir.filePath(name); }
  bool workName() const { return GetParam(); }
  QTemporaryDir dir;
  const QByteArray plain = QByteArray("EMP_NO,NAME\r\nE001,Tan\r\n").repeated(500);
};

}  // namespace

// Written whole, it takes its name as the very file written (0600, the bytes written, their
// SHA-256), and nothing else is left in the folder; where the work name was used, it was told
// before any byte went in.
TEST_P(FileNamedWhenWholeTest, TakesItsNameOnlyOnceWholeAndLeavesNothingElse) {
  QString told;
  FileIdentity madeAs;
  FileNamedWhenWhole file(path("out.CSV"), 0600);
  ASSERT_TRUE(file.open([&](const QString& work, const FileIdentity& id) {
    told = work;
    madeAs = id;
    return QFileInfo(work).size() == 0;
  }));
  EXPECT_EQ(entries(dir.path()), workName() ? QStringList{QFileInfo(told).fileName()} : QStringList());
  ASSERT_TRUE(file.write(plain.left(1000)));
  ASSERT_TRUE(file.write(plain.mid(1000)));
  EXPECT_EQ(file.size(), plain.size());
  bool taken = true;
  ASSERT_TRUE(file.name(&taken)) << file.error().toStdString();
  EXPECT_FALSE(taken);
  EXPECT_EQ(fileBytes(path("out.CSV")), plain);
  EXPECT_EQ(file.sha256(), Sha256::of(plain));
  const FileIdentity there = IdentityAtName(path("out.CSV"));
  EXPECT_EQ(file.identity(), there);
  if (workName()) EXPECT_EQ(madeAs.Inode, there.Inode);
  struct stat st {};
  ASSERT_EQ(::stat(path("out.CSV").toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(dir.path()), QStringList{"out.CSV"});
}

// A file at the target's name is never replaced: the name is refused as taken, and once the file
// goes unnamed nothing of it is left.
TEST_P(FileNamedWhenWholeTest, NeverTakesANameThatIsTaken) {
  putFileBytes(path("out.CSV"), "another delivery");
  {
    FileNamedWhenWhole file(path("out.CSV"));
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(plain));
    bool taken = false;
    EXPECT_FALSE(file.name(&taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(fileBytes(path("out.CSV")), "another delivery");
  }
  EXPECT_EQ(entries(dir.path()), QStringList{"out.CSV"});
}

// A second name made to the file while it is written, through its writer's open file as
// `ln -L /proc/PID/fd/N` makes it (the same account needs nothing more), fails its naming, made
// without a name or under a work name: the target stays free, and the second name keeps no byte.
TEST_P(FileNamedWhenWholeTest, ASecondNameMadeThroughItsOpenFileFailsItsNaming) {
  const QString second = path("second");
  {
    FileNamedWhenWhole file(path("out.CSV"));
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(plain));
    const int fd = descriptorOf(file.identity());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::linkat(AT_FDCWD, QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), AT_FDCWD,
                       second.toUtf8().constData(), AT_SYMLINK_FOLLOW),
              0)
        << std::strerror(errno);
    bool taken = true;
    EXPECT_FALSE(file.name(&taken));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(file.error().contains("another name was made")) << file.error().toStdString();
  }
  EXPECT_FALSE(QFile::exists(path("out.CSV")));
  EXPECT_EQ(fileBytes(second), QByteArray());
  EXPECT_EQ(entries(dir.path()), QStringList{"second"});
}

// Under a work name, a file renamed over it, or a second name made to the file, is never put in
// place: the target stays free, the intruder stays as it is, and a second name keeps no byte.
// (Made without a name, there is nothing to rename over or to link to.)
class UnderAWorkNameTest : public FileNamedWhenWholeTest {};

TEST_P(UnderAWorkNameTest, AFileRenamedOverItsWorkNameOrASecondNameIsNeverPutInPlace) {
  struct Case {
    const char* what;
    std::function<void(const QString& work)> meddle;
  };
  const QString elsewhere = path("elsewhere");
  const Case cases[] = {
      {"a file renamed over the work name",
       [&](const QString& work) {
         putFileBytes(path("intruder"), "intruder's rows");
         ASSERT_EQ(::rename(path("intruder").toUtf8().constData(), work.toUtf8().constData()), 0);
       }},
      {"a second name made to the work file",
       [&](const QString& work) { ASSERT_EQ(::link(work.toUtf8().constData(), elsewhere.toUtf8().constData()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString work;
    {
      FileNamedWhenWhole file(path("out.CSV"));
      ASSERT_TRUE(file.open([&](const QString& w, const FileIdentity&) { return !(work = w).isEmpty(); }));
      ASSERT_TRUE(file.write(plain));
      c.meddle(work);
      bool taken = false;
      EXPECT_FALSE(file.name(&taken));
      EXPECT_FALSE(taken);
    }
    EXPECT_FALSE(QFile::exists(path("out.CSV")));
    if (QFile::exists(elsewhere)) EXPECT_EQ(fileBytes(elsewhere), QByteArray());
    if (QFile::exists(work)) EXPECT_EQ(fileBytes(work), "intruder's rows");
    for (const QString& e : entries(dir.path())) QFile::remove(path(e));
  }
}

// A process killed at any moment while it writes (here once every byte is on the disk, before the
// name) leaves nothing where it wrote when the file had no name; under a work name it leaves the
// file it told of, which RemoveWorkFileMade then removes, and only that file.
TEST_P(FileNamedWhenWholeTest, AKilledWriterLeavesNothingOrOnlyWhatItRecorded) {
  const QString told = path("told");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileNamedWhenWhole file(path("out.CSV"));
    const bool opened = file.open([&](const QString& work, const FileIdentity& id) {
      QFile f(told);
      return f.open(QIODevice::WriteOnly) &&
             f.write((work + u'\n' + QString::number(id.Device) + u'\n' + QString::number(id.Inode)).toUtf8()) > 0;
    });
    if (opened && file.write(plain) && file.finish()) ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  QStringList left = entries(dir.path());
  left.removeAll("told");
  if (!workName()) {
    EXPECT_EQ(left, QStringList());
    return;
  }
  const QList<QByteArray> record = fileBytes(told).split('\n');
  ASSERT_EQ(record.size(), 3);
  const QString work = QString::fromUtf8(record[0]);
  FileIdentity made;
  made.Device = record[1].toULongLong();
  made.Inode = record[2].toULongLong();
  EXPECT_EQ(left, QStringList{QFileInfo(work).fileName()});
  EXPECT_EQ(fileBytes(work), plain);
  // A file of the same shape that was not made stays.
  const QString notMade = path(".out.CSV.zzzzzz.new");
  putFileBytes(notMade, "someone else's");
  RemoveWorkFileMade(notMade, made);
  EXPECT_EQ(fileBytes(notMade), "someone else's");
  EXPECT_EQ(RemoveWorkFileMade(work, made), QString());
  EXPECT_FALSE(QFile::exists(work));
}

// The work file is held under flock from before anyone is told of it until it is named or goes:
// a sweep through an open of its own, as another process's, finds it locked (whether or not the file
// system gives leases) and leaves it, bytes and all.
TEST_P(UnderAWorkNameTest, ItsWorkFileIsHeldLockedUntilItIsNamedOrGoes) {
  const auto lockedElsewhere = [](const QString& work) {
    const int fd = ::open(work.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "dropped");
    QString work;
    FileIdentity made;
    bool lockedWhenTold = false;
    {
      FileNamedWhenWhole file(path("out.CSV"));
      ASSERT_TRUE(file.open([&](const QString& w, const FileIdentity& id) {
        work = w;
        made = id;
        lockedWhenTold = lockedElsewhere(w);
        return true;
      }));
      EXPECT_TRUE(lockedWhenTold);
      ASSERT_TRUE(file.write(plain));
      ASSERT_TRUE(file.finish());
      EXPECT_EQ(RemoveWorkFileMade(work, made), "another process holds it locked");
      EXPECT_EQ(fileBytes(work), plain);
      bool taken = false;
      if (named) {
        ASSERT_TRUE(file.name(&taken)) << file.error().toStdString();
      }
    }
    EXPECT_FALSE(QFile::exists(work));
    EXPECT_EQ(entries(dir.path()), named ? QStringList{"out.CSV"} : QStringList());
    QFile::remove(path("out.CSV"));
  }
}

const auto kHowMade = [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "UnderAWorkName" : "WithoutAName"; };
INSTANTIATE_TEST_SUITE_P(FileNamedWhenWhole, FileNamedWhenWholeTest, ::testing::Values(false, true), kHowMade);
INSTANTIATE_TEST_SUITE_P(FileNamedWhenWhole, UnderAWorkNameTest, ::testing::Values(true), kHowMade);

// The removal of a work file a killed writer made takes only that very file, and never one another
// process holds: locked (flock, or a POSIX lock through another open), or open without a lock.
// A second name made to it keeps none of its bytes.
TEST(RemoveWorkFileMade, TakesOnlyTheFileMadeAndNoneAnotherProcessHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString work = dir.filePath(".out.CSV.Ab12Cd.new");
  struct Case {
    const char* what;
    std::function<int()> hold;  // a descriptor of the holder, closed after the look; -1: none
    bool removed;
  };
  const auto openIt = [&] { return ::open(work.toUtf8().constData(), O_RDWR | O_CLOEXEC); };
  const Case cases[] = {
      {"held by no one", [] { return -1; }, true},
      {"under flock", [&] {
         const int fd = openIt();
         ::flock(fd, LOCK_EX);
         return fd;
       }, false},
      {"under an open-file POSIX lock", [&] {
         const int fd = openIt();
         struct flock lock {};
         lock.l_type = F_WRLCK;
         lock.l_whence = SEEK_SET;
         EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
         return fd;
       }, false},
      {"open for writing without a lock", [&] { return openIt(); }, false},
      {"with a second name", [&] {
         EXPECT_EQ(::link(work.toUtf8().constData(), dir.filePath("second").toUtf8().constData()), 0);
         return -1;
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFileBytes(work, "decrypted rows");
    const FileIdentity made = IdentityAtName(work);
    const int holder = c.hold();
    const QString why = RemoveWorkFileMade(work, made);
    if (holder >= 0) ::close(holder);
    EXPECT_EQ(why.isEmpty(), c.removed) << why.toStdString();
    EXPECT_EQ(QFile::exists(work), !c.removed);
    if (QFile::exists(dir.filePath("second"))) EXPECT_EQ(fileBytes(dir.filePath("second")), QByteArray());
    QFile::remove(work);
    QFile::remove(dir.filePath("second"));
  }
  // Another file renamed to the name since is not the file made.
  putFileBytes(work, "decrypted rows");
  const FileIdentity made = IdentityAtName(work);
  putFileBytes(dir.filePath("other"), "someone else's");
  ASSERT_EQ(::rename(dir.filePath("other").toUtf8().constData(), work.toUtf8().constData()), 0);
  EXPECT_EQ(RemoveWorkFileMade(work, made), QString());
  EXPECT_EQ(fileBytes(work), "someone else's");
}

// The file a killed writer made is known at its work name by its inode, not its device number, which
// changes when a network file system is mounted again: it is removed all the same. Anything else at
// the name stays as it is: another file (another inode), a link or a FIFO (never followed or
// opened to wait), and another account's file.
TEST(RemoveWorkFileMade, KnowsTheFileMadeByItsInodeWhateverItsDeviceNumber) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString work = dir.filePath(".out.CSV.Ab12Cd.new"), outside = dir.filePath("outside");
  putFileBytes(outside, "outside rows");
  struct Case {
    const char* what;
    std::function<void()> make;                    // what is at the work name
    std::function<void(FileIdentity&)> recorded;  // the record, from what is there
    bool removed;
    QString why;
  };
  const auto file = [&] { putFileBytes(work, "decrypted rows"); };
  const Case cases[] = {
      {"the file made, its device number changed", file, [](FileIdentity& id) { id.Device += 1; }, true, {}},
      {"another file", file, [](FileIdentity& id) { id.Inode += 1; }, false, {}},
      {"a link", [&] { ASSERT_EQ(::symlink(outside.toUtf8().constData(), work.toUtf8().constData()), 0); },
       [](FileIdentity&) {}, false, "not a regular file"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(work.toUtf8().constData(), 0600), 0); }, [](FileIdentity&) {}, false, "not a regular file"},
      {"another account's file",
       [&] {
         file();
         ASSERT_EQ(::chown(work.toUtf8().constData(), 65534, 65534), 0);
       },
       [](FileIdentity&) {}, false, "another account's file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (QString(c.what) == "another account's file" && ::geteuid() != 0) continue;  // only root gives a file away
    c.make();
    FileIdentity made = IdentityAtName(work);
    c.recorded(made);
    const FileIdentity before = IdentityAtName(work);
    bool removed = !c.removed;
    EXPECT_EQ(RemoveWorkFileMade(work, made, &removed), c.why);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(KindOf(work) == Kind::Missing, c.removed);
    if (!c.removed) EXPECT_EQ(IdentityAtName(work), before);
    EXPECT_EQ(fileBytes(outside), "outside rows");
    ::unlink(work.toUtf8().constData());
  }
}
