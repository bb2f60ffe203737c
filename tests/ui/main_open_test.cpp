// The main window's intake of a photo (open, drop, hand-over, failures) and
// its preview (photo information, compare), in process on real photos.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "app/command_line.h"
#include "core/paths.h"
#include "dialog_finder.h"
#include "engine/units.h"
#include "fixtures.h"
#include "main_window_teardown.h"
#include "message_pump.h"
#include "program_app.h"
#include "temp_folder.h"
#include "ui/global_message.h"
#include "ui/image_wnd_ex.h"
#include "ui/main_window.h"
#include "ui/singleton.h"
#include "ui_named_ids.h"

namespace {

const wchar_t kSmallPhoto[] = L"frontal-plain-03-glasses-lowres.png";  // 115 x 115

// Types `path` into the open dialog's file name box and confirms; no path: cancels.
std::function<void(HWND)> FileAnswer(const std::wstring& path) {
  // The path is captured by value, so the callback still holds it when the dialog opens after the
  // caller's string is gone.
  return [path](HWND dialog) {
    if (path.empty()) {
      // An empty path cancels instead of typing, which leaves the window's source path unchanged.
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    SetDlgItemTextW(dialog, 0x47C, path.c_str());  // the explorer-style file name box
    // Posted, not sent, so the callback returns before the dialog handles the confirmation.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  };
}

// Wraps the path in quotes so that a path with spaces stays one command-line argument. Quotes
// inside the path are not escaped.
std::wstring Quoted(const std::wstring& path) {
  return L"\"" + path + L"\"";
}

// A copy of a portrait under another name in the temporary folder, without
// the shared file's read-only attribute, so that it can be deleted.
std::wstring CopyOfPhoto(const wchar_t* photo, const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring target = std::wstring(dir) + name;
  // FALSE lets the copy replace a file of the same name left from an earlier run. The result of
  // the copy is not checked.
  CopyFileW(PortraitPath(photo).c_str(), target.c_str(), FALSE);
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  return target;
}

class MainOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ProgramApp(), nullptr);
    window_ = std::make_unique<ux::Main>();
    hwnd_ = window_->Create(nullptr);
    ASSERT_NE(hwnd_, nullptr);
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(window_->initialised);
    // Other test processes' windows clear the shared work folder at their starts.
    window_->photoSession.workDir = work_.Path();
    // Created after the window exists and reset in TearDown before the window closes. It records
    // each tips dialog in `seen` and presses the buttons queued in `buttons`.
    tips_ = std::make_unique<TipsAnswerer>(hwnd_);
  }
  void TearDown() override {
    tips_.reset();
    CloseMainWindowAndToasts(window_.get());
  }

  bool Visible(int id) { return window_->Get(id)->IsVisible(); }
  std::wstring Text(int id) { return window_->GetText(id); }
  const std::wstring& Source() { return window_->photoSession.results.sourcePath; }
  SImageWndEx* Preview() { return window_->Get<SImageWndEx>(ux::id::img_preview); }
  tk::SImageWnd* Original() { return window_->Get<tk::SImageWnd>(ux::id::img_original); }

