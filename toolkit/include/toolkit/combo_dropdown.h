#pragma once
// SComboDropDown: the popup host of a combo box's list. Its tree is built
// from the combo box's drop-down and list styles rather than a layout
// resource. While open it holds the mouse capture, so a press outside closes
// it and goes no further; Escape, a lost activation or a capture taken by
// another window close it too. The list's chosen row follows the pointer, so
// only the row under it is lit; the combo box's choice changes with a click.

#include "toolkit/host.h"
#include "toolkit/listbox.h"

namespace tk {

class SComboBox;

class SComboDropDown : public SHostWnd {
 public:
  explicit SComboDropDown(SComboBox* combo);
  ~SComboDropDown() override;
  // Shows the list under `box` (the combo box in screen coordinates), or
  // above it when there is no room below; false when it cannot be made.
  bool Open(HWND owner, const RECT& box);
  void Close();
  SListBox* GetList() const { return list_; }

  bool OnEvent(EventArgs& evt) override;

 protected:
  bool BuildLayout(const HostAttrSink& hostAttr, SWindow& root) override;
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  SComboBox* combo_;          // not owned: the combo box owns this popup
  SListBox* list_ = nullptr;  // owned by the tree
  bool closing_ = false;      // being destroyed: nothing closes it again
};

}  // namespace tk
