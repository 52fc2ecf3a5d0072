// A write that fails (a full disk, injected at the file layer) in each file a database run writes:
// a log or a listing ends the run, a processed copy fails its hub file; "Log file created" is
// written only of a listing that is whole.
#include <gtest/gtest.h>

#include <QDir>

#include "import/RunFixtures.h"
#include "platform/files/SafeFiles.h"

namespace {

class RunWriteFaults : public vhtest::RunFixture {
 protected:
  void TearDown() override {
    vh::files::SetWriteFailureForTesting({});
    RunFixture::TearDown();
  }
};

TEST_F(RunWriteFaults, AFailedWriteIsNeverTakenForASuccess) {
  const struct {
    const char* what;
    const char* failingPath;  // writes to paths containing this fail
    bool runEnds;
  } cases[] = {
      {"system log", "/logs/SYSTEMLOG_", true},
      {"run log", "/logs/LOG_", true},
      {"the file set's error listing", "/in/ERRORLOG_", true},
      {"the run's error listing", "/logs/ERRORLOG_", true},
      {"a processed copy", "/processed/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("logs")).removeRecursively();
    QDir(path("in")).removeRecursively();
    QDir().mkpath(path("processed"));
    open({{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"MAIL_LOG", "NO"}, {"IMPORTFILES", "*.CSV"},
          {"PROCESSEDFOLDER", path("processed")}});
    writeFile(in("AB12_EEMaster_1.CSV"));
    // Each read leaves an error row, so that both listings are printed.
    onRead = [this](const vhtest::ReadCall& r) {
      session->WriteErrorLog("bad row", r.file, true, "ERROR");
      return 1;
    };
    const QString failing = QString::fromLatin1(c.failingPath);
    vh::files::SetWriteFailureForTesting([failing](const QString& p) { return p.contains(failing); });

    QString failure;
    try {
      session->btnImportClick();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    vh::files::SetWriteFailureForTesting({});
    EXPECT_EQ(!failure.isEmpty(), c.runEnds) << failure.toStdString();
    if (c.runEnds) EXPECT_TRUE(failure.contains("No space left on device")) << failure.toStdString();
    QString runLog;
    for (const QString& f : QDir(path("logs")).entryList({"LOG_*"})) runLog += lines(path("logs/" + f)).join('\n');
    EXPECT_FALSE(runLog.contains("Log file created") && c.runEnds) << runLog.toStdString();
    EXPECT_EQ(QDir(path("logs")).entryList({"ERRORLOG_*", ".*.part"}, QDir::Files | QDir::Hidden).isEmpty(), c.runEnds);
    if (!c.runEnds) {
      EXPECT_EQ(session->State.HubFiles.failedFiles(), QStringList{in("AB12_EEMaster_1.CSV")});
      EXPECT_TRUE(runLog.contains("Copy File fail " + path("processed/AB12_EEMaster_1.CSV"))) << runLog.toStdString();
    }
  }
}

}  // namespace

namespace {

// Text from outside (here a hub file's name) is one log line, its line breaks and control
// characters escaped, so it can never forge or hide a line of the run's own.
TEST_F(RunWriteFaults, OutsideTextIsOneEscapedLogLine) {
  open({{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"MAIL_LOG", "NO"}, {"IMPORTFILES", "*.CSV"}});
  const QString name = in(QString("AB12_EEMaster_1\r\nEnd Auto program Datetime : forged") + QChar(0x1b) + "[2J.CSV");
  writeFile(name);
  session->btnImportClick();
  const QString escaped = path("in") + "/AB12_EEMaster_1\\r\\nEnd Auto program Datetime : forged\\x1B[2J.CSV";
  EXPECT_TRUE(lines(path("logs/LOG_20240105 093015.TXT")).contains("Load Import Employee Filename : " + escaped));
  for (const QString& line : lines(path("logs/SYSTEMLOG_20240105093015.TXT")))
    EXPECT_FALSE(line.startsWith("End Auto program Datetime : forged")) << line.toStdString();
}

}  // namespace
