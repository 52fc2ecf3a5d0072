// A window manager's pings of a window of the program, one after another from a thread of their
// own while the program works, each noted with what the program was doing when it was sent and
// how long its answer took. A window manager that waits a few seconds for an answer takes the
// program for hung and offers to end it (openbox: 'The window ... does not seem to be responding'),
// and the program is the host's, with whatever the person has open in it.
#pragma once

#include "tests/support/WindowSystem.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vhtest {

// The longest a ping may wait for its answer: the several seconds a window manager waits before
// it takes the program for hung and offers to end it (5 s is the usual wait). A shorter pause, as
// a loaded machine may give any program, is no fault a window manager acts on: how long the work
// goes between two handlings of its events is a figure of the benchmarks (bench_exports,
// bench_reindex), not a test's.
inline constexpr int kPingAnsweredWithinMs = 5000;

class PingWatch {
 public:
  struct Ping {
    QString doing;  // what the program was doing when it was sent
    int ms;         // how long its answer took, or had been awaited when the watch stopped
    bool answered;
  };

  // Pings `window` until stopped; `doing` is asked on the watch's own thread before each ping.
  PingWatch(unsigned long window, std::function<QString()> doing)
      : doing_(std::move(doing)), thread_([this, window] { run(window); }) {}
  ~PingWatch() { stop(); }
  PingWatch(const PingWatch&) = delete;
  PingWatch& operator=(const PingWatch&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool connected() const { return connected_; }
  // The pings sent while the program was doing `doing`, and the longest any of them waited.
  int count(const QString& doing) const {
    const std::lock_guard<std::mutex> hold(lock_);
    return int(std::count_if(pings_.begin(), pings_.end(), [&](const Ping& p) { return p.doing == doing; }));
  }
  int longest() const {
    const std::lock_guard<std::mutex> hold(lock_);
    int most = 0;
    for (const Ping& p : pings_) most = std::max(most, p.ms);
    return most;
  }
  // "doing: N ms" of every ping that waited longer than ms.
  QString slowerThan(int ms) const {
    const std::lock_guard<std::mutex> hold(lock_);
    QStringList slow;
    for (const Ping& p : pings_)
      if (p.ms > ms) slow << QStringLiteral("%1: %2 ms%3").arg(p.doing.isEmpty() ? QStringLiteral("-") : p.doing).arg(p.ms).arg(p.answered ? "" : " (no answer)");
    return slow.join(QStringLiteral(", "));
  }

 private:
  void run(unsigned long window) {
    x11::Pinger pinger;
    connected_ = pinger.connected();
    while (connected_ && !stop_) {
      const QString doing = doing_();
      const auto sent = std::chrono::steady_clock::now();
      pinger.ping(window);
      int ms = -1;
      while (!stop_ && (ms = pinger.answer(100)) < 0) {
      }
      const bool answered = ms >= 0;
      if (!answered) ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
      const std::lock_guard<std::mutex> hold(lock_);
      pings_.push_back({doing, ms, answered});
    }
  }

  std::function<QString()> doing_;
  std::atomic<bool> stop_{false}, connected_{false};
  mutable std::mutex lock_;
  std::vector<Ping> pings_;
  std::thread thread_;  // last: it starts once everything it uses is made
};

}  // namespace vhtest
