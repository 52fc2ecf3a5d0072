// The mail of a database run's logs through the "AUTO" profile of EMAILPROFILE, sent by the real
// client to a real SMTP server on the loopback address started by the test.
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "import/RunFixtures.h"
#include "import/run/RunLogs.h"
#include "support/SmtpListener.h"

using namespace vhtest;

namespace {

// Given both to the listener and to the profile; the tests check that it never appears in any log
// file or log row.
const QString kPassword = "Pw-9f3!secret";
// The exact body the run sends, its lines separated by a tab and a carriage return rather than a
// newline.
const QString kBody =
    "Dear Administrator,\t\r\t\rPlease find the log file as per attached.\t\rDouble click the file to open it for "
    "viewing.\t\r\t\rRegards\t\rAdministrator";

// The default profile logs in over StartTLS with the same password the listener expects, so it is
// the one that succeeds.
struct Profile {
  QString login = "Y";
  QString sslMode = "Use StartTLS";
  QString port;  // the listener's when empty
  QString password = kPassword;
};

class MailRunLogsTest : public RunFixture {
 protected:
  std::unique_ptr<SmtpListener> listener;

  // Writes KORVO.Ini so that its MAILCAFILE names the listener's CA file, which lets the client
  // check the listener's TLS certificate; an ASSERT failure here ends only this helper, so the
  // test body still runs.
  void startListener(SmtpListener::Options o) {
    listener = std::make_unique<SmtpListener>(o);
    QString error;
    ASSERT_TRUE(listener->start(&error)) << error.toStdString();
    QFile ini(path("KORVO.Ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[SECURITY]\nMAILCAFILE=" + listener->caFile() + "\n").toUtf8());
  }
  // Needs startListener called first whenever the port is empty, because the listener's port is
  // read at insert time; every profile goes under USERID AUTO at the loopback address.
  void addProfile(const Profile& p) {
    db().execSql("INSERT INTO EMAILPROFILE (USERID, IP, LOGIN_REQUIRED, SSLMODE, PROTOCAL, NAME, PWD, EMAIL, SENDTO) "
                 "VALUES ('AUTO', '127.0.0.1', :L, :S, :P, 'mailer', :PWD, 'payroll@example.test', 'admin@example.test')",
                 {{"L", p.login}, {"S", p.sslMode}, {"P", p.port.isEmpty() ? QString::number(listener->port()) : p.port},
                  {"PWD", p.password}});
  }
  // Gathers every file in the logs folder and the fixture's log rows into one text, so one search
  // covers every place a password could leak.
  QString allLogText() {
    QString text;
    for (const QString& name : QDir(path("logs")).entryList(QDir::Files)) {
      QFile f(path("logs/" + name));
      if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    return text + logRows().join('\n');
  }
};

// runSwitches fills the first two entries by position, so LOGDIR and IMPORTDIR must stay first and
// second.
const SwitchRows kRun = {{"LOGDIR", ""}, {"IMPORTDIR", ""}, {"IMPORTFILES", "*.CSV"}, {"COMID", "AB12"}};

SwitchRows runSwitches(const QString& logs, const QString& in) {
  SwitchRows sw = kRun;
  sw[0].second = logs;
  sw[1].second = in;
  return sw;
}

}  // namespace

TEST_F(MailRunLogsTest, ARunMailsItsLogOverStartTlsWithALogin) {
  // The listener's login name and password match the default profile, so the login is accepted.
  startListener({"mailer", kPassword, true, true});
  open(runSwitches(path("logs"), path("in")));
  addProfile({});
  writeFile(in("AB12_EEMaster_1.CSV"));

  session->btnImportClick();

  const auto got = listener->messages(1);
  ASSERT_EQ(got.size(), 1);
  const QJsonObject m = got.at(0);
  EXPECT_TRUE(m["tls"].toBool());
  EXPECT_EQ(m["login"].toString(), "mailer");
  EXPECT_EQ(m["mail_from"].toString(), "payroll@example.test");
  EXPECT_EQ(m["rcpt_tos"].toArray().at(0).toString(), "admin@example.test");
  EXPECT_EQ(m["subject"].toString(), "Dravel Notification - AB12");
  EXPECT_EQ(m["body"].toString(), kBody);
  // The run log only: this run printed no error listing, and the system log is never attached.
  const QJsonArray att = m["attachments"].toArray();
  ASSERT_EQ(att.size(), 1);
  // The run log's name carries the fixture's run time, which also names the system log read below.
  EXPECT_EQ(att.at(0)["filename"].toString(), "LOG_20240105 093015.TXT");
  QFile runLog(path("logs/LOG_20240105 093015.TXT"));
  ASSERT_TRUE(runLog.open(QIODevice::ReadOnly));
  // The attachment arrives base64 encoded; decoded, it must equal the run log on disk byte for
  // byte.
  EXPECT_EQ(QByteArray::fromBase64(att.at(0)["data"].toString().toLatin1()), runLog.readAll());

  const QStringList sys = lines(path("logs/SYSTEMLOG_20240105093015.TXT"));
  ASSERT_GE(sys.size(), 2);
  // The mail result is the second-to-last line of the system log; the last is the end-of-run line.
  EXPECT_EQ(sys.at(sys.size() - 2), "Dravel has successful emailed to the mailbox # admin@example.test");
  EXPECT_FALSE(allLogText().contains(kPassword));
}

TEST_F(MailRunLogsTest, OnlyFilesThatExistAreAttachedAndTheSubjectFollowsComId) {
  startListener({});
  open({{"LOGDIR", path("logs")}});
  addProfile({"N", "NONE", "", kPassword});
  writeFile(path("logs/run.TXT"), "run");
  writeFile(path("logs/EMPLOYEE_LOG.PDF"), "%PDF listing");
  // The unprinted listing's name is known in advance: a link planted there is never followed.
  session->State.ReportOutputFile = path("logs/ERRORLOG_never printed.PDF");
  writeFile(path("private.key"), "PRIVATE");
  // The report output file is a symlink to a file outside the logs folder; it must not show up
  // among the attachments.
  ASSERT_EQ(QFile::link(path("private.key"), session->State.ReportOutputFile), true);
  // missing.PDF does not exist, so it must be skipped while the next file is still attached.
  session->State.LogFilesToMail = {path("logs/missing.PDF"), path("logs/EMPLOYEE_LOG.PDF")};
  // With no ComId the subject loses its " - AB12" suffix.
  session->State.ComId.clear();

  QString result;
  session->MailRunLogs(path("logs/run.TXT"), result);

  EXPECT_EQ(result, "Dravel has successful emailed to the mailbox # admin@example.test");
  const auto got = listener->messages(1);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got.at(0)["subject"].toString(), "Dravel Notification");
  QStringList names;
  for (const auto& a : got.at(0)["attachments"].toArray()) names << a.toObject()["filename"].toString();
  EXPECT_EQ(names, QStringList({"run.TXT", "EMPLOYEE_LOG.PDF"}));
}

