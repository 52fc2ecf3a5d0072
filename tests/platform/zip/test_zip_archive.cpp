// The verified zip writer: every file read back with QuaZip and compared byte for byte; an
// earlier archive of the same name survives a failed write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCryptographicHash>

#include "platform/files/SafeFiles.h"
#include "platform/zip/ZipArchive.h"
#include "tests/platform/zip/ArchiveDamage.h"

using namespace vh;

namespace {

QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.filePath(name));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return f.fileName();
}

QByteArray randomBytes(int n, quint32 seed) {
  QRandomGenerator g(seed);
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(g.bounded(256));
  return b;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void expectArchiveHolds(const QString& archive, const QStringList& files) {
  QString error;
  const QStringList names = zip::EntryNames(archive, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  for (const QString& f : files) {
    const QString name = QFileInfo(f).fileName();
    EXPECT_TRUE(names.contains(name)) << name.toStdString();
    QByteArray bytes;
    ASSERT_TRUE(zip::ReadEntry(archive, name, &bytes, &error)) << error.toStdString();
    EXPECT_EQ(bytes, fileBytes(f)) << name.toStdString();
  }
}

// When set, the archive the writer flushes to disk gets a wrong CRC-32 in every entry's headers
// before it is read back: an archive that an unzip tool refuses though its bytes are whole.
bool damageCrcOnFlush = false;
// When set, the stored entry of that name is changed as the writer flushes the archive, its CRC-32
// with it: it reads back sound, with other bytes than were written.
QByteArray rewriteOnFlush;

}  // namespace

// The writer's flush, with the damage above when a test asks for it.
extern "C" int fsync(int fd) {
  if (damageCrcOnFlush && !vhtest::DamageFile(fd, vhtest::DamageCrcs)) ADD_FAILURE() << "cannot damage the archive";
  if (!rewriteOnFlush.isEmpty() &&
      !vhtest::DamageFile(fd, [](QByteArray& d) { EXPECT_TRUE(vhtest::RewriteStoredEntry(d, rewriteOnFlush)); }))
    ADD_FAILURE() << "cannot change the archive";
  return int(::syscall(SYS_fsync, fd));
}

TEST(ZipArchive, EveryFileReadsBackWithItsOwnBytes) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QStringList files = {
      writeFile(dir, "A_EEMaster.CSV", "EMP_NO,NAME\r\nE1,Zo\xc3\xab\r\n"),
      writeFile(dir, "empty.TXT", QByteArray()),
      writeFile(dir, "big.XLSX", randomBytes(300000, 7)),
      writeFile(dir, "lower.csv", QByteArray(100000, 'x')),
      writeFile(dir, QString::fromUtf8("Zo\xc3\xab Brandt.CSV"), "name outside ASCII"),
  };
  const QString archive = dir.filePath("BACKUP_20240105093000.ZIP");
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(archive, files);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  for (const QString& f : files) EXPECT_TRUE(r.verified(f)) << f.toStdString();
  EXPECT_TRUE(r.verified(tmp.path() + "//sub/../A_EEMaster.CSV"));  // the same file, however its path is written
  EXPECT_FALSE(r.verified(tmp.path() + "/a_eemaster.csv"));
  expectArchiveHolds(archive, files);
  EXPECT_FALSE(QFile::exists(archive + ".part"));
}

TEST(ZipArchive, AnArchiveWithNoFilesIsStillMade) {
  QTemporaryDir tmp;
  const QString archive = QDir(tmp.path()).filePath("BACKUP_1.ZIP");
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(archive, {});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(QFile::exists(archive));
  EXPECT_TRUE(zip::EntryNames(archive).isEmpty());
}

TEST(ZipArchive, ASecondWriteKeepsEarlierEntriesAndReplacesItsOwnNames) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  QDir().mkpath(dir.filePath("one"));
  QDir().mkpath(dir.filePath("two"));
  const QString a = writeFile(QDir(dir.filePath("one")), "a.CSV", "first a");
  const QString b1 = writeFile(QDir(dir.filePath("one")), "b.CSV", "first b");
  const QString archive = dir.filePath("BACKUP.ZIP");
  ASSERT_TRUE(zip::WriteVerifiedArchive(archive, {a, b1}).ok);

  const QString b2 = writeFile(QDir(dir.filePath("two")), "b.CSV", "second b, longer");
  const QString c = writeFile(QDir(dir.filePath("two")), "c.CSV", "c");
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(archive, {b2, c});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(zip::EntryNames(archive), (QStringList{"a.CSV", "b.CSV", "c.CSV"}));
  expectArchiveHolds(archive, {a, b2, c});
}

