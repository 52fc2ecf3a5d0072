// The first data module `DataModule1`: the two database connections, the host context words,
// the settings file "KORVO.Ini" beside the executable, and the company tables' encryption rule.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

#include "platform/db/Db.h"

namespace vh {

// ---------------------------------------------------------------------------------------------
// The settings file. It lies in the folder of the running executable; VH_SETTINGS_DIR (or
// setSettingsFolder) points elsewhere, for tests and for a program run from a build tree.

inline constexpr const char* kSettingsFileName = "KORVO.Ini";

QString settingsFolder();
void setSettingsFolder(const QString& folder);  // empty: back to the default
// The settings file's full name: "KORVO.Ini" in the settings folder, found there under any
// letter case; the name as written when no such file exists.
QString settingsFilePath();

// Reads one key with an empty default; a missing file, section or key reads as empty. Each call
// opens the file afresh, as every reader of the settings does. Section and key names are
// matched without regard to letter case, as Windows' own reader matches them.
QString ReadSetting(const QString& section, const QString& key);

// ---------------------------------------------------------------------------------------------

class TDataModule1 : public QObject {
  Q_OBJECT
 public:
  explicit TDataModule1(QObject* parent = nullptr);  // runs DataModuleCreate
  ~TDataModule1() override;                          // runs DataModuleDestroy

  db::Connection AdsConnection1{QStringLiteral("DataModule1.AdsConnection1")};
  db::Connection AdsConnection2{QStringLiteral("DataModule1.AdsConnection2")};
  db::Table AdsTablePara;    // PAYPARA1 by YEAR, on AdsConnection1; opened by the host entry
  db::Table adstblMCOMPANY;  // the multi-database run names it MCOMPANY_INTERFACE
  // The engine date format (adstngs1); the host entry switches it from PAYPARA1.
  QString EngineDateFormat = QStringLiteral("dd/MM/yyyy");

  // Settings read at creation; apart from PayYearText they are kept and have no effect.
  QString GlType;
  QString PayYearText;  // host context word 12 as decimal text, written by the host entry
  QString DictionaryPath;
  QString DateFormatSetting;
  QString GlId;
  QString DocFolder;
  QString FormState;
  QString GtEnabled;
  bool IsGlTemplate = false;
  bool IsJobGrade = false;
  bool IsClass = false;
  bool IsGlType = false;

  // The twenty host context words, word 1 at index 0. Pointer-sized, so that words 6, 11 and 20
  // can carry the addresses of null-terminated texts.
  std::array<std::intptr_t, 20> HostContext{};
  std::intptr_t& HostWord(int number) { return HostContext.at(number - 1); }
  std::intptr_t HostWord(int number) const { return HostContext.at(number - 1); }

  std::intptr_t HostAppHandle() const { return HostWord(1); }
  QString HostEmpFilter() const { return HostText(6); }
  QString HostUserId() const { return HostText(11); }
  int HostPayYear() const { return static_cast<int>(HostWord(12)); }
  int HostPayMonth() const { return static_cast<int>(HostWord(13)); }
  int HostPeriod() const { return static_cast<int>(HostWord(18)); }
  QString HostHeading() const { return HostText(20); }

  // Word 11 points at a copy of the user id that the module keeps alive.
  void SetHostUserId(const QString& userId);
  void SetHostPeriod(int yyyymm) { HostWord(18) = yyyymm; }

 private:
  void DataModuleCreate();
  void DataModuleDestroy();
  void AdsTableParaAfterOpen(db::Dataset& table);
  QString HostText(int number) const;

  QByteArray hostUserIdText_;
};

// The one data module of the program; nullptr before start-up and after release.
extern TDataModule1* DataModule1;

}  // namespace vh
