// An office converter stand-in, put first on PATH for one test: a shell script that starts a
// process of its own (as the real launcher starts its office process), notes that process's id,
// and then hangs or kills itself.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

namespace vh::workbook::testing {

class StandInConverter {
 public:
  enum class Behaviour { Hangs, KillsItself };

  explicit StandInConverter(Behaviour b) : oldPath_(qgetenv("PATH")) {
    QFile script(program());
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nsleep 300 &\necho $! > '" + pidFile().toUtf8() + "'\n" +
                 (b == Behaviour::Hangs ? QByteArray("wait\n") : QByteArray("kill -9 $$\n")));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir_.path().toUtf8() + ':' + oldPath_);
  }
  ~StandInConverter() {
    qputenv("PATH", oldPath_);
    if (const pid_t pid = child(); pid > 0 && running(pid)) ::kill(pid, SIGKILL);
  }

  QString program() const { return dir_.filePath(QStringLiteral("soffice")); }

  // The process the converter started; 0 when it started none.
  pid_t child() const {
    QFile f(pidFile());
    return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readAll().trimmed().toInt()) : 0;
  }

  // Whether the converter's own process is gone: a kill takes effect at once, but a loaded machine
  // may take a while to end it; the wait ends as soon as it is gone, and a long one is only a guard.
  bool childGone() const {
    const pid_t pid = child();
    QDeadlineTimer guard(kGuardMs);
    while (pid > 0 && running(pid) && !guard.hasExpired()) QThread::msleep(20);
    return pid > 0 && !running(pid);
  }

  // Waits until the converter has started its own process: true once it has, false when the guard
  // ran out first.
  bool waitForChild() const {
    QDeadlineTimer guard(kGuardMs);
    while (child() == 0 && !guard.hasExpired()) QThread::msleep(20);
    return child() > 0;
  }

 private:
  static constexpr int kGuardMs = 300000;
  QTemporaryDir dir_;
  QByteArray oldPath_;

  QString pidFile() const { return dir_.filePath(QStringLiteral("child.pid")); }
  // Alive, and not a zombie left for its new parent to reap.
  static bool running(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && close + 2 < s.size() && s[close + 2] != 'Z' && s[close + 2] != 'X';
  }
};

}  // namespace vh::workbook::testing
