#pragma once
// UM_TASK: how worker threads and callbacks hand results to a window. wParam
// is a heap TaskMessage, lParam 0. Once posted, the record and its payload
// belong to the receiver, which frees the payload as the type its code names,
// then the record, also when it ignores the code.
//
// Codes by receiver:
//   ux::Main           201 TASK_OPEN_PHOTO  std::wstring* path
//                      202 TASK_CATALOG_FAILED  no payload (0)
//                      203 TASK_PREPARE_RUNS  no payload (0)
//                      204 TASK_REPORT_INIT  no payload (0)
//   ux::Loading        201 status text      std::wstring* text
//                      202 result           int* (202 succeeded, 203 failed)
//   ux::old::Dl        256 progress         double* percent 0 to 100
//                      257 install failed, 258 installed, 259 post-install
//                      failed, 260 post-install done: no payload (0)

#include <windows.h>

#include <cstdint>

inline constexpr UINT UM_TASK = WM_USER + 9999;  // 0x2B0F

// The main window's requests to itself; wParam 0 does nothing.
inline constexpr UINT UM_REPROCESS = WM_USER + 11;  // process again, forced
inline constexpr UINT UM_SAVE = WM_USER + 12;       // save again
inline constexpr UINT UM_PROCESS = WM_USER + 13;    // process; forced when lParam is 1

inline constexpr int TASK_OPEN_PHOTO = 201;
inline constexpr int TASK_CATALOG_FAILED = 202;  // the catalogue could not be shown
inline constexpr int TASK_PREPARE_RUNS = 203;    // a photo is open: ready its first run
inline constexpr int TASK_REPORT_INIT = 204;     // the window is up: report its start

struct TaskMessage {
  int code;
  intptr_t payload;  // a heap pointer of the code's type, or a plain value
};

// Posts {code, value}; false for a null window (nothing allocated) or when the
// post fails (the record is freed).
bool PostTask(HWND window, int code, int value);
