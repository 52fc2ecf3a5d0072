// The rows a dataset holds, in order: a chunked sequence, so that a row inserted in the middle
// of a large table moves a few hundred pointers instead of the whole table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace vh::db {

struct Row;

// Rows are held in chunks of up to 512 (kChunk) pointers; starts_ gives the store index of each
// chunk's first row, rebuilt on the next lookup after an insert or erase.
class RowStore {
 public:
  using value_type = std::shared_ptr<Row>;

  // Holds only the store and an index, so iterators compare by index and a position keeps its
  // number across inserts and erases.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = RowStore::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type*;
    using reference = value_type&;

    iterator() = default;
    iterator(RowStore* s, difference_type i) : s_(s), i_(i) {}
    reference operator*() const { return (*s_)[static_cast<size_t>(i_)]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return (*s_)[static_cast<size_t>(i_ + n)]; }
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { iterator t = *this; ++i_; return t; }
    iterator& operator--() { --i_; return *this; }
    iterator operator--(int) { iterator t = *this; --i_; return t; }
    iterator& operator+=(difference_type n) { i_ += n; return *this; }
    iterator& operator-=(difference_type n) { i_ -= n; return *this; }
    friend iterator operator+(iterator a, difference_type n) { return a += n; }
    friend iterator operator+(difference_type n, iterator a) { return a += n; }
    friend iterator operator-(iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.i_ - b.i_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.i_ <=> b.i_; }
    difference_type index() const { return i_; }

   private:
    RowStore* s_ = nullptr;
    difference_type i_ = 0;
  };

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Does nothing: chunks grow as rows are pushed.
  void reserve(size_t) {}
  void clear() {
    chunks_.clear();
    starts_.clear();
    size_ = 0;
    dirty_ = false;
  }

  // Each access is a binary search over chunk starts, after a rebuild of starts_ if it is out of
  // date.
  value_type& operator[](size_t i) {
    auto [c, o] = locate(i);
    return chunks_[c][o];
  }
  const value_type& operator[](size_t i) const {
    auto [c, o] = locate(i);
    return chunks_[c][o];
  }
  value_type& back() { return chunks_.back().back(); }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, static_cast<std::ptrdiff_t>(size_)); }
  // Read-only walks from const members (binary searches) use the same iterator.
  iterator begin() const { return iterator(const_cast<RowStore*>(this), 0); }
  iterator end() const { return iterator(const_cast<RowStore*>(this), static_cast<std::ptrdiff_t>(size_)); }

  void push_back(value_type v) {
    if (chunks_.empty() || chunks_.back().size() >= kChunk) {
      // While starts_ is out of date it is left alone; the next lookup rebuilds it whole.
      if (!dirty_) starts_.push_back(size_);
      // A chunk grows as rows come: most windows hold a few rows, not a chunk's worth.
      chunks_.emplace_back();
    }
    chunks_.back().push_back(std::move(v));
    ++size_;
  }

  // An index at or past the end appends, and the iterator returned names the new last row.
  iterator insert(iterator pos, value_type v) {
    size_t i = static_cast<size_t>(pos.index());
    if (i >= size_) {
      push_back(std::move(v));
      return iterator(this, static_cast<std::ptrdiff_t>(size_ - 1));
    }
    auto [c, o] = locate(i);
    auto& chunk = chunks_[c];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(o), std::move(v));
    ++size_;
    // A chunk that reaches 1024 rows is split: 1023 rows plus one insert leaves 512 rows in place
    // and moves 512 into a new chunk after it.
    if (chunk.size() >= 2 * kChunk) {
      std::vector<value_type> tail(std::make_move_iterator(chunk.begin() + kChunk), std::make_move_iterator(chunk.end()));
      chunk.resize(kChunk);
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(tail));
    }
    dirty_ = true;
    return iterator(this, static_cast<std::ptrdiff_t>(i));
  }

  iterator erase(iterator pos) {
    size_t i = static_cast<size_t>(pos.index());
    auto [c, o] = locate(i);
    chunks_[c].erase(chunks_[c].begin() + static_cast<std::ptrdiff_t>(o));
    // An emptied chunk is removed, so every chunk left holds at least one row.
    if (chunks_[c].empty()) chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    --size_;
    dirty_ = true;
    // The returned iterator names the row that followed the erased one.
    return iterator(this, static_cast<std::ptrdiff_t>(i));
  }

  // Moves every pointer out in order and leaves the store empty.
  std::vector<value_type> take() {
    std::vector<value_type> out;
    out.reserve(size_);
    for (auto& ch : chunks_)
      for (auto& v : ch) out.push_back(std::move(v));
    clear();
    return out;
  }
  void assign(std::vector<value_type>&& rows) {
    clear();
    for (auto& v : rows) push_back(std::move(v));
  }

 private:
  static constexpr size_t kChunk = 512;
  std::vector<std::vector<value_type>> chunks_;
  // Mutable so that the const lookup can rebuild it.
  mutable std::vector<size_t> starts_;
  mutable bool dirty_ = false;
  size_t size_ = 0;

  std::pair<size_t, size_t> locate(size_t i) const {
    if (dirty_) {
      starts_.resize(chunks_.size());
      size_t s = 0;
      for (size_t c = 0; c < chunks_.size(); ++c) {
        starts_[c] = s;
        s += chunks_[c].size();
      }
      dirty_ = false;
    }
    // upper_bound finds the first chunk starting past i, and the chunk before it holds i: with
    // starts {0, 512, 1024}, i = 600 gives chunk 1 at offset 88.
    size_t c = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    return {c, i - starts_[c]};
  }
};

}  // namespace vh::db
