#pragma once
// Toasts: ux::Message is a small topmost window with an icon and one line of
// text, placed over a control, that closes itself after its lifetime;
// ux::GlobalMessage (one per process, SingletonT<ux::GlobalMessage>::self())
// creates them, refuses a second toast with the text of one still open and
// lets the unsupported-format toast replace its predecessor. An ordinary
// toast covers the top of its anchor, or sits just below it.

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "toolkit/host.h"
#include "ui/dpi_handler.h"
#include "ui/singleton.h"

namespace ux {

class GlobalMessage;

// The group of the unsupported-format toast.
inline constexpr int kUnsupportedFormatGroup = 100;

// Where an ordinary toast is placed: centred over the anchor's top edge, or
// just under the anchor, so that it stays in sight, centred on it but kept
// within the width of the anchor's parent (its row).
enum class ToastPlace { Over, Below };

// The size of a toast whose text measures `textWidth` pixels at `scale` per
// cent (100 when 0 or less): icon, gap and padding around, 32 dp high.
SIZE ToastSize(int textWidth, int scale);

class Message : public tk::SHostWnd, public tk::SDpiHandler<Message> {
 public:
  explicit Message(GlobalMessage* owner);

  bool unique = false;
  int group = -1;
  int yOffsetDp = 50;        // the toast's top below the anchor's top
  bool belowAnchor = false;  // ToastPlace::Below: the offset counts from the anchor's bottom
  int lifetimeMs = 3000;
  std::wstring iconSkin;
  std::wstring text;
  tk::SWindow* anchor = nullptr;  // not owned; a control of another window
  GlobalMessage* owner;           // not owned; the list that holds this toast

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // The window is gone: leave the list and delete this toast.
  void OnFinalMessage(HWND hwnd) override;

 private:
  void OnInitDialog();
  POINT ComputePosition(int width) const;
};

class GlobalMessage {
 public:
  virtual ~GlobalMessage() = default;
  GlobalMessage(const GlobalMessage&) = delete;
  GlobalMessage& operator=(const GlobalMessage&) = delete;

  // False when a toast with the same non-empty text is open, or when the
  // window cannot be made.
  bool Show(const std::wstring& iconSkin, const std::wstring& text, HWND parent,
            tk::SWindow* anchor, ToastPlace place = ToastPlace::Over);
  // The unsupported-format toast; closes any earlier one first.
  bool ShowUnique(const std::wstring& iconSkin, HWND parent, tk::SWindow* anchor);
  void Remove(Message* toast);

  std::vector<Message*> toasts;  // alive, in creation order; not owned

 protected:
  GlobalMessage() = default;

 private:
  // Makes the window of a toast already in the list and shows it.
  bool Open(Message* toast, HWND parent);

  std::mutex mutex_;
};

// The unsupported-format text that ShowUnique shows: one process-wide string,
// empty until opening a photo of an unsupported type builds it.
std::wstring& UnsupportedFormatText();

}  // namespace ux
