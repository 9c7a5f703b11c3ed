/*
 * Turns a key string into down and up key events and fakes them, in order, to the focused window.
 * MySendKeys_Parse tracks which modifiers are held and whether a group is open; MySendKeys_Send
 * plays what it returns.
 */
#include "app/mysendkeys.h"

#include <QCoreApplication>

#include "foundation/mytool.h"
#include "platform/gui/mysendinput.h"
#include "tracing/mytrace.h"

std::vector<TSendKeyEvent> MySendKeys_Parse(const std::string& keys) {
  std::vector<TSendKeyEvent> out;
  bool shift = false, ctrl = false, alt = false, group = false;
  // A modifier already held adds no second down event, so "++a" presses Shift once.
  auto hold = [&](bool& held, int32_t key) {
    if (!held) out.push_back({key, true});
    held = true;
  };
  auto release = [&] {
    for (auto [held, key] : {std::pair{&shift, kVkShift}, {&ctrl, kVkControl}, {&alt, kVkAlt}}) {
      if (*held) out.push_back({key, false});
      *held = false;
    }
  };
  auto press = [&](int32_t key) {
    out.push_back({key, true});
    out.push_back({key, false});
    // Outside a group each key ends the modifiers: "+ab" gives Shift down, A down and up, Shift
    // up, then B alone.
    if (!group) release();
  };
  for (char ch : keys) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 128 on and '{' yield no event.
    if (c >= 128 || c == '{') continue;
    switch (c) {
      case '+':
        hold(shift, kVkShift);
        break;
      case '^':
        hold(ctrl, kVkControl);
        break;
      case '%':
        hold(alt, kVkAlt);
        break;
      case '(':
        group = true;
        break;
      case ')':
        group = false;
        release();
        break;
      case '~':
        press(kVkReturn);
        break;
      default:
        // Lowercase letters take their capital's code, so 'a' sends 0x41.
        press(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
  }
  // A held key left down would stay down for the whole desktop.
  release();
  return out;
}

bool MySendKeys_Send(const std::string& keys, bool wait) {
  MY_TRACE("MySendKeys_Send");
  if (keys.empty() || !MyPlatform_KeyboardAvailable()) return false;
  // Events are pumped only on the main thread and only when an application object exists.
  const bool pump = wait && MyIsMainThread() && QCoreApplication::instance() != nullptr;
  for (const TSendKeyEvent& e : MySendKeys_Parse(keys)) {
    MyPlatform_FakeKey(e.Key, e.Down);
    if (pump) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}
