// The leave batch recomputing 1,000 and 10,000 marked employees with six leave codes each, on a
// database that already holds ten years of their leave days, entitlements and monthly ledgers.
// Each size runs in a child process of its own (so that its peak memory is its own); the parent
// prints the time per employee of each, their ratio (which should stay within 1.2) and the peak
// resident memory of each (which should stay under 200 MB).
//   bench_leave_recalc            both sizes, then the ratio
//   bench_leave_recalc N          one size N in this process
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

#include "leave/batch/LeaveHandOver.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

#include "LeaveHistorySeed.h"

using namespace vh;
using benchleave::kLastYear;

namespace {

// Peak resident memory of this process so far, in MB.
double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression re(QStringLiteral("^VmHWM:\\s+(\\d+)\\s+kB"), QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromLatin1(f.readAll()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

int runOneSize(int employees) {
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("db"));
  QDir().mkpath(path);
  db::createPayrollDatabase(path);
  QElapsedTimer seedTime;
  seedTime.start();
  {
    db::Connection c;
    c.ConnectPath = path;
    c.connect();
    benchleave::seed(c, employees);
    c.disconnect();
  }
  const double seedMs = seedTime.nsecsElapsed() / 1e6;
  const double peakAfterSeed = peakMb();

  leave::HandOverRequest r;
  r.ConnectPath = path;
  r.FlagField = QStringLiteral("PCB_CODE");
  r.Today = QDate(kLastYear, 3, 15);
  long long errors = 0;
  r.ReportError = [&](const QString&) { ++errors; };
  QElapsedTimer t;
  t.start();
  const auto result = leave::RunLeaveHandOver(r);
  const double ms = t.nsecsElapsed() / 1e6;
  std::printf("SIZE %d PER_EMPLOYEE_MS %.4f TOTAL_MS %.1f PROCESSED %lld ERROR_ROWS %lld SEED_MS %.0f "
              "PEAK_AFTER_SEED_MB %.1f PEAK_MB %.1f\n",
              employees, ms / employees, ms, static_cast<long long>(result.Batch.Processed.size()), errors, seedMs,
              peakAfterSeed, peakMb());
  return 0;
}

struct SizeResult {
  double perEmployeeMs = -1, peakMb = -1;
};

SizeResult runChild(const QString& self, int employees) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(self, {QString::number(employees)});
  p.waitForFinished(-1);
  const QString out = QString::fromLatin1(p.readAllStandardOutput());
  std::printf("%s", out.toLatin1().constData());
  std::fflush(stdout);
  SizeResult r;
  const auto m = QRegularExpression(QStringLiteral("PER_EMPLOYEE_MS ([0-9.]+).* PEAK_MB ([0-9.]+)")).match(out);
  if (m.hasMatch()) {
    r.perEmployeeMs = m.captured(1).toDouble();
    r.peakMb = m.captured(2).toDouble();
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dialogs::setMode(dialogs::Mode::Unattended);
  if (argc > 1) return runOneSize(QString::fromLatin1(argv[1]).toInt());

  const QString self = QCoreApplication::applicationFilePath();
  const SizeResult small = runChild(self, 1000);
  const SizeResult large = runChild(self, 10000);
  if (small.perEmployeeMs <= 0 || large.perEmployeeMs <= 0) {
    std::printf("a size did not finish\n");
    return 1;
  }
  std::printf("per-employee cost, 10,000 / 1,000: %.2f (target within 1.2)\n", large.perEmployeeMs / small.perEmployeeMs);
  std::printf("peak memory: %.1f MB at 1,000, %.1f MB at 10,000 (target under 200 MB)\n", small.peakMb, large.peakMb);
  return 0;
}