  void Open(const std::wstring& path) { window_->OpenPhotos({path}); }
  // `chars` counts wide characters, terminator included. For example, chars 4 sends 8 bytes, which
  // cuts a longer line short without a terminator.
  LRESULT SendCommandLine(const std::wstring& line, DWORD chars) {
    COPYDATASTRUCT data{0, chars * static_cast<DWORD>(sizeof(wchar_t)),
                        const_cast<wchar_t*>(line.c_str())};
    return SendMessageW(hwnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }
  // Sends WM_DROPFILES with `files` while the cursor is at the centre of `id`.
  void DropOn(int id, const std::vector<std::wstring>& files) {
    // Lays the window out first so that the rectangle read next is current.
    window_->UpdateNow();
    const RECT& rc = window_->Get(id)->GetWindowRect();
    // The centre of the control's rectangle, converted from client to screen coordinates. For
    // example, left 10 and right 110 give x = 60 before the conversion.
    POINT at = window_->ClientToScreen({(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    SetCursorPos(at.x, at.y);
    std::wstring list;
    for (const std::wstring& file : files)
      list += file + L'\0';
    // Each name is followed by one null and the list ends with another, so {a, b} becomes
    // "a\0b\0\0", the double-terminated form WM_DROPFILES expects.
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset of the list from the start of the block; it sits right after the
    // header, where `drop + 1` points. fWide marks the names as wide characters.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // Sent synchronously, so the drop has been handled when DropOn returns.
    SendMessageW(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }

  TempFolder work_;
  std::unique_ptr<ux::Main> window_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<TipsAnswerer> tips_;
};

TEST_F(MainOpenTest, APhotoIsImportedAndShown) {
  EXPECT_TRUE(Visible(ux::id::box_dropzone));
  // Compare mode and the two radio choices are set before opening, so the checks at the end can
  // show that opening clears them.
  window_->ToggleCompare();  // opening leaves the compare view
  for (const wchar_t* name : {L"rb_bgc_ffffff", L"rb_spec_0_0"})
    window_->GetRoot()->FindChildByName(name)->FireCommand();
  ASSERT_FALSE(window_->colorRadio.checkedKey.empty());
  ASSERT_FALSE(window_->specRadio.checkedKey.empty());
  std::wstring path = PortraitPath(kSmallPhoto);
  Open(path);

  // No tips dialog means the import raised no error.
  EXPECT_TRUE(tips_->seen.empty());
  EXPECT_EQ(Source(), path);
  const std::wstring& imported = window_->photoSession.results.importedPath;
  // rfind with position 0 is a starts-with test: the imported copy must lie under the work folder.
  EXPECT_EQ(imported.rfind(window_->photoSession.workDir, 0), 0u) << "in the work folder";
  // The import writes a .jpg even though the source is a PNG.
  EXPECT_EQ(GetExtension(imported), L".jpg");
  EXPECT_NE(GetFileAttributesW(imported.c_str()), INVALID_FILE_ATTRIBUTES);

  EXPECT_FALSE(Visible(ux::id::box_dropzone));
  EXPECT_TRUE(Visible(ux::id::box_detail));
  EXPECT_FALSE(window_->comparing);
  EXPECT_TRUE(Visible(ux::id::img_preview));
  EXPECT_EQ(window_->photoInfo.width, 115u);
  EXPECT_EQ(window_->photoInfo.height, 115u);
  EXPECT_EQ(window_->photoInfo.fileSize, GetFileSize64(imported));
  EXPECT_EQ(Text(ux::id::tx_xsize), L"10×10mm");
  // 大小 is the size of the file the user opened, not of the work copy.
  EXPECT_EQ(Text(ux::id::tx_filesize), FormatByteSize(GetFileSize64(path)));
  EXPECT_EQ(Preview()->sideText[SImageWndEx::kLeft], L"10mm");
  EXPECT_EQ(Preview()->sideText[SImageWndEx::kRight], L"115px");
  ASSERT_TRUE(Preview()->GetImage());
  EXPECT_EQ(Preview()->GetImage()->Width(), 115);
  ASSERT_TRUE(Original()->GetImage());
  EXPECT_EQ(Original()->GetImage()->Height(), 115);

  // Right after an import, the crop covers the whole photo, 115 by 115.
  EXPECT_EQ(window_->photoSession.engine.settings.crop.width, 115u);
  EXPECT_EQ(window_->photoSession.engine.settings.crop.height, 115u);
  EXPECT_EQ(Text(ux::id::ed_width), L"115");
  EXPECT_EQ(Text(ux::id::ed_height), L"115");
  EXPECT_EQ(Text(ux::id::ed_filesize), L"50");
  EXPECT_TRUE(window_->colorRadio.checkedKey.empty());
  EXPECT_TRUE(window_->specRadio.checkedKey.empty());
  EXPECT_TRUE(window_->forceReprocess);
  EXPECT_FALSE(window_->processedWithSpec);
  EXPECT_FALSE(window_->lastRunHadSpec);
}

// The empty window's drop zone: its frame lies whole in the left panel,
// centred from top to bottom.
TEST_F(MainOpenTest, TheDropZonesFrameIsWhole) {
  window_->UpdateNow();
  ASSERT_TRUE(Visible(ux::id::box_dropzone));
  const RECT frame = window_->Get(ux::id::btn_dropzone)->GetWindowRect();
  const RECT left = window_->Get(ux::id::box_left)->GetWindowRect();
  // The frame must lie strictly inside the left panel, and its top and bottom margins may differ
  // by at most 2 pixels.
  EXPECT_GT(frame.top, left.top);
  EXPECT_LT(frame.bottom, left.bottom);
  EXPECT_NEAR(frame.top - left.top, left.bottom - frame.bottom, 2);
}

TEST_F(MainOpenTest, TheOpenButtonsShowTheOpenDialog) {
  std::wstring photo = PortraitPath(kSmallPhoto);
  // The path is typed into the dialog in backslash form, and Source() is compared against that
  // same form.
  std::replace(photo.begin(), photo.end(), L'/', L'\\');
  struct Row {
    int button;
    std::wstring choice;  // empty: cancelled
  } rows[] = {{ux::id::btn_chimg, L""}, {ux::id::btn_dropzone, L""}, {ux::id::btn_openimg, photo}};
  for (const Row& r : rows) {
    // A new answerer for each row. Finish reports whether the open dialog was seen and answered.
    DialogAnswerer answer(FileAnswer(r.choice));
    window_->GetRoot()->FindChildByID(r.button)->FireCommand();
    EXPECT_TRUE(answer.Finish()) << r.button << ": the open dialog showed";
    EXPECT_EQ(Source(), r.choice) << r.button;
  }
}

TEST_F(MainOpenTest, TheExtensionIsComparedInLowerCase) {
  // The copy has an upper-case .PNG extension. Opening it must still be accepted.
  std::wstring upper = CopyOfPhoto(kSmallPhoto, L"lumidor_open_upper.PNG");
  Open(upper);
  EXPECT_EQ(Source(), upper);
  EXPECT_FALSE(Visible(ux::id::box_dropzone));
  DeleteFileW(upper.c_str());
}

// An unsupported type shows the toast and leaves the photo that is open.
TEST_F(MainOpenTest, UnsupportedTypesShowTheToast) {
  std::wstring photo = PortraitPath(kSmallPhoto);
  Open(photo);
  ASSERT_EQ(Source(), photo);
  // A reference to the shared toast list, so each check sees the toasts current at that point.
  auto& toasts = SingletonT<ux::GlobalMessage>::self().toasts;
  struct Row {
    const char* name;
    std::wstring path;
  } rows[] = {
      {"jpe", L"C:\\photos\\a.jpe"},
      {"no dot", L"C:\\photos\\photo"},
      {"dot in a folder", L"C:\\x.jpg\\b"},
      {"txt", L"C:\\notes.txt"},
  };
  for (const Row& r : rows) {
    Open(r.path);
    // Exactly one toast after each row: the newest replaces the one before.
    ASSERT_EQ(toasts.size(), 1u) << r.name << ": one toast, the newest";
    EXPECT_EQ(toasts[0]->text, L"目前仅支持 JPG/JPEG/PNG/WEBP 格式的图片") << r.name;
    EXPECT_EQ(toasts[0]->anchor, window_->Get(ux::id::box_left)) << r.name;
    EXPECT_EQ(Source(), photo) << r.name;
    EXPECT_FALSE(Visible(ux::id::box_dropzone)) << r.name;
    EXPECT_EQ(Text(ux::id::ed_width), L"115") << r.name;
  }
  window_->OpenPhotos({});
  // Only the first path of a list is used. An empty first path makes the whole call do nothing,
  // even though the photo follows it.
  window_->OpenPhotos({L"", photo});
  EXPECT_EQ(toasts.size(), 1u) << "an empty list or first path does nothing";
  EXPECT_TRUE(tips_->seen.empty());
}

// A failed import is told for the file that failed and keeps the photo that
// was open, with its settings; without one the drop zone shows again.
TEST_F(MainOpenTest, AFailedOpenShowsTheErrorRoad) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring notImage = std::wstring(dir) + L"lumidor_not_an_image.jpg";
  // A temporary stream writes plain text under a .jpg name and is closed at the end of the
  // statement.
  std::ofstream(notImage.c_str()) << "this is not a photo";
  const std::wstring missing = std::wstring(dir) + L"lumidor_no_such_photo.jpg";
  Open(missing);
  ASSERT_EQ(tips_->seen.size(), 1u);
  // The message names only the file, not its folder.
  EXPECT_EQ(tips_->seen[0].text,
            L"lumidor_no_such_photo.jpg：加载图片失败(0x132)，请稍后重试或者联系客服帮您处理。");
  // This failure happens with no photo open, so the window goes back to the drop zone. The rows
  // below repeat it with a photo open.
  EXPECT_TRUE(Visible(ux::id::box_dropzone)) << "no photo was open";
  EXPECT_TRUE(Source().empty());
  struct Row {
    const char* name;
    std::wstring path;
    const wchar_t* told;
  } rows[] = {
      {"missing file", missing,
       L"lumidor_no_such_photo.jpg：加载图片失败(0x132)，请稍后重试或者联系客服帮您处理。"},
      {"not an image", notImage,
       L"lumidor_not_an_image.jpg：加载图片失败(0x132)，请稍后重试或者联系客服帮您处理。"},
  };
  const std::wstring photo = PortraitPath(kSmallPhoto);
  for (const Row& r : rows) {
    Open(photo);
    ASSERT_FALSE(Visible(ux::id::box_dropzone)) << r.name;
    // Cleared after the good open, so only the failure's dialog is counted.
    tips_->seen.clear();
    Open(r.path);
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, r.told) << r.name;
    EXPECT_FALSE(Visible(ux::id::box_dropzone)) << r.name;
    EXPECT_EQ(Source(), photo) << r.name;
    EXPECT_TRUE(Preview()->GetImage()) << r.name;
    EXPECT_TRUE(Visible(ux::id::box_detail)) << r.name;
    EXPECT_EQ(Text(ux::id::ed_width), L"115") << r.name;
  }
  DeleteFileW(notImage.c_str());
}

// A photo the import refuses (its size, its kind of file) is told what is
// wrong with it, with no retry: the only button closes the dialog.
TEST_F(MainOpenTest, ARefusedPhotoIsToldWhatIsWrongWithoutRetry) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // A JPEG frame of 65500 x 65500 pixels and nothing more.
  const std::wstring huge = std::wstring(dir) + L"lumidor_huge_header.jpg";
  std::ofstream(huge.c_str(), std::ios::binary)
      << std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\xFF\xDC\xFF\xDC\x01\x01\x11\x00\xFF\xD9", 17);
  struct Row {
    const char* name;
    std::wstring path;
    const wchar_t* told;
  } rows[] = {
      {"65500 x 65500", huge, L"65500×65500 像素"},
      {"a device", L"NUL.jpg", L"不是一个普通文件"},
  };
  for (const Row& r : rows) {
    tips_->seen.clear();
    // One queued press of btn1. The text checks below confirm that it is the dismiss button and
    // not a retry.
    tips_->buttons = {ux::id::btn1};
    Open(r.path);
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_NE(tips_->seen[0].text.find(r.told), std::wstring::npos) << r.name;
    // Refusals must not carry the generic load-failure code that missing or unreadable files get.
    EXPECT_EQ(tips_->seen[0].text.find(L"0x132"), std::wstring::npos) << r.name;
    EXPECT_EQ(tips_->seen[0].btn1, L"我知道了") << r.name;
    PumpMessages(300);  // no retry arrives through the task channel
    EXPECT_EQ(tips_->seen.size(), 1u) << r.name;
  }
  DeleteFileW(huge.c_str());
}

TEST_F(MainOpenTest, RetryOpensTheSamePathAgain) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // btn1 answers the first dialog with a retry. The retried open fails again on the still-missing
  // file, and btn_close closes the second dialog.
  tips_->buttons = {ux::id::btn1, ux::id::btn_close};
  Open(std::wstring(dir) + L"lumidor_no_such_photo.jpg");
  EXPECT_EQ(tips_->seen.size(), 1u);
  PumpMessages(300);  // the retry arrives through the task channel
  EXPECT_EQ(tips_->seen.size(), 2u);
  // Both queued presses were used, one for each dialog.
  EXPECT_TRUE(tips_->buttons.empty());
  EXPECT_TRUE(Visible(ux::id::box_dropzone));
}

TEST_F(MainOpenTest, ASecondInstanceHandsOverItsCommandLine) {
  std::wstring photo = PortraitPath(kSmallPhoto);
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring cut = L"-i " + Quoted(photo);
  struct Row {
    const char* name;
    std::wstring line;
    // With chars 0 the loop sends line.size() + 1 characters, for example 3 + 1 for an empty
    // line's... no: 0 + 1 = 1 for the empty line, just its terminator.
    DWORD chars;  // sent, terminator included; 0: the whole line
    bool opens;
  } rows[] = {
      {"folder", L"--input " + Quoted(dir), 0, false},
      {"missing file", L"-i " + Quoted(std::wstring(dir) + L"lumidor_none.jpg"), 0, false},
      {"bare path", Quoted(photo), 0, false},
      {"one element", L"--input=" + Quoted(photo), 0, false},
      {"empty", L"", 0, false},
      {"text longer than sent", cut, 4, false},  // "-i \"" only
      {"short option", L"-i " + Quoted(photo), 0, true},
  };
  for (const Row& r : rows) {
    // Zero means the whole line plus its terminator. The "text longer than sent" row sends only 4
    // characters: "-i \"".
    DWORD chars = r.chars ? r.chars : static_cast<DWORD>(r.line.size() + 1);
    // The handler returns 0 whether the line opens a photo or not, so only Source() tells the
    // outcomes apart.
    EXPECT_EQ(SendCommandLine(r.line, chars), 0) << r.name;
    PumpMessages(100);  // the open request is posted
    // Only a separate -i followed by a quoted path to an existing file opens. The folder, missing
    // file, bare path and --input= forms leave Source() empty.
    EXPECT_EQ(Source() == photo, r.opens) << r.name;
  }
  // A null lParam, so there is no data block to read. It must still return 0.
  EXPECT_EQ(SendMessageW(hwnd_, WM_COPYDATA, 0, 0), 0) << "no data";
  EXPECT_TRUE(tips_->seen.empty());
}

TEST_F(MainOpenTest, TheInputOptionOpensThroughTheTaskChannel) {
  std::wstring photo = PortraitPath(kSmallPhoto);
  KCommandLine commandLine;
  commandLine.Parse((L"-i " + Quoted(photo)).c_str());
  window_->OpenFromCommandLine(commandLine);
  // Source() stays empty until the posted request is pumped.
  EXPECT_TRUE(Source().empty()) << "posted, not opened at once";
  PumpMessages(100);
  EXPECT_EQ(Source(), photo);
}

// The worker of a busy dialog may hold the photo session: an open request
// that arrives while a modal dialog has disabled the window waits for the
// dialog's end; of several, the latest is carried out.
TEST_F(MainOpenTest, OpenRequestsWhileAModalDialogRunsWaitForItsEnd) {
  // The window is disabled here as a modal dialog would disable it.
  EnableWindow(hwnd_, FALSE);
  // The unsupported path is queued first and the photo last. Only the latest request is carried
  // out, so no unsupported-type toast may remain at the end.
  Open(L"C:\\notes.txt");
  Open(PortraitPath(kSmallPhoto));
  PumpMessages(100);
  EXPECT_TRUE(Source().empty());
  EXPECT_TRUE(Visible(ux::id::box_dropzone));
  EnableWindow(hwnd_, TRUE);
  PumpMessages(100);
  EXPECT_EQ(Source(), PortraitPath(kSmallPhoto));
  EXPECT_TRUE(SingletonT<ux::GlobalMessage>::self().toasts.empty()) << "the earlier one is gone";
}

// A photo dropped or handed over while a dialog of the window shows opens
// once the dialog has closed.
TEST_F(MainOpenTest, APhotoThatCameUnderADialogOpensAfterIt) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring photo = PortraitPath(kSmallPhoto);
  struct Row {
    const char* name;
    std::function<void()> request;
  } rows[] = {
      {"a drop", [&] { DropOn(ux::id::box_left, {photo}); }},
      {"a second copy",
       [&] {
         const std::wstring line = L"-i " + Quoted(photo);
         SendCommandLine(line, static_cast<DWORD>(line.size() + 1));
       }},
  };
  for (const Row& r : rows) {
    tips_->seen.clear();
    // The answerer runs this request while the failure's dialog is still showing.
    tips_->whileOpen = r.request;
    const std::wstring before = Source();
    Open(std::wstring(dir) + L"lumidor_no_such_photo.jpg");  // the failure's dialog
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    // Open returns after the dialog has closed, and the request that came under it has not yet
    // been carried out.
    EXPECT_EQ(Source(), before) << r.name;
    PumpMessages(300);
    EXPECT_EQ(Source(), photo) << r.name;
    // The delayed open succeeds without raising any further dialog.
    EXPECT_EQ(tips_->seen.size(), 1u) << r.name;
  }
}

