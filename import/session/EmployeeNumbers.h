// A set of employee numbers held compactly: their texts side by side in one buffer, found by
// halving. A file set's employees are remembered for the whole set; as a tree of strings fifty
// thousand of them cost megabytes, here about twenty bytes each.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

namespace vh {

class EmployeeNumbers {
 public:
  void insert(QStringView number);
  bool contains(QStringView number) const;
  bool erase(QStringView number);  // false when it was not there
  bool empty() const { return size() == 0; }
  size_t size() const;
  void clear();
  // Calls f with each number held, in the order of QString's comparison.
  template <typename F>
  void forEach(F&& f) const {
    settle();
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!erased_[i]) f(text(entries_[i]).toString());
  }

 private:
  struct Entry {
    uint32_t at;
    uint32_t length;
  };
  QStringView text(const Entry& e) const { return QStringView(text_.data() + e.at, static_cast<qsizetype>(e.length)); }
  // The numbers added since the last look-up are sorted in, repeats dropped.
  void settle() const;
  // The place of a number among the settled ones; -1 when absent.
  long find(QStringView number) const;

  mutable std::u16string text_;
  mutable std::vector<Entry> entries_;
  mutable std::vector<bool> erased_;
  mutable size_t settled_ = 0;  // entries_[0, settled_) are sorted and without repeats
  mutable size_t erasedCount_ = 0;
};

// Employee numbers met in a file, each with how often it was met (counted up to 255): a hash
// table of places in one buffer of texts, about thirty bytes a number where a tree of strings
// costs a hundred, so that a file of fifty thousand employees does not grow the run by megabytes.
class EmployeeNumbersMet {
 public:
  // Counts the number once more; returns how often it has now been met.
  int meet(QStringView number);
  void clear();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t at;
    uint32_t length;
  };
  QStringView text(const Entry& e) const { return QStringView(text_.data() + e.at, static_cast<qsizetype>(e.length)); }
  void grow();

  std::u16string text_;
  std::vector<Entry> entries_;
  std::vector<uint8_t> times_;    // beside entries_
  std::vector<uint32_t> slots_;  // an entry's place + 1; 0: empty
};

}  // namespace vh
