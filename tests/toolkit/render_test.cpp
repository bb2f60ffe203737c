/*
 * Renders into an off-screen RenderTarget and checks single pixels, bounding boxes and rules that
 * hold over the whole buffer. The cases cover a small layout of fills, skins and text painted
 * through the window tree, rounded rectangles and borders under a clip, single lines of text
 * placed by alignment or trimmed with an ellipsis, and a FontCache warmed on a second thread.
 * PixelAt returns premultiplied ARGB, so a red-only drawing on a transparent target must have no
 * green or blue, and its red must equal its alpha. Ink gives the bounding box of every
 * non-transparent pixel, which the text tests compare with the box they allow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_app.h"

namespace {

TEST(Render, SmallLayoutOffScreen) {
  TestTree tree(
      L"<window name='bg' size='-2,-2' colorBkgnd='#FFFFFF'>"
      L"<window pos='0,0,50,30' colorBkgnd='#FF0000'/>"
      L"<window name='btn' pos='50,0,100,30' skin='#button'/>"
      L"<img pos='0,30' size='20,20' skin='#cells' iconIndex='2'/>"
      L"<window pos='20,30,100,40' skin='#fade'/>"
      L"<text pos='0,50,100,80' colorText='#000000'>中文</text>"
      L"<window pos='60,45,90,55' colorBkgnd='#00FF0080'/>"
      L"</window>",
      100, 80);
  ASSERT_TRUE(tree.created);
  // Sets the hover state bit before painting, so the button's skin draws its hover look, which is
  // probed at 75,15.
  tree.root.FindChildByName(L"btn")->ModifyState(tk::kStateHover, 0);
  tk::RenderTarget rt(100, 80);
  tree.root.PaintTree(rt);
  struct Row {
    const char* name;
    int x, y;
    unsigned argb;
  } rows[] = {
      {"colour fill", 10, 10, 0xFFFF0000},
      {"colorrect hover state", 75, 15, 0xFF00FF00},
      {"imglist cell 2", 10, 40, 0xFF0000FF},
      {"gradation left end", 20, 35, 0xFF000000},
      {"gradation right end", 99, 35, 0xFFFFFFFF},
      {"background", 95, 75, 0xFFFFFFFF},
      // Half-transparent green over white, premultiplied and composed.
      {"alpha blend", 75, 50, 0xFF7FFF7F},
  };
  for (auto& r : rows) {
    unsigned px = rt.PixelAt(r.x, r.y);
    if (std::string(r.name).rfind("gradation", 0) == 0) {  // Wine's ends are a few steps off
      EXPECT_NEAR(static_cast<int>(px & 255), static_cast<int>(r.argb & 255), 8) << r.name;
      continue;
    }
    // Green at alpha 0x80, premultiplied over white, gives red of 255*(255-128)/255 = 127 = 0x7F;
    // red is checked within 2, while green and alpha must be exactly full.
    if (std::string(r.name) == "alpha blend") {
      EXPECT_NEAR(static_cast<int>((px >> 16) & 255), 0x7F, 2) << r.name;
      EXPECT_EQ(px & 0xFF00FF00u, 0xFF00FF00u) << r.name;
      continue;
    }
    EXPECT_EQ(px, r.argb) << r.name << std::hex << " got " << px;
  }
  // The text draws dark pixels inside its box.
  int dark = 0;
  // Rows 50 to 79 are the text's box; a blue channel below 0x60 counts pixels clearly darker than
  // the white background.
  for (int y = 50; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      if ((rt.PixelAt(x, y) & 0xFF) < 0x60)
        ++dark;
  EXPECT_GT(dark, 20);
}

// Rounded rectangles and their borders: mirror-symmetric, plain inside, the
// corners cut and anti-aliased, a border only as wide as asked, nothing
// outside the rectangle or the clip.
TEST(Render, RoundedRectanglesAndBorders) {
  const unsigned red = 0xFFFF0000;
  struct Probe {
    int x, y;
    unsigned argb;
  };
  struct Row {
    const char* name;
    int radius, border;  // border 0: filled
    RECT clip;
    std::vector<Probe> probes;
  } rows[] = {
      {"pill", 99, 0, {0, 0, 40, 20}, {{0, 0, 0}, {20, 0, red}, {20, 10, red}, {1, 10, red}}},
      {"small corners", 4, 0, {0, 0, 40, 20}, {{0, 0, 0}, {4, 0, red}, {0, 4, red}, {2, 2, red}}},
      {"border", 6, 2, {0, 0, 40, 20},
       {{20, 0, red}, {20, 1, red}, {20, 2, 0}, {20, 10, 0}, {1, 10, red}, {2, 10, 0}, {0, 0, 0}}},
      {"square border", 0, 3, {0, 0, 40, 20}, {{0, 0, red}, {2, 2, red}, {3, 3, 0}, {39, 19, red}}},
      // A pen path with no room for the corners: square, as GDI+ strokes it.
      {"border as wide as the box is filled", 4, 10, {0, 0, 40, 20}, {{20, 10, red}, {0, 0, red}}},
      {"clipped", 4, 0, {0, 0, 20, 20}, {{19, 10, red}, {20, 10, 0}, {39, 10, 0}}},
  };
  for (const Row& r : rows) {
    // The target is 4 pixels wider and taller than the 40x20 box, leaving a margin that must stay
    // empty.
    tk::RenderTarget rt(44, 24);
    rt.PushClip(r.clip);
    const RECT box{0, 0, 40, 20};
    if (r.border)
      rt.DrawRoundRect(box, r.radius, red, r.border);
    else
      rt.FillRoundRect(box, r.radius, red);
    for (const Probe& p : r.probes)
      EXPECT_EQ(rt.PixelAt(p.x, p.y), p.argb) << r.name << " at " << p.x << "," << p.y;
    int partial = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 44; ++x) {
        const unsigned px = rt.PixelAt(x, y);
        // Outside the box, or right of the clip, every pixel must stay fully transparent.
        if (x >= 40 || y >= 20 || x >= r.clip.right) {
          ASSERT_EQ(px, 0u) << r.name << " outside at " << x << "," << y;
        } else if (r.clip.right == 40) {
          ASSERT_TRUE(px == rt.PixelAt(39 - x, y) && px == rt.PixelAt(x, 19 - y))
              << r.name << " not symmetric at " << x << "," << y;
        }
        // Every pixel, whatever its coverage, must be premultiplied red: green and blue zero, red
        // equal to alpha.
        ASSERT_TRUE((px & 0xFFFF) == 0 && (px >> 16 & 255) == px >> 24)
            << r.name << std::hex << " pixel " << px;
        // Counts partly covered pixels; anti-aliased corners leave some alpha strictly between 0
        // and 255.
        partial += (px >> 24) != 0 && (px >> 24) != 255;
      }
    // Square corners have nothing to anti-alias, and the border of 10 fills the 20-pixel-high box
    // and is drawn square.
    if (r.radius > 0 && r.border < 10) {
      EXPECT_GT(partial, 0) << r.name << ": corners not anti-aliased";
    }
  }
}

// The pixels any text drew, as a rectangle (empty when none).
RECT Ink(const tk::RenderTarget& rt) {
  // Starts inverted so the first inked pixel sets all four edges; if no pixel is found, left stays
  // LONG_MAX and an empty RECT is returned.
  RECT ink{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
  for (int y = 0; y < rt.Height(); ++y)
    for (int x = 0; x < rt.Width(); ++x)
      if (rt.PixelAt(x, y) >> 24)
        ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
               std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
  return ink.left == LONG_MAX ? RECT{} : ink;
}

// A line of text is placed by its alignment and drawn only inside its box and
// the clip, in its colour (premultiplied red: no green or blue, red = alpha);
// one wider than a trimmed box stays inside it too.
TEST(Render, LineOfTextKeepsToItsBoxAndClip) {
  tk::FontCache& fonts = TestApp().Fonts();
  Gdiplus::Font* font = fonts.Get(tk::FontSpec{}, 100);
  ASSERT_NE(font, nullptr);
  const std::wstring text = L"一寸 Ag";
  const SIZE size = fonts.Measure(text, font, -1);
  EXPECT_GT(size.cx, 20);
  EXPECT_GT(size.cy, 8);
  // The empty string still measures one line high, so an empty line keeps its row.
  const SIZE none = fonts.Measure(L"", font, -1);
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, size.cy);

  const RECT box{20, 10, 180, 50}, all{0, 0, 200, 60};
  struct Row {
    const char* name;
    unsigned align;
    RECT box, clip;
  } rows[] = {
      {"left, top", tk::kAlignLeft, box, all},
      {"centred", tk::kAlignCenter | tk::kAlignVCenter, box, all},
      {"right, bottom", tk::kAlignRight | tk::kAlignBottom, box, all},
      {"clipped", tk::kAlignLeft | tk::kAlignVCenter, box, {0, 0, 20 + size.cx / 2, 60}},
      {"trimmed", tk::kEndEllipsis, {20, 10, 20 + size.cx / 2, 50}, all},
  };
  for (const Row& r : rows) {
    tk::RenderTarget rt(200, 60);
    rt.PushClip(r.clip);
    rt.DrawText(text, r.box, font, 0xFFFF0000, r.align);
    // Horizontally the ink may lie only where box and clip overlap; vertically only the box bounds
    // it, since no clip here cuts rows.
    const RECT ink = Ink(rt), allowed{std::max(r.box.left, r.clip.left), r.box.top,
                                      std::min(r.box.right, r.clip.right), r.box.bottom};
    ASSERT_LT(ink.left, ink.right) << r.name;
    EXPECT_TRUE(ink.left >= allowed.left && ink.right <= allowed.right && ink.top >= allowed.top &&
                ink.bottom <= allowed.bottom)
        << r.name << ": ink " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom;
    for (int y = ink.top; y < ink.bottom; ++y)
      for (int x = ink.left; x < ink.right; ++x) {
        const unsigned px = rt.PixelAt(x, y);
        ASSERT_TRUE((px & 0xFFFF) == 0 && (px >> 16 & 255) == px >> 24)
            << r.name << std::hex << " pixel " << px;
      }
    // Alignment is checked within 3 pixels across the line, and within half a line height on the
    // vertical side the line is aligned to.
    if (r.align == tk::kAlignLeft) {
      EXPECT_LE(ink.left - r.box.left, 3) << r.name;
      EXPECT_LE(ink.top - r.box.top, size.cy / 2) << r.name;
    } else if (r.align & tk::kAlignCenter) {
      EXPECT_NEAR((ink.left + ink.right) / 2, (r.box.left + r.box.right) / 2, 3) << r.name;
      EXPECT_NEAR((ink.top + ink.bottom) / 2, (r.box.top + r.box.bottom) / 2, 3) << r.name;
    } else if (r.align & tk::kAlignRight) {
      EXPECT_LE(r.box.right - ink.right, 3) << r.name;
      EXPECT_LE(r.box.bottom - ink.bottom, size.cy / 2) << r.name;
    }
  }
}

// A line too long for its box ends in an ellipsis after as much of it as
// fits: drawn as that shorter line with the ellipsis would be.
TEST(Render, ATrimmedLineEndsInAnEllipsis) {
  tk::FontCache& fonts = TestApp().Fonts();
  Gdiplus::Font* font = fonts.Get(tk::FontSpec{}, 100);
  ASSERT_NE(font, nullptr);
  for (const std::wstring name : {L"国家公务员考试", L"Passport photo"}) {
    // Two thirds of the full width, so the name can never fit whole.
    const LONG width = fonts.Measure(name, font, -1).cx * 2 / 3;
    std::wstring fitted;
    // Drops characters from the end one at a time until the kept part plus an ellipsis fits; keep
    // reaches 0 at worst, leaving only the ellipsis.
    for (size_t keep = name.size(); keep-- > 0;) {
      fitted = name.substr(0, keep) + L"\u2026";
      if (fonts.Measure(fitted, font, -1).cx <= width)
        break;
    }
    const RECT box{10, 0, 10 + width, 40};
    tk::RenderTarget trimmed(200, 40), expected(200, 40);
    trimmed.DrawText(name, box, font, 0xFF000000, tk::kEndEllipsis | tk::kAlignVCenter);
    expected.DrawText(fitted, box, font, 0xFF000000, tk::kAlignVCenter);
    int differ = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x)
        differ += trimmed.PixelAt(x, y) != expected.PixelAt(x, y);
    // Identity pixel for pixel: trimming must pick the same cut and draw it exactly as the shorter
    // line is drawn.
    EXPECT_EQ(differ, 0) << testing::PrintToString(fitted);
  }
}

// Fonts warmed on another thread, while this one asks for them too, are the
// ones asked for after, and measure as fonts made without warming do.
TEST(Render, FontsWarmedOnAnotherThreadAreTheOnesAskedFor) {
  tk::FontSpec bold, small;
  bold.bold = true;
  bold.size = 16;
  small.face = L"Tahoma";
  small.size = 9;
  const std::vector<std::pair<tk::FontSpec, std::wstring>> lines = {
      {tk::FontSpec{}, L"一寸 Ag"}, {bold, L"保存照片"}, {small, L"two\nlines"}, {small, L""}};
  // Two caches with the same default: warm is filled on a thread, and cold makes fonts only on
  // demand, as the reference.
  tk::FontCache warm, cold;
  warm.SetDefault(L"Tahoma", 12);
  cold.SetDefault(L"Tahoma", 12);
  // Warming runs while this thread asks for the bold font at the same scale, so both may try to
  // create it at once.
  std::thread warming([&] { warm.Warm(lines, 125); });
  Gdiplus::Font* asked = warm.Get(bold, 125);
  warming.join();
  // After the join the cache must return the very pointer handed out during warming, not a second
  // font.
  EXPECT_EQ(warm.Get(bold, 125), asked);
  for (const auto& [spec, text] : lines) {
    Gdiplus::Font* font = warm.Get(spec, 125);
    ASSERT_NE(font, nullptr);
    const SIZE warmed = warm.Measure(text, font, -1);
    // The list includes a two-line string and an empty one, so their measured sizes must match
    // too.
    const SIZE made = cold.Measure(text, cold.Get(spec, 125), -1);
    EXPECT_EQ(warmed.cx, made.cx) << testing::PrintToString(text);
    EXPECT_EQ(warmed.cy, made.cy) << testing::PrintToString(text);
  }
}

}  // namespace
