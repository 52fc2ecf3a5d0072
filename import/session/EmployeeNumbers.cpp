// A compact set of employee numbers (see the header).
#include "import/session/EmployeeNumbers.h"

#include <algorithm>
#include <numeric>

namespace vh {

// Only settled numbers are searched here, so a number inserted twice before a look-up is stored
// twice; settle keeps the first copy and drops the other.
void EmployeeNumbers::insert(QStringView number) {
  // A number already settled is found there (and counts again if it had been erased); a new one
  // is added after the settled ones and sorted in at the next look-up.
  if (const long at = find(number); at >= 0) {
    if (erased_[static_cast<size_t>(at)]) {
      erased_[static_cast<size_t>(at)] = false;
      --erasedCount_;
    }
    return;
  }
  // The offset is taken before the append, so it points at the number's first UTF-16 unit in
  // text_.
  entries_.push_back(Entry{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(number.size())});
  text_.append(reinterpret_cast<const char16_t*>(number.utf16()), static_cast<size_t>(number.size()));
  erased_.push_back(false);
}

bool EmployeeNumbers::contains(QStringView number) const {
  // find searches only the settled prefix, so settling first keeps a number inserted since the
  // last look-up from reading as absent.
  settle();
  const long at = find(number);
  return at >= 0 && !erased_[static_cast<size_t>(at)];
}

bool EmployeeNumbers::erase(QStringView number) {
  settle();
  const long at = find(number);
  if (at < 0 || erased_[static_cast<size_t>(at)]) return false;
  erased_[static_cast<size_t>(at)] = true;
  ++erasedCount_;
  return true;
}

size_t EmployeeNumbers::size() const {
  settle();
  // Settling first drops repeats among new numbers; erased entries stay in entries_ with their
  // flag set, so they are subtracted here.
  return entries_.size() - erasedCount_;
}

void EmployeeNumbers::clear() {
  // Swapping with empty containers releases their capacity, which a plain clear() would keep.
  std::u16string().swap(text_);
  std::vector<Entry>().swap(entries_);
  std::vector<bool>().swap(erased_);
  settled_ = 0;
  erasedCount_ = 0;
}

long EmployeeNumbers::find(QStringView number) const {
  auto less = [this](const Entry& e, QStringView n) { return text(e).compare(n) < 0; };
  const auto end = entries_.begin() + static_cast<long>(settled_);
  // A binary search over the settled prefix, using QStringView's letter-case-sensitive comparison;
  // lower_bound yields the first entry not less than number, so equality is checked next.
  const auto it = std::lower_bound(entries_.begin(), end, number, less);
  if (it == end || text(*it).compare(number) != 0) return -1;
  return it - entries_.begin();
}

void EmployeeNumbers::settle() const {
  if (settled_ == entries_.size()) return;
  // Erased numbers are only ever settled ones, so the new ones sort in without a flag of their own.
  std::vector<size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // stable_sort keeps equal texts in insertion order, so the first inserted of repeated new
  // numbers survives. Example: settled A, C and new B, B give the order 0, 2, 3, 1; index 3 is
  // skipped, leaving A, B, C.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return text(entries_[a]).compare(text(entries_[b])) < 0; });
  std::vector<Entry> entries;
  std::vector<bool> erased;
  entries.reserve(entries_.size());
  erased.reserve(entries_.size());
  size_t erasedCount = 0;
  for (size_t i : order) {
    if (!entries.empty() && text(entries.back()).compare(text(entries_[i])) == 0) continue;
    entries.push_back(entries_[i]);
    erased.push_back(erased_[i]);
    erasedCount += erased_[i] ? 1 : 0;
  }
  // The texts in the new order: repeats leave no bytes behind.
  std::u16string text;
  text.reserve(text_.size());
  for (Entry& e : entries) {
    const uint32_t at = static_cast<uint32_t>(text.size());
    // The texts are copied in sorted order and the offsets are rewritten, so "ACBB" becomes "ABC"
    // with offsets 0, 1, 2.
    text.append(text_, e.at, e.length);
    e.at = at;
  }
  text_.swap(text);
  // Asks to give back the spare capacity left by the rebuilt buffer.
  text_.shrink_to_fit();
  entries.shrink_to_fit();
  entries_.swap(entries);
  erased_.swap(erased);
  settled_ = entries_.size();
  erasedCount_ = erasedCount;
}

namespace {

uint32_t numberHash(QStringView n) {
  uint32_t h = 2166136261u;
  // Each UTF-16 unit is xored in and then multiplied; meet and grow both use this hash, so a
  // number is probed from the slot it was stored near.
  for (QChar c : n) h = (h ^ c.unicode()) * 16777619u;
  return h;
}

}  // namespace

int EmployeeNumbersMet::meet(QStringView number) {
  // The table grows before it would be more than half full: with 64 slots and 32 numbers held, 2 *
  // 33 > 64, so this call grows it, even for a repeat.
  if (slots_.empty() || 2 * (entries_.size() + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  // Linear probing wraps through the mask and ends because the load stays at or below half, so an
  // empty slot is always reached.
  for (size_t k = numberHash(number) & mask;; k = (k + 1) & mask) {
    const uint32_t s = slots_[k];
    if (s == 0) {
      entries_.push_back(Entry{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(number.size())});
      times_.push_back(1);
      text_.append(reinterpret_cast<const char16_t*>(number.utf16()), static_cast<size_t>(number.size()));
      // The slot holds the new entry's index plus one, because 0 marks an empty slot.
      slots_[k] = static_cast<uint32_t>(entries_.size());
      return 1;
    }
    if (text(entries_[s - 1]) == number) {
      uint8_t& times = times_[s - 1];
      // The count stops at 255, which fits uint8_t, and is returned as that from then on.
      if (times < 255) ++times;
      return times;
    }
  }
}

void EmployeeNumbersMet::grow() {
  // The old slots are freed before the new ones are allocated, so both arrays are never held at
  // once.
  std::vector<uint32_t>().swap(slots_);
  // Starts at 64 and doubles until there are at least four slots per number plus one, keeping a
  // power of two for the mask: with 32 numbers, 4 * 33 = 132 gives 256 slots.
  size_t size = 64;
  while (size < 4 * (entries_.size() + 1)) size *= 2;
  slots_.assign(size, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t k = numberHash(text(entries_[i])) & mask;
    while (slots_[k] != 0) k = (k + 1) & mask;
    slots_[k] = static_cast<uint32_t>(i + 1);
  }
}

void EmployeeNumbersMet::clear() {
  std::u16string().swap(text_);
  std::vector<Entry>().swap(entries_);
  std::vector<uint8_t>().swap(times_);
  std::vector<uint32_t>().swap(slots_);
}

}  // namespace vh