TEST(ZipArchive, AFileThatVanishedIsNeitherWrittenNorVerified) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString present = writeFile(dir, "here.CSV", "x");
  const QString gone = dir.filePath("gone.CSV");
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(dir.filePath("B.ZIP"), {present, gone});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.verified(present));
  EXPECT_FALSE(r.verified(gone));
  EXPECT_EQ(zip::EntryNames(dir.filePath("B.ZIP")), QStringList{"here.CSV"});
}

// A disk that fills during the write: the limit on file size stands in for it (writes past it fail
// as they do on a full disk). The earlier archive of that name is left whole; nothing is verified.
TEST(ZipArchive, AFullDiskLeavesTheEarlierArchiveWholeAndVerifiesNothing) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString small = writeFile(dir, "small.CSV", "small");
  const QString archive = dir.filePath("BACKUP.ZIP");
  ASSERT_TRUE(zip::WriteVerifiedArchive(archive, {small}).ok);
  const QByteArray before = fileBytes(archive);

  const QString big = writeFile(dir, "big.CSV", randomBytes(400000, 3));  // does not compress
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &lim);
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(archive, {big});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_FALSE(r.verified(big));
  EXPECT_EQ(fileBytes(archive), before);
  EXPECT_FALSE(QFile::exists(archive + ".part"));
}

// A file given the SHA-256 of the bytes it is to hold (the bytes a run read) is verified by them:
// its entry read back whole must hash to them, else it is not verified and the archive holds other
// bytes (otherBytes); a file given none is compared with the file.
TEST(ZipArchive, AFileGivenTheHashOfItsBytesIsHeldToThemOnReadBack) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QByteArray text = "EMP_NO,NAME\r\nE1,Zo\xc3\xab\r\n", book = randomBytes(200000, 5);
  const QString read = writeFile(dir, "read.CSV", text), changed = writeFile(dir, "changed.XLSX", book),
                other = writeFile(dir, "other.TXT", text);
  auto sha = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); };
  QByteArray before = book;
  before[100000] = static_cast<char>(before[100000] ^ 1);  // what was read before the file changed
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(dir.filePath("B.ZIP"), {read, changed, other},
                                                         {{read, sha(text)}, {changed, sha(before)}});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  for (const zip::EntryResult& e : r.entries) {
    SCOPED_TRACE(e.entryName.toStdString());
    EXPECT_TRUE(e.written);
    EXPECT_EQ(e.verified, e.source != changed);
    EXPECT_EQ(e.otherBytes, e.source == changed);
    EXPECT_FALSE(e.readsBackWrong);  // the file is at fault, which gave other bytes than were read
  }
  expectArchiveHolds(dir.filePath("B.ZIP"), {read, changed, other});
}

// The names a folder holds, hidden ones too (the writer's work files).
QStringList namesIn(const QDir& dir) { return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

// An entry counts as verified only when it reads back as an unzip tool reads it, with the CRC-32 its
// headers give, whether it was deflated or stored, and however its bytes were held (by a hash of
// what was read, or by the file). An archive whose entries fail so is not put in place.
TEST(ZipArchive, AnEntryWhoseCrcIsWrongIsNotVerified) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QByteArray text = QByteArray("EMP_NO,NAME\r\nE1,Zoe\r\n").repeated(2000), book = randomBytes(100000, 7);
  const QString deflated = writeFile(dir, "read.CSV", text), stored = writeFile(dir, "read.XLSX", book),
                other = writeFile(dir, "other.XLSX", book);
  auto sha = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); };
  damageCrcOnFlush = true;
  const zip::ArchiveResult r =
      zip::WriteVerifiedArchive(dir.filePath("C.ZIP"), {deflated, stored, other}, {{deflated, sha(text)}, {stored, sha(book)}});
  damageCrcOnFlush = false;
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.entries.size(), 3u);
  for (const zip::EntryResult& e : r.entries) {
    SCOPED_TRACE(e.entryName.toStdString());
    EXPECT_FALSE(e.verified);
    EXPECT_FALSE(e.otherBytes);
    EXPECT_TRUE(e.readsBackWrong) << e.problem.toStdString();
    EXPECT_TRUE(r.error.contains("entry " + e.entryName + ": ")) << r.error.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("C.ZIP")));
  EXPECT_EQ(namesIn(dir), QStringList({"other.XLSX", "read.CSV", "read.XLSX"}));
}

