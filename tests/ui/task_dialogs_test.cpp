/*
 * Covers the UM_TASK posting path, the splitter for open-file results and the open-image filter
 * block, the open and save file dialogs, and the colour dialog hook's centring. TaskSink stands in
 * for a receiving window: it copies each TaskMessage it gets, along with its lParam, and frees it,
 * so a test can inspect what another thread posted once this thread's queue is pumped. Each
 * file-dialog test builds a DialogAnswerer whose callback acts on the dialog while the blocking
 * call runs, then checks Finish afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "dialog_finder.h"
#include "fixtures.h"
#include "message_pump.h"
#include "ui/file_dialogs.h"
#include "ui/task_message.h"

namespace {

// A plain window that keeps the task records it receives.
struct TaskSink {
  TaskSink() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lumidor_task_sink";
    RegisterClassW(&wc);
    hwnd = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         wc.hInstance, nullptr);
    // The pointer is stored only after CreateWindowW returns, so messages sent during creation
    // find a null self and go to DefWindowProcW; that is why Proc checks self.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TaskSink() {
    if (IsWindow(hwnd))
      DestroyWindow(hwnd);
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TaskSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == UM_TASK && self) {
      auto* task = reinterpret_cast<TaskMessage*>(wp);  // the receiver's now
      // The record is copied before the delete below. lParam is kept as well, so the test can
      // check that PostTask sends 0 there.
      self->received.push_back(*task);
      self->lParams.push_back(lp);
      delete task;
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  HWND hwnd = nullptr;
  std::vector<TaskMessage> received;
  std::vector<LPARAM> lParams;
};

TEST(TaskMessage, RoundTrip) {
  EXPECT_EQ(UM_TASK, 0x2B0Fu);
  TaskSink sink;
  ASSERT_NE(sink.hwnd, nullptr);
  // A null target window is expected to give false.
  EXPECT_FALSE(PostTask(nullptr, 257, 0));
  // From another thread, as the loaders post.
  bool posted = false;
  // The sink window belongs to this thread, so a post from the worker lands in this thread's
  // queue. Joining first means posted is read only after it has been written, and the message is
  // already queued before PumpMessages runs.
  std::thread worker([&] { posted = PostTask(sink.hwnd, 258, 7); });
  worker.join();
  EXPECT_TRUE(posted);
  PumpMessages(30);
  ASSERT_EQ(sink.received.size(), 1u);
  EXPECT_EQ(sink.received[0].code, 258);
  EXPECT_EQ(sink.received[0].payload, 7);
  EXPECT_EQ(sink.lParams[0], 0);
  // A window that is gone: the post fails.
  HWND gone = sink.hwnd;
  DestroyWindow(sink.hwnd);
  EXPECT_FALSE(PostTask(gone, 259, 0));
}

TEST(FileDialogs, SplitOpenFileResult) {
  struct Row {
    const char* name;
    std::wstring buffer;  // with its terminators
    std::vector<std::wstring> expected;
  } rows[] = {
      {"one path", std::wstring(L"C:\\photos\\a.jpg\0\0", 17), {L"C:\\photos\\a.jpg"}},
      {"folder and names",
       std::wstring(L"C:\\photos\0a.jpg\0b.png\0\0", 24),
       {L"C:\\photos\\a.jpg", L"C:\\photos\\b.png"}},
      {"empty", std::wstring(L"\0\0", 2), {}},
      {"no terminator at the end", std::wstring(L"C:\\a.jpg"), {L"C:\\a.jpg"}},
  };
  // The whole buffer size is passed, embedded nulls included. The last row has no terminator, so
  // only the size bounds the split there.
  for (auto& r : rows)
    EXPECT_EQ(SplitOpenFileResult(r.buffer.data(), r.buffer.size()), r.expected) << r.name;
  // The filter is one block: a 36-character description, a null at index 36, then the 25-character
  // pattern starting at 37 with its null at 62, and a second null at 63.
  EXPECT_EQ(std::wstring(kOpenImageFilter, 36), L"All Files(*.jpg;*.jpeg;*.png;*.webp)");
  EXPECT_EQ(std::wstring(kOpenImageFilter + 37), L"*.jpg;*.jpeg;*.png;*.webp");
  EXPECT_EQ(kOpenImageFilter[36 + 1 + 25 + 1], L'\0');  // the double terminator
}

constexpr int kFileNameCombo = 0x47C;  // cmb13: the file name box of explorer-style dialogs

TEST(FileDialogs, OpenAndSave) {
  const std::wstring photo = PortraitPath(L"frontal-plain-01-woman-white.jpg");
  std::vector<std::wstring> out{L"stale"};
  // out starts with a stale entry so the test can show that a cancel leaves it empty rather than
  // untouched.
  DialogAnswerer cancel([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
  ShowOpenImageDialog(L"", nullptr, out);
  EXPECT_TRUE(cancel.Finish());
  EXPECT_TRUE(out.empty()) << "cancelled";

  DialogAnswerer pick([&](HWND d) {
    std::wstring path = photo;
    // The fixture path may use forward slashes; they are turned into backslashes before the path
    // is typed into the file name box.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    SetDlgItemTextW(d, kFileNameCombo, path.c_str());
    PostMessageW(d, WM_COMMAND, IDOK, 0);
  });
  ShowOpenImageDialog(L"", nullptr, out);
  EXPECT_TRUE(pick.Finish());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(GetFileAttributesW(out[0].c_str()) != INVALID_FILE_ATTRIBUTES, true) << "a real file";

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = temp;
  DialogAnswerer save([](HWND d) { PostMessageW(d, WM_COMMAND, IDOK, 0); });
  // The filter literal ends in an explicit null, and the literal's implicit terminator adds the
  // second one the block needs.
  std::wstring chosen = ShowSaveFileDialog(L"JPEG\0*.jpg\0", folder, L"证件照.jpg", nullptr);
  EXPECT_TRUE(save.Finish());
  EXPECT_NE(chosen.find(L"证件照.jpg"), std::wstring::npos) << "the default name";

  // A default name too long for the buffer starts cut to fit; cancel gives "".
  LRESULT shownLength = -1;
  DialogAnswerer cancelSave([&](HWND d) {
    // The length is read inside the dialog, before the cancel, because the name box no longer
    // exists once ShowSaveFileDialog returns.
    shownLength = SendDlgItemMessageW(d, kFileNameCombo, WM_GETTEXTLENGTH, 0, 0);
    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(ShowSaveFileDialog(L"JPEG\0*.jpg\0", L"", std::wstring(40000, L'n'), nullptr), L"");
  EXPECT_TRUE(cancelSave.Finish());
  EXPECT_EQ(shownLength, 32767);
}

TEST(FileDialogs, ColourDialogHookCentres) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"lumidor_hook_test";
  RegisterClassW(&wc);
  HWND owner = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 100, 100, 400, 300, nullptr, nullptr,
                             wc.hInstance, nullptr);
  // Plain windows stand in for a colour dialog. This one is owned by a 400 x 300 window at (100,
  // 100), so the hook centres it on that owner.
  HWND dialog = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 200, 100, owner, nullptr,
                              wc.hInstance, nullptr);
  HWND lone = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                            wc.hInstance, nullptr);
  auto at = [](HWND w) {
    RECT rc;
    GetWindowRect(w, &rc);
    return POINT{rc.left, rc.top};
  };
  EXPECT_EQ(ChooseColorHookProc(dialog, WM_SIZE, 0, 0), 0u);  // other messages: nothing
  EXPECT_EQ(at(dialog).x, 0);
  EXPECT_EQ(ChooseColorHookProc(dialog, WM_INITDIALOG, 0, 0), 0u);
  EXPECT_EQ(at(dialog).x, 200);  // 100 + (400 - 200) / 2
  EXPECT_EQ(at(dialog).y, 200);  // 100 + (300 - 100) / 2
  // A window with no owner is centred on the screen instead; on a 1920-pixel-wide screen, for
  // example, x becomes (1920 - 200) / 2 = 860.
  ChooseColorHookProc(lone, WM_INITDIALOG, 0, 0);
  EXPECT_EQ(at(lone).x, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
  EXPECT_EQ(at(lone).y, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
  // The owned windows are destroyed before their owner.
  DestroyWindow(lone);
  DestroyWindow(dialog);
  DestroyWindow(owner);
}

}  // namespace
