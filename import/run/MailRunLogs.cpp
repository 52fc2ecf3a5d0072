// The mail of a database run's logs to the administrator, through the SMTP profile of the user
// "AUTO" in EMAILPROFILE: the run log, the end-of-run error listing and the per-kind listings.
#include "import/session/ImportSession.h"

#include <QFileInfo>

#include "core/FormatSettings.h"
#include "core/ServerMod.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/SafeFiles.h"
#include "platform/mail/SmtpMail.h"

namespace vh {

namespace {

const QChar kTab(9);
const QChar kCr(13);

}  // namespace

// The body as the administrator has always received it, TAB and CR included.
QString RunLogMailBody() {
  const QString eol = QString(kTab) + kCr;
  return QStringLiteral("Dear Administrator,") + eol + eol + QStringLiteral("Please find the log file as per attached.") + eol +
         QStringLiteral("Double click the file to open it for viewing.") + eol + eol + QStringLiteral("Regards") + eol +
         QStringLiteral("Administrator");
}

void ImportSession::MailRunLogs(const QString& RunLogFileName, QString& ResultText) {
  if (!DataModule1) return;
  db::Query profile(&DataModule1->AdsConnection1, QStringLiteral("SELECT * FROM EMAILPROFILE WHERE USERID='AUTO'"));
  profile.Open();
  profile.First();
  auto field = [&](const char* name) {
    return profile.Eof() ? QString() : profile.FieldByName(QString::fromLatin1(name)).AsString().trimmed();
  };
  if (field("USERID").isEmpty()) {
    // Unattended, the box is recorded in the run's log and the run goes on without mail.
    dialogs::showMessage(QStringLiteral("EMAIL PROFILE NOT SETUP. [AUTO] USERID!"), dialogs::Icon::Warning);
    return;
  }

  mail::Server server;
  server.host = field("IP");
  server.login = field("LOGIN_REQUIRED") == u"Y";
  const QString sslMode = field("SSLMODE");
  if (!sslMode.isEmpty() && sslMode != u"NONE") server.startTls = sslMode == u"Use StartTLS";
  server.port = 25;
  if (!field("PROTOCAL").isEmpty()) server.port = StrToInt(field("PROTOCAL"));  // not a number: the run fails
  server.user = field("NAME");
  server.password = profile.FieldByName(QStringLiteral("PWD")).AsString();
  server.caFile = ReadSetting(QStringLiteral("SECURITY"), QStringLiteral("MAILCAFILE"));
  // The profile decides; a login it sends without TLS is at least on record.
  if (server.login && !server.startTls)
    WriteSystemLogLine(QStringLiteral("Warning: the mail login of ") + server.user + QStringLiteral(" to ") + server.host +
                       QStringLiteral(" is sent without TLS (EMAILPROFILE SSLMODE \"") + sslMode + QStringLiteral("\")"));

  mail::Message message;
  message.from = field("EMAIL");
  message.to = field("SENDTO");
  message.body = RunLogMailBody();
  message.subject = QStringLiteral("Dravel Notification");
  if (!State.ComId.isEmpty()) message.subject += QStringLiteral(" - ") + State.ComId;
  // The run log, the end-of-run listing (named whether or not it was printed) and the listings
  // of the run; only the files that exist are attached, so an unprinted listing does not stop the
  // mail. A link at one of those names (the unprinted listing's name is known in advance) is never
  // followed into the mail.
  QStringList files = {RunLogFileName, State.ReportOutputFile};
  files += State.LogFilesToMail;
  for (const QString& f : files)
    if (!f.isEmpty() && files::KindOf(f) == files::Kind::Regular && QFileInfo(f).isReadable())
      message.attachments.push_back({f, QFileInfo(f).fileName()});

  const mail::SendResult r = mail::Send(server, message);
  if (r.ok)
    ResultText = QStringLiteral("Dravel has successful emailed to the mailbox # ") + message.to;
  else
    ResultText = QStringLiteral("IP: ") + server.host + QStringLiteral(" Error #") + QString::number(r.code) +
                 QStringLiteral(", ") + r.text + QStringLiteral(" Email# ") + message.to + QChar(10) + kCr;
}

}  // namespace vh
