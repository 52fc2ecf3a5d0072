// The file layer against what a hostile import folder holds: names that are not UTF-8, links at
// every name the run writes, FIFOs, second names, a full disk, a second run.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

#include "platform/files/OpenFile.h"
#include "platform/files/RunLock.h"
#include "platform/files/SafeFiles.h"
#include "tests/support/SharedMapping.h"

using namespace vh::files;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// By the name's bytes, so that names that are not UTF-8 can be made too.
void writeFile(const QString& path, const QByteArray& bytes) {
  FILE* f = std::fopen(EncodeName(path).constData(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.constData(), 1, bytes.size(), f);
  std::fclose(f);
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  ::lstat(EncodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// A folder holding a private file, a stand-in payroll database and their links.
struct Folder : ::testing::Test {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  QString privateFile, database;
  void SetUp() override {
    privateFile = path("private.key");
    database = path("payroll.sqlite");
    writeFile(privateFile, "secret");
    writeFile(database, "SQLite format 3");
    ::chmod(EncodeName(privateFile).constData(), 0600);
  }
  void link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(EncodeName(target).constData(), EncodeName(path(name)).constData()), 0);
  }
  void expectUntouched() {
    EXPECT_EQ(readAll(privateFile), "secret");
    EXPECT_EQ(readAll(database), "SQLite format 3");
  }
  int tempFilesLeft() const { return QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden).size(); }
};

}  // namespace

TEST(FileNames, BytesRoundTripAndInvalidOnesStayApart) {
  const QList<QByteArray> names = {"plain.csv", "caf\xc3\xa9.csv", "a\xff.csv", "a\xfe.csv", "\xc3(.csv",
                                   "over\xc0\xaflong.csv", "\xed\xa0\x80surrogate.csv", "\xf0\x9f\x98\x80.csv"};
  QStringList decoded;
  for (const QByteArray& bytes : names) {
    const QString name = DecodeName(bytes);
    EXPECT_EQ(EncodeName(name), bytes) << bytes.toHex().constData();
    EXPECT_EQ(IsPlainName(name), QString::fromUtf8(bytes).toUtf8() == bytes) << bytes.toHex().constData();
    EXPECT_FALSE(decoded.contains(name));
    decoded << name;
  }
  // The replacement character is a real name of its own, never what an invalid byte becomes.
  EXPECT_NE(DecodeName("a\xff.csv"), QString::fromUtf8("a\xef\xbf\xbd.csv"));
}

