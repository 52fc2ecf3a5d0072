// A real SMTP server on 127.0.0.1 for the mail tests: scripts/smtp-listener.py (aiosmtpd),
// started by the test, optionally with a login and STARTTLS on a throwaway certificate made with
// openssl; the messages it received are read back as JSON.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#ifndef VH_SOURCE_DIR
// Where the build defines no source folder, the script path is taken relative to the working
// folder.
#define VH_SOURCE_DIR "."
#endif

class SmtpListener {
 public:
  struct Options {
    QString user;          // empty: no login offered
    QString password;
    bool tls = false;      // STARTTLS offered with a throwaway certificate
    bool requireTls = false;
  };

  explicit SmtpListener(Options o) : o_(std::move(o)) {}
  ~SmtpListener() { stop(); }

  // Returns true only once the listener has printed "READY <port>" with a positive port; otherwise
  // it returns false, with the reason in *error where error is given.
  bool start(QString* error) {
    if (!dir_.isValid()) return fail(error, "no temporary folder");
    QDir().mkpath(outDir());
    QStringList args = {QStringLiteral(VH_SOURCE_DIR "/scripts/smtp-listener.py"), outDir()};
    if (!o_.user.isEmpty()) args << "--user" << o_.user << "--password" << o_.password;
    if (o_.tls) {
      QProcess ssl;
      ssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile(), "-out", caFile(),
                            "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
      if (!ssl.waitForFinished(60000) || ssl.exitCode() != 0)
        return fail(error, "openssl could not make a certificate: " + ssl.readAllStandardError());
      args << "--cert" << caFile() << "--key" << keyFile();
      if (o_.requireTls) args << "--require-tls";
    }
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start("/usr/bin/python3", args);
    if (!proc_.waitForStarted(10000)) return fail(error, "python3 did not start");
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Standard output is gathered in reads of up to 200 ms for at most 20 s; the loop stops early
    // once the process is no longer running, and the error then carries its standard error.
    while (t.elapsed() < 20000) {
      proc_.waitForReadyRead(200);
      out += proc_.readAllStandardOutput();
      const int at = out.indexOf("READY ");
      // The newline after "READY " must already be there, so a port split between two reads is
      // never taken half read; "READY 2525\n" gives port 2525.
      if (at >= 0 && out.indexOf('\n', at) > at) {
        port_ = out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed().toInt();
        return port_ > 0;
      }
      if (proc_.state() != QProcess::Running) break;
    }
    return fail(error, "listener not ready: " + proc_.readAllStandardError());
  }

  int port() const { return port_; }
  QString caFile() const { return dir_.filePath("cert.pem"); }

  // The messages received so far, waiting (bounded) until at least `expected` have arrived.
  QList<QJsonObject> messages(int expected, int waitMs = 10000) {
    QElapsedTimer t;
    t.start();
    QList<QJsonObject> list;
    // Each pass rereads every *.json file in name order from the start; a file that does not parse
    // gives an empty object; with `expected` 0 the first pass returns, and after waitMs the list
    // may be shorter than expected.
    do {
      list.clear();
      const QStringList names = QDir(outDir()).entryList({"*.json"}, QDir::Files, QDir::Name);
      for (const QString& n : names) {
        QFile f(QDir(outDir()).filePath(n));
        if (f.open(QIODevice::ReadOnly)) list << QJsonDocument::fromJson(f.readAll()).object();
      }
      if (list.size() >= expected) break;
      QThread::msleep(50);
    } while (t.elapsed() < waitMs);
    return list;
  }

  void stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    // The listener is first asked to end by closing its standard input; one still running after 10
    // s is killed.
    proc_.closeWriteChannel();
    if (!proc_.waitForFinished(10000)) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }

 private:
  bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
  }
  // The listener's folder for received messages, which messages() reads back as JSON files.
  QString outDir() const { return dir_.filePath("received"); }
  QString keyFile() const { return dir_.filePath("key.pem"); }

  Options o_;
  QTemporaryDir dir_;
  QProcess proc_;
  // Stays 0 until start has read the READY line.
  int port_ = 0;
};
