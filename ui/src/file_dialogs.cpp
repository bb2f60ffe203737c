/*
 * Wraps the common open, save and colour dialogs, reaching each function by name in a library
 * loaded at first use. The open dialog's result buffer is split into full paths, the save dialog
 * starts with a default name, and a hook centres the colour dialog over its owner. A missing
 * function or a cancelled dialog gives an empty result or false.
 */
#include "ui/file_dialogs.h"

#include <commdlg.h>
#include <cwchar>

namespace {

constexpr DWORD kFileBufferSize = 32768;

// The common dialog library is loaded at the first dialog rather than with the
// program: with what it brings along (printing, the common controls) it took
// a good part of the start-up.
template <class Function>
Function CommonDialogFunction(const char* name) {
  // Each Function type is its own instantiation with its own static, so the library is loaded once
  // per function type and kept for the process's life; a failed load is not tried again.
  static HMODULE module = LoadLibraryW(L"comdlg32.dll");
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace

// Display text, then pattern, each null-terminated; the literal's own terminator supplies the
// empty string that ends the list.
const wchar_t kOpenImageFilter[] =
    L"All Files(*.jpg;*.jpeg;*.png;*.webp)\0*.jpg;*.jpeg;*.png;*.webp\0";

std::vector<std::wstring> SplitOpenFileResult(const wchar_t* buffer, size_t size) {
  std::vector<std::wstring> paths;
  // One text after another up to the empty one (or the buffer's end).
  std::vector<std::wstring> texts;
  for (size_t at = 0; at < size && buffer[at] != L'\0';) {
    size_t end = at;
    while (end < size && buffer[end] != L'\0')
      ++end;
    texts.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  // One text is a full path; more are a folder followed by names, so "C:\d", "a.jpg", "b.png" give
  // C:\d\a.jpg and C:\d\b.png.
  if (texts.size() == 1) {
    paths.push_back(texts[0]);
  } else {
    for (size_t i = 1; i < texts.size(); ++i)
      paths.push_back(texts[0] + L"\\" + texts[i]);
  }
  return paths;
}

void ShowOpenImageDialog(const std::wstring& initialFolder, HWND owner,
                         std::vector<std::wstring>& out) {
  // Cleared first, so a cancel or a missing function leaves no paths from an earlier call.
  out.clear();
  std::vector<wchar_t> buffer(kFileBufferSize, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kOpenImageFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kFileBufferSize;
  ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  auto open = CommonDialogFunction<decltype(&GetOpenFileNameW)>("GetOpenFileNameW");
  if (!open || !open(&ofn))
    return;
  out = SplitOpenFileResult(buffer.data(), buffer.size());
}

std::wstring ShowSaveFileDialog(const wchar_t* filter, const std::wstring& initialFolder,
                                const std::wstring& defaultName, HWND owner) {
  std::vector<wchar_t> buffer(kFileBufferSize, L'\0');
  if (!defaultName.empty())  // cut to fit
    wcsncpy(buffer.data(), defaultName.c_str(), kFileBufferSize - 1);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kFileBufferSize;
  ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  auto save = CommonDialogFunction<decltype(&GetSaveFileNameW)>("GetSaveFileNameW");
  if (!save || !save(&ofn))
    return L"";
  return buffer.data();
}

bool ShowColorDialog(CHOOSECOLORW& choice) {
  auto choose = CommonDialogFunction<decltype(&ChooseColorW)>("ChooseColorW");
  return choose && choose(&choice);
}

UINT_PTR CALLBACK ChooseColorHookProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG)
    return 0;
  RECT rc;
  GetWindowRect(dialog, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT area;
  int x, y;
  if (owner && GetWindowRect(owner, &area)) {
    // With the owner spanning 100 to 1100 and the dialog 400 wide, x = 100 + (1000 - 400) / 2 =
    // 400; returning 0 lets the dialog's own handling go on.
    x = area.left + (area.right - area.left - w) / 2;
    y = area.top + (area.bottom - area.top - h) / 2;
  } else {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  }
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}
