// The headless office converter, run once per conversion with a private profile so that runs
// never share (or wait for) one another's profile or a user's open office session.
#include "platform/workbook/WorkbookConversion.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/workbook/Workbook.h"

namespace vh::workbook {

QString ConverterProgram() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

QString ConvertWorkbook(const QString& source, bool toXlsx, const QString& outDir, int timeoutMs) {
  const QString program = ConverterProgram();
  if (program.isEmpty())
    throw WorkbookError(QStringLiteral("Workbook ") + source +
                        QStringLiteral(": Excel 97 (.XLS) workbooks need the office converter \"soffice\", which is not installed"));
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
  p.start();
  const bool finished = p.waitForStarted() && p.waitForFinished(timeoutMs);
  const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
  if (!finished) {
    p.kill();
    p.waitForFinished(5000);
    throw WorkbookError(QStringLiteral("Workbook ") + source + QStringLiteral(": the office converter did not finish (") +
                        (p.error() == QProcess::FailedToStart ? QStringLiteral("it could not be started") : QStringLiteral("time limit")) +
                        u')');
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo::exists(result))
    throw WorkbookError(QStringLiteral("Workbook ") + source + QStringLiteral(": the office converter could not convert it to ") +
                        suffix.toUpper() + (output.isEmpty() ? QString() : QStringLiteral(" (") + output + u')'));
  return result;
}

}  // namespace vh::workbook