// A file whose name is not UTF-8 is written under what an entry's name can hold, so it is not found
// by its own name again: it is not verified, and the archive is not at fault.
TEST(ZipArchive, AFileWhoseNameIsNotUtf8IsNotVerifiedThroughNoFaultOfTheArchive) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  const QString odd = dir.filePath(vh::files::DecodeName("E\xFF.CSV")), plain = writeFile(dir, "plain.CSV", "plain");
  {
    QFile f(odd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("odd");
  }
  const zip::ArchiveResult r = zip::WriteVerifiedArchive(dir.filePath("N.ZIP"), {odd, plain});
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.verified(plain));
  EXPECT_FALSE(r.verified(odd));
  for (const zip::EntryResult& e : r.entries) EXPECT_FALSE(e.readsBackWrong) << e.entryName.toStdString();
}

// An entry changed after the archive was written, its CRC-32 with it (so that it reads back sound),
// is the archive's fault, never the file's: it does not read back as written, whether it was held
// to the hash of the bytes a run read or compared with its file, and its file is not taken for a
// changed one; the entries beside it are not at fault. Such an archive never lies under
// the name of a backup: it is removed, its failure naming the entry, and an earlier archive of that
// name stays as it was.
TEST(ZipArchive, AnEntryChangedAfterTheArchiveWasWrittenIsTheArchivesFault) {
  QTemporaryDir tmp;
  QDir dir(tmp.path());
  auto sha = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); };
  const QByteArray book = randomBytes(100000, 9), other = randomBytes(50000, 10);  // stored: they do not compress
  const QString read = writeFile(dir, "read.XLSX", book), compared = writeFile(dir, "compared.XLSX", book),
                beside = writeFile(dir, "beside.XLSX", other);
  const QString archive = dir.filePath("D.ZIP");
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier archive of its name" : "no archive of its name");
    QByteArray before;
    if (earlier) {
      ASSERT_TRUE(zip::WriteVerifiedArchive(archive, {beside}).ok);
      before = fileBytes(archive);
    }
    for (const QString& changed : {read, compared}) {
      SCOPED_TRACE(changed.toStdString());
      rewriteOnFlush = QFileInfo(changed).fileName().toUtf8();
      const zip::ArchiveResult r = zip::WriteVerifiedArchive(archive, {read, compared, beside}, {{read, sha(book)}, {beside, sha(other)}});
      rewriteOnFlush.clear();
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "the archive does not read back as written (entry " + QFileInfo(changed).fileName() +
                             ": read-back holds other bytes than were written into it), so it was removed and is not kept as a backup" +
                             (earlier ? " (the earlier archive of its name stays as it was)" : ""));
      for (const zip::EntryResult& e : r.entries) {
        SCOPED_TRACE(e.entryName.toStdString());
        EXPECT_FALSE(e.verified);
        EXPECT_EQ(e.readsBackWrong, e.source == changed) << e.problem.toStdString();
        EXPECT_FALSE(e.otherBytes);
        EXPECT_EQ(e.problem, e.source == changed ? "read-back holds other bytes than were written into it" : "");
      }
      EXPECT_EQ(fileBytes(archive), before);
      EXPECT_EQ(QFile::exists(archive), earlier);
      EXPECT_EQ(namesIn(dir), earlier ? QStringList({"D.ZIP", "beside.XLSX", "compared.XLSX", "read.XLSX"})
                                      : QStringList({"beside.XLSX", "compared.XLSX", "read.XLSX"}));
    }
  }
}
