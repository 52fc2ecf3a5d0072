// DLLFmPayForm's work: the frame the menu's screens need, built on the host's database and
// context, the main menu shown modally, and the frame torn down again. Nothing escapes to the
// host: a failure is shown as a message and returned as a status.
#include "menu/host/HostEntry.h"

#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/MainMenu.h"
#include "menu/host/HostScreens.h"
#include "menu/host/VelkorHubHost.h"
#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QThread>
#include <QWindow>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

namespace vh {

namespace {

// Before the call's own application object exists no box can be shown: such messages go to stderr.
void report(const QString& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    dialogs::showMessage(text, dialogs::Icon::Error);
  else
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

const char* const kWrongThread = "The menu must be opened on the host's window thread.";

// Windows live on one thread: the one that owns the host's application object, or, where the
// host has none, the process's main thread, on which the call's own application object is made.
// A call from any other thread would build the menu's objects where no window may live and leave
// Qt's per-thread state behind for the host's next call.
bool OnWindowThread() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return QThread::currentThread() == existing->thread();
  return ::syscall(SYS_gettid) == ::getpid();
}

// The Qt application object: the host's when it has one (left alone), else the call's own,
// deleted when the call ends.
class ApplicationScope {
 public:
  ApplicationScope() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
      if (!qobject_cast<QApplication*>(existing)) {
        failure_ = QStringLiteral("The host's application has no windows: the menu cannot be shown.");
      } else if (QThread::currentThread() != existing->thread()) {
        failure_ = QString::fromLatin1(kWrongThread);
      }
      return;
    }
    // A menu waits for someone at the screen: without a display it could only hang the host.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      failure_ = QStringLiteral("No display: the menu cannot be shown.");
      return;
    }
    own_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/menu/images/appicon.png")));
  }
  ~ApplicationScope() {
    if (own_) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const QString& failure() const { return failure_; }

 private:
  // QApplication keeps references to both for its whole life.
  static inline int argc_ = 1;
  static inline char name_[] = "velkor-hub";
  static inline char* argv_[] = {name_, nullptr};
  QString failure_;
  std::unique_ptr<QApplication> own_;
};

// The progress window and DataModule1 of one call; released, and their references cleared,
// however the call ends.
class MenuFrame {
 public:
  MenuFrame() : shortDateFormat_(FormatSettings::global().shortDateFormat()) {}
  ~MenuFrame() {
    // Screens and hidden menus released with deleteLater go before the module they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete FormMsg;
    FormMsg = nullptr;
    delete DataModule1;
    DataModule1 = nullptr;
    FormatSettings::global().setShortDateFormat(shortDateFormat_);
  }
  MenuFrame(const MenuFrame&) = delete;
  MenuFrame& operator=(const MenuFrame&) = delete;

  // Progress window, DataModule1 on the database, the company's date format, the host words.
  void Build(const HostWords& words, const char* connectPath) {
    FormMsg = new TFormMsg();
    FormMsg->HostWord2 = words[1];
    DataModule1 = new TDataModule1();
    TDataModule1& dm = *DataModule1;
    dm.PayYearText = QString::number(words[11]);
    dm.AdsConnection1.disconnect();
    dm.AdsConnection1.ConnectPath = connectPath ? QFile::decodeName(connectPath) : QString();
    dm.AdsConnection1.connect();
    dm.AdsTablePara.Close();
    dm.AdsTablePara.Open();
    // The company's date format for the year: month first when its row says so exactly, the
    // database engine's day-first form when the year has no row, the module's own otherwise.
    if (!dm.AdsTablePara.FindKey({dm.PayYearText}))
      dm.EngineDateFormat = QStringLiteral("DD/MM/CCYY");
    else if (dm.AdsTablePara.FieldByName(QStringLiteral("G_DATEFORMAT")).AsString() == u"MM/DD/YYYY")
      dm.EngineDateFormat = QStringLiteral("MM/DD/CCYY");
    // The program's short date format follows the engine's.
    FormatSettings::global().setShortDateFormat(dm.EngineDateFormat);
    dm.HostContext = words;
  }

  // Shows the menu modally and releases exactly that menu afterwards.
  int ShowMenu(std::intptr_t hostWindow) {
    std::unique_ptr<TFormMainSr> menu(new TFormMainSr(nullptr, HostMenuScreens()));
    FormMainSr = menu.get();
    // The host's window owns the menu where the platform can take a foreign window.
    std::unique_ptr<QWindow> hostWindowHandle;
    if (hostWindow != 0) {
      hostWindowHandle.reset(QWindow::fromWinId(static_cast<WId>(hostWindow)));
      if (hostWindowHandle) {
        menu->winId();
        if (QWindow* own = menu->windowHandle()) own->setTransientParent(hostWindowHandle.get());
      }
    }
    int status = VH_MENU_CLOSED;
    try {
      menu->exec();
    } catch (const std::exception& e) {
      dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
      status = VH_MENU_FAILED;
    } catch (...) {
      dialogs::showMessage(QStringLiteral("Unknown failure"), dialogs::Icon::Error);
      status = VH_MENU_FAILED;
    }
    if (FormMainSr == menu.get()) FormMainSr = nullptr;
    if (QWindow* own = menu->windowHandle()) own->setTransientParent(nullptr);
    menu.reset();
    return status;
  }

 private:
  QString shortDateFormat_;
};

std::atomic<bool> menuOpen{false};

}  // namespace

int HostFmPayForm(const HostWords& words, const char* connectPath) {
  // Checked before anything else, so a call from another thread changes nothing (not even the
  // open-menu mark) and is told so on stderr: no box can be shown from that thread.
  if (!OnWindowThread()) {
    std::fprintf(stderr, "%s\n", kWrongThread);
    return VH_NO_APPLICATION;
  }
  // One menu at a time: the frame lives in global references.
  if (menuOpen.exchange(true)) {
    report(QStringLiteral("The menu is already open."));
    return VH_ALREADY_OPEN;
  }
  struct Closed {
    ~Closed() { menuOpen = false; }
  } closed;

  ApplicationScope application;
  if (!application.failure().isEmpty()) {
    report(application.failure());
    return VH_NO_APPLICATION;
  }
  MenuFrame frame;
  try {
    frame.Build(words, connectPath);
  } catch (const std::exception& e) {
    dialogs::showMessage(QString::fromUtf8(e.what()), dialogs::Icon::Error);
    return VH_START_FAILED;
  } catch (...) {
    dialogs::showMessage(QStringLiteral("Unknown failure"), dialogs::Icon::Error);
    return VH_START_FAILED;
  }
  return frame.ShowMenu(words[0]);
}

}  // namespace vh