TEST(FileNames, LogLinesEscapeWhatCouldForgeOrHideALine) {
  const struct {
    QString text, logged;
  } cases[] = {
      {"plain C:\\import\\a.csv", "plain C:\\import\\a.csv"},
      {"a.csv\r\nEnd Auto program", "a.csv\\r\\nEnd Auto program"},
      {QString("tab\tbell") + QChar(7) + QChar(0x1b) + "[2J" + QChar(0x85), "tab\\tbell\\x07\\x1B[2J\\x85"},
      {QString("line") + QChar(0x2028) + "sep", "line\\u2028sep"},
      {DecodeName("bad\xff.csv"), "bad\\xFF.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSafe(c.text), c.logged);
}

TEST_F(Folder, ListsEveryEntryByKindWithoutFollowingLinks) {
  writeFile(path(DecodeName("a\xff.CSV")), "1");
  writeFile(path(DecodeName("a\xfe.CSV")), "2");
  link(privateFile, "link.CSV");
  link(path("nowhere"), "dangling.CSV");
  ASSERT_EQ(::mkfifo(EncodeName(path("fifo.CSV")).constData(), 0600), 0);
  QDir().mkdir(path("sub.CSV"));

  QMap<QString, Kind> kinds;
  for (const Entry& e : ListFolder(dir.path())) kinds[e.name] = e.kind;
  EXPECT_EQ(kinds.value(DecodeName("a\xff.CSV")), Kind::Regular);
  EXPECT_EQ(kinds.value(DecodeName("a\xfe.CSV")), Kind::Regular);
  EXPECT_EQ(kinds.value("link.CSV"), Kind::Link);
  EXPECT_EQ(kinds.value("dangling.CSV"), Kind::Link);
  EXPECT_EQ(kinds.value("fifo.CSV"), Kind::Other);
  EXPECT_EQ(kinds.value("sub.CSV"), Kind::Directory);
  EXPECT_EQ(KindOf(path("link.CSV")), Kind::Link);
  QFile f;
  QString error;
  ASSERT_TRUE(OpenRegularForReading(f, path(DecodeName("a\xfe.CSV")), &error));
  EXPECT_EQ(f.readAll(), "2");
}

// A second name (hard link) may be the database's own file: closing a descriptor of it would drop
// the locks SQLite holds on it in this process, so it is refused as a link is.
TEST_F(Folder, RefusesToReadALinkOrAFifoOrASecondNameAndNeverBlocks) {
  link(privateFile, "link.CSV");
  ASSERT_EQ(::mkfifo(EncodeName(path("fifo.CSV")).constData(), 0600), 0);
  ASSERT_EQ(::link(EncodeName(database).constData(), EncodeName(path("hard.CSV")).constData()), 0);
  EXPECT_EQ(RefusalReason(path("hard.CSV")), "a file with other names (hard links)");
  EXPECT_EQ(RefusalReason(database), "a file with other names (hard links)");
  for (const char* name : {"link.CSV", "fifo.CSV", "hard.CSV"}) {
    QFile f;
    QString error;
    EXPECT_FALSE(OpenRegularForReading(f, path(name), &error)) << name;
    EXPECT_FALSE(RefusalReason(path(name)).isEmpty());
  }
  EXPECT_EQ(RefusalReason(privateFile), QString());
  EXPECT_EQ(RefusalReason(path(DecodeName("a\xff.CSV"))), "file name is not valid UTF-8");
}

TEST_F(Folder, AWriteNeverGoesThroughALinkAtItsName) {
  link(privateFile, "to-private.PDF");
  link(database, "to-database.PDF");
  link("/etc/passwd-outside", "to-outside.PDF");
  for (const char* name : {"to-private.PDF", "to-database.PDF", "to-outside.PDF"}) {
    ReplacingFile out(path(name));
    if (out.open()) {
      out.device()->write("%PDF-1.4");
      EXPECT_FALSE(out.commit()) << name;
    }
    EXPECT_EQ(KindOf(path(name)), Kind::Link) << name;
    QFile log;
    QString error;
    EXPECT_FALSE(OpenForAppend(log, path(name), &error)) << name;
    EXPECT_TRUE(error.contains("symbolic link")) << error.toStdString();
    EXPECT_FALSE(CopyRegularFile(privateFile, path(name), &error)) << name;
    EXPECT_FALSE(RemoveRegularFile(path(name), &error)) << name;
    EXPECT_EQ(KindOf(path(name)), Kind::Link) << name;
  }
  EXPECT_FALSE(QFile::exists("/etc/passwd-outside"));
  expectUntouched();
  EXPECT_EQ(tempFilesLeft(), 0);
}

// A deletion takes the file it judged, with the bytes it judged, and nothing else: what is put at
// the name, or done to the file, before it is moved aside keeps it where it is, and so does a lock
// another process holds on it (it never moves, so its change time stays); what is done to it while
// it is aside (its bytes written through a shared mapping, or written once they were hashed) puts it
// back under its name, or, when a file was put at its name meanwhile, keeps it under its work name;
// a file put at its name while it is aside is never touched. So too where the file system refuses
// RENAME_NOREPLACE: a file renamed over the name while the file is moved aside is never unlinked.
TEST_F(Folder, ADeletionTakesOnlyTheFileItJudged) {
  const QString name = path("A_EEMaster.CSV"), aside = path(".aside");
  const QByteArray hub = "hub bytes", written = "HUB bytes";
  std::unique_ptr<vhtest::SharedMapping> mapping;
  const auto putAtName = [&](const QByteArray& bytes) {
    writeFile(aside, bytes);
    ASSERT_EQ(::rename(EncodeName(aside).constData(), EncodeName(name).constData()), 0);
  };
  int held = -1;  // a descriptor of another open of the file, locked as another process would
  // The bytes of the file aside overwritten, as a writer that holds it open would.
  const auto otherBytesWrittenAside = [&] {
    const QStringList work = QDir(dir.path()).entryList({".A_EEMaster.CSV.*.deleting"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(work.size(), 1);
    const int fd = ::open(EncodeName(path(work.first())).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, written.constData(), written.size(), 0), written.size());
    ::close(fd);
  };
  struct Case {
    const char* what;
    std::function<void()> before, whileAside;  // done before the deletion, while the file is aside
    const char* error;                         // empty: deleted
    QByteArray atName;                         // what the name holds afterwards (empty: nothing)
    bool keptAside = false;                    // the file stays under its work name
    std::function<void()> hashedAside = {};    // done once its bytes aside are hashed
    // Done where the file system refuses RENAME_NOREPLACE, between the two calls of the move.
    std::function<void()> withoutNoReplace = {};
    bool movesNot = false;                     // the file never leaves its name (its change time stays)
  };
  const std::vector<Case> cases = {
      {"left as it was", [] {}, {}, "", ""},
      {"renamed over", [&] { putAtName("other"); }, {}, "another file was put at its name after it was checked for deletion", "other"},
      {"written", [&] { writeFile(name, "new bytes, longer than those judged"); }, {}, "it changed after it was checked for deletion",
       "new bytes, longer than those judged"},
      {"written through a shared mapping", [&] { mapping->write(written); }, {}, "it changed after it was checked for deletion", written},
      {"given a second name", [&] { ASSERT_EQ(::link(EncodeName(name).constData(), EncodeName(aside).constData()), 0); }, {},
       "it changed after it was checked for deletion", hub},
      {"a link to the database put at its name", [&] { ::unlink(EncodeName(name).constData()); link(database, "A_EEMaster.CSV"); }, {},
       "symbolic link, not followed", ""},
      {"a FIFO put at its name", [&] { ::unlink(EncodeName(name).constData()); ASSERT_EQ(::mkfifo(EncodeName(name).constData(), 0600), 0); },
       {}, "not a regular file", ""},
      {"gone", [&] { ::unlink(EncodeName(name).constData()); }, {}, "not found", ""},
      {"a file renamed over its name while it is aside", [] {}, [&] { putAtName("delivery"); }, "", "delivery"},
      {"written through a shared mapping while it is aside", [] {}, [&] { mapping->write(written); },
       "it changed after it was checked for deletion", written},
      {"written while it is aside, and a file put at its name", [] {}, [&] { mapping->write(written); putAtName("delivery"); },
       "it changed after it was checked for deletion; it was moved aside to be checked and cannot go back under its name (a file is at "
       "its name), so it stays under this name until its name is free",
       "delivery", true},
      {"held by another process", [&] {
         held = ::open(EncodeName(name).constData(), O_RDONLY);
         ASSERT_EQ(::flock(held, LOCK_SH), 0);
       }, {}, "another process holds it", hub, false, {}, {}, true},
      {"written with write() once its bytes aside were hashed", [] {}, {}, "it changed after it was checked for deletion", written,
       false, otherBytesWrittenAside},
      {"without RENAME_NOREPLACE, left as it was", [] {}, {}, "", "", false, {}, [] {}},
      {"without RENAME_NOREPLACE, a file renamed over its name while it is moved aside", [] {}, {},
       "another file was put at its name after it was checked for deletion", "delivery", false, {}, [&] { putAtName("delivery"); }},
      {"without RENAME_NOREPLACE, written through a shared mapping while it is aside", [] {}, [&] { mapping->write(written); },
       "it changed after it was checked for deletion", written, false, {}, [] {}},
  };
  const auto workFiles = [&] { return QDir(dir.path()).entryList({".A_EEMaster.CSV.*.deleting"}, QDir::Files | QDir::Hidden); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& f : workFiles()) ::unlink(EncodeName(path(f)).constData());
    ::unlink(EncodeName(name).constData());
    ::unlink(EncodeName(aside).constData());
    writeFile(name, hub);
    mapping = std::make_unique<vhtest::SharedMapping>(name);
    ASSERT_TRUE(mapping->valid());
    JudgedFile judged{IdentityAtName(name), QCryptographicHash::hash(hub, QCryptographicHash::Sha256)};
    ASSERT_TRUE(judged.valid());
    c.before();
    const FileIdentity beforeDeletion = IdentityAtName(name);
    int fallbackCalls = 0;
    if (c.withoutNoReplace)
      SetRenameNoReplaceRefusedForTesting([&] {
        if (fallbackCalls++ == 0) c.withoutNoReplace();  // the move aside's; the way back's are left alone
      });
    QString error, keptAs;
    bool wasAside = false;
    FileIdentity putBack;
    const bool deleted = RemoveJudgedFile(
        name, judged, &error, &keptAs,
        [&] {
          wasAside = KindOf(name) == Kind::Missing && workFiles().size() == 1;
          if (c.whileAside) c.whileAside();
        },
        c.hashedAside, &putBack);
    // The judged file back under its name is known there by its identity, which the move changed.
    const FileIdentity atName = IdentityAtName(name);
    EXPECT_EQ(putBack.valid(), !deleted && wasAside && !c.keptAside && atName.Inode == judged.Identity.Inode);
    if (putBack.valid()) {
      EXPECT_EQ(putBack, atName);
    }
    SetRenameNoReplaceRefusedForTesting({});
    if (held >= 0) ::close(held);
    held = -1;
    mapping.reset();
    if (c.withoutNoReplace) EXPECT_GT(fallbackCalls, 0);
    if (c.movesNot) EXPECT_EQ(IdentityAtName(name), beforeDeletion);
    EXPECT_EQ(deleted, QString(c.error).isEmpty()) << error.toStdString();
    EXPECT_EQ(error, c.error);
    if (c.whileAside || QString(c.error).isEmpty() || c.hashedAside) {
      EXPECT_TRUE(wasAside);
    }
    if (c.movesNot) EXPECT_FALSE(wasAside);
    if (KindOf(name) == Kind::Regular) EXPECT_EQ(readAll(name), c.atName.isEmpty() ? QByteArray("<unreadable>") : c.atName);
    else EXPECT_TRUE(c.atName.isEmpty());
    EXPECT_EQ(workFiles().size(), c.keptAside ? 1 : 0);
    EXPECT_EQ(keptAs.isEmpty(), !c.keptAside);
    if (c.keptAside) {
      EXPECT_EQ(path(workFiles().value(0)), keptAs);
      EXPECT_EQ(NameOfDeletionWork(workFiles().value(0)), "A_EEMaster.CSV");
      EXPECT_EQ(readAll(keptAs), written);
    }
  }
  // A file never looked at, or whose bytes were not, is never deleted by this call.
  for (const JudgedFile& unjudged : {JudgedFile{}, JudgedFile{IdentityAtName(name), QByteArray()}}) {
    writeFile(name, "hub bytes");
    QString error;
    EXPECT_FALSE(RemoveJudgedFile(name, unjudged, &error));
    EXPECT_EQ(readAll(name), "hub bytes");
  }
  expectUntouched();
}

// Every deletion of a file aside takes the same steps: locked (a file another process holds stays,
// its bytes unread), the very file at its work name, its bytes hashed and judged, and its times
// looked at once more after the hash, so that bytes written into what was hashed (also through a
// shared mapping, into a page it had written already), or times touched then, keep it; only then
// is it unlinked.
TEST_F(Folder, ADeletionOfAFileAsideLooksAtItOnceMoreAfterItsHash) {
  const QString aside = path(".A_EEMaster.CSV.Ab12Cd.deleting");
  const QByteArray bytes = "hub bytes";
  const QByteArray sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  int held = -1;  // another process's lock
  std::unique_ptr<vhtest::SharedMapping> mapping;  // another process's mapping, its page written
  struct Case {
    const char* what;
    std::function<void()> before, hashed;  // done before the deletion, and once the bytes are hashed
    bool bytesJudged;                      // the judge lets the bytes go
    QString why;                           // empty: deleted
  };
  const std::vector<Case> cases = {
      {"left as it was", [] {}, {}, true, ""},
      {"bytes the judge does not let go", [] {}, {}, false, "not these bytes"},
      {"held by another process",
       [&] {
         held = ::open(EncodeName(aside).constData(), O_RDONLY);
         ASSERT_EQ(::flock(held, LOCK_SH), 0);
       },
       {}, true, kHeldByAnotherProcess},
      {"bytes written into what was hashed", [] {}, [&] {
         const int fd = ::open(EncodeName(aside).constData(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "HUB", 3, 0), 3);
         ::close(fd);
       }, true, kChangedAfterCheck},
      {"written through a shared mapping once hashed",
       [&] {
         mapping = std::make_unique<vhtest::SharedMapping>(aside);
         ASSERT_TRUE(mapping->valid());
       },
       [&] { mapping->write("HUB"); }, true, kChangedAfterCheck},
      {"its times touched once hashed", [] {}, [&] {
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, EncodeName(aside).constData(), times, 0), 0);
       }, true, kChangedAfterCheck},
      {"another file renamed over its work name", [&] {
         writeFile(path(".other"), bytes);
         ASSERT_EQ(::rename(EncodeName(path(".other")).constData(), EncodeName(aside).constData()), 0);
       }, {}, true, kPutAtItsName},
  };
  // Where the file system moves no time for a write through a mapping (tmpfs), no look can see it.
  const bool mappedWritesMoveTimes = vhtest::MappedWritesMoveTimes(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!mappedWritesMoveTimes && QString(c.what).contains("shared mapping")) continue;
    writeFile(aside, bytes);
    const std::shared_ptr<OpenFile> file = OpenFile::open(aside, nullptr);
    ASSERT_TRUE(file);
    c.before();
    QByteArray hashed;
    bool judgedBytes = false;
    const QString why = DeleteFileAside(aside, *file,
                                        {{},
                                         [&](const QByteArray& h) {
                                           judgedBytes = true;
                                           return h == sha256 && c.bytesJudged ? QString() : QStringLiteral("not these bytes");
                                         },
                                         c.hashed},
                                        &hashed);
    if (held >= 0) ::close(held);
    held = -1;
    mapping.reset();
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(KindOf(aside), c.why.isEmpty() ? Kind::Missing : Kind::Regular);
    // A file another process holds, or another file at the work name, is never read.
    EXPECT_EQ(judgedBytes, c.why != kHeldByAnotherProcess && c.why != kPutAtItsName);
    if (judgedBytes) {
      EXPECT_EQ(hashed, sha256);
    }
    ::unlink(EncodeName(aside).constData());
  }
  expectUntouched();
}

