// The text logs of a database run ("SYSTEMLOG_" and "LOG_" in the log folder): their file names,
// the time stamps inside their lines, and the writing of one line.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <stdexcept>

namespace vh {

// A failure of a database run, carrying its message (with the run's step number where it has one).
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "YYYYMMDD HHNNSS": the time stamp inside the lines of both logs.
QString LogTimeStamp(const QDateTime& t);

// folder + "/SYSTEMLOG_" + YYYYMMDDHHNNSS + ".TXT"
QString SystemLogFileName(const QString& folder, const QDateTime& t);
// folder + "/LOG_" + "YYYYMMDD HHNNSS" + ".TXT"
QString RunLogFileName(const QString& folder, const QDateTime& t);
// The end-of-run error listing: folder + "/ERRORLOG_" + "YYYYMMDD HHNNSS" + ".PDF"
QString RunErrorListingName(const QString& folder, const QDateTime& t);
// The per-file-set error listing, without a folder: "ERRORLOG_" + DDMMYYYYHHNNSS + ".PDF"
QString FileSetErrorListingName(const QDateTime& t);

// Opens the log to add lines after what it holds, creating it (mode 0600) when missing: a run
// never truncates a log of another run of the same second. A link or anything but a regular file
// at the name is refused: raises RunFailure.
void CreateTextLog(QFile& file, const QString& name);
// Appends one line (CR LF) and flushes it, so the log is complete however the run ends. Line
// breaks and control characters inside the line are escaped. A line that cannot be written whole
// (a full disk) raises RunFailure: the run ends before anything is deleted. With keepClosingBreaks
// set, line breaks that close the line (the mail's result text ends in LF CR) stay as they are.
void AppendLogLine(QFile& file, const QString& line, bool keepClosingBreaks = false);

}  // namespace vh
