// Runs the built program and its database maker from a test: where they are, and one run of
// either with its exit code and merged output.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vhtest {

inline QString exeDir() { return QCoreApplication::applicationDirPath() + "/../app/"; }

// The exit code, or -1 when the tool crashed or ran past two minutes (then it is killed).
inline int runTool(const QString& exe, const QStringList& args, const QProcessEnvironment& env, QString* output) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(exe, args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    return -1;
  }
  *output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace vhtest
