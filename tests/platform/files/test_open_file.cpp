// A file opened once and read through that open file: what its readers read whatever its name
// names later, every change seen whatever its size and modification time say, and what the
// single-name open refuses.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"
#include "tests/support/SharedMapping.h"

using namespace vh::files;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Puts bytes of the same length in the file itself and gives it back its modification time.
void rewriteInPlaceKeepingTime(const QString& path, const QByteArray& bytes) {
  struct stat st {};
  ASSERT_EQ(::stat(path.toUtf8().constData(), &st), 0);
  const int fd = ::open(path.toUtf8().constData(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.constData(), bytes.size(), 0), bytes.size());
  ::close(fd);
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0), 0);
}

struct OpenFileTest : ::testing::Test {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  QRandomGenerator random{7};
  // A file of bytes at random, across several pieces read ahead.
  QByteArray writeRandomFile(const QString& name) {
    QByteArray bytes(300 * 1024 + 17, Qt::Uninitialized);
    for (char& b : bytes) b = char(random.bounded(256));
    writeFile(path(name), bytes);
    return bytes;
  }
  // Reads small pieces and large ones at places at random, back and forth, each the file's bytes
  // there.
  void readsAnywhere(QIODevice& reader, const QByteArray& bytes, int reads) {
    for (int i = 0; i < reads; ++i) {
      const qint64 at = random.bounded(int(bytes.size()) + 10);
      const qint64 n = i % 7 == 0 ? random.bounded(150 * 1024) : random.bounded(600);
      ASSERT_TRUE(reader.seek(at));
      const QByteArray got = reader.read(n);
      ASSERT_EQ(got, bytes.mid(at, n)) << "at " << at << " for " << n;
      ASSERT_EQ(reader.pos(), at + got.size());
    }
  }
};

// Readers of one open file each keep their own place, read small pieces and large ones, seek back
// and forth across the pieces read ahead, and read the bytes it held when it was opened after its
// name was given to another file.
TEST_F(OpenFileTest, EachReaderReadsTheOpenFileWhateverItsNameNamesLater) {
  const QByteArray bytes = writeRandomFile("hub.csv");
  const QString name = path("hub.csv");
  QString why;
  const std::shared_ptr<OpenFile> file = OpenFile::open(name, &why);
  ASSERT_TRUE(file) << why.toStdString();
  EXPECT_EQ(file->identity().Size, bytes.size());

  writeFile(path("other.csv"), "other bytes");
  ASSERT_EQ(::rename(path("other.csv").toUtf8().constData(), name.toUtf8().constData()), 0);
  EXPECT_EQ(file->whyChanged(), "its name now names another file");

  auto first = file->reader(), second = file->reader();
  EXPECT_EQ(first->size(), bytes.size());
  EXPECT_EQ(second->readAll(), bytes);
  readsAnywhere(*first, bytes, 300);
  EXPECT_TRUE(first->seek(bytes.size()));
  EXPECT_TRUE(first->atEnd());
  EXPECT_TRUE(first->read(10).isEmpty());
}

