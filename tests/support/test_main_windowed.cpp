// Test entry point of the windowed tests: a virtual display with a window manager is started
// first and the QApplication runs on it (the xcb platform). Listing the tests needs no display.
#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/WindowSystem.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith("--gtest_list_tests")) listing = true;
  qputenv("QT_QPA_PLATFORM", !listing && vhtest::x11::startDisplay() ? QByteArray("xcb") : QByteArray("offscreen"));
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  vhtest::x11::stopDisplay();
  return rc;
}
