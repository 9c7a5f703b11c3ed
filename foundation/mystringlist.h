#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a sorted list does with a string it already holds.
enum class TDuplicates { dupIgnore, dupAccept, dupError };

// The ordered list of UTF-8 strings used throughout the library.
//
// Comparisons fold ASCII letters only, and by default ignore case (CaseSensitive
// false), as the library's keys, sections and look-ups do. A sorted list keeps
// itself in order on Add and ignores duplicates unless told otherwise.
// Text joins the lines with CR LF after every line; SetText splits at CR LF, LF
// or a lone CR, and a final line break does not make an empty last line.
// Out-of-range indexes and Insert into a sorted list throw std::out_of_range /
// std::logic_error: they are programming errors, not data errors.
class TStringList {
 public:
  TStringList() = default;
  explicit TStringList(bool sorted, bool caseSensitive = false);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }

  const std::string& operator[](int32_t index) const;
  // Writing through this reference bypasses the sort order; use Put on sorted lists.
  std::string& operator[](int32_t index);
  const std::string& Get(int32_t index) const { return (*this)[index]; }
  void Put(int32_t index, std::string value);

  // Appends (unsorted) or inserts at its place (sorted); answers the index, or
  // for an ignored duplicate the index of the string already there.
  int32_t Add(std::string value);
  void AddStrings(const TStringList& other);
  void Insert(int32_t index, std::string value);
  void Delete(int32_t index);
  // Deletes the lines from index up to, not including, end.
  void DeleteRange(int32_t index, int32_t end);
  void Clear() { items_.clear(); }
  void Exchange(int32_t a, int32_t b);
  void Move(int32_t from, int32_t to);

  // -1 when absent.
  int32_t IndexOf(std::string_view value) const;
  // Sorted list: binary search; index is the match or where it would go.
  // Unsorted list: first match by a walk; index is Count() on a miss.
  bool Find(std::string_view value, int32_t& index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool caseSensitive);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

  void Sort();
  // less(a, b): strict weak order; leaves the list unsorted as far as Add is concerned.
  void CustomSort(const std::function<bool(const std::string&, const std::string&)>& less);

  std::string Text() const;
  void SetText(std::string_view text);

  // Name=Value lines: the name is the text before the first "=".
  std::string Names(int32_t index) const;
  std::string ValueFromIndex(int32_t index) const;
  int32_t IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // An empty value deletes the line, as with the classic list.
  void SetValue(std::string_view name, std::string_view value);

  // Compares two strings the way this list does (-1, 0, 1).
  int Compare(std::string_view a, std::string_view b) const;

  const std::vector<std::string>& Items() const { return items_; }
  // Moves all lines out, leaving the list empty, and back in; a sorted list
  // takes them in as SetText does.
  std::vector<std::string> TakeItems();
  void SetItems(std::vector<std::string> items);
  std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return items_.end(); }

 private:
  void CheckIndex(int32_t index) const;
  bool SortedFind(std::string_view value, int32_t& index) const;

  std::vector<std::string> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};
