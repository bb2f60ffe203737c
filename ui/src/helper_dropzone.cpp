/*
 * Lets a host window accept files dropped from the shell, and hands them to a handler when they
 * land inside a zone control. Init registers the window and lets the drop messages through the
 * system's message filter. OnDrop reads the paths, releases the drop and calls the handler.
 */
#include "ui/helper_dropzone.h"

#include <shellapi.h>

namespace soui::helper {
namespace {

constexpr UINT kWmCopyGlobalData = 0x49;
constexpr DWORD kMsgFltAdd = 1;

// ChangeWindowMessageFilter exists from Vista on: looked up at run time.
void AllowMessage(UINT message) {
  HMODULE user32 = LoadLibraryW(L"user32.dll");
  if (!user32)
    return;
  using Filter = BOOL(WINAPI*)(UINT, DWORD);
  if (auto filter = reinterpret_cast<Filter>(
          reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter"))))
    filter(message, kMsgFltAdd);
  FreeLibrary(user32);
}

}  // namespace

void Dropzone::Init(HWND host, tk::SWindow* zoneWindow, DropHandler handler) {
  DragAcceptFiles(host, TRUE);
  AllowMessage(kWmCopyGlobalData);
  AllowMessage(WM_DROPFILES);
  zone = zoneWindow;
  onDrop = std::move(handler);
  singleFile = true;
}

void Dropzone::OnDrop(HDROP drop, const POINT& point) {
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, MAX_PATH);
  std::vector<std::wstring> paths;
  for (UINT i = 0; i < count; ++i) {
    // Sized by the path's own length: a fixed buffer would hand on a cut path.
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0)
      continue;
    std::wstring path(length + 1, L'\0');
    length = DragQueryFileW(drop, i, path.data(), length + 1);
    if (length == 0)
      continue;
    path.resize(length);
    paths.push_back(std::move(path));
    // Init sets singleFile, so only the first readable path is kept.
    if (singleFile)
      break;
  }
  // The drop handle is released before the handler runs and must not be used after this.
  DragFinish(drop);
  if (paths.empty() || !zone || !onDrop)
    return;
  RECT client = zone->GetClientRect();
  // A drop elsewhere in the host, outside the zone's client rectangle, is ignored.
  if (PtInRect(&client, point))
    onDrop(paths);
}

}  // namespace soui::helper
