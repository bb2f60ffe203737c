/*
 * Tests SImageWndEx, an image window that can annotate each side of its image with a text set
 * between measuring lines. LayoutSide is checked alone as pure geometry. The paint test builds the
 * control in a bare window tree, paints it into an off-screen target, and counts drawn pixels in
 * bands around the control and the image. PreviewStyle gives every test the same sizes, so each
 * expected rectangle follows from its numbers.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "program_app.h"
#include "toolkit/render.h"
#include "ui/helper_image.h"
#include "ui/image_wnd_ex.h"

namespace {

// Formats a rectangle for failure messages, since RECT has no printer of its own.
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

// The style the main window gives its preview, at 100 %.
void PreviewStyle(SImageWndEx& img) {
  // The paint test finds the measuring lines by this same colour.
  img.textColor = 0xFFBBBBBB;
  img.lineWidth = 1;
  img.textGap = 4;
  img.textPadding = 4;
  img.capLength = 10;
  img.minTextWidth = 60;
  img.minTextHeight = 50;
}

TEST(ImageWndEx, RegisteredAsImgex) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  tk::SWindow root;
  // keepAspect is read from the markup, as KeepAspect() confirms below.
  ASSERT_TRUE(root.CreateChildren(L"<imgex name='p' keepAspect='1' tile='0'/>"));
  auto* img = root.FindChildByName2<SImageWndEx>(L"p");
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(img->IsClass(L"imgex"));
  EXPECT_TRUE(img->IsClass(L"img"));  // counts as the base image window
  EXPECT_TRUE(img->KeepAspect());
  // A new control annotates nothing.
  EXPECT_EQ(img->lineWidth, 0);
  EXPECT_EQ(img->textColor, 0u);
}

// Left side of the image {100,0,300,400} with a 40 x 16 text: the text box ends textGap 4 short of
// the image, at 96, and starts at 96 - 40 = 56, spanning the image's height. The caps are 10 long,
// centred on x 76 (71..81) and 1 px thick at the top and bottom. The halves are 1 px wide at x 75
// and stop 15 px either side of the centre 200. For the top side, the text box runs from -20 to
// -4, and the caps are centred on y -12.
TEST(ImageWndEx, SideGeometry) {
  SImageWndEx img;
  PreviewStyle(img);
  const RECT image{100, 0, 300, 400};
  const SIZE text{40, 16};
  struct Row {
    const char* name;
    RECT image;
    unsigned char side;
    bool lines;
    RECT textBox, cap0, cap1, half0, half1;
  } rows[] = {
      {"left",
       image,
       SImageWndEx::kLeft,
       true,
       {56, 0, 96, 400},
       {71, 0, 81, 1},
       {71, 399, 81, 400},
       {75, 1, 76, 185},
       {75, 215, 76, 399}},
      {"top",
       image,
       SImageWndEx::kTop,
       true,
       {100, -20, 300, -4},
       {100, -17, 101, -7},
       {299, -17, 300, -7},
       {101, -13, 173, -12},
       {227, -13, 299, -12}},
      {"right",
       image,
       SImageWndEx::kRight,
       true,
       {304, 0, 344, 400},
       {319, 0, 329, 1},
       {319, 399, 329, 400},
       {323, 1, 324, 185},
       {323, 215, 324, 399}},
      {"bottom",
       image,
       SImageWndEx::kBottom,
       true,
       {100, 404, 300, 420},
       {100, 407, 101, 417},
       {299, 407, 300, 417},
       {101, 411, 173, 412},
       {227, 411, 299, 412}},
      // Sides shorter than the needed length: the text alone, centred on the side.
      {"short bottom", {0, 0, 50, 50}, SImageWndEx::kBottom, false, {-5, 54, 55, 70}},
      {"short left", {0, 0, 50, 40}, SImageWndEx::kLeft, false, {-44, -5, -4, 45}},
  };
  for (auto& r : rows) {
    // Short bottom: the 50 px side gets the 60 px minimum width, centred on x 25 (-5..55),
    // starting at 50 + 4. Short left: the 50 px minimum height is centred on y 20 (-5..45) and
    // ends at 0 - 4.
    SImageWndEx::SideLayout got = img.LayoutSide(r.image, r.side, text);
    EXPECT_EQ(got.lines, r.lines) << r.name;
    EXPECT_TRUE(EqualRect(&got.textBox, &r.textBox)) << r.name << " text " << Str(got.textBox);
    // Without lines, only the text box is defined, so the caps and halves are not compared.
    if (!r.lines)
      continue;
    EXPECT_TRUE(EqualRect(&got.caps[0], &r.cap0)) << r.name << " cap 0 " << Str(got.caps[0]);
    EXPECT_TRUE(EqualRect(&got.caps[1], &r.cap1)) << r.name << " cap 1 " << Str(got.caps[1]);
    EXPECT_TRUE(EqualRect(&got.halves[0], &r.half0)) << r.name << " half 0 " << Str(got.halves[0]);
    EXPECT_TRUE(EqualRect(&got.halves[1], &r.half1)) << r.name << " half 1 " << Str(got.halves[1]);
  }
}

// Counts pixels that are not transparent in a rectangle.
int Drawn(const tk::RenderTarget& rt, RECT rc) {
  // The rectangle is clipped to the target first. A pixel of value 0 counts as untouched.
  int n = 0;
  for (int y = std::max(0L, rc.top); y < std::min<LONG>(rt.Height(), rc.bottom); ++y)
    for (int x = std::max(0L, rc.left); x < std::min<LONG>(rt.Width(), rc.right); ++x)
      n += rt.PixelAt(x, y) != 0;
  return n;
}

TEST(ImageWndEx, PaintOffScreen) {
  ASSERT_NE(ProgramApp(), nullptr);
  const std::wstring photo = PortraitPath(L"frontal-plain-01-woman-white.jpg");
  int pw = 0, ph = 0;
  // The photo's size gives the rectangle that keepAspect fits the image into, for the expected
  // checks below.
  ASSERT_TRUE(soui::helper::ReadImageInfo(photo, nullptr, &pw, &ph));
  struct Row {
    const char* name;
    bool keepAspect, bitmap;
    int lineWidth;
    const wchar_t* texts[4];
    bool anyOutside;  // something drawn outside the control
    bool leftLine;    // the left measuring line is drawn
  } rows[] = {
      {"annotated photo", true, true, 1, {L"35mm", L"25mm", L"413px", L"295px"}, true, true},
      {"line width 0 draws no text",
       true,
       true,
       0,
       {L"35mm", L"25mm", L"413px", L"295px"},
       false,
       false},
      {"no texts, no annotation", true, true, 1, {L"", L"", L"", L""}, false, false},
      {"only the top side", true, true, 1, {L"", L"25mm", L"", L""}, true, false},
      {"keepAspect without an image paints nothing",
       true,
       false,
       1,
       {L"35mm", L"25mm", L"413px", L"295px"},
       false,
       false},
      {"no keepAspect: the window rectangle is framed",
       false,
       false,
       1,
       {L"35mm", L"25mm", L"413px", L"295px"},
       true,
       true},
  };
  const RECT control{100, 60, 300, 260};  // 200 x 200 in a 400 x 320 target
  for (auto& r : rows) {
    tk::SWindow root;
    // A new tree for each row, so no texts, style or bitmap carry over from the row before.
    ASSERT_TRUE(root.CreateChildren(L"<imgex name='p' pos='100,60,300,260'/>"));
    auto* img = root.FindChildByName2<SImageWndEx>(L"p");
    ASSERT_NE(img, nullptr);
    img->SetAttribute(L"keepAspect", r.keepAspect ? L"1" : L"0", true);
    PreviewStyle(*img);
    img->lineWidth = r.lineWidth;
    for (int i = 0; i < 4; ++i)
      img->sideText[i] = r.texts[i];
    if (r.bitmap) {
      ASSERT_FALSE(
          soui::helper::LoadImageToWindow(img, photo, L"", nullptr, nullptr, nullptr, 3).empty());
    }
    // The control sits at (100,60)..(300,260) in a 400 x 320 target, leaving 60 px above it and
    // 100 px at each side for annotations.
    root.Move({0, 0, 400, 320});
    tk::RenderTarget rt(400, 320);
    root.PaintTree(rt);
    // The image's own rectangle: with keepAspect it is fitted inside the control, and the side
    // annotations are placed around it.
    RECT shown = r.keepAspect ? tk::KeepAspectRect(control, pw, ph) : control;
    if (r.bitmap) {
      int cx = (shown.left + shown.right) / 2, cy = (shown.top + shown.bottom) / 2;
      // An opaque pixel at the image's centre shows that the photo itself was painted.
      EXPECT_EQ(rt.PixelAt(cx, cy) >> 24, 255u) << r.name << ": the photo";
    }
    // Pixels above or below the control, or left or right of the shown image, can only come from
    // annotations. A line width of 0, no texts, or keepAspect without an image must leave these
    // bands empty.
    int outside = Drawn(rt, {0, 0, 400, control.top}) + Drawn(rt, {0, control.bottom, 400, 320}) +
                  Drawn(rt, {0, 0, shown.left, 320}) + Drawn(rt, {shown.right, 0, 400, 320});
    EXPECT_EQ(outside > 0, r.anyOutside) << r.name << ": " << outside << " pixels outside";
    // What it draws lies in its paint bounds, and a paint of only what lies
    // above the control draws the annotation there again.
    const RECT bounds = img->PaintBounds();
    // PaintBounds must enclose every drawn pixel, so nothing may appear beyond it.
    EXPECT_EQ(Drawn(rt, {0, 0, 400, bounds.top}) + Drawn(rt, {0, bounds.bottom, 400, 320}) +
                  Drawn(rt, {0, 0, bounds.left, 320}) + Drawn(rt, {bounds.right, 0, 400, 320}),
              0)
        << r.name << ": drawn beyond " << Str(bounds);
    if (r.anyOutside) {
      tk::RenderTarget above(400, 320);
      // Only the band above the control may be painted, yet the control must still paint its top
      // annotation into it.
      above.PushClip({0, 0, 400, control.top});
      root.PaintTree(above);
      EXPECT_GT(Drawn(above, {0, 0, 400, control.top}), 0) << r.name << ": the top annotation";
    }
    // The left line's top cap lies textGap + text width left of the image,
    // at its top: look for the line colour in the band left of the image.
    int lineColour = 0;
    // Scans the first three rows at the image's top, left of shown.left - 4, which is the textGap,
    // where the left line's top cap lies.
    for (int y = shown.top; y < shown.top + 3; ++y)
      for (int x = 0; x < shown.left - 4; ++x)
        lineColour += rt.PixelAt(x, y) == 0xFFBBBBBB;
    EXPECT_EQ(lineColour > 0, r.leftLine) << r.name << ": " << lineColour << " cap pixels";
    if (r.leftLine) {  // two caps, two halves, then the text
      // More than 20 pixels must be drawn between the caps, from the halves and the text.
      EXPECT_GT(Drawn(rt, {0, shown.top + 10, shown.left, shown.bottom - 10}), 20) << r.name;
    }
  }
}

// ClearSideTexts must empty all four side texts.
TEST(ImageWndEx, ClearSideTexts) {
  SImageWndEx img;
  for (auto& t : img.sideText)
    t = L"x";
  img.ClearSideTexts();
  for (auto& t : img.sideText)
    EXPECT_TRUE(t.empty());
}

}  // namespace
