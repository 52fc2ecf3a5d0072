// A payroll database with import switches, DataModule1 on it with host words (user, year,
// period), the settings folder of the test's own, and the message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "core/ServerMod.h"
#include "import/SwitchFixtures.h"
#include "platform/dialogs/Dialogs.h"

namespace vhtest {

class MenuFixture : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QByteArray user = "CLERK";
  QByteArray heading = "Example Company One";
  std::array<std::intptr_t, 20> words{};

  void SetUp() override {
    vh::setSettingsFolder(tmp.path());
    vh::dialogs::clearRecorded();
    vh::dialogs::setResponder([](const vh::dialogs::Box&) { return true; });
    for (int i = 0; i < 20; ++i) words[i] = 5000 + i + 1;
    words[10] = reinterpret_cast<std::intptr_t>(user.constData());
    words[11] = 2012;
    words[12] = 4;
    words[17] = 201204;
    words[19] = reinterpret_cast<std::intptr_t>(heading.constData());
  }
  void TearDown() override {
    delete vh::DataModule1;
    vh::DataModule1 = nullptr;
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
    vh::setSettingsFolder(QString());
  }

  QString path(const QString& name) const { return tmp.filePath(name); }

  // A database at path(name) with the switch rows, and DataModule1 on it with the host words.
  void openModule(const QString& name, const SwitchRows& switches = {}) {
    makeDatabase(path(name), switches);
    delete vh::DataModule1;
    vh::DataModule1 = new vh::TDataModule1();
    vh::DataModule1->AdsConnection1.ConnectPath = path(name);
    vh::DataModule1->AdsConnection1.connect();
    vh::DataModule1->HostContext = words;
  }

  void writeSettings(const QString& text) {
    QFile f(path("KORVO.Ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }

  static QStringList boxes() { return vh::dialogs::recorded(); }
};

// Runs f from the event loop of whatever modal loop is open next (a menu, a screen).
inline void whenOpen(std::function<void()> f, int ms = 0) { QTimer::singleShot(ms, std::move(f)); }

}  // namespace vhtest
