// The host entry's work behind the two exported functions: the run-time frame (progress window,
// DataModule1 on the host's database, the company's date format, the host context), the main
// menu shown modally, and everything released again, however the call ends.
#pragma once

#include <array>
#include <cstdint>

namespace vh {

using HostWords = std::array<std::intptr_t, 20>;

// DLLFmPayForm: one opening of the menu; returns a VH_* status of menu/host/VelkorHubHost.h.
// The Qt application object is the host's when it has one, else one of the call's own.
int HostFmPayForm(const HostWords& words, const char* connectPath);

}  // namespace vh
