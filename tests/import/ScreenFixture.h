// The import screen on a fresh payroll database, as a stand-alone run of July 2021 (user
// "SYSTEM") sees it; the importers' tests build their tables on top of it.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"

namespace vhtest {

class ImportScreenTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  std::unique_ptr<vh::ImportSession> session;
  int databases = 0;

  void SetUp() override { vh::setSettingsFolder(tmp.path()); }
  void TearDown() override {
    closeScreen();
    vh::setSettingsFolder(QString());
  }
  void closeScreen() {
    session.reset();
    delete vh::DataModule1;
    vh::DataModule1 = nullptr;
  }

  vh::db::Connection& conn() { return vh::DataModule1->AdsConnection1; }
  void exec(const char* sql) { conn().execSql(QString::fromLatin1(sql)); }

  // A new database ("db", then "db1", "db2"...) with the given switches, and DataModule1 on it.
  void connectDatabase(const SwitchRows& switches = {}) {
    const QString name = databases == 0 ? QStringLiteral("db") : QStringLiteral("db%1").arg(databases);
    ++databases;
    const QString path = tmp.filePath(name);
    makeDatabase(path, switches);
    vh::DataModule1 = new vh::TDataModule1();
    conn().ConnectPath = path;
    conn().connect();
    vh::DataModule1->SetHostUserId(QStringLiteral("SYSTEM"));
    vh::DataModule1->SetHostPeriod(202107);
  }

  // The screen on the connected database, with its switches loaded (its timer stopped).
  void createScreen() {
    session = std::make_unique<vh::ImportSession>();
    session->State.Switches.load(conn());
  }

  // The monthly pay periods of 2021 of a pay group.
  void addMonthlyPeriods2021(const QString& payGroup) {
    for (int m = 1; m <= 12; ++m) {
      const QDate start(2021, m, 1);
      conn().execSql(QStringLiteral("INSERT INTO PGRP_TRX (PAY_GROUP, \"YEAR\", PERIOD, START_DATE, END_DATE) "
                                    "VALUES (:G, '2021', :P, :S, :E)"),
                     {{"G", payGroup}, {"P", start.toString("yyyyMM")}, {"S", start}, {"E", start.addMonths(1).addDays(-1)}});
    }
  }
};

}  // namespace vhtest
