#pragma once
// A set of ordinary windows that behave like radio buttons: it remembers the
// key of the checked window and switches looks through the owner's callbacks.
// The owner sets the callbacks and the group; the set never sets them itself.

#include <functional>

#include "toolkit/event.h"
#include "toolkit/window.h"

namespace soui::helper {

template <class Key, class Group>
class RadioButton {
 public:
  virtual ~RadioButton() = default;

  // Checks the window that raised `event`. Checking the checked window again
  // changes nothing. Always false, so a click handler lets the event go on.
  bool Check(tk::EventArgs* event) {
    if (!event || !event->sender || !event->sender->IsClass(tk::SWindow::kClassName) || !keyOf)
      return false;
    const Key key = keyOf(event->sender);
    if (key == checkedKey)
      return false;
    if (find) {
      tk::SWindow* old = find(checkedKey);
      if (old && onUnchecked)
        onUnchecked(old);
    }
    // A key whose window is gone is dropped all the same.
    checkedKey = Key();
    if (onChecked && onChecked(event->sender))
      checkedKey = key;
    return false;
  }

  std::function<Key(tk::SWindow*)> keyOf;
  std::function<tk::SWindow*(const Key&)> find;  // null when no window has the key
  std::function<bool(tk::SWindow*)> onChecked;   // true accepts the window as checked
  std::function<void(tk::SWindow*)> onUnchecked;
  Key checkedKey;  // empty when none is checked
  Group group;     // name prefix of the set's windows and skins
  int built = 0;   // 0 nothing, 1 callbacks set, 2 skins loaded too
};

}  // namespace soui::helper
