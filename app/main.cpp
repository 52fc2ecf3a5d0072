// The stand-alone program: the first data module, the import screen (the main window, whose
// timer runs the unattended import) and the progress window; the program ends with the screen.
#include <QApplication>
#include <QGuiApplication>

#include "core/ProcessGuard.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/run/FormImport.h"

namespace {

// The headless display platform notes every window it cannot size. That says nothing about the
// run, and its output is the run's console file, which must hold the run's own messages only.
QtMessageHandler passOn = nullptr;
void DropDisplayNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  if (passOn) passOn(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  // Started by a scheduler there is no display: run headless rather than fail to start.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  passOn = qInstallMessageHandler(DropDisplayNotes);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velkor-hub"));
  QApplication::setQuitOnLastWindowClosed(false);
  vh::ProtectProcessMemory();  // before any password is read

  vh::DataModule1 = new vh::TDataModule1();
  vh::FormImport = new vh::TFormImport();
  vh::FormMsg = new vh::TFormMsg();
  QObject::connect(vh::FormImport, &vh::TFormImport::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // Without a display nobody can see the screen: it is never shown, and its run then costs
  // nothing for the messages and progress it would draw.
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) vh::FormImport->show();

  const int status = app.exec();
  // 1: a failure ended the run; 2: the run ended normally but a file failed (decryption, read,
  // copy, refused) or the multi-database run found no company listed; 3: another run on the same
  // settings file was in progress, nothing was done; 0: a clean run (row errors alone leave it clean).
  const bool failed = vh::FormImport && vh::FormImport->RunFailed();
  const bool fileFailed = vh::FormImport && (vh::FormImport->FileFailed() || vh::FormImport->NoCompanyListed());
  const bool locked = vh::FormImport && vh::FormImport->RunLocked();

  delete vh::FormMsg;
  delete vh::FormImport;
  delete vh::DataModule1;
  return locked ? 3 : failed ? 1 : fileFailed ? 2 : status;
}
