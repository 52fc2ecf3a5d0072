// The shared library's two exported functions (C linkage). Nothing is thrown across them.
#include "menu/host/HostEntry.h"
#include "menu/host/VelkorHubHost.h"

#include <cstdio>

extern "C" {

// Takes the host's application and screen objects and ignores both; it keeps nothing, so
// DLLFmPayForm works the same whether or not the host called this first.
__attribute__((visibility("default"))) void DLLInitProc(intptr_t application, intptr_t screen) {
  (void)application;
  (void)screen;
}

__attribute__((visibility("default"))) int DLLFmPayForm(intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                                                        intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8,
                                                        intptr_t w9, intptr_t w10, intptr_t w11, intptr_t w12,
                                                        intptr_t w13, intptr_t w14, intptr_t w15, intptr_t w16,
                                                        intptr_t w17, intptr_t w18, intptr_t w19, intptr_t w20,
                                                        const char* connectPath) {
  try {
    // The words go into HostWords in the order given, so w1 becomes words[0] (the host window that
    // ShowMenu parents the menu to) and w12 becomes words[11] (the payroll year text).
    return vh::HostFmPayForm({w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16, w17, w18, w19, w20},
                             connectPath);
  } catch (...) {
    // No exception may cross the C linkage: anything that escapes is only written to stderr and
    // reported to the host as VH_MENU_FAILED.
    std::fputs("The menu failed unexpectedly.\n", stderr);
    return VH_MENU_FAILED;
  }
}

}  // extern "C"
