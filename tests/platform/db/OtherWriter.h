// Another program writing to a payroll database file, for the tests of what the program does
// beside it: a python3 process of its own with SQLite's own locking.
#pragma once

#include <QProcess>
#include <QString>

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
    started_ = proc_.waitForStarted() && proc_.waitForReadyRead(10000);
  }
  ~OtherWriter() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished();
    }
  }
  bool started() const { return started_; }
  bool running() const { return proc_.state() == QProcess::Running; }
  bool finish() { return proc_.waitForFinished(60000) && proc_.exitCode() == 0; }

 private:
  QProcess proc_;
  bool started_ = false;
};

}  // namespace vhtest
