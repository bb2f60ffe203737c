/*
 * Finds a window's display scale as a percentage of 96 DPI. The ntdll file version picks which
 * look-up is used: the device context, the monitor through Shcore, or the window through User32.
 * The last two are found by name at run time, each in a library that Library frees when the
 * look-up returns. Any failure along the way gives 100. ScaleRectAboutCentre then grows or shrinks
 * a rectangle by such a percentage.
 */
#include "ui/dpi.h"

#include <memory>
#include <vector>

namespace {

constexpr int kMdtEffectiveDpi = 0;

// A library loaded for one look-up, freed when done.
struct LibraryFree {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree>;

int FromDeviceCaps(HWND window) {
  HDC dc = GetDC(window);
  if (!dc)
    return 100;
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(window, dc);
  // 144 logical pixels per inch gives 144 * 100 / 96 = 150.
  return dpi * 100 / 96;
}

int FromMonitor(HWND window) {
  Library shcore(LoadLibraryW(L"Shcore.dll"));
  if (!shcore)
    return 100;
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  auto fn = reinterpret_cast<GetDpiForMonitorFn>(
      reinterpret_cast<void*>(GetProcAddress(shcore.get(), "GetDpiForMonitor")));
  if (!fn)
    return 100;
  RECT rc{};
  GetWindowRect(window, &rc);
  UINT x = 0, y = 0;
  if (FAILED(fn(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), kMdtEffectiveDpi, &x, &y)))
    return 100;
  return static_cast<int>(x * 100 / 96);
}

int FromWindow(HWND window) {
  Library user32(LoadLibraryW(L"User32.dll"));
  if (!user32)
    return 100;
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  auto fn = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(user32.get(), "GetDpiForWindow")));
  if (!fn)
    return 100;
  // The call is made while Library still holds user32, which it frees only at return.
  return static_cast<int>(fn(window) * 100u / 96u);
}

}  // namespace

bool GetNtdllVersion(WORD& major, WORD& minor, WORD& build, WORD& revision) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(L"ntdll.dll", &ignored);
  if (size == 0)
    return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(L"ntdll.dll", 0, size, block.data()))
    return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    major = HIWORD(info->dwFileVersionMS);
    minor = LOWORD(info->dwFileVersionMS);
    build = HIWORD(info->dwFileVersionLS);
    revision = LOWORD(info->dwFileVersionLS);
  }
  return true;
}

DpiSource PickDpiSource(int major, int minor, int build) {
  // Traced: 6.1.7601 gives DeviceCaps, 6.3.9600 Monitor, 10.0.14393 Monitor and 10.0.19041 Window;
  // anything below 6.1.7600 gets None, and so 100.
  if (major < 6 || (major == 6 && minor == 0) || (major == 6 && minor == 1 && build < 7600))
    return DpiSource::None;
  if (major == 6 && minor <= 2)
    return DpiSource::DeviceCaps;
  if (major < 10 || (major == 10 && minor == 0 && build < 14955))
    return DpiSource::Monitor;
  return DpiSource::Window;
}

int GetDpiScalePercent(HWND window) {
  // An unreadable version counts as 0.0: the scale stays 100.
  WORD major = 0, minor = 0, build = 0, revision = 0;
  GetNtdllVersion(major, minor, build, revision);
  switch (PickDpiSource(major, minor, build)) {
    case DpiSource::DeviceCaps:
      return FromDeviceCaps(window);
    case DpiSource::Monitor:
      return FromMonitor(window);
    case DpiSource::Window:
      return FromWindow(window);
    default:
      return 100;
  }
}

RECT ScaleRectAboutCentre(const RECT& rc, int scale) {
  int width = (rc.right - rc.left) * scale / 100;
  int height = (rc.bottom - rc.top) * scale / 100;
  RECT out;
  // Example: {0,0,200,100} at 150 becomes 300 by 150 about the centre (100,50), so
  // {-50,-25,250,125}; integer division can drop a pixel on odd sizes.
  out.left = (rc.left + rc.right) / 2 - width / 2;
  out.top = (rc.top + rc.bottom) / 2 - height / 2;
  out.right = out.left + width;
  out.bottom = out.top + height;
  return out;
}
