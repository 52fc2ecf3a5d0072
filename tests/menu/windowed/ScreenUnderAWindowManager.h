// The menu's screens under a window manager: a payroll database as the exports' tests build it,
// DataModule1 on it and the progress window up for the screens' work; skipped without a display.
#pragma once

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "tests/menu/export/ExportFixture.h"
#include "tests/support/WindowSystem.h"

namespace vhtest {

class ScreenUnderAWindowManager : public ExportFixture {
 protected:
  vh::TDataModule1 dm;
  void SetUp() override {
    if (!x11::whyNot().isEmpty()) GTEST_SKIP() << "needs a display with a window manager: " << x11::whyNot().toStdString();
    ExportFixture::SetUp();
    dm.AdsConnection1.ConnectPath = dbPath;
    dm.AdsConnection1.connect();
    vh::DataModule1 = &dm;
    vh::FormMsg = new vh::TFormMsg;
  }
  void TearDown() override {
    delete vh::FormMsg;
    vh::DataModule1 = nullptr;
    ExportFixture::TearDown();
  }
};

}  // namespace vhtest