// A login that the profile sends without TLS is sent as the profile says, with a warning on record.
TEST_F(MailRunLogsTest, ALoginWithoutTlsLeavesAWarningInTheSystemLog) {
  startListener({});
  open({{"LOGDIR", path("logs")}});
  addProfile({"Y", "NONE", "", kPassword});
  session->State.SystemLogName = path("logs/SYSTEMLOG_20240105093015.TXT");
  vh::CreateTextLog(session->State.SystemLogFile, session->State.SystemLogName);
  QString result;
  session->MailRunLogs(QString(), result);
  session->State.SystemLogFile.close();
  EXPECT_EQ(lines(session->State.SystemLogName),
            QStringList{"Warning: the mail login of mailer to 127.0.0.1 is sent without TLS (EMAILPROFILE SSLMODE \"NONE\")"});
}

TEST_F(MailRunLogsTest, ProfileSettingsChooseLoginTlsAndPort) {
  startListener({});  // plain, no login offered
  struct Case {
    const char* what;
    Profile profile;
    bool sent;
  };
  const Case cases[] = {
      {"lower-case y is no login", {"y", "", "", kPassword}, true},
      {"another SSL mode is plain", {"N", "SSL", "", kPassword}, true},
      {"STARTTLS asked of a server without it fails", {"N", "Use StartTLS", "", kPassword}, false},
  };
  // The listener lives across all cases, so messages() is asked for the running total rather than
  // this case's count.
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open({{"LOGDIR", path("logs")}});
    addProfile(c.profile);
    QString result;
    session->MailRunLogs(QString(), result);
    if (c.sent) ++sent;
    EXPECT_EQ(result.startsWith("Dravel has successful"), c.sent) << result.toStdString();
    // A failed case waits only briefly, since no new message is expected to arrive.
    EXPECT_EQ(listener->messages(sent, c.sent ? 10000 : 300).size(), sent);
  }
  // A port that is not a number ends the database run.
  open({{"LOGDIR", path("logs")}});
  // The port "25x" is not a number, so MailRunLogs throws instead of writing a result line.
  addProfile({"N", "", "25x", kPassword});
  QString result;
  EXPECT_ANY_THROW(session->MailRunLogs(QString(), result));
}

