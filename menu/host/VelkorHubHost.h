/* The two functions a host program calls to open the main menu inside its own process, as the
   shared library exports them (C linkage). Words are pointer-sized, so that words 6, 11 and 20
   can carry the addresses of the host's null-terminated texts. */
#ifndef VELKORHUB_HOST_H
#define VELKORHUB_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What DLLFmPayForm returns. */
enum {
  VH_MENU_CLOSED = 0,    /* the menu was shown and closed */
  VH_START_FAILED = 1,   /* the database or the company parameters could not be opened (message shown) */
  VH_MENU_FAILED = 2,    /* a failure ended the menu's loop (message shown) */
  VH_ALREADY_OPEN = 3,   /* a call while the menu is open is refused; the open menu is untouched */
  VH_NO_APPLICATION = 4  /* no window can be shown: no display, a host application without
                            windows, or a thread other than the host's window thread */
};

/* Takes the host's application and screen objects; does nothing. */
typedef void (*DLLInitProcFn)(intptr_t application, intptr_t screen);

/* The twenty host context words in order (word 1 first) and the payroll database's path (a
   folder of free tables or a ".ADD" file). Returns when the menu has closed. */
typedef int (*DLLFmPayFormFn)(intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4, intptr_t w5, intptr_t w6,
                              intptr_t w7, intptr_t w8, intptr_t w9, intptr_t w10, intptr_t w11, intptr_t w12,
                              intptr_t w13, intptr_t w14, intptr_t w15, intptr_t w16, intptr_t w17, intptr_t w18,
                              intptr_t w19, intptr_t w20, const char* connectPath);

#ifdef __cplusplus
}
#endif

#endif