// A checked reader reads the open file at any place, as a workbook's reader does, and hands out
// only bytes the digests of one read were taken of: a piece written since through a shared mapping
// (its size and times as they were) or cut off fails, and so does every read after it.
TEST_F(OpenFileTest, ACheckedReaderHandsOutOnlyTheBytesItsDigestsWereTakenOf) {
  const QByteArray bytes = writeRandomFile("book.xlsx");
  const QString name = path("book.xlsx");
  vhtest::SharedMapping mapping(name);
  ASSERT_TRUE(mapping.valid());
  const std::shared_ptr<OpenFile> file = OpenFile::open(name, nullptr);
  ASSERT_TRUE(file);
  auto digests = std::make_shared<PieceDigests>();
  EXPECT_EQ(file->sha256(nullptr, digests.get()), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
  EXPECT_EQ(digests->Size, bytes.size());
  EXPECT_EQ(digests->Digests.size(), 5 * PieceDigests::kDigest);

  const auto reader = file->checkedReader(digests);
  EXPECT_EQ(reader->size(), bytes.size());
  readsAnywhere(*reader, bytes, 200);
  EXPECT_FALSE(digests->OtherBytes);

  QByteArray written = bytes;
  written[3 * 64 * 1024 + 10] = char(~written[3 * 64 * 1024 + 10]);
  mapping.write(written);
  const auto after = file->checkedReader(digests);
  EXPECT_EQ(after->read(100), bytes.left(100));
  ASSERT_TRUE(after->seek(3 * 64 * 1024));
  EXPECT_EQ(after->read(100), QByteArray());
  EXPECT_TRUE(digests->OtherBytes);
  EXPECT_FALSE(after->errorString().isEmpty());
  ASSERT_TRUE(after->seek(0));
  EXPECT_EQ(after->read(100), QByteArray());

  // Cut short: the pieces past the new end are missing, not the file's end.
  mapping.write(bytes);
  ASSERT_EQ(::truncate(name.toUtf8().constData(), 100 * 1024), 0);
  auto again = std::make_shared<PieceDigests>(*digests);
  again->OtherBytes = false;
  const auto cut = file->checkedReader(again);
  EXPECT_EQ(cut->read(1000), bytes.left(1000));
  ASSERT_TRUE(cut->seek(99 * 1024));
  EXPECT_NE(cut->readAll(), bytes.mid(99 * 1024));
  EXPECT_TRUE(again->OtherBytes);
}

// Whatever happens to the file or its name after it was opened is seen, also a rewrite of the same
// size whose modification time was put back.
TEST_F(OpenFileTest, EveryChangeIsSeenWhateverItsSizeAndTimeSay) {
  struct Case {
    const char* what;
    std::function<void(const QString& name)> change;
    QString why;
  };
  const QByteArray bytes = "EMP_NO\r\nE001\r\n";
  const std::vector<Case> cases = {
      {"nothing", [](const QString&) {}, ""},
      {"rewritten in place, its time put back",
       [](const QString& name) { rewriteInPlaceKeepingTime(name, "EMP_NO\r\nE007\r\n"); }, "it was written to or changed"},
      {"grown", [](const QString& name) { writeFile(name, "EMP_NO\r\nE001\r\nE002\r\n"); }, "its size changed"},
      {"given a second name", [this](const QString& name) { ::link(name.toUtf8().constData(), path("second").toUtf8().constData()); },
       "it was written to or changed"},
      {"its mode changed", [](const QString& name) { ::chmod(name.toUtf8().constData(), 0600); }, "it was written to or changed"},
      {"removed", [](const QString& name) { ::unlink(name.toUtf8().constData()); }, "its name names nothing any more"},
      {"a link to it put at its name",
       [this](const QString& name) {
         ::rename(name.toUtf8().constData(), path("moved").toUtf8().constData());
         ::symlink(path("moved").toUtf8().constData(), name.toUtf8().constData());
       },
       "its name now names another file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* leftover : {"hub.csv", "second", "moved"}) ::unlink(path(leftover).toUtf8().constData());
    const QString name = path("hub.csv");
    writeFile(name, bytes);
    const std::shared_ptr<OpenFile> file = OpenFile::open(name, nullptr);
    ASSERT_TRUE(file);
    // The kernel stamps change times to the tick of a coarse clock: a change within the tick of
    // the file's own writing is told by its bytes (the set's check before its commit), not here.
    QThread::msleep(20);
    c.change(name);
    EXPECT_EQ(file->whyChanged(), c.why);
    if (c.why.isEmpty()) EXPECT_EQ(file->identityNow(), file->identity());
  }
}

// The single-name open refuses a link, a FIFO (without waiting on it), a folder and a file with a
// second name, and tells them from a name that names nothing.
TEST_F(OpenFileTest, WhatIsAtTheNameIsRefusedAndToldFromNothing) {
  writeFile(path("database"), "SQLite format 3");
  ASSERT_EQ(::symlink(path("database").toUtf8().constData(), path("link").toUtf8().constData()), 0);
  ASSERT_EQ(::link(path("database").toUtf8().constData(), path("second").toUtf8().constData()), 0);
  ASSERT_EQ(::mkfifo(path("fifo").toUtf8().constData(), 0600), 0);
  ASSERT_EQ(::mkdir(path("folder").toUtf8().constData(), 0700), 0);
  struct Case {
    const char* name;
    bool refused;
    QString why;
  };
  for (const Case& c : {Case{"link", true, "symbolic link, not followed"}, Case{"second", true, "a file with other names (hard links)"},
                        Case{"fifo", true, "not a regular file"}, Case{"folder", true, "not a regular file"},
                        Case{"missing", false, "No such file or directory"}}) {
    SCOPED_TRACE(c.name);
    QString why;
    bool refused = !c.refused;
    EXPECT_FALSE(OpenFile::open(path(c.name), &why, &refused));
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
