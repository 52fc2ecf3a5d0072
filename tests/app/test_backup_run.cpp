// The drivers' zip backup and deletion: a file is deleted only when the backup holds it
// verified; a backup that fails ends the run before any deletion.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/zip/ZipArchive.h"

namespace {

class BackupRunTest : public ::testing::Test {
 public:
  QTemporaryDir tmp;
  std::unique_ptr<vh::ImportSession> session;

  void SetUp() override {
    vh::setSettingsFolder(tmp.path());
    vh::dialogs::clearRecorded();
    for (const char* sub : {"in", "logs"}) QDir().mkpath(path(sub));
    for (const char* name : {"a.CSV", "b.txt", "c.xlsx", "notes.DOC"}) {
      QFile f(path("in/") + name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(name) + " content");
    }
  }
  void TearDown() override {
    session.reset();
    delete vh::DataModule1;
    vh::DataModule1 = nullptr;
    vh::setSettingsFolder(QString());
    vh::dialogs::clearRecorded();
  }
  QString path(const QString& name) const { return tmp.filePath(name); }
  QStringList left() const { return QDir(path("in")).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase); }

  void run(const QString& backupDir) {
    vhtest::makeDatabase(path("A"), {{"AUTO", "YES"}, {"IMPORTDIR", path("in")}, {"LOGDIR", path("logs")},
                                     {"BACKUPDIR", backupDir}, {"FILTERS_EXT", "*.CSV *.TXT *.XLSX *.DOC"}});
    QFile ini(path("KORVO.Ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[PATH]\nDATAPATH=" + path("A") + "\n").toUtf8());
    ini.close();
    vh::DataModule1 = new vh::TDataModule1();
    session = std::make_unique<vh::ImportSession>();
    session->RunUnattendedImport();
  }
};

TEST_F(BackupRunTest, TheBackupHoldsTheHubFilesAndUnreadFilesStay) {
  QDir().mkpath(path("backup"));
  run(path("backup"));
  ASSERT_FALSE(session->RunFailed()) << session->FailureMessage().toStdString();

  const QStringList zips = QDir(path("backup")).entryList({"BACKUP_*.ZIP"}, QDir::Files);
  ASSERT_EQ(zips.size(), 1);
  const QString archive = path("backup/") + zips.first();
  for (const char* name : {"a.CSV", "b.txt", "c.xlsx"}) {
    QByteArray bytes;
    ASSERT_TRUE(vh::zip::ReadEntry(archive, name, &bytes)) << name;
    EXPECT_EQ(bytes, QByteArray(name) + " content");
  }
  // No file set read these files: the backup holds them, but they stay, each named. (A file that
  // was read, copied and backed up goes: the unattended-run tests show it.)
  EXPECT_EQ(left(), QStringList({"a.CSV", "b.txt", "c.xlsx", "notes.DOC"}));
  const QStringList logs = QDir(path("logs")).entryList({"SYSTEMLOG_*.TXT"}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  QFile log(path("logs/") + logs.first());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("kept: " + path("in/notes.DOC") + " (not read by this run)"));
}

TEST_F(BackupRunTest, ABackupThatFailsEndsTheRunAndDeletesNothing) {
  vh::dialogs::setMode(vh::dialogs::Mode::Unattended);
  run(path("no-such-folder"));
  vh::dialogs::setMode(vh::dialogs::Mode::Auto);
  EXPECT_TRUE(session->RunFailed());
  EXPECT_TRUE(session->FailureMessage().startsWith("OnError event:  ZipFile \r\rZip Filename: ")) << session->FailureMessage().toStdString();
  EXPECT_EQ(left(), QStringList({"a.CSV", "b.txt", "c.xlsx", "notes.DOC"}));
  // The backup comes after the database run closed its logs: its failure goes into the system log,
  // as one line (its line breaks escaped).
  const QStringList logs = QDir(path("logs")).entryList({"SYSTEMLOG_*.TXT"}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  QFile log(path("logs/") + logs.first());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("OnError event:  ZipFile \\r\\rZip Filename: "));
}

}  // namespace
