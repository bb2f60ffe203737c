#pragma once
// Event records: the control that fired (sender) travels with the record while
// subscribers of the sender and of its ancestors see it; a subscriber that
// returns true handles it and stops it, and what nobody handles reaches the
// host's event handler.

#include <windows.h>

#include <string>

namespace tk {

class SWindow;

enum EventId : int {
  EVT_SETFOCUS = 8100,
  EVT_KILLFOCUS = 8101,
  EVT_KEYDOWN = 8200,
  EVT_CMD = 10000,
  EVT_RE_NOTIFY = 16000,
  EVT_CB_SELCHANGE = 19000,
};

struct EventArgs {
  explicit EventArgs(int eventId, SWindow* from = nullptr);
  virtual ~EventArgs() = default;
  int id;
  SWindow* sender;        // the control that fired; not owned
  int idFrom = 0;         // the sender's id
  std::wstring nameFrom;  // the sender's name
  bool bubbleUp = true;   // ancestors' subscribers see it too
  bool handled = false;
};

struct EventCmd : EventArgs {
  explicit EventCmd(SWindow* from) : EventArgs(EVT_CMD, from) {}
};

struct EventKeyDown : EventArgs {
  EventKeyDown(SWindow* from, UINT keyCode, UINT keyFlags)
      : EventArgs(EVT_KEYDOWN, from), key(keyCode), flags(keyFlags) {}
  UINT key;
  UINT flags;
};

struct EventFocus : EventArgs {
  EventFocus(int eventId, SWindow* from) : EventArgs(eventId, from) {}
};

}  // namespace tk
