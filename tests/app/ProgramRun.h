// Runs the built program and its database maker from a test: where they are, and one run of
// either with its exit code and merged output.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/types.h>

namespace vhtest {

inline QString exeDir() { return QCoreApplication::applicationDirPath() + "/../app/"; }

// The environment a test runs the program in: headless, its settings file in settingsDir.
inline QProcessEnvironment programEnvironment(const QString& settingsDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VH_SETTINGS_DIR", settingsDir);
  return env;
}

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

// Makes a payroll database at run/target from the examples' seed files, as the example command
// does; the maker's exit code, its output in *output when asked for.
inline int makeDatabase(const QString& examples, const QString& run, const QString& target, const QStringList& seeds,
                        QString* output = nullptr) {
  QStringList args = {"--param", "RUN_DIR=" + run, run + "/" + target};
  for (const QString& seed : seeds) args << examples + "/" + seed;
  QString ignored;
  return runTool(exeDir() + "velkor-hub-makedb", args, programEnvironment(run), output ? output : &ignored);
}

// Lays the example out in `run` as the example command does: the run's folders, the settings file
// with its folder filled in, and the hub's files in the import folder. False when a file fails.
inline bool layOutExample(const QString& examples, const QString& run) {
  for (const char* sub : {"import", "logs", "processed", "backup", "data"}) QDir().mkpath(run + "/" + sub);
  QFile ini(examples + "/KORVO.Ini");
  if (!ini.open(QIODevice::ReadOnly)) return false;
  QFile out(run + "/KORVO.Ini");
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QString::fromUtf8(ini.readAll()).replace("@RUN_DIR@", run).toUtf8());
  out.close();
  for (const QString& name : QDir(examples + "/hub").entryList(QDir::Files))
    if (!QFile::copy(examples + "/hub/" + name, run + "/import/" + name)) return false;
  return true;
}

// Lays the multi-database example out in `run` as `scripts/run-example --multidb` does: its settings
// file, the root listing ALPHA and BETA, each company's database (the example's payroll setup and
// then the company's own) and the hub's files. False when a file or a database fails.
inline bool layOutMultiDbExample(const QString& examples, const QString& run) {
  for (const char* sub : {"import", "logs", "processed", "backup"}) QDir().mkpath(run + "/" + sub);
  QFile ini(examples + "/KORVO-MULTIDB.Ini");
  if (!ini.open(QIODevice::ReadOnly)) return false;
  QFile out(run + "/KORVO.Ini");
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QString::fromUtf8(ini.readAll()).replace("@RUN_DIR@", run).toUtf8());
  out.close();
  auto make = [&](const QString& target, const QStringList& seeds) { return makeDatabase(examples, run, target, seeds) == 0; };
  if (!make("multi", {"seed-multidb-root.sql"})) return false;
  for (const QString company : {"ALPHA", "BETA"})
    if (!make("multi/COMPANY/" + company + "/" + company + ".ADD",
              {"seed-payroll1.sql", "seed-leave-year.sql", "seed-company-" + company.toLower() + ".sql"}))
      return false;
  for (const QString& name : QDir(examples + "/hub").entryList(QDir::Files))
    if (!QFile::copy(examples + "/hub/" + name, run + "/import/" + name)) return false;
  return true;
}

// The program run with VH_TEST_PAUSE_AT, held still at its pause points while a test changes the
// files under it (in `env`, or the program's own environment for `run`).
class PausedProgram {
 public:
  PausedProgram(const QString& run, const QString& pauseAt, const QString& stopAt = QString(),
                QProcessEnvironment env = QProcessEnvironment()) {
    if (env.isEmpty()) env = programEnvironment(run);
    env.insert("VH_TEST_PAUSE_AT", pauseAt);
    if (!stopAt.isEmpty()) env.insert("VH_TEST_STOP_AT", stopAt);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(exeDir() + "velkor-hub", {});
  }
  ~PausedProgram() {
    if (program.state() == QProcess::NotRunning) return;
    program.kill();
    program.waitForFinished(10000);
  }
  qint64 pid() const { return program.processId(); }
  // True once the program stands still at its next pause point; false when it ended instead.
  bool waitForPause() {
    const QString stat = QString("/proc/%1/stat").arg(pid());
    for (int i = 0; i < 1200 && program.state() != QProcess::NotRunning; ++i) {
      QFile f(stat);
      const QByteArray line = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
      const qsizetype end = line.lastIndexOf(')');
      if (end > 0 && end + 2 < line.size() && (line[end + 2] == 'T' || line[end + 2] == 't')) return true;
      program.waitForFinished(50);
    }
    return false;
  }
  void goOn() { ::kill(pid_t(pid()), SIGCONT); }
  // Ends it where it stands, as kill -9 would.
  void killHere() {
    program.kill();
    program.waitForFinished(10000);
  }
  int finish(QString* output) {
    program.waitForFinished(120000);
    *output = QString::fromUtf8(program.readAll());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

 private:
  QProcess program;
};

}  // namespace vhtest
