#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_app.h"
#include "toolkit/host.h"
#include "ui_named_ids.h"

namespace {

void Pump(int ms) {
  DWORD end = GetTickCount() + ms;
  MSG msg;
  while (static_cast<int>(end - GetTickCount()) > 0) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

bool SavePng(HBITMAP bitmap, const std::wstring& path) {
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  std::vector<char> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, bytes, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(codecs[i].MimeType) != L"image/png")
      continue;
    Gdiplus::Bitmap image(bitmap, nullptr);
    return image.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
  }
  return false;
}

// The busy dialog's layout in a real window on the X display, with Chinese
// text; the screen is captured to a PNG for a look and checked at known points.
TEST(Screenshot, LoadingWindowOnTheDisplay) {
  ASSERT_NE(ProgramApp(), nullptr);
  tk::SHostWnd host(L"LAYOUT:WND_LOADING");
  HWND hwnd = host.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  host.SetScale(200);
  host.GetRoot()->FindChildByID(ux::id::tx_tips)->SetWindowText(L"正在处理照片，请稍候");
  host.GetRoot()->FindChildByID(ux::id::tx_advance)->SetWindowText(L"···");
  host.CenterWindow();
  host.ShowWindow(SW_SHOWNORMAL);
  Pump(400);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 260);

  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP shot = CreateCompatibleBitmap(screen, w + 40, h + 40);
  HGDIOBJ old = SelectObject(mem, shot);
  BitBlt(mem, 0, 0, w + 40, h + 40, screen, wr.left - 20, wr.top - 20, SRCCOPY);
  COLORREF inside = GetPixel(mem, 20 + w / 2, 20 + 20);  // frame fill near the top
  COLORREF outside = GetPixel(mem, 5, 5);                // the desktop
  int dark = 0;                                          // text pixels in the text rows
  for (int y = 20 + h * 60 / 100; y < 20 + h * 95 / 100; ++y)
    for (int x = 20 + w / 10; x < 20 + w * 9 / 10; ++x)
      if (GetRValue(GetPixel(mem, x, y)) < 0x90)
        ++dark;
  SelectObject(mem, old);
  EXPECT_TRUE(SavePng(shot, std::wstring(L"" LUMIDOR_SCREENSHOT_DIR) + L"/wnd_loading.png"));
  DeleteObject(shot);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  EXPECT_EQ(inside, RGB(255, 255, 255));
  EXPECT_NE(outside, RGB(255, 255, 255));
  EXPECT_GT(dark, 200);
  host.DestroyWindow();
}

}  // namespace
