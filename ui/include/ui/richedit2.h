#pragma once
// SRichEdit2 ("richedit2"): the rich edit with SetMsgText, which appends a
// text written in a small XML markup: <color value>, <font value>,
// <size value>, <bold>, <italic>, <underline>, <strike> and <link color> set
// their property on the text they enclose; formats nest, and the text after
// an element looks like the text before it. Other elements only pass on the
// format they inherit.

#include <windows.h>
// richedit.h needs the types of windows.h.
#include <richedit.h>

#include <pugixml.hpp>

#include <string>

#include "toolkit/richedit.h"

class SRichEdit2 : public tk::SRichEdit {
  TK_CLASS(SRichEdit2, tk::SRichEdit, L"richedit2")
 public:
  // Appends `text` read as "<msg>" + text + "</msg>"; false, with nothing
  // changed, when that is not well-formed XML.
  bool SetMsgText(const std::wstring& text);
  // Appends the runs of `root` at the end and scrolls to the bottom.
  bool AppendMsg(const pugi::xml_node& root);
  // Inserts `node` (depth first) at `start` in the format `inherited` plus the
  // node's own properties; the number of characters inserted.
  long AppendRuns(long start, const CHARFORMATW& inherited, const pugi::xml_node& node);
};
