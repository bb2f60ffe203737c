#pragma once
// The common dialogs: open a photo, save a file, choose a colour, and the hook
// that centres the colour dialog over its owner.

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

// "All Files(*.jpg;*.jpeg;*.png;*.webp)" with its pattern, double-terminated.
extern const wchar_t kOpenImageFilter[];

// The chosen paths; empty when the user cancels.
void ShowOpenImageDialog(const std::wstring& initialFolder, HWND owner,
                         std::vector<std::wstring>& out);
// The chosen path, or "" when the user cancels. The extension is what the
// user typed or `defaultName` carries.
std::wstring ShowSaveFileDialog(const wchar_t* filter, const std::wstring& initialFolder,
                                const std::wstring& defaultName, HWND owner);
// The colour dialog (ChooseColorW); false when the user cancels.
bool ShowColorDialog(CHOOSECOLORW& choice);
// Hook for ChooseColorW: centres the dialog on its owner (else the screen).
UINT_PTR CALLBACK ChooseColorHookProc(HWND dialog, UINT message, WPARAM, LPARAM);

// The paths in an open-file dialog's buffer of `size` characters: one path, or
// a folder followed by names up to the double terminator.
std::vector<std::wstring> SplitOpenFileResult(const wchar_t* buffer, size_t size);
