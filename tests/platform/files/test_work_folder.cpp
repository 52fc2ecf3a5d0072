// Work folders under the temporary folder: the work's own while it lives and gone with it, and,
// once the work that made one was killed, removed by the next sweep; never a folder this account
// did not make that way, one a live process holds, or anything a link at a name leads to.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/SafeFiles.h"
#include "platform/files/WorkFolder.h"
#include "tests/support/FileBytes.h"

using namespace vh::files;

namespace {

class WorkFolders : public ::testing::Test {
 protected:
  QTemporaryDir temp;     // the temporary folder the work folders are made in
  QTemporaryDir outside;  // what links in them lead to
  QString path(const QString& name) const { return temp.filePath(name); }
  QStringList entries() const {
    QStringList e = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
  }
  void SetUp() override {
    vhtest::putFileBytes(outside.filePath("payroll.sqlite"), "SQLite format 3");
    QDir().mkpath(outside.filePath("folder/inner"));
    vhtest::putFileBytes(outside.filePath("folder/inner/file"), "kept");
  }
  // Work as an export leaves it: a template copy, a workbook half saved, a converter's folders, and
  // links out of the folder that must never be followed.
  void fill(const QString& folder) {
    vhtest::putFileBytes(folder + "/template", "PK template");
    vhtest::putFileBytes(folder + "/filled.xlsx", "PK half");
    QDir().mkpath(folder + "/xlsx/.profile/user/config");
    vhtest::putFileBytes(folder + "/xlsx/.profile/user/config/registry.xcu", "<xml/>");
    ASSERT_EQ(::symlink(outside.filePath("payroll.sqlite").toUtf8().constData(), (folder + "/link").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(outside.filePath("folder").toUtf8().constData(), (folder + "/xlsx/folder-link").toUtf8().constData()), 0);
    ASSERT_EQ(::link(outside.filePath("folder/inner/file").toUtf8().constData(), (folder + "/second-name").toUtf8().constData()), 0);
    ASSERT_EQ(::mkfifo((folder + "/xlsx/fifo").toUtf8().constData(), 0600), 0);
  }
  // A folder named as the work names them, holding its lock file (unless told) and work, that no
  // process holds: what a killed work leaves.
  QString deadFolder(const QString& name, bool withLock = true) {
    const QString folder = path(name);
    EXPECT_TRUE(QDir().mkdir(folder));
    ::chmod(folder.toUtf8().constData(), 0700);
    if (withLock) vhtest::putFileBytes(folder + "/.velkor-hub.lock", "");
    fill(folder);
    return folder;
  }
  void expectOutsideUntouched() {
    EXPECT_EQ(vhtest::fileBytes(outside.filePath("payroll.sqlite")), "SQLite format 3");
    EXPECT_EQ(vhtest::fileBytes(outside.filePath("folder/inner/file")), "kept");
  }
};

TEST_F(WorkFolders, AFolderIsTheWorksOwnWhileItLivesAndGoesWholeWithIt) {
  QString made;
  {
    WorkFolder work(temp.path());
    ASSERT_TRUE(work.isValid()) << work.errorString().toStdString();
    made = work.path();
    EXPECT_TRUE(QRegularExpression("^velkor-hub-[A-Za-z0-9]{6}$").match(QFileInfo(made).fileName()).hasMatch()) << made.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(made.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    fill(made);
    // Held by this very process: a sweep of its own passes over it.
    EXPECT_EQ(RemoveDeadWorkFolders(temp.path()), QStringList());
    EXPECT_TRUE(QFileInfo::exists(made + "/filled.xlsx"));
  }
  EXPECT_EQ(entries(), QStringList());
  expectOutsideUntouched();
}

// Of what stands in the temporary folder, a sweep removes the dead work folders of this account,
// whole (a second name or a FIFO in one goes as a name, what it names stays), and nothing else: not
// a live one, one whose lock another open holds, one without its lock file or with a link, a
// second name or a FIFO for it, a link at such a name, a file, a name of another pattern, another
// account's folder.
TEST_F(WorkFolders, ASweepRemovesOnlyTheDeadFoldersOfThisAccount) {
  const QString dead = deadFolder("velkor-hub-aB3dE9");
  deadFolder("velkor-hub-noLock", false);
  const QString held = deadFolder("velkor-hub-held01");
  const int holder = ::open((held + "/.velkor-hub.lock").toUtf8().constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const QString linkedLock = deadFolder("velkor-hub-lnkLck", false);
  ASSERT_EQ(::symlink(outside.filePath("payroll.sqlite").toUtf8().constData(), (linkedLock + "/.velkor-hub.lock").toUtf8().constData()), 0);
  const QString secondNameLock = deadFolder("velkor-hub-hrdLck", false);
  ASSERT_EQ(::link(outside.filePath("payroll.sqlite").toUtf8().constData(), (secondNameLock + "/.velkor-hub.lock").toUtf8().constData()), 0);
  const QString fifoLock = deadFolder("velkor-hub-fifLck", false);
  ASSERT_EQ(::mkfifo((fifoLock + "/.velkor-hub.lock").toUtf8().constData(), 0600), 0);
  vhtest::putFileBytes(outside.filePath("folder/.velkor-hub.lock"), "");
  ASSERT_EQ(::symlink(outside.filePath("folder").toUtf8().constData(), path("velkor-hub-link01").toUtf8().constData()), 0);
  vhtest::putFileBytes(path("velkor-hub-file01"), "a file");
  deadFolder("velkor-hub-short");
  deadFolder("other-aB3dE9");
  const bool root = ::geteuid() == 0;
  if (root) {
    const QString theirs = deadFolder("velkor-hub-theirs");
    ASSERT_EQ(::chown(theirs.toUtf8().constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown((theirs + "/.velkor-hub.lock").toUtf8().constData(), 65534, 65534), 0);
  }
  WorkFolder live(temp.path());
  ASSERT_TRUE(live.isValid());
  fill(live.path());

  EXPECT_EQ(RemoveDeadWorkFolders(temp.path()), QStringList{dead});
  QStringList left = {"other-aB3dE9",      "velkor-hub-fifLck", "velkor-hub-file01", "velkor-hub-held01", "velkor-hub-hrdLck",
                      "velkor-hub-link01", "velkor-hub-lnkLck", "velkor-hub-noLock", "velkor-hub-short",
                      QFileInfo(live.path()).fileName()};
  if (root) left << "velkor-hub-theirs";
  left.sort();
  EXPECT_EQ(entries(), left);
  EXPECT_TRUE(QFileInfo::exists(live.path() + "/filled.xlsx"));
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("folder/.velkor-hub.lock")));
  expectOutsideUntouched();

  // Its holder gone, the held folder is dead too.
  ::close(holder);
  EXPECT_EQ(RemoveDeadWorkFolders(temp.path()), QStringList{held});
  expectOutsideUntouched();
}

}  // namespace
