// The headless office converter, run once per conversion with a private profile so that runs
// never share (or wait for) one another's profile or a user's open office session.
#include "platform/workbook/WorkbookConversion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace vh::workbook {

QString ConverterProgram() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

namespace {

// The converter's process group, killed whole however the conversion ends: the converter is a
// launcher whose office process would otherwise be left running when the launcher hangs, is
// killed or fails.
struct ProcessGroup {
  pid_t id = 0;
  void kill() {
    if (id > 0) ::kill(-id, SIGKILL);
    id = 0;
  }
  ~ProcessGroup() { kill(); }
};

}  // namespace

QString ConvertWorkbook(const QString& source, bool toXlsx, const QString& outDir, int deadlineMs, const std::function<bool()>& keepGoing) {
  const QString program = ConverterProgram();
  if (program.isEmpty())
    throw WorkbookError(QStringLiteral("Workbook ") + source +
                        QStringLiteral(": Excel 97 (.XLS) workbooks need the office converter \"soffice\", which is not installed"));
  const QString failure = QStringLiteral("Workbook ") + source + QStringLiteral(": the office converter ") + program;
  QDir().mkpath(outDir);
  const QString suffix = toXlsx ? QStringLiteral("xlsx") : QStringLiteral("xls");
  const QString result = QDir(outDir).filePath(QFileInfo(source).completeBaseName() + u'.' + suffix);
  QFile::remove(result);
  QProcess p;
  p.setProgram(program);
  p.setArguments({QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                  QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(QDir(outDir).filePath(QStringLiteral(".profile"))).toString(),
                  QStringLiteral("--convert-to"), toXlsx ? QStringLiteral("xlsx") : QStringLiteral("xls:MS Excel 97"),
                  QStringLiteral("--outdir"), outDir, source});
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setChildProcessModifier([] { ::setpgid(0, 0); });
  ProcessGroup group;
  p.start();
  if (!p.waitForStarted())
    throw WorkbookError(failure + QStringLiteral(" could not be started: ") + p.errorString());
  group.id = static_cast<pid_t>(p.processId());

  QElapsedTimer clock;
  clock.start();
  bool cancelled = false, late = false;
  while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) {
    if (keepGoing && !keepGoing()) {
      cancelled = true;
      break;
    }
    if (clock.elapsed() >= deadlineMs) {
      late = true;
      break;
    }
  }
  // Whatever the converter left running goes with it.
  group.kill();
  p.waitForFinished(5000);
  const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
  if (cancelled) throw ConversionCancelled(failure + QStringLiteral(" was stopped on request"));
  if (late)
    throw WorkbookError(failure + QStringLiteral(" did not finish within ") + QString::number(deadlineMs / 1000.0) +
                        QStringLiteral(" seconds and was stopped"));
  if (p.exitStatus() != QProcess::NormalExit)
    throw WorkbookError(failure + QStringLiteral(" was killed before it finished converting to ") + suffix.toUpper() +
                        (output.isEmpty() ? QString() : QStringLiteral(" (") + output + u')'));
  if (p.exitCode() != 0 || !QFileInfo::exists(result))
    throw WorkbookError(failure + QStringLiteral(" could not convert it to ") + suffix.toUpper() +
                        (output.isEmpty() ? QString() : QStringLiteral(" (") + output + u')'));
  return result;
}

}  // namespace vh::workbook
