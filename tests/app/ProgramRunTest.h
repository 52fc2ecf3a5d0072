// A fixture for tests that run the built program on laid-out folders: numbered run folders in a
// temporary folder, the examples, the program and its database maker; skipped when not built.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/app/ProgramRun.h"

namespace vhtest {

class ProgramRunTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
  const QString exe = exeDir() + "velkor-hub";
  int runs = 0;

  void SetUp() override {
    if (!QFile::exists(exe) || !QFile::exists(exeDir() + "velkor-hub-makedb")) GTEST_SKIP() << "program not built";
  }
  // A run folder not used before.
  QString newRunFolder() { return tmp.filePath(QString("run%1").arg(++runs)); }
  void makedb(const QString& run, const QString& db, const QStringList& seeds) {
    QString output;
    EXPECT_EQ(makeDatabase(examples, run, db, seeds, &output), 0) << output.toStdString();
  }
};

}  // namespace vhtest
