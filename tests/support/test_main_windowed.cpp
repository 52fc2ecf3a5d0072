// Test entry point of the windowed tests: a virtual display with a window manager is started
// first and the QApplication runs on it (the xcb platform). Listing the tests needs no display.
// A test program built with VH_TEST_DISPLAY_SIZE=W,H gets a display of that size (1024x768 else).
#include <QApplication>
#include <QByteArray>
#include <QSize>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/support/WindowSystem.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith("--gtest_list_tests")) listing = true;
#ifdef VH_TEST_DISPLAY_SIZE
  const QSize size(VH_TEST_DISPLAY_SIZE);
#else
  const QSize size(1024, 768);
#endif
  const bool up = !listing && vhtest::x11::startDisplay(size);
  // Where everything is installed, a display that does not come up is a failure: its tests would
  // skip, and the run would pass without them.
  if (!listing && !up && vhtest::x11::installed()) {
    std::fprintf(stderr, "The windowed tests' display did not come up: %s\n", qPrintable(vhtest::x11::whyNot()));
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", up ? QByteArray("xcb") : QByteArray("offscreen"));
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  vhtest::x11::stopDisplay();
  return rc;
}
