// A Qt host program that owns its QApplication and its own window: loads the system's shared
// library by path and opens the menu with its window as word 1. Checks afterwards that its
// application object, name and window are untouched. The menu driver runs the script in
// $VH_MENU_SCRIPT; its "host" step calls the entry point again while the menu is open.
//
//   vh-qt-host LIBRARY DATABASE [USER]
#include <QApplication>
#include <QLibrary>
#include <QWidget>

#include <cstdio>

#include "MenuDriver.h"
#include "menu/host/VelkorHubHost.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("payroll-host"));
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY DATABASE [USER]\n", argv[0]);
    return 2;
  }
  QWidget window;
  window.setObjectName(QStringLiteral("HostWindow"));
  window.setWindowTitle(QStringLiteral("Payroll"));
  window.resize(500, 400);
  window.show();

  QLibrary library(QString::fromLocal8Bit(argv[1]));
  if (!library.load()) {
    std::fprintf(stderr, "cannot load the library: %s\n", qPrintable(library.errorString()));
    return 2;
  }
  auto init = reinterpret_cast<DLLInitProcFn>(library.resolve("DLLInitProc"));
  auto form = reinterpret_cast<DLLFmPayFormFn>(library.resolve("DLLFmPayForm"));
  if (!init || !form) return 2;

  QByteArray user = argc > 3 ? QByteArray(argv[3]) : QByteArray("CLERK");
  QByteArray heading("Example Company One");
  const QByteArray database(argv[2]);
  intptr_t w[20] = {};
  w[0] = static_cast<intptr_t>(window.winId());
  w[10] = reinterpret_cast<intptr_t>(user.constData());
  w[11] = 2012;
  w[12] = 4;
  w[17] = 201204;
  w[19] = reinterpret_cast<intptr_t>(heading.constData());
  auto call = [&] {
    return form(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15],
                w[16], w[17], w[18], w[19], database.constData());
  };

  MenuDriver driver(qEnvironmentVariable("VH_MENU_SCRIPT"), &app);
  driver.HostStep = [&] { driverPrint(QStringLiteral("REENTRY STATUS %1").arg(call())); };

  init(reinterpret_cast<intptr_t>(&app), 0);
  const int status = call();
  driverPrint(QStringLiteral("STATUS %1").arg(status));
  const bool untouched = QCoreApplication::instance() == &app &&
                         QApplication::applicationName() == QStringLiteral("payroll-host") && window.isVisible();
  driverPrint(untouched ? QStringLiteral("HOST APPLICATION UNTOUCHED") : QStringLiteral("HOST APPLICATION CHANGED"));
  driverPrint(library.unload() ? QStringLiteral("UNLOADED 0") : QStringLiteral("UNLOADED 1"));
  return untouched ? 0 : 1;
}
