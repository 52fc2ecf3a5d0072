// Hands the host context on to the payroll-transfer library, loaded from the system's own folder.
#include "menu/PayrollTransfer.h"

#include "core/ServerMod.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>

#include <dlfcn.h>

#include <array>
#include <cstdint>

namespace vh {

namespace {

using InitProc = void (*)(std::intptr_t, std::intptr_t);
using FmPayFormProc = void (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               const char*);

// The four host words that the transfer call overwrites. RestoreWords saves and restores exactly
// these, in this order, so a word set for the call must also be listed here.
constexpr std::array<int, 4> kTransferWords = {15, 16, 17, 19};

}  // namespace

// dladdr on one of this module's own functions names the file that holds that code: this library,
// or the executable it is linked into. Its folder is returned. When dladdr fails or gives no file
// name, the application's directory is used instead.
QString SystemModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&SystemModuleFolder), &info) && info.dli_fname && *info.dli_fname)
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
  return QCoreApplication::applicationDirPath();
}

void CallPayrollTransfer(TDataModule1& dm, const QString& folder) {
  // The texts the transfer library reads, alive until it returns.
  static const char kTransfer[] = "TRANSFER";
  static const char kEmpty[] = "";
  static const char kCaller[] = "HALDORN";
  // RestoreWords is built before any word changes, so its destructor puts the saved values back on
  // every exit: the two throws below, and an exception out of the library call.
  struct RestoreWords {
    TDataModule1& dm;
    std::array<std::intptr_t, 4> saved{};
    ~RestoreWords() {
      for (std::size_t i = 0; i < kTransferWords.size(); ++i) dm.HostWord(kTransferWords[i]) = saved[i];
    }
  } restore{dm};
  // The module's own values are read before any of them is overwritten.
  for (std::size_t i = 0; i < kTransferWords.size(); ++i) restore.saved[i] = dm.HostWord(kTransferWords[i]);
  // Static texts outlive the call, so these addresses stay valid for as long as the library uses
  // them. Word 19 is set to zero rather than to a text.
  dm.HostWord(15) = reinterpret_cast<std::intptr_t>(kTransfer);
  dm.HostWord(17) = reinterpret_cast<std::intptr_t>(kEmpty);
  dm.HostWord(19) = 0;
  dm.HostWord(16) = reinterpret_cast<std::intptr_t>(kCaller);

  const QString name = QString::fromLatin1(kTransferLibraryName);
  QLibrary library;
  // Unload is declared after library, so it is destroyed first, while the QLibrary still exists.
  // Pending events are handled before the unload, and nothing is unloaded if load() failed.
  struct Unload {
    QLibrary& library;
    ~Unload() {
      QCoreApplication::processEvents();
      if (library.isLoaded()) library.unload();
    }
  } unload{library};
  // Only an absolute path in the system's folder: a library of that name elsewhere on the search
  // path (or in the working folder) is never picked up.
  const QFileInfo file(QDir(folder).filePath(name));
  // An empty folder would give the bare relative name. The isAbsolute test refuses that as well,
  // and a folder entry that is not a file is refused too.
  if (folder.isEmpty() || !file.isAbsolute() || !file.isFile())
    throw EDLLLoadError(("Unable to load DLL " + name).toStdString());
  library.setFileName(file.absoluteFilePath());
  if (!library.load()) throw EDLLLoadError(("Unable to load DLL " + name).toStdString());

  // Each export is optional. A missing one is skipped without an error, so a library that has
  // neither is loaded and unloaded and does nothing.
  if (auto init = reinterpret_cast<InitProc>(library.resolve("DLLInitProc")))
    init(reinterpret_cast<std::intptr_t>(QCoreApplication::instance()),
         reinterpret_cast<std::intptr_t>(QGuiApplication::primaryScreen()));
  if (auto form = reinterpret_cast<FmPayFormProc>(library.resolve("DLLFmPayForm"))) {
    // path is a local QByteArray that lives until form returns, so the pointer from constData
    // stays valid for the whole call.
    const QByteArray path = QFile::encodeName(dm.AdsConnection1.ConnectPath);
    const auto& w = dm.HostContext;
    // All twenty context words are passed in order, w[0] to w[19]. Words 15, 16, 17 and 19 carry
    // the values set above.
    form(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15], w[16],
         w[17], w[18], w[19], path.constData());
  }
}

}  // namespace vh
