// A stand-in payroll-transfer library for the tests: records what the menu hands it (the words,
// their texts and the database path) in the file named by $VH_WAGELINK_RECORD.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A zero word prints as "(none)"; any other word is read as the address of a text.
const char* text(std::intptr_t word) { return word ? reinterpret_cast<const char*>(word) : "(none)"; }

}  // namespace

// Appends one line per call, with 1 or 0 for whether each handle is nonzero: the C host calls
// init(0, 0) and records "INIT 0 0", while the Qt host passes its application and records "INIT 1
// 0". Without $VH_WAGELINK_RECORD, or when the file cannot be opened, nothing is recorded.
extern "C" __attribute__((visibility("default"))) void DLLInitProc(std::intptr_t application, std::intptr_t screen) {
  if (const char* file = std::getenv("VH_WAGELINK_RECORD")) {
    if (FILE* f = std::fopen(file, "a")) {
      std::fprintf(f, "INIT %d %d\n", application != 0, screen != 0);
      std::fclose(f);
    }
  }
}

// The parameters count from 1, so w11 is the host's eleventh word (its w[10], the user id) and w18
// is the period.
extern "C" __attribute__((visibility("default"))) void DLLFmPayForm(
    std::intptr_t w1, std::intptr_t w2, std::intptr_t w3, std::intptr_t w4, std::intptr_t w5, std::intptr_t w6,
    std::intptr_t w7, std::intptr_t w8, std::intptr_t w9, std::intptr_t w10, std::intptr_t w11, std::intptr_t w12,
    std::intptr_t w13, std::intptr_t w14, std::intptr_t w15, std::intptr_t w16, std::intptr_t w17, std::intptr_t w18,
    std::intptr_t w19, std::intptr_t w20, const char* path) {
  const char* file = std::getenv("VH_WAGELINK_RECORD");
  if (!file) return;
  FILE* f = std::fopen(file, "a");
  if (!f) return;
  // Appended rather than overwritten, so each call of a run keeps its own line; the brackets
  // around w17 make an empty text show as "[]".
  std::fprintf(f, "FORM user=%s year=%ld period=%ld w15=%s w16=%s w17=[%s] w19=%ld w2=%ld path=%s\n", text(w11),
               static_cast<long>(w12), static_cast<long>(w18), text(w15), text(w16), text(w17), static_cast<long>(w19),
               static_cast<long>(w2), path ? path : "(none)");
  std::fclose(f);
}
