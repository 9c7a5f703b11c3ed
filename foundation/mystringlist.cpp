#include "foundation/mystringlist.h"

#include <algorithm>
#include <stdexcept>

#include "platform/myascii.h"

namespace {

int CompareBytes(std::string_view a, std::string_view b, bool caseSensitive) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      x = MyAscii_Lower(x);
      y = MyAscii_Lower(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

TStringList::TStringList(bool sorted, bool caseSensitive)
    : sorted_(sorted), caseSensitive_(caseSensitive) {}

void TStringList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TStringList: index out of range");
}

const std::string& TStringList::operator[](int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int32_t index) {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int32_t index, std::string value) {
  CheckIndex(index);
  if (sorted_) {
    items_.erase(items_.begin() + index);
    Add(std::move(value));
    return;
  }
  items_[static_cast<size_t>(index)] = std::move(value);
}

int TStringList::Compare(std::string_view a, std::string_view b) const {
  return CompareBytes(a, b, caseSensitive_);
}

bool TStringList::SortedFind(std::string_view value, int32_t& index) const {
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = Compare(items_[static_cast<size_t>(mid)], value);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      // Keep going left so the first of equal strings is reported.
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

int32_t TStringList::Add(std::string value) {
  if (!sorted_) {
    items_.push_back(std::move(value));
    return Count() - 1;
  }
  int32_t index = 0;
  if (SortedFind(value, index)) {
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError)
      throw std::logic_error("TStringList: duplicates not allowed");
    // Accepted duplicates go after their equals, keeping insertion order among them.
    while (index < Count() && Compare(items_[static_cast<size_t>(index)], value) == 0) ++index;
  }
  items_.insert(items_.begin() + index, std::move(value));
  return index;
}

void TStringList::AddStrings(const TStringList& other) {
  if (&other == this) {
    const std::vector<std::string> copy = items_;
    for (const auto& s : copy) Add(s);
    return;
  }
  for (const auto& s : other.items_) Add(s);
}

void TStringList::Insert(int32_t index, std::string value) {
  if (sorted_) throw std::logic_error("TStringList: Insert on a sorted list");
  if (index < 0 || index > Count()) throw std::out_of_range("TStringList: index out of range");
  items_.insert(items_.begin() + index, std::move(value));
}

void TStringList::Delete(int32_t index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TStringList::DeleteRange(int32_t index, int32_t end) {
  if (end < index) throw std::out_of_range("TStringList: range ends before it starts");
  if (index == end) return;
  CheckIndex(index);
  CheckIndex(end - 1);
  items_.erase(items_.begin() + index, items_.begin() + end);
}

std::vector<std::string> TStringList::TakeItems() {
  std::vector<std::string> out = std::move(items_);
  items_.clear();
  return out;
}

void TStringList::SetItems(std::vector<std::string> items) {
  items_.clear();
  if (!sorted_) {
    items_ = std::move(items);
    return;
  }
  for (auto& s : items) Add(std::move(s));
}

void TStringList::Exchange(int32_t a, int32_t b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void TStringList::Move(int32_t from, int32_t to) {
  CheckIndex(from);
  CheckIndex(to);
  if (from == to) return;
  std::string s = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(s));
}

int32_t TStringList::IndexOf(std::string_view value) const {
  int32_t index = 0;
  return Find(value, index) ? index : -1;
}

bool TStringList::Find(std::string_view value, int32_t& index) const {
  if (sorted_) return SortedFind(value, index);
  for (int32_t i = 0; i < Count(); ++i) {
    if (Compare(items_[static_cast<size_t>(i)], value) == 0) {
      index = i;
      return true;
    }
  }
  index = Count();
  return false;
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
    return;
  }
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == caseSensitive_) return;
  caseSensitive_ = caseSensitive;
  if (sorted_) Sort();
}

void TStringList::Sort() {
  std::stable_sort(
      items_.begin(), items_.end(),
      [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

void TStringList::CustomSort(
    const std::function<bool(const std::string&, const std::string&)>& less) {
  sorted_ = false;
  std::stable_sort(items_.begin(), items_.end(), less);
}

std::string TStringList::Text() const {
  size_t size = 0;
  for (const auto& s : items_) size += s.size() + 2;
  std::string out;
  out.reserve(size);
  // The lines' bytes lie wherever each was allocated: asking for those a few
  // lines ahead keeps a long list from waiting on memory line by line.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i + kAhead < items_.size()) __builtin_prefetch(items_[i + kAhead].data());
    out += items_[i];
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.emplace_back(text.substr(start));
  if (!sorted_) {
    items_ = std::move(lines);
    return;
  }
  for (auto& s : lines) Add(std::move(s));
}

std::string TStringList::Names(int32_t index) const {
  const std::string& s = (*this)[index];
  const size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int32_t index) const {
  const std::string& s = (*this)[index];
  const size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int32_t TStringList::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<size_t>(i)];
    const size_t eq = s.find('=');
    if (eq != std::string::npos && Compare(std::string_view(s).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int32_t i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line(name);
  line += '=';
  line += value;
  if (i >= 0) {
    Put(i, std::move(line));
  } else {
    Add(std::move(line));
  }
}