TEST_F(MailRunLogsTest, RefusedLoginOrUnreachableServerIsAResultLineAndTheRunGoesOn) {
  // The listener accepts only "the-right-one", so the default profile's login is refused.
  startListener({"mailer", "the-right-one", true, true});
  struct Case {
    const char* what;
    bool reachable;
  };
  for (const Case& c : {Case{"refused login", true}, Case{"unreachable", false}}) {
    SCOPED_TRACE(c.what);
    open(runSwitches(path("logs"), path("in")));
    Profile p;
    if (!c.reachable) p.port = "1";  // nothing listens there
    addProfile(p);
    writeFile(in("AB12_EEMaster_1.CSV"));

    // Mail failures end up in the system log, so the import still finishes and RunFailed stays
    // false.
    session->btnImportClick();  // no failure: the run ends normally

    const QStringList sys = lines(path("logs/SYSTEMLOG_20240105093015.TXT"));
    ASSERT_GE(sys.size(), 2);
    const QString line = sys.at(sys.size() - 2);
    EXPECT_TRUE(line.startsWith("IP: 127.0.0.1 Error #")) << line.toStdString();
    // The error line ends in "\n\r", so those characters stay in the split line.
    EXPECT_TRUE(line.endsWith(" Email# admin@example.test\n\r")) << line.toStdString();
    EXPECT_TRUE(sys.last().startsWith("End Auto program Datetime : "));
    EXPECT_FALSE(allLogText().contains(kPassword));
    EXPECT_FALSE(session->RunFailed());
  }
  // Neither the refused nor the unreachable case delivered a message.
  EXPECT_TRUE(listener->messages(0, 0).isEmpty());
}

TEST_F(MailRunLogsTest, NoProfileIsRecordedWithoutWaitingAndTheRunGoesOn) {
  // Unattended mode records the dialog text instead of waiting for a click; Auto mode is set again
  // before the asserts so a failure cannot leave the mode changed.
  vh::dialogs::setMode(vh::dialogs::Mode::Unattended);
  open(runSwitches(path("logs"), path("in")));
  writeFile(in("AB12_EEMaster_1.CSV"));
  session->btnImportClick();
  vh::dialogs::setMode(vh::dialogs::Mode::Auto);

  EXPECT_TRUE(vh::dialogs::recorded().contains("EMAIL PROFILE NOT SETUP. [AUTO] USERID!"));
  const QStringList sys = lines(path("logs/SYSTEMLOG_20240105093015.TXT"));
  ASSERT_GE(sys.size(), 2);
  // With no profile the mail result line is empty, yet the run still writes its end line.
  EXPECT_EQ(sys.at(sys.size() - 2), "");
  EXPECT_TRUE(sys.last().startsWith("End Auto program Datetime : "));
}