TEST_F(Folder, ReplacesARegularFileWholeWithAPrivateMode) {
  writeFile(path("ERRORLOG.PDF"), "old");
  ::chmod(EncodeName(path("ERRORLOG.PDF")).constData(), 0644);
  ReplacingFile out(path("ERRORLOG.PDF"));
  ASSERT_TRUE(out.open());
  out.device()->write("new listing");
  ASSERT_TRUE(out.commit()) << out.error().toStdString();
  EXPECT_EQ(readAll(path("ERRORLOG.PDF")), "new listing");
  EXPECT_EQ(modeOf(path("ERRORLOG.PDF")), 0600u);
  EXPECT_EQ(tempFilesLeft(), 0);
}

TEST_F(Folder, AFullDiskLeavesTheTargetAsItWasAndSaysSo) {
  writeFile(path("LOG.TXT"), "old\r\n");
  SetWriteFailureForTesting([](const QString& p) { return p.endsWith("LOG.TXT") || p.endsWith("L.PDF"); });
  ReplacingFile out(path("L.PDF"));
  ASSERT_TRUE(out.open());
  out.device()->write("half");
  EXPECT_FALSE(out.commit());
  EXPECT_TRUE(out.error().contains("No space left")) << out.error().toStdString();
  QFile log;
  QString error;
  ASSERT_TRUE(OpenForAppend(log, path("LOG.TXT"), &error));
  EXPECT_FALSE(WriteAll(log, "line\r\n", &error));
  SetWriteFailureForTesting({});
  EXPECT_FALSE(QFile::exists(path("L.PDF")));
  EXPECT_EQ(tempFilesLeft(), 0);
  EXPECT_TRUE(WriteAll(log, "line\r\n", &error));
  log.close();
  EXPECT_EQ(readAll(path("LOG.TXT")), "old\r\nline\r\n");  // appended, never truncated
}

