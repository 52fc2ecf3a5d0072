// SMTP through libcurl: the message is a MIME multipart (text body, then the attachments, all
// base64) built by libcurl's MIME API; the envelope names one sender and one recipient.
#include "platform/mail/SmtpMail.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vh::mail {

namespace {

// call_once makes curl_global_init run a single time per process, even when Send is entered from
// several threads at once.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An address goes into the envelope and the headers as it stands, so it must not be able to
// end a line or an address there.
bool safeAddress(const QString& a) {
  return !a.trimmed().isEmpty() && !a.contains(u'\r') && !a.contains(u'\n') && !a.contains(u'<') &&
         !a.contains(u'>') && !a.contains(u'\0');
}

bool safeHost(const QString& h) {
  // Only letters, digits, dots, hyphens and colons pass, so a host with a slash, space or '@'
  // cannot add a path or user part to the smtp URL built below.
  static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9.\\-:]+$"));
  return ok.match(h).hasMatch();
}

// A header value on one line; RFC 2047 encoded when it is not plain ASCII.
QByteArray headerText(QString s) {
  // Line breaks become spaces so a subject cannot start a header line of its own.
  s.replace(u'\r', u' ').replace(u'\n', u' ');
  bool ascii = true;
  for (QChar c : s)
    if (c.unicode() > 126 || c.unicode() < 32) ascii = false;
  if (ascii) return s.toLatin1();
  return "=?UTF-8?B?" + s.toUtf8().toBase64() + "?=";
}

QByteArray contentType(const QString& name) {
  // The suffix is taken after the last dot and upper-cased, so "a.pdf" and "A.PDF" both give
  // application/pdf, while "a.tar.gz" gives "GZ" and falls to octet-stream.
  const QString ext = QFileInfo(name).suffix().toUpper();
  if (ext == u"PDF") return "application/pdf";
  if (ext == u"TXT" || ext == u"CSV") return "text/plain";
  return "application/octet-stream";
}

// A refusal is reported as not ok with a nonzero client error number, so callers treat it like a
// failed send.
SendResult refused(const QString& text) { return {false, CURLE_BAD_FUNCTION_ARGUMENT, text}; }

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

SendResult Send(const Server& server, const Message& message) {
  if (!safeHost(server.host)) return refused(QStringLiteral("Invalid mail server host"));
  if (!safeAddress(message.from)) return refused(QStringLiteral("Invalid sender address"));
  if (!safeAddress(message.to)) return refused(QStringLiteral("Invalid recipient address"));
  // Each attachment is opened once only to prove it is readable now; the file closes at the end of
  // the iteration and libcurl reads it again while sending.
  for (const Attachment& a : message.attachments) {
    QFile f(a.path);
    if (!f.open(QIODevice::ReadOnly)) return refused(QStringLiteral("Cannot read attachment ") + a.displayName);
  }

  globalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return {false, CURLE_FAILED_INIT, QStringLiteral("Cannot start the mail client")};
  CURL* c = curl.get();

  const QString host = server.host.contains(u':') ? u'[' + server.host + u']' : server.host;
  const QByteArray url = "smtp://" + host.toUtf8() + ':' + QByteArray::number(server.port);
  const QByteArray from = '<' + message.from.trimmed().toUtf8() + '>';
  const QByteArray to = '<' + message.to.trimmed().toUtf8() + '>';
  // These byte arrays are held in locals that live until curl_easy_perform has returned.
  const QByteArray user = server.user.toUtf8();
  const QByteArray password = server.password.toUtf8();
  const QByteArray caFile = QFile::encodeName(server.caFile);

  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(server.connectTimeoutSeconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
  // CURLUSESSL_ALL makes the transfer fail when STARTTLS cannot be set up, matching the header's
  // rule for true.
  curl_easy_setopt(c, CURLOPT_USE_SSL, server.startTls.value_or(false) ? static_cast<long>(CURLUSESSL_ALL)
                                                                      : static_cast<long>(CURLUSESSL_NONE));
  if (!server.caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  if (server.login) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
  std::unique_ptr<curl_slist, ListDeleter> rcpt(curl_slist_append(nullptr, to.constData()));
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

  curl_slist* headers = nullptr;
  const QByteArray lines[] = {
      "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1(),
      "From: " + from,
      "To: " + to,
      "Subject: " + headerText(message.subject),
  };
  for (const QByteArray& line : lines) headers = curl_slist_append(headers, line.constData());
  std::unique_ptr<curl_slist, ListDeleter> headerList(headers);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  // Declared after the easy handle, the MIME tree is destroyed before it, as are both lists.
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  curl_mimepart* body = curl_mime_addpart(mime.get());
  const QByteArray bodyBytes = message.body.toUtf8();
  curl_mime_data(body, bodyBytes.constData(), static_cast<size_t>(bodyBytes.size()));
  curl_mime_type(body, "text/plain; charset=UTF-8");
  curl_mime_encoder(body, "base64");
  for (const Attachment& a : message.attachments) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_filedata(part, QFile::encodeName(a.path).constData());
    curl_mime_filename(part, a.displayName.toUtf8().constData());
    curl_mime_type(part, contentType(a.displayName).constData());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  // Zeroed so an empty buffer after a failure means libcurl wrote nothing, and the generic text of
  // rc is used instead.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {true, 0, QString()};

  QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)).trimmed();
  long reply = 0;
  // For a rejected recipient with reply 550 the text ends in " (server reply 550)"; 0 means no
  // reply was received.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
  if (reply > 0) text += QStringLiteral(" (server reply %1)").arg(reply);
  // The text goes to logs: it must never carry the password, whatever a server echoed.
  if (!server.password.isEmpty()) text.replace(server.password, QStringLiteral("***"));
  return {false, static_cast<int>(rc), text};
}

}  // namespace vh::mail
