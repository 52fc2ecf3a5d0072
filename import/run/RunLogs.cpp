// The text logs of a database run: names, time stamps and lines.
#include "import/run/RunLogs.h"

#include "import/session/FileList.h"

namespace vh {

namespace {

QString inFolder(const QString& folder, const QString& name) {
  QString f = LocalPath(folder);
  if (!f.isEmpty() && !f.endsWith(u'/')) f += u'/';
  return f + name;
}

}  // namespace

QString LogTimeStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMdd HHmmss")); }

QString SystemLogFileName(const QString& folder, const QDateTime& t) {
  return inFolder(folder, QStringLiteral("SYSTEMLOG_") + t.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".TXT"));
}

QString RunLogFileName(const QString& folder, const QDateTime& t) {
  return inFolder(folder, QStringLiteral("LOG_") + LogTimeStamp(t) + QStringLiteral(".TXT"));
}

QString RunErrorListingName(const QString& folder, const QDateTime& t) {
  return inFolder(folder, QStringLiteral("ERRORLOG_") + LogTimeStamp(t) + QStringLiteral(".PDF"));
}

QString FileSetErrorListingName(const QDateTime& t) {
  return QStringLiteral("ERRORLOG_") + t.toString(QStringLiteral("ddMMyyyyHHmmss")) + QStringLiteral(".PDF");
}

void CreateTextLog(QFile& file, const QString& name, bool append) {
  if (file.isOpen()) file.close();
  file.setFileName(name);
  if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
    throw RunFailure(QStringLiteral("Cannot create file \"%1\". %2").arg(name, file.errorString()));
}

void AppendLogLine(QFile& file, const QString& line) {
  if (!file.isOpen()) return;
  file.write((line + QStringLiteral("\r\n")).toUtf8());
  file.flush();
}

}  // namespace vh