TEST_F(Folder, ALogWithOtherNamesOrAWideModeIsHandledSafely) {
  ASSERT_EQ(::link(EncodeName(database).constData(), EncodeName(path("hard.TXT")).constData()), 0);
  QFile log;
  QString error;
  EXPECT_FALSE(OpenForAppend(log, path("hard.TXT"), &error));
  ASSERT_EQ(::mkfifo(EncodeName(path("fifo.TXT")).constData(), 0600), 0);
  EXPECT_FALSE(OpenForAppend(log, path("fifo.TXT"), &error));
  writeFile(path("wide.TXT"), "x");
  ::chmod(EncodeName(path("wide.TXT")).constData(), 0666);
  ASSERT_TRUE(OpenForAppend(log, path("wide.TXT"), &error));
  EXPECT_EQ(modeOf(path("wide.TXT")), 0600u);
  ASSERT_TRUE(OpenForAppend(log, path("new.TXT"), &error));
  EXPECT_EQ(modeOf(path("new.TXT")), 0600u);
  expectUntouched();
}

TEST_F(Folder, ACopyKeepsTheSourcesModeAndRefusesALinkAsSource) {
  writeFile(path("hub.CSV"), "E001,Ann");
  ::chmod(EncodeName(path("hub.CSV")).constData(), 0640);
  QDir().mkdir(path("processed"));
  QString error;
  ASSERT_TRUE(CopyRegularFile(path("hub.CSV"), path("processed/hub.CSV"), &error)) << error.toStdString();
  EXPECT_EQ(readAll(path("processed/hub.CSV")), "E001,Ann");
  EXPECT_EQ(modeOf(path("processed/hub.CSV")), 0640u);
  link(privateFile, "link.CSV");
  EXPECT_FALSE(CopyRegularFile(path("link.CSV"), path("processed/link.CSV"), &error));
  EXPECT_FALSE(QFile::exists(path("processed/link.CSV")));
}