TEST_F(MainOpenTest, OpenRequestsAfterClosingAreFreedAndIgnored) {
  // With `closing` set, a TASK_OPEN_PHOTO record must neither open the photo nor change Source().
  window_->closing = true;
  auto* task = new TaskMessage{
      TASK_OPEN_PHOTO, reinterpret_cast<intptr_t>(new std::wstring(PortraitPath(kSmallPhoto)))};
  // The record and its string are allocated with new and handed to the window in wParam.
  EXPECT_EQ(SendMessageW(hwnd_, UM_TASK, reinterpret_cast<WPARAM>(task), 0), 0);
  EXPECT_TRUE(Source().empty());
  // A zero wParam, that is no record at all, is also answered with 0.
  EXPECT_EQ(SendMessageW(hwnd_, UM_TASK, 0, 0), 0) << "a null record is ignored";
}

TEST_F(MainOpenTest, ADropOnTheLeftPanelOpensTheFirstFile) {
  std::wstring photo = PortraitPath(kSmallPhoto);
  std::wstring other = PortraitPath(L"frontal-plain-01-woman-white.jpg");
  // box_settings lies outside box_left, so this drop opens nothing.
  DropOn(ux::id::box_settings, {photo});
  EXPECT_TRUE(Source().empty()) << "outside box_left";
  // Of the three dropped names only the first is opened, and the duplicates are ignored.
  DropOn(ux::id::box_left, {photo, other, other});
  EXPECT_EQ(Source(), photo);
}

