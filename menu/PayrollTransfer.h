// The hidden "Payroll Transfer" button's work: the host context handed on to the payroll-transfer
// library "WAGELINK.DLL" through the same two exported functions that the system offers its host.
#pragma once

#include <QString>

#include <stdexcept>

namespace vh {

class TDataModule1;

inline constexpr const char* kTransferLibraryName = "WAGELINK.DLL";

// The transfer library could not be loaded: "Unable to load DLL WAGELINK.DLL".
class EDLLLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the system's own module (this library, or the program it is built into): the
// only folder the transfer library is loaded from.
QString SystemModuleFolder();

// Loads folder/WAGELINK.DLL by its absolute path (never through the library search path), calls
// its DLLInitProc and DLLFmPayForm when it exports them, with words 15, 16, 17 and 19 set for the
// call, and unloads it. Those four words point at texts that live only for the call, so the
// module's own values are put back afterwards, also when the call fails.
void CallPayrollTransfer(TDataModule1& dm, const QString& folder);

}  // namespace vh
