// Sending one mail with attachments through an SMTP server (libcurl): server, port, optional
// login, STARTTLS as asked, one sender and one recipient; success or an error code and text.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vh::mail {

struct Server {
  QString host;
  int port = 25;
  bool login = false;               // authenticate with user and password
  QString user;
  QString password;                 // never logged, never put in a result text
  // STARTTLS: true requires it (the mail fails when the server cannot); false or unset sends
  // in the clear.
  std::optional<bool> startTls;
  QString caFile;                   // certificates that the server's must chain to; empty: the system's
  int connectTimeoutSeconds = 30;   // an unreachable server fails instead of holding the run
  int timeoutSeconds = 300;
};

struct Attachment {
  QString path;                     // the file sent
  QString displayName;              // the name the recipient sees
};

struct Message {
  QString from;
  QString to;
  QString subject;
  QString body;                     // sent exactly as given (UTF-8, base64 transfer encoding)
  QList<Attachment> attachments;
};

struct SendResult {
  bool ok = false;
  int code = 0;                     // 0 on success; the client's error number otherwise
  QString text;                     // the client's error text (and the server's reply when it gave one)
};

// Sends the message. An address holding a line break or angle brackets, or an attachment that
// cannot be read, is refused before anything is sent.
SendResult Send(const Server& server, const Message& message);

}  // namespace vh::mail