TEST_F(Folder, OneRunLockAtATime) {
  writeFile(path("KORVO.Ini"), "[PATH]\n");
  RunLock first, second;
  bool busy = false;
  QString error;
  ASSERT_TRUE(first.tryLock(path("KORVO.Ini"), &busy, &error));
  EXPECT_FALSE(second.tryLock(path("KORVO.Ini"), &busy, &error));
  EXPECT_TRUE(busy);
  first.release();
  EXPECT_TRUE(second.tryLock(path("KORVO.Ini"), &busy, &error));
  EXPECT_FALSE(RunLock().tryLock(path("missing.Ini"), &busy, &error));
  EXPECT_FALSE(busy);
}

// An editor's save or sed -i puts a new file in place by rename: the lock stays with the run
// that holds it, and a second run on the new file finds it taken.
TEST_F(Folder, TheRunLockHoldsWhenTheSettingsFileIsReplacedByRename) {
  writeFile(path("KORVO.Ini"), "[PATH]\n");
  RunLock first, second;
  bool busy = false;
  QString error;
  ASSERT_TRUE(first.tryLock(path("KORVO.Ini"), &busy, &error)) << error.toStdString();
  writeFile(path("KORVO.Ini.new"), "[PATH]\nDATAPATH=/elsewhere\n");
  ASSERT_EQ(::rename(EncodeName(path("KORVO.Ini.new")).constData(), EncodeName(path("KORVO.Ini")).constData()), 0);
  EXPECT_FALSE(second.tryLock(path("KORVO.Ini"), &busy, &error));
  EXPECT_TRUE(busy);
}

