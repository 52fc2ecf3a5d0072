// The files of a set, each opened once: held against their names and bytes until the set ends.
#include <gtest/gtest.h>

#include <QFile>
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

}  // namespace
