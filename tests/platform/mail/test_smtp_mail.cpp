// The SMTP client against a real server on the loopback address: plain, with a login, with
// STARTTLS on a throwaway certificate; refused logins and unreachable servers fail with a text
// that never holds the password.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/mail/SmtpMail.h"
#include "support/SmtpListener.h"

using namespace vh;

namespace {

// Builds a server entry for the loopback address; only the port, login, credentials, STARTTLS
// choice and CA file vary by test. The 5 second connect limit stays below the 8000 ms that the
// failure test allows for each send.
mail::Server server(int port, bool login = false, const QString& user = {}, const QString& password = {},
                    std::optional<bool> startTls = {}, const QString& caFile = {}) {
  mail::Server s;
  s.host = "127.0.0.1";
  s.port = port;
  s.login = login;
  s.user = user;
  s.password = password;
  s.startTls = startTls;
  s.caFile = caFile;
  s.connectTimeoutSeconds = 5;
  s.timeoutSeconds = 10;
  return s;
}

// Writes the bytes to a file in dir and returns its full path. A file that cannot be opened is a
// non-fatal test failure, and the path is still returned.
QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.filePath(name));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return f.fileName();
}

// One message for all the delivery checks. Its body holds TAB and bare CR characters that must
// arrive unchanged. It has a text attachment whose name holds a space, and a binary one sent under
// a display name that differs from its file name.
mail::Message sampleMessage(const QDir& dir) {
  mail::Message m;
  m.from = "payroll@example.test";
  m.to = "admin@example.test";
  m.subject = "Dravel Notification - AB12";
  m.body = "Dear Administrator,\t\r\tline two\r";
  // The explicit size keeps the bytes after the embedded NUL. Built from the literal alone, the
  // array would stop at the first zero byte.
  m.attachments = {{writeFile(dir, "LOG_20240105 093000.TXT", "log line\r\n"), "LOG_20240105 093000.TXT"},
                   {writeFile(dir, "listing.pdf", QByteArray("%PDF-1.4\n\x00\x01\xff binary", 20)), "ERRORLOG.PDF"}};
  return m;
}

// Compares the listener's record of one received message with what was sent. The envelope sender
// and the single recipient must match exactly, and the From and To headers need only contain the
// address. Each attachment is checked in order, by display name and by its base64-decoded content
// against the file on disk.
void expectDelivered(const QJsonObject& got, const mail::Message& sent) {
  EXPECT_EQ(got["mail_from"].toString(), sent.from);
  ASSERT_EQ(got["rcpt_tos"].toArray().size(), 1);
  EXPECT_EQ(got["rcpt_tos"].toArray().at(0).toString(), sent.to);
  EXPECT_TRUE(got["from"].toString().contains(sent.from));
  EXPECT_TRUE(got["to"].toString().contains(sent.to));
  EXPECT_EQ(got["subject"].toString(), sent.subject);
  EXPECT_EQ(got["body"].toString(), sent.body);  // exact, TAB and CR included
  const QJsonArray att = got["attachments"].toArray();
  ASSERT_EQ(att.size(), sent.attachments.size());
  for (int i = 0; i < att.size(); ++i) {
    const QJsonObject a = att.at(i).toObject();
    EXPECT_EQ(a["filename"].toString(), sent.attachments.at(i).displayName);
    QFile f(sent.attachments.at(i).path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray::fromBase64(a["data"].toString().toLatin1()), f.readAll());
  }
}

}  // namespace

TEST(SmtpMail, PlainServerWithoutLoginReceivesTheWholeMessage) {
  SmtpListener listener({});
  QString error;
  ASSERT_TRUE(listener.start(&error)) << error.toStdString();
  QTemporaryDir tmp;
  const mail::Message m = sampleMessage(QDir(tmp.path()));
  mail::Server s = server(listener.port());
  const mail::SendResult r = mail::Send(s, m);
  ASSERT_TRUE(r.ok) << r.text.toStdString();
  const auto got = listener.messages(1);
  ASSERT_EQ(got.size(), 1);
  expectDelivered(got.at(0), m);
  EXPECT_FALSE(got.at(0)["tls"].toBool());
}

TEST(SmtpMail, LoginOverStartTlsIsAuthenticatedAndEncrypted) {
  SmtpListener listener({"mailer", "s3cret-Pw", true, true});
  QString error;
  ASSERT_TRUE(listener.start(&error)) << error.toStdString();
  QTemporaryDir tmp;
  const mail::Message m = sampleMessage(QDir(tmp.path()));
  // The client asks for STARTTLS and trusts the listener's throwaway certificate through its CA
  // file.
  mail::Server s = server(listener.port(), true, "mailer", "s3cret-Pw", true, listener.caFile());
  const mail::SendResult r = mail::Send(s, m);
  ASSERT_TRUE(r.ok) << r.text.toStdString();
  const auto got = listener.messages(1);
  ASSERT_EQ(got.size(), 1);
  expectDelivered(got.at(0), m);
  EXPECT_TRUE(got.at(0)["tls"].toBool());
  EXPECT_TRUE(got.at(0)["authenticated"].toBool());
  EXPECT_EQ(got.at(0)["login"].toString(), "mailer");
}

TEST(SmtpMail, FailuresReportACodeAndTextWithoutThePassword) {
  SmtpListener listener({"mailer", "right-Pw", true, true});
  QString error;
  ASSERT_TRUE(listener.start(&error)) << error.toStdString();
  QTemporaryDir tmp;
  const mail::Message m = sampleMessage(QDir(tmp.path()));

  const int closedPort = 1;  // nothing listens there on the loopback address

  struct Case {
    const char* what;
    mail::Server srv;
  };
  const QString ca = listener.caFile();
  // Each case differs from a working login in one thing. An empty CA file leaves the listener's
  // certificate untrusted.
  const Case cases[] = {
      {"wrong password", server(listener.port(), true, "mailer", "wrong-Pw-123", true, ca)},
      {"no TLS where the server requires it", server(listener.port(), true, "mailer", "right-Pw", false, ca)},
      {"certificate not trusted", server(listener.port(), true, "mailer", "right-Pw", true, QString())},
      {"nothing listening", server(closedPort, true, "mailer", "wrong-Pw-123", true, ca)},
  };
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    const mail::SendResult r = mail::Send(c.srv, m);
    // A failure has to come back within 8 seconds, under the 10 second overall timeout set in
    // server().
    EXPECT_LT(t.elapsed(), 8000) << c.what;
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.code, 0) << c.what;
    EXPECT_FALSE(r.text.isEmpty()) << c.what;
    // Checked against the password each case sent, so a text that echoes a wrong password fails
    // too.
    EXPECT_FALSE(r.text.contains(c.srv.password)) << c.what;
  }
  EXPECT_TRUE(listener.messages(0, 0).isEmpty());
}

TEST(SmtpMail, AddressesThatCouldInjectLinesAreRefusedBeforeSending) {
  QTemporaryDir tmp;
  mail::Message m = sampleMessage(QDir(tmp.path()));
  // The address carries CR LF and then a second RCPT command, and Send must refuse it with exactly
  // this text. The server is port 1, where nothing listens, so no listener is started.
  m.to = "admin@example.test>\r\nRCPT TO:<other@example.test";
  const mail::SendResult r = mail::Send(server(1), m);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Invalid recipient address");
}
