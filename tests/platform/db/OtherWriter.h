// Another program writing to a payroll database file, for the tests of what the program does
// beside it: a python3 process of its own with SQLite's own locking.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <algorithm>

namespace vhtest {

// It runs the statement in a transaction of its own (holding the lock holdMs), rounds times, pausing
// pauseMs after each commit; started() once its first transaction holds the lock.
class OtherWriter {
 public:
  OtherWriter(const QString& file, const QString& statement, int holdMs, int pauseMs, int rounds) {
    const QString script = QStringLiteral(
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], timeout=30, isolation_level=None)\n"
        "hold, pause, rounds = int(sys.argv[3]) / 1000, int(sys.argv[4]) / 1000, int(sys.argv[5])\n"
        "for i in range(rounds):\n"
        "    c.execute('BEGIN IMMEDIATE')\n"
        "    c.execute(sys.argv[2])\n"
        "    if i == 0: print('READY', flush=True)\n"
        "    time.sleep(hold)\n"
        "    c.execute('COMMIT')\n"
        "    time.sleep(pause)\n");
    proc_.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, file, statement, QString::number(holdMs),
                                            QString::number(pauseMs), QString::number(rounds)});
    started_ = waitForReady();
  }
  ~OtherWriter() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished();
    }
  }
  bool started() const { return started_; }
  bool running() const { return proc_.state() == QProcess::Running; }
  bool finish() { return proc_.waitForFinished(kGuardMs) && proc_.exitCode() == 0; }

 private:
  // Only a guard against a writer that never gets there: a loaded machine may take long to start
  // an interpreter, and the wait ends as soon as the writer says it holds the lock.
  static constexpr int kGuardMs = 300000;
  QProcess proc_;
  bool started_ = false;

  // Until the writer's first transaction holds the lock (its "READY" line), or it ended without.
  bool waitForReady() {
    QDeadlineTimer guard(kGuardMs);
    if (!proc_.waitForStarted(int(guard.remainingTime()))) return false;
    while (!proc_.canReadLine()) {
      if (proc_.state() == QProcess::NotRunning || guard.hasExpired()) return false;
      proc_.waitForReadyRead(int(std::min<qint64>(guard.remainingTime(), 1000)));
    }
    return proc_.readLine().trimmed() == "READY";
  }
};

}  // namespace vhtest
