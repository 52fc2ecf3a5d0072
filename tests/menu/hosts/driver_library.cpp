// The menu driver as a library that the C host loads before it calls the entry point: when the
// entry point creates its application object, the driver starts on the script in $VH_MENU_SCRIPT.
#include <QCoreApplication>

#include "MenuDriver.h"

namespace {

void startDriver() {
  const QString script = qEnvironmentVariable("VH_MENU_SCRIPT");
  if (!script.isEmpty()) new MenuDriver(script, QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
