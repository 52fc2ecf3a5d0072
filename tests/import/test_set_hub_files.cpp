// The files of a set, each opened once: held against their names and bytes until the set ends.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "import/session/SetHubFiles.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A file its reader read and that was then rewritten in place, its size and modification time as
// they were and at once (within the tick of the kernel's change time), is still seen changed: its
// bytes tell. A file no reader read, or one that stayed as it was, is not named; once the outermost
// holder of the set ends, the set holds no file.
TEST(SetHubFiles, AFileRewrittenAtOnceWithItsSizeAndTimeIsSeenByItsBytes) {
  QTemporaryDir dir;
  const QString read = dir.filePath("E1.CSV"), unread = dir.filePath("C1.CSV");
  writeFile(read, "EMP_NO\r\nE001\r\n");
  writeFile(unread, "EMP_NO\r\nE001\r\n");
  vh::SetHubFiles files;
  {
    vh::SetHubFiles::Scope outer(files);
    {
      vh::SetHubFiles::Scope inner(files);
      files.open(read).ReadByReader = true;
      files.open(unread);
    }
    EXPECT_TRUE(files.open(read).ReadByReader);  // the inner holder left the files open
    EXPECT_EQ(files.firstChanged().first, QString());

    for (const QString& name : {read, unread}) {
      struct stat st {};
      ASSERT_EQ(::stat(name.toUtf8().constData(), &st), 0);
      const int fd = ::open(name.toUtf8().constData(), O_WRONLY);
      ASSERT_EQ(::pwrite(fd, "EMP_NO\r\nE007\r\n", 14, 0), 14);
      ::close(fd);
      const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, name.toUtf8().constData(), times, 0), 0);
    }
    EXPECT_EQ(files.firstChanged().first, read);
  }
  EXPECT_FALSE(files.open(read).ReadByReader);  // opened afresh: the set's files were closed
}

// A file whose bytes cannot be read when the set opens it is unreadable, for the read error: it is
// never kept with a fingerprint of nothing, to fail later for a change it never had. The process's
// own memory is such a file: a regular file whose first page is never mapped, so that every read
// from its start fails.
TEST(SetHubFiles, AFileWhoseBytesCannotBeReadIsUnreadableForTheReadError) {
  vh::SetHubFiles files;
  const vh::SetHubFile& f = files.open("/proc/self/mem");
  EXPECT_EQ(f.File, nullptr);
  EXPECT_FALSE(f.Refused);
  EXPECT_EQ(f.Why, "Input/output error");
}

// What a set holds a file's reads to is taken from the very read its fingerprint is of, and only
// what the file's readers need by its name: a workbook's pieces' digests (".XLS", ".XLSX"), a text
// file's encoding (".CSV"). A reader that needs what the name did not ask for gets it from another
// read, only while the file still holds the bytes of its fingerprint.
TEST(SetHubFiles, EachFileGetsWhatItsReadersHoldItToFromTheBytesOfItsFingerprint) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    bool pieces, text;
  };
  const QByteArray bytes = "EMP_NO,NAME\r\nE001,Zo\xC3\xAB\r\n";
  for (const Case& c : {Case{"E1.CSV", false, true}, Case{"E1.XLSX", true, false}, Case{"E1.xls", true, false},
                        Case{"E1.TXT", false, false}, Case{"E1.CSV.XLS", true, true},
                        // The folders above a file say nothing of what it is.
                        Case{"a.CSV/b.XLS/E1.TXT", false, false}, Case{"a.CSV/E1.XLSX", true, false}, Case{"b.xls/E1.csv", false, true}}) {
    SCOPED_TRACE(c.name);
    const QString name = dir.filePath(c.name);
    QDir().mkpath(QFileInfo(name).path());
    writeFile(name, bytes);
    vh::SetHubFiles files;
    vh::SetHubFiles::Scope scope(files);
    vh::SetHubFile& f = files.open(name);
    ASSERT_NE(f.File, nullptr);
    EXPECT_EQ(f.Read.Sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    EXPECT_EQ(f.Pieces != nullptr, c.pieces);
    if (c.pieces) EXPECT_EQ(f.Pieces->Size, bytes.size());
    EXPECT_EQ(f.Text.has_value(), c.text);
    if (c.text) EXPECT_EQ(f.Text->Encoding, vh::TextEncoding::Utf8);
    // Asked of the same bytes, it is taken; of a file changed since, it is not.
    EXPECT_TRUE(vh::SetHubFiles::takeForReader(f, true, true));
    EXPECT_TRUE(f.Pieces && f.Text);
    vh::SetHubFile other = files.open(dir.filePath(c.name));
    other.Pieces.reset();
    writeFile(name, "EMP_NO,NAME\r\nE001,Zo\xEB\r\n");
    EXPECT_FALSE(vh::SetHubFiles::takeForReader(other, true, false));
    EXPECT_EQ(other.Pieces, nullptr);
  }
}

}  // namespace