// The lock needs write permission: an account that may only read the settings file's folder
// (here `nobody`, a real unprivileged account) can neither take the lock nor keep a run out by
// holding anything it can open there.
TEST_F(Folder, AnAccountThatMayNotWriteCanNeitherTakeNorHoldTheRunLock) {
  if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty() || QStandardPaths::findExecutable("flock").isEmpty())
    GTEST_SKIP() << "needs root and setpriv to act as nobody";
  writeFile(path("KORVO.Ini"), "[PATH]\n");
  ::chmod(EncodeName(path("KORVO.Ini")).constData(), 0644);
  ::chmod(EncodeName(dir.path()).constData(), 0755);
  auto asNobody = [&](const QStringList& command) {
    auto* p = new QProcess;
    p->start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
    p->waitForStarted();
    return p;
  };
  const QString lockFile = RunLock::lockFileOf(path("KORVO.Ini"));
  // What nobody can open: the folder, the settings file; each held while a run tries.
  for (const QString& held : {dir.path(), path("KORVO.Ini")}) {
    std::unique_ptr<QProcess> holder(asNobody({"flock", "-x", "-n", held, "sleep", "60"}));
    QThread::msleep(300);
    ASSERT_EQ(holder->state(), QProcess::Running) << holder->readAllStandardError().toStdString();
    RunLock run;
    bool busy = true;
    QString error;
    EXPECT_TRUE(run.tryLock(path("KORVO.Ini"), &busy, &error)) << held.toStdString() << ": " << error.toStdString();
    holder->kill();
    holder->waitForFinished();
  }
  EXPECT_EQ(modeOf(lockFile), 0600u);
  // The lock file itself, made by the run: nobody cannot open it, so cannot lock it.
  std::unique_ptr<QProcess> taker(asNobody({"flock", "-x", "-n", lockFile, "true"}));
  taker->waitForFinished();
  EXPECT_NE(taker->exitCode(), 0);
  RunLock run;
  bool busy = true;
  QString error;
  EXPECT_TRUE(run.tryLock(path("KORVO.Ini"), &busy, &error)) << error.toStdString();
}

