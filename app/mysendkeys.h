#pragma once

// Keystrokes into the window in front, written as a key string:
//   "+" Shift, "^" Ctrl, "%" Alt: pressed, and held down;
//   "(" ... ")" a group: the held keys stay down until ")";
//   "~" Enter; "{" nothing; any other character below 128 the key of its
//   capital's code (letters, digits, and the named keys of that code table);
//   characters from 128 on nothing.
// Outside a group the held keys are let go after the next key, in the order
// Shift, Ctrl, Alt. "(^+o)" is Ctrl+Shift+O.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kVkReturn = 0x0D;
inline constexpr int32_t kVkShift = 0x10;
inline constexpr int32_t kVkControl = 0x11;
inline constexpr int32_t kVkAlt = 0x12;

struct TSendKeyEvent {
  int32_t Key;  // virtual-key code
  bool Down;
  bool operator==(const TSendKeyEvent&) const = default;
};

// The key events of a key string, in order. Keys still held at the end of the
// string (an open group, a trailing "+") are let go there.
std::vector<TSendKeyEvent> MySendKeys_Parse(const std::string& keys);

// Sends the key string to the window that has the keyboard focus; with `wait`
// the program's own events are handled after every key event. False for an
// empty string and where keys cannot be sent (no X11).
bool MySendKeys_Send(const std::string& keys, bool wait);