TEST_F(MainOpenTest, PhotoInformation) {
  struct Row {
    std::uint32_t width, height;
    std::uint64_t fileSize;
    const wchar_t* size;
    // Left and top show height and width in millimetres; right and bottom show height and width in
    // pixels. For example, 295 × 413 gives 35mm on the left and 295px at the bottom.
    const wchar_t* sides[4];  // left, top, right, bottom
  } rows[] = {
      {295, 413, 20480, L"25×35mm", {L"35mm", L"25mm", L"413px", L"295px"}},
      {2000, 1500, 1536, L"169×127mm", {L"127mm", L"169mm", L"1500px", L"2000px"}},
  };
  for (const Row& r : rows) {
    window_->ShowPhotoInfo(r.width, r.height, r.fileSize);
    EXPECT_EQ(Text(ux::id::tx_xsize), r.size);
    EXPECT_EQ(Text(ux::id::tx_filesize), FormatByteSize(r.fileSize));
    for (int side = 0; side < 4; ++side)
      EXPECT_EQ(Preview()->sideText[side], r.sides[side]) << r.size << " side " << side;
  }
}

TEST_F(MainOpenTest, CompareSwapsThePreviewForTheOriginal) {
  tk::SWindow* button = window_->Get(ux::id::btn_contrast);
  window_->UpdateNow();
  const RECT place = button->GetWindowRect();
  // Three clicks in a row toggle compare on, off and on again, and each state is checked after a
  // fresh layout.
  for (bool comparing : {true, false, true}) {
    ASSERT_TRUE(button->FireCommand());
    EXPECT_EQ(window_->comparing, comparing);
    window_->UpdateNow();
    EXPECT_TRUE(EqualRect(&button->GetWindowRect(), &place)) << "对比 stays where it was clicked";
    ASSERT_NE(button->GetSkin(), nullptr);
    EXPECT_EQ(button->GetSkin()->Name(), comparing ? L"btn_contrast1" : L"btn_contrast0");
    // Comparing shows only the original. Otherwise the preview and the detail box show.
    EXPECT_EQ(Visible(ux::id::img_original), comparing);
    EXPECT_EQ(Visible(ux::id::img_preview), !comparing);
    EXPECT_EQ(Visible(ux::id::box_detail), !comparing);
  }
  // Leaving compare this way hides the detail box and the specification text, which the plain
  // toggle does not.
  window_->ResetPreview();  // leaves the compare view
  EXPECT_FALSE(window_->comparing);
  EXPECT_TRUE(Visible(ux::id::img_preview));
  EXPECT_FALSE(Visible(ux::id::box_detail));
  EXPECT_FALSE(Visible(ux::id::tx_spec));
}

TEST(MainOpen, LargePhotosAreLimitedByTheirLongerSide) {
  struct Row {
    int width, height;
    std::int32_t limitWidth, limitHeight;
  } rows[] = {{2400, 1800, 2000, 0}, {1800, 2400, 0, 2000}, {1500, 2500, 0, 2000},
              {2500, 2500, 2000, 0}, {2500, 5000, 0, 2000}, {3844, 4464, 0, 2000}};
  for (const Row& r : rows) {
    ConvertRequest request = ux::ImportShrinkRequest(L"C:/w/id.jpg", L"C:/w", r.width, r.height);
    EXPECT_EQ(request.width, r.limitWidth) << r.width << "x" << r.height;
    EXPECT_EQ(request.height, r.limitHeight) << r.width << "x" << r.height;
    // The input and output folder pass through unchanged. The remaining options are the same for
    // every size.
    EXPECT_EQ(request.input, L"C:/w/id.jpg");
    EXPECT_EQ(request.outputDir, L"C:/w");
    EXPECT_EQ(request.format, 0);
    EXPECT_TRUE(request.deleteFirst && request.exif && request.lossless);
    EXPECT_EQ(request.overwrite, L"all");
    EXPECT_TRUE(request.IsValid());
  }
}

}  // namespace