// The lock file is never followed through a link, never a FIFO that blocks, never a file with a
// second name, and never replaced: such a name is refused (not "busy") and left as it is.
TEST_F(Folder, TheRunLockRefusesWhatIsPlantedAtItsName) {
  writeFile(path("KORVO.Ini"), "[PATH]\n");
  const QString lockFile = RunLock::lockFileOf(path("KORVO.Ini"));
  EXPECT_EQ(lockFile, path("KORVO.Ini.lock"));
  const QList<std::function<void()>> plants = {
      [&] { link(privateFile, "KORVO.Ini.lock"); },
      [&] { ASSERT_EQ(::mkfifo(EncodeName(lockFile).constData(), 0600), 0); },
      [&] { ASSERT_EQ(::link(EncodeName(database).constData(), EncodeName(lockFile).constData()), 0); },
      [&] { ASSERT_TRUE(QDir().mkdir(lockFile)); }};
  for (const auto& plant : plants) {
    plant();
    RunLock run;
    bool busy = true;
    QString error;
    EXPECT_FALSE(run.tryLock(path("KORVO.Ini"), &busy, &error));
    EXPECT_FALSE(busy);
    EXPECT_TRUE(error.startsWith(lockFile)) << error.toStdString();
    expectUntouched();
    EXPECT_EQ(modeOf(privateFile), 0600u);
    if (KindOf(lockFile) == Kind::Directory) QDir().rmdir(lockFile);
    else ::unlink(EncodeName(lockFile).constData());
  }
}

