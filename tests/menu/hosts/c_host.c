/* A plain C host program: loads the system's shared library by path, fills the twenty context
   words and calls both entry points, as a payroll program would. It then checks that its own
   texts were left as they were and unloads the library.

     vh-c-host LIBRARY DATABASE [--user U] [--year Y] [--month M] [--period P] [--heading H]
               [--filter F] [--driver LIBRARY] [--calls N] [--second-database DATABASE]
               [--other-thread N]

   --other-thread N makes the first N calls from a thread of their own (one each), the rest from
   the main thread. --driver loads a menu driver first (the tests' and screenshots' scripted person). Prints
   "STATUS <n>" per call, "HOST TEXTS UNCHANGED" (or "HOST TEXTS CHANGED") and "UNLOADED". */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "menu/host/VelkorHubHost.h"

/* One call of DLLFmPayForm with the host's words, made on whichever thread runs it. */
struct Call {
  DLLFmPayFormFn form;
  const intptr_t* w;
  const char* path;
  int status;
};

static void* callForm(void* arg) {
  struct Call* c = (struct Call*)arg;
  const intptr_t* w = c->w;
  c->status = c->form(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14],
                      w[15], w[16], w[17], w[18], w[19], c->path);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s LIBRARY DATABASE [options]\n", argv[0]);
    return 2;
  }
  const char* library = argv[1];
  const char* database = argv[2];
  const char* second = NULL;
  const char* user = "";
  const char* heading = "Example Company One";
  const char* filter = "";
  const char* driver = NULL;
  long year = 2012, month = 4, period = 201204;
  int calls = 1;
  int otherThread = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--user") == 0) user = argv[i + 1];
    else if (strcmp(argv[i], "--year") == 0) year = atol(argv[i + 1]);
    else if (strcmp(argv[i], "--month") == 0) month = atol(argv[i + 1]);
    else if (strcmp(argv[i], "--period") == 0) period = atol(argv[i + 1]);
    else if (strcmp(argv[i], "--heading") == 0) heading = argv[i + 1];
    else if (strcmp(argv[i], "--filter") == 0) filter = argv[i + 1];
    else if (strcmp(argv[i], "--driver") == 0) driver = argv[i + 1];
    else if (strcmp(argv[i], "--calls") == 0) calls = atoi(argv[i + 1]);
    else if (strcmp(argv[i], "--second-database") == 0) second = argv[i + 1];
    else if (strcmp(argv[i], "--other-thread") == 0) otherThread = atoi(argv[i + 1]);
    else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }

  void* driverHandle = NULL;
  if (driver) {
    driverHandle = dlopen(driver, RTLD_NOW | RTLD_LOCAL);
    if (!driverHandle) {
      fprintf(stderr, "cannot load the driver: %s\n", dlerror());
      return 2;
    }
  }
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "cannot load the library: %s\n", dlerror());
    return 2;
  }
  DLLInitProcFn init = (DLLInitProcFn)dlsym(handle, "DLLInitProc");
  DLLFmPayFormFn form = (DLLFmPayFormFn)dlsym(handle, "DLLFmPayForm");
  if (!init || !form) {
    fprintf(stderr, "the library lacks an entry point\n");
    return 2;
  }

  /* The host's own texts, and copies to compare them with afterwards. */
  char userText[64], headingText[128], filterText[256];
  snprintf(userText, sizeof userText, "%s", user);
  snprintf(headingText, sizeof headingText, "%s", heading);
  snprintf(filterText, sizeof filterText, "%s", filter);
  char userCopy[64], headingCopy[128], filterCopy[256];
  memcpy(userCopy, userText, sizeof userText);
  memcpy(headingCopy, headingText, sizeof headingText);
  memcpy(filterCopy, filterText, sizeof filterText);

  intptr_t w[20];
  for (int i = 0; i < 20; ++i) w[i] = 1000 + i + 1; /* words nobody reads carry the host's own values */
  w[0] = 0;                                     /* no application window */
  w[5] = (intptr_t)filterText;                  /* 6: employee filter */
  w[10] = (intptr_t)userText;                   /* 11: user id */
  w[11] = (intptr_t)year;                       /* 12: payroll year */
  w[12] = (intptr_t)month;                      /* 13: payroll month */
  w[17] = (intptr_t)period;                     /* 18: period YYYYMM */
  w[19] = (intptr_t)headingText;                /* 20: heading */

  init(0, 0);
  for (int call = 0; call < calls; ++call) {
    struct Call c = {form, w, (call > 0 && second) ? second : database, -1};
    if (call < otherThread) {
      pthread_t thread;
      if (pthread_create(&thread, NULL, callForm, &c) != 0 || pthread_join(thread, NULL) != 0) {
        fprintf(stderr, "cannot run the call on a thread of its own\n");
        return 2;
      }
    } else {
      callForm(&c);
    }
    printf("STATUS %d\n", c.status);
    fflush(stdout);
  }
  int unchanged = strcmp(userText, userCopy) == 0 && strcmp(headingText, headingCopy) == 0 &&
                  strcmp(filterText, filterCopy) == 0;
  printf(unchanged ? "HOST TEXTS UNCHANGED\n" : "HOST TEXTS CHANGED\n");
  int closed = dlclose(handle);
  if (driverHandle) dlclose(driverHandle);
  printf("UNLOADED %d\n", closed);
  fflush(stdout);
  return unchanged && closed == 0 ? 0 : 1;
}
