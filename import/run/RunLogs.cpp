// The text logs of a database run: names, time stamps and lines.
#include "import/run/RunLogs.h"

#include "import/session/FileList.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

// Joins the folder, as LocalPath gives it, to the name with a single slash between: "logs" and
// "LOG_x.TXT" give "logs/LOG_x.TXT", "logs/" gains no second slash, and an empty folder leaves the
// bare name.
QString inFolder(const QString& folder, const QString& name) {
  QString f = LocalPath(folder);
  if (!f.isEmpty() && !f.endsWith(u'/')) f += u'/';
  return f + name;
}

}  // namespace

QString LogTimeStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMdd HHmmss")); }

// Its stamp has no space, unlike LogTimeStamp, so the system log and the run log of one second
// differ in name.
QString SystemLogFileName(const QString& folder, const QDateTime& t) {
  return inFolder(folder, QStringLiteral("SYSTEMLOG_") + t.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".TXT"));
}

QString RunLogFileName(const QString& folder, const QDateTime& t) {
  return inFolder(folder, QStringLiteral("LOG_") + LogTimeStamp(t) + QStringLiteral(".TXT"));
}

QString RunErrorListingName(const QString& folder, const QDateTime& t) {
  return inFolder(folder, QStringLiteral("ERRORLOG_") + LogTimeStamp(t) + QStringLiteral(".PDF"));
}

// The day comes first here, unlike the other names.
QString FileSetErrorListingName(const QDateTime& t) {
  return QStringLiteral("ERRORLOG_") + t.toString(QStringLiteral("ddMMyyyyHHmmss")) + QStringLiteral(".PDF");
}

// An open file is closed first, so the same QFile can move on to a new name.
void CreateTextLog(QFile& file, const QString& name) {
  if (file.isOpen()) file.close();
  QString error;
  if (!files::OpenForAppend(file, name, &error)) throw RunFailure(error);
}

void AppendLogLine(QFile& file, const QString& line, bool keepClosingBreaks) {
  if (!file.isOpen()) return;
  qsizetype end = line.size();
  while (keepClosingBreaks && end > 0 && (line.at(end - 1) == u'\n' || line.at(end - 1) == u'\r')) --end;
  // Only the part before the closing breaks is escaped: with keepClosingBreaks, "done\n\r" writes
  // "done", then the raw "\n\r", then CR LF.
  const QString text = files::LogSafe(line.left(end)) + line.mid(end) + QStringLiteral("\r\n");
  QString error;
  if (!files::WriteAll(file, text.toUtf8(), &error)) throw RunFailure(error);
}

}  // namespace vh