// What a killed writer leaves is swept; a live writer's work file, other people's names, links,
// second names (which may be the database's) and anything but a regular file stay.
TEST_F(Folder, LeftoverWorkFilesGoAndEverythingElseStays) {
  ReplacingFile live(path("listing.PDF"));
  ASSERT_TRUE(live.open());
  const QString liveWork = QFileInfo(live.tempPath()).fileName();
  for (const char* name : {".BACKUP_20240105093015.ZIP.aB3dE9.part", ".hub.CSV.000000.part", ".notes.part", "visible.ZIP.aB3dE9.part",
                           ".short.ZIP.aB3d.part", ".BACKUP.ZIP.aB3dE9.part.keep"})
    writeFile(path(name), "partial");
  link(privateFile, ".link.ZIP.aB3dE9.part");
  ASSERT_EQ(::link(EncodeName(database).constData(), EncodeName(path(".payroll.sqlite.aB3dE9.part")).constData()), 0);
  ASSERT_TRUE(QDir().mkdir(path(".folder.ZIP.aB3dE9.part")));
  ASSERT_EQ(::mkfifo(EncodeName(path(".fifo.ZIP.aB3dE9.part")).constData(), 0600), 0);

  EXPECT_EQ(RemoveLeftoverWorkFiles(dir.path(), ".*\\.CSV"), QStringList{path(".hub.CSV.000000.part")});
  EXPECT_EQ(RemoveLeftoverWorkFiles(dir.path()), QStringList{path(".BACKUP_20240105093015.ZIP.aB3dE9.part")});
  QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QStringList kept = {".BACKUP.ZIP.aB3dE9.part.keep", ".fifo.ZIP.aB3dE9.part", ".folder.ZIP.aB3dE9.part", ".link.ZIP.aB3dE9.part",
                      ".notes.part", ".payroll.sqlite.aB3dE9.part", ".short.ZIP.aB3d.part", liveWork, "payroll.sqlite", "private.key",
                      "visible.ZIP.aB3dE9.part"};
  left.sort();
  kept.sort();
  EXPECT_EQ(left, kept);
  expectUntouched();
  live.device()->write("whole");
  EXPECT_TRUE(live.commit()) << live.error().toStdString();
  EXPECT_EQ(readAll(path("listing.PDF")), "whole");
}

// A replacing file's sync takes as long as the disk does: it runs beside the work that waits for
// it, which steps meanwhile (here the disk syncs once the work has stepped three times).
TEST_F(Folder, TheSyncOfAReplacingFileRunsBesideTheWorkThatWaitsForIt) {
  std::atomic<int> steps{0};
  SetSyncHoldForTesting([&](const QString&) {
    for (int waited = 0; steps < 3 && waited < 20000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ReplacingFile out(path("LEAVE.XLSX"));
  ASSERT_TRUE(out.open());
  out.device()->write("the workbook");
  const bool finished = out.finish([&] { ++steps; });
  SetSyncHoldForTesting({});
  ASSERT_TRUE(finished) << out.error().toStdString();
  EXPECT_GE(steps, 3);
  ASSERT_TRUE(out.commit()) << out.error().toStdString();
  EXPECT_EQ(readAll(path("LEAVE.XLSX")), "the workbook");
  EXPECT_EQ(tempFilesLeft(), 0);
}

// A sweep of this account's work files passes over another account's, dead as it may be.
TEST_F(Folder, ASweepOfThisAccountsWorkFilesLeavesAnotherAccountsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another account";
  writeFile(path(".LEAVE.XLSX.aB3dE9.part"), "another account's");
  ASSERT_EQ(::chown(EncodeName(path(".LEAVE.XLSX.aB3dE9.part")).constData(), 65534, 65534), 0);
  writeFile(path(".LEAVE.XLSX.cD4eF0.part"), "this account's");
  EXPECT_EQ(RemoveLeftoverWorkFiles(dir.path(), "LEAVE\\.XLSX", Owners::ThisAccount), QStringList{path(".LEAVE.XLSX.cD4eF0.part")});
  EXPECT_EQ(readAll(path(".LEAVE.XLSX.aB3dE9.part")), "another account's");
  EXPECT_EQ(RemoveLeftoverWorkFiles(dir.path(), "LEAVE\\.XLSX"), QStringList{path(".LEAVE.XLSX.aB3dE9.part")});
}
