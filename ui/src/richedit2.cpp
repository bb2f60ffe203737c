/*
 * Appends a message written in a small XML markup to a rich edit. SetMsgText wraps the text in a
 * msg element and parses it with pugixml. AppendRuns then walks the tree depth-first: each text
 * node is inserted at the end and given its element's format. Each element adds its own format
 * bits on top of the format it inherits. Once an element's children are done, the inherited format
 * is set again at the caret.
 */
#include "ui/richedit2.h"

#include <cstdlib>

#include "toolkit/loader.h"

namespace {

// lstrcpynW also bounds the copy to LF_FACESIZE.
constexpr size_t kMaxFaceLength = 30;

int ScreenLogPixelsY() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // When the query fails, 96 dpi is used.
  return dpi > 0 ? dpi : 96;
}

// A colour in the toolkit's syntax; false for one it cannot read or reads as
// its "no colour".
bool ReadColour(const pugi::xml_attribute& attr, COLORREF& out) {
  auto c = tk::ParseColor(tk::XmlText(attr.value()));
  if (!c || *c == tk::kNoColor)
    return false;
  // The toolkit colour is read as 0xRRGGBB in its low 24 bits, and RGB repacks it into COLORREF's
  // reversed byte order.
  out = RGB((*c >> 16) & 0xFF, (*c >> 8) & 0xFF, *c & 0xFF);
  return true;
}

// The properties an element sets on `own`.
void AddTagFormat(const pugi::xml_node& node, CHARFORMATW& own) {
  std::string tag = node.name();
  auto effect = [&](DWORD bit) {
    own.dwEffects |= bit;
    own.dwMask |= bit;  // each effect's mask bit equals its effect bit
  };
  if (tag == "color") {
    if (ReadColour(node.attribute("value"), own.crTextColor))
      own.dwMask |= CFM_COLOR;
  } else if (tag == "font") {
    std::wstring face = tk::XmlText(node.attribute("value").value()).substr(0, kMaxFaceLength);
    lstrcpynW(own.szFaceName, face.c_str(), LF_FACESIZE);
    own.dwMask |= CFM_FACE;
  } else if (tag == "size") {
    pugi::xml_attribute value = node.attribute("value");
    unsigned long px = value ? std::wcstoul(tk::XmlText(value.value()).c_str(), nullptr, 10) : 12;
    // Pixels become twips, at 1440 per inch, at the screen's dpi: 16 px at 96 dpi gives 240. A
    // missing attribute means 12 px, and text that is not a number reads as 0.
    own.yHeight = std::abs(MulDiv(static_cast<int>(px), 1440, ScreenLogPixelsY()));
    own.dwMask |= CFM_SIZE;
  } else if (tag == "bold") {
    effect(CFE_BOLD);
  } else if (tag == "italic") {
    effect(CFE_ITALIC);
  } else if (tag == "underline") {
    effect(CFE_UNDERLINE);
  } else if (tag == "strike") {
    effect(CFE_STRIKEOUT);
  } else if (tag == "link") {
    effect(CFE_LINK);
    if (ReadColour(node.attribute("color"), own.crTextColor))
      own.dwMask |= CFM_COLOR;
  }
  // "smiley", "msg" and any other element set nothing.
}

}  // namespace

bool SRichEdit2::SetMsgText(const std::wstring& text) {
  std::wstring wrapped = L"<msg>" + text + L"</msg>";
  pugi::xml_document doc;
  if (!doc.load_buffer(wrapped.data(), wrapped.size() * sizeof(wchar_t), pugi::parse_default,
                       pugi::encoding_wchar))
    return false;
  return AppendMsg(doc.first_child());
}

bool SRichEdit2::AppendMsg(const pugi::xml_node& root) {
  long position = GetTextLength();
  SetSel(position, position);
  CHARFORMATW base = GetCharFormat();
  // Without this flag, crTextColor would be ignored.
  base.dwEffects &= ~CFE_AUTOCOLOR;
  AppendRuns(position, base, root);
  ScrollToBottom();
  return true;
}

long SRichEdit2::AppendRuns(long start, const CHARFORMATW& inherited, const pugi::xml_node& node) {
  CHARFORMATW own = inherited;
  // The mask is cleared so that only the bits this element sets are applied.
  own.dwMask = 0;
  if (node.type() == pugi::node_element)
    AddTagFormat(node, own);
  bool isText = node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
  std::wstring text = isText ? tk::XmlText(node.value()) : std::wstring();
  ReplaceSel(text);
  long end = start + static_cast<long>(text.size());
  SetSel(start, end);
  SetCharFormat(own);
  SetSel(end, end);
  // The result counts the text this node and all its descendants inserted, and the caller uses it
  // to move its position on.
  long count = static_cast<long>(text.size()), position = end;
  for (const pugi::xml_node& child : node.children()) {
    long n = AppendRuns(position, own, child);
    position += n;
    count += n;
  }
  if (own.dwMask) {  // the text after this element looks like the text before it
    CHARFORMATW back = inherited;
    // CFM_ALL puts back the whole inherited format, not only the bits this element changed.
    back.dwMask = CFM_ALL;
    SetCharFormat(back);
  }
  return count;
}
