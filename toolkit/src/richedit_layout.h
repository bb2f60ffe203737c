#pragma once
// Lines of a rich edit: the text broken into lines (at line breaks and, when
// wrapping, at spaces and between CJK characters) and each line cut into
// pieces of one run. Every character's advance comes from the font it is
// drawn with, so caret positions and hit tests agree with the drawing.

#include <string>
#include <vector>

#include "toolkit/render.h"
#include "toolkit/richtext.h"

namespace tk {

struct TextPiece {
  long start, end;
  float x, width;  // from the line's start
  float ascent;
  Gdiplus::Font* font;  // not owned (font cache)
  bool hasColor;        // else the control's text colour
  COLORREF color;
};

struct TextLine {
  long start, end;  // end excludes the line break
  float top, height, ascent, width;
  std::vector<TextPiece> pieces;
};

struct TextLayout {
  std::vector<TextLine> lines;             // at least one
  std::vector<float> prefix;               // advance from the text's start to each position
  float width = 0, height = 0;             // of the widest line; of all lines
  size_t LineOf(long pos) const;           // the last line starting at or before pos
  float XOf(long pos) const;               // from its line's start
  long PosAt(size_t line, float x) const;  // the position nearest to x
};

struct TextLayoutRequest {
  const RichText* text = nullptr;
  RunFormat defaults;                    // every property set
  Gdiplus::Font* defaultFont = nullptr;  // for runs that set no font property
  bool multiLine = false;
  float wrapWidth = 0;  // > 0: wrap lines at this width
};

TextLayout BuildTextLayout(const TextLayoutRequest& request);

// The screen's vertical dots per inch (sizes in twips <-> pixels).
int ScreenDpiY();

}  // namespace tk
