// Resize tool: only
//   convert -resize WxH^ -gravity Center -extent WxH [-define jpeg:extent=NKB] in out
#include <cwchar>

#include "cli/frontend.h"
#include "imaging/image.h"
#include "imaging/tasks.h"

namespace {

using frontend::Args;
using imaging::Error;

// "WxH" (with the given tail) to width and height.
void ParseSize(const std::wstring& text, const wchar_t* tail, int& w, int& h) {
  // The text needs an 'x' and must end with tail. For "800x600^" with tail "^", x is 3, the width
  // is "800", and the height is the 3 characters from position 4, "600". An empty side is rejected
  // by ParseNumber.
  const size_t x = text.find(L'x');
  const size_t tailLen = wcslen(tail);
  if (x == std::wstring::npos || text.size() < x + 1 + tailLen ||
      text.compare(text.size() - tailLen, tailLen, tail))
    throw Error("bad geometry '" + frontend::Utf8(text) + "'");
  w = int(frontend::ParseNumber(text.substr(0, x), 1, imaging::kMaxSide, "width"));
  h = int(frontend::ParseNumber(text.substr(x + 1, text.size() - x - 1 - tailLen), 1,
                                imaging::kMaxSide, "height"));
}

int Main(const Args& a, frontend::Progress&) {
  // Nine arguments without -define, eleven with it. The size test runs first through ||, so no
  // index is read past the end, and a[7] is compared only when there are eleven.
  const bool define = a.size() == 11;
  if ((a.size() != 9 && !define) || a[0] != L"convert" || a[1] != L"-resize" ||
      a[3] != L"-gravity" || a[4] != L"Center" || a[5] != L"-extent" ||
      (define && a[7] != L"-define"))
    throw Error(
        "usage: convert -resize WxH^ -gravity Center -extent WxH [-define jpeg:extent=NKB] input "
        "output");
  int w = 0, h = 0, ew = 0, eh = 0;
  ParseSize(a[2], L"^", w, h);
  ParseSize(a[6], L"", ew, eh);
  // Only a cover crop to exactly the resize size is supported, so the two geometries must agree.
  if (w != ew || h != eh)
    throw Error("-resize and -extent must give the same size");
  // The product is taken in 64 bits so that two sides of up to kMaxSide are compared without int
  // overflow.
  if (int64_t(w) * h > imaging::kMaxPixels)
    throw Error("requested size is too large");
  uint64_t kb = 0;
  if (define) {
    const std::wstring& d = a[8];
    const std::wstring head = L"jpeg:extent=";
    // The text needs at least 15 characters: the 12 of the prefix, one digit and "KB". For
    // example, "jpeg:extent=300KB" gives "300".
    if (d.compare(0, head.size(), head) || d.size() < head.size() + 3 ||
        d.compare(d.size() - 2, 2, L"KB"))
      throw Error("-define needs jpeg:extent=NKB");
    kb = frontend::ParseNumber(d.substr(head.size(), d.size() - head.size() - 2), 1, 1u << 30,
                               "jpeg:extent");
  }
  // When -define is given, its pair shifts input and output two places along.
  const std::wstring& in = a[define ? 9 : 7];
  const std::wstring& out = a[define ? 10 : 8];
  if (in.empty() || out.empty())
    throw Error("input and output need a file name");
  imaging::ResizeCover(in, out, w, h, kb);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return frontend::Run(argc, argv, Main);
}
