// Keeps what the hosted menu relies on in DataModule1 while something else moves it: the first
// connection's database (and its parameter table), the second connection, the twenty host words,
// the payroll year text and the date formats; all given back when the keeper goes.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace vh {

class TDataModule1;

class HostContextKeeper {
 public:
  explicit HostContextKeeper(TDataModule1& dm);
  // Gives everything back; a database that cannot be reopened is reported, never thrown.
  ~HostContextKeeper();
  HostContextKeeper(const HostContextKeeper&) = delete;
  HostContextKeeper& operator=(const HostContextKeeper&) = delete;

  void Restore();  // throws when the host's database cannot be reopened

 private:
  TDataModule1& dm_;
  std::array<std::intptr_t, 20> words_{};
  QString payYearText_, engineDateFormat_, shortDateFormat_;
  QString path1_, path2_;
  bool connected1_ = false, connected2_ = false, paraOpen_ = false;
};

}  // namespace vh
