// Saving the document photo from the main window, in process: default names,
// the save-file dialog answered from another thread, copies and the
// white-background composition by the real engine, and the dialogs that
// report the outcome, answered from a timer inside their modal loops.
#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "core/format.h"
#include "core/paths.h"
#include "core/text.h"
#include "dialog_finder.h"
#include "engine/units.h"
#include "fixtures.h"
#include "installed_engines.h"
#include "main_window_teardown.h"
#include "message_pump.h"
#include "program_app.h"
#include "run_later.h"
#include "temp_folder.h"
#include "toolkit/combo_dropdown.h"
#include "toolkit/combobox.h"
#include "toolkit/listbox.h"
#include "ui/global_message.h"
#include "ui/helper_image.h"
#include "ui/main_window.h"
#include "ui/singleton.h"
#include "ui/specification.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace {

constexpr int kFileNameCombo = 0x47C;  // cmb13: the file name box of explorer-style dialogs
constexpr int kFileTypeCombo = 0x470;  // cmb1: the file type box
constexpr wchar_t kFailure[] = L"保存证件照失败，建议您重试或者联系客服帮您处理。";
constexpr wchar_t kUnstamped[] =
    L"照片保存成功，若您是考试网报名，请先使用报考网站证件照审核工具审核后再上传。";
constexpr wchar_t kStamped[] =
    L"照片已通过审核并保存，请上传至报考网站；若上传失败重新登录网站后重试即可。";
constexpr wchar_t kNotProcessed[] = L"照片尚未处理成功，无法保存，建议您重试或者联系客服帮您处理。";

// A file of tests/data.
std::wstring TestData(const std::wstring& relative) {
  const char* root = std::getenv("LUMIDOR_TEST_DATA");
  std::wstring dir = root ? MultiByteToWString(root, CP_UTF8) : L"";
  if (!dir.empty() && dir[0] == L'/')
    dir = L"Z:" + dir;
  return dir + L"/" + relative;
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

bool IsJpeg(const std::string& bytes) {
  return bytes.size() > 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0;
}

bool IsPng(const std::string& bytes) {
  return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0;
}

// Width and height of an image file as GDI+ reads it; -1 x -1 when it cannot.
std::pair<int, int> ImageSize(const std::wstring& path) {
  int width = -1, height = -1;
  soui::helper::ReadImageInfo(path, nullptr, &width, &height);
  return {width, height};
}

// --- The save-file dialog, answered from another thread -----------------------

struct SaveDialogAnswer {
  std::wstring name;   // typed into the file name box; empty: cancel
  bool shown = false;  // what the answerer saw
  std::wstring proposed;
  std::wstring fileType;
  std::wstring folder;
  bool overwritePrompt = false;
};

// Answers the save-file dialog with `answer`'s name (none: cancels) and keeps
// what the dialog showed; an overwrite prompt is confirmed.
std::function<void(HWND)> SaveAnswer(SaveDialogAnswer& answer) {
  const DWORD owner = GetCurrentThreadId();
  return [owner, &answer](HWND dialog) {
    wchar_t proposed[MAX_PATH] = {};
    GetDlgItemTextW(dialog, kFileNameCombo, proposed, MAX_PATH);
    answer.proposed = proposed;
    wchar_t text[MAX_PATH] = {};
    GetDlgItemTextW(dialog, kFileTypeCombo, text, MAX_PATH);
    answer.fileType = text;
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    answer.folder = folder;
    if (answer.name.empty()) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    SetDlgItemTextW(dialog, kFileNameCombo, answer.name.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The dialog closes, or first asks to overwrite.
    for (int waited = 0; waited < DialogAnswerer::kLeftOpenMs && IsWindow(dialog); waited += 10) {
      Sleep(10);
      HWND prompt = FindDialogBox(owner, dialog);
      if (prompt && !answer.overwritePrompt) {
        answer.overwritePrompt = true;
        PostMessageW(prompt, WM_COMMAND, IDYES, 0);
      }
    }
  };
}

// --- The toolkit dialogs over the main window, answered from a timer ----------

// The busy dialog's texts are kept; with cancelBusy its close button is
// pressed once the composition has started (or after two seconds). No test
// here expects a refused photo: the test fails instead of waiting in the
// photo-requirements dialog's modal loop.
struct BusyScript {
  HWND owner = nullptr;
  bool cancelBusy = false;
  int busyTicks = 0;
  std::set<std::wstring> busyTexts;

  // TipsAnswerer::beforeTips: true when it dealt with a dialog.
  bool Answer() {
    if (ux::Specification* refused = FindDialog<ux::Specification>()) {
      ADD_FAILURE() << "the photo-requirements dialog showed";
      refused->EndDialog(0);
      return true;
    }
    tk::SHostWnd* busy = FindHost(owner, ux::id::tx_advance);
    if (!busy)
      return false;
    tk::SWindow* root = busy->GetRoot();
    busyTexts.insert(root->FindChildByID(ux::id::tx_tips)->GetWindowText());
    const bool started = busyTexts.count(L"正在生成默认背景色") != 0;
    if (cancelBusy && (started || ++busyTicks == 40)) {
      cancelBusy = false;
      root->FindChildByID(ux::id::btn_close)->FireCommand();
    }
    return true;
  }
};

std::set<DWORD> ExplorerProcesses() {
  std::set<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{sizeof(entry)};
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0)
      ids.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

// Points the user's Desktop at a folder of the test while it lives: the
// prefix's own Desktop may be a link to the host's home folder.
class RedirectedDesktop {
 public:
  RedirectedDesktop() {
    DWORD size = sizeof(old_);
    hadOld_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"Desktop",
                           RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &oldType_, old_,
                           &size) == ERROR_SUCCESS;
    Set(REG_SZ, folder_.Path().c_str());
  }
  ~RedirectedDesktop() {
    if (hadOld_)
      Set(oldType_, old_);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop");
  }
  RedirectedDesktop(const RedirectedDesktop&) = delete;
  RedirectedDesktop& operator=(const RedirectedDesktop&) = delete;

  const std::wstring& Path() const { return folder_.Path(); }

 private:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  void Set(DWORD type, const wchar_t* value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop", type, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  TempFolder folder_;
  bool hadOld_ = false;
  DWORD oldType_ = REG_SZ;
  wchar_t old_[MAX_PATH] = {};
};

class MainSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engines_ = new InstalledEngines();
    desktop_ = new RedirectedDesktop();
    // The loader stand-in and a component it reports ready, for processing.
    CopyFileW(L"" LUMIDOR_DEPEND, (GetExeDir() + L"\\nyro_depend.dll").c_str(), FALSE);
    engines_->MarkComponentInstalled();
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
    delete engines_;
    engines_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(engines_->Complete()) << "engine executables not built";
    ASSERT_EQ(GetDesktopFolder(), desktop_->Path()) << "saves stay in the test's folder";
    ASSERT_NE(ProgramApp(), nullptr);
    window_ = std::make_unique<ux::Main>();
    hwnd_ = window_->Create(nullptr);
    ASSERT_NE(hwnd_, nullptr);
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(window_->initialised);
    busy_.owner = hwnd_;
    tips_ = std::make_unique<TipsAnswerer>(hwnd_);
    tips_->beforeTips = [this] { return busy_.Answer(); };
    work_ = folder_ / L"work";
    out_ = folder_ / L"out";
    CreateDirectories(work_);
    CreateDirectories(out_);
    // A work folder of the test's own: nothing left by an earlier run is taken
    // for a finished step.
    window_->photoSession.workDir = work_;
  }
  void TearDown() override {
    tips_.reset();
    CloseMainWindowAndToasts(window_.get());
  }

  PhotoSession::Results& Results() { return window_->photoSession.results; }
  ImageEngine& Engine() { return window_->photoSession.engine; }
  // What a failed run left, for a failure's message.
  std::wstring WhatWasThere() {
    std::wostringstream seen;
    seen << L"result \"" << Results().current.path << L"\", engine status "
         << int{Engine().status.load()} << L" \"" << Engine().errorMessage.c_str() << L"\", window "
         << (IsWindowEnabled(hwnd_) ? L"enabled" : L"disabled")
         << (window_->deferredRequest ? L" with a request deferred" : L"") << L"; dialogs:";
    for (const TipsSeen& tips : tips_->seen)
      seen << L" \"" << tips.text << L"\"";
    return seen.str();
  }

  // A photo opened as the import leaves it, without a result.
  void OpenPhoto(const std::wstring& source) {
    Results().sourcePath = source;
    Results().photoId = L"0123456789abcdef0123456789abcdef";
    Results().basePath = work_ + L"\\" + Results().photoId;
    window_->photoInfo.fileSize = GetFileSize64(source);
  }
  // A copy of a test file as a step output of the open photo.
  std::wstring StepFile(const std::wstring& data, const std::wstring& suffix) {
    std::wstring path = Results().basePath + suffix;
    CopyFileW(TestData(data).c_str(), path.c_str(), FALSE);
    return path;
  }
  void SetResult(StepResult& result, const std::wstring& path) {
    result = {path, GetFileSize64(path)};
  }
  // The settings as the run that left the result read them: no run is due.
  void SettingsApplied() { Engine().applied = Engine().settings; }
  void SelectFormat(int index) { window_->Get<tk::SComboBox>(ux::id::cb_format)->SetCurSel(index); }

  // The pointer moves onto a control, then the left button goes down and up.
  void ClickOn(int id) {
    window_->UpdateNow();
    const RECT rc = window_->GetRoot()->FindChildByID(id)->GetWindowRect();
    POINT at = window_->ClientToScreen({(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    SetCursorPos(at.x, at.y);
    ClickAt(hwnd_, rc);
  }
  void Key(UINT key) { SendMessageW(hwnd_, WM_KEYDOWN, key, 0); }
  void Type(const std::wstring& text) {
    for (wchar_t c : text)
      SendMessageW(hwnd_, WM_CHAR, c, 0);
  }
  // Clicks into an edit, empties it with the keyboard and types `text`.
  void Retype(int edit, const std::wstring& text) {
    ClickOn(edit);
    Key(VK_END);
    for (int i = 0; i < 6; ++i)
      Key(VK_BACK);
    Type(text);
  }
  // Chooses an item of a drop-down list with two clicks.
  void Choose(int combo, int item) {
    ClickOn(combo);
    tk::SComboDropDown* list = window_->Get<tk::SComboBox>(combo)->GetDropDown();
    ASSERT_NE(list, nullptr);
    list->UpdateNow();
    ClickAt(list->GetHwnd(), list->GetList()->GetItemRect(item));
    PumpMessages(50);
    ASSERT_EQ(window_->GetCurSel(combo), item);
  }
  // A click on the tile of the first category's index-th specification,
  // which becomes `spec`.
  void ClickTile(size_t index, const Spec& spec) {
    window_->catalogue[0].specs[index] = spec;
    window_->UpdateNow();
    tk::SWindow* tile = window_->GetRoot()->FindChildByName(FormatString(L"rb_spec_0_{}", index));
    ASSERT_NE(tile, nullptr);
    ClickAt(hwnd_, tile->GetWindowRect());
  }
  // Presses btn_save with the mouse, the save dialog answered with `name`.
  SaveDialogAnswer ClickSave(const std::wstring& name) {
    SaveDialogAnswer answer;
    answer.name = name;
    DialogAnswerer dialog(SaveAnswer(answer));
    ClickOn(ux::id::btn_save);
    answer.shown = dialog.Finish();
    return answer;
  }

  // Presses btn_save with the dialog answered; the answer tells what it saw.
  SaveDialogAnswer Save(const std::wstring& name) {
    SaveDialogAnswer answer;
    answer.name = name;
    DialogAnswerer dialog(SaveAnswer(answer));
    window_->Get(ux::id::btn_save)->FireCommand();
    answer.shown = dialog.Finish();
    return answer;
  }

  static InstalledEngines* engines_;
  static RedirectedDesktop* desktop_;
  std::unique_ptr<ux::Main> window_;
  HWND hwnd_ = nullptr;
  BusyScript busy_;
  std::unique_ptr<TipsAnswerer> tips_;
  TempFolder folder_;
  std::wstring work_, out_;
};

InstalledEngines* MainSaveTest::engines_ = nullptr;
RedirectedDesktop* MainSaveTest::desktop_ = nullptr;

TEST(SaveNames, PathPieces) {
  struct StemRow {
    std::wstring path, stem;
  } stems[] = {
      {L"C:\\a\\photo.jpg", L"photo"},
      {L"C:/a/b.c.png", L"b.c"},
      {L"C:\\a/.jpg", L".jpg"},
      {L"photo", L"photo"},
      {L"", L""},
      {L"C:\\a\\", L""},
      {L"C:\\a.b\\c", L"c"},
  };
  for (const StemRow& r : stems)
    EXPECT_EQ(ux::GetPathStem(r.path), r.stem) << testing::PrintToString(r.path);

  struct ReplaceRow {
    std::wstring text, from, to, result;
    int count;
  } replaces[] = {
      {L"C:/a/b\\c/", L"/", L"\\", L"C:\\a\\b\\c\\", 3},
      {L"none", L"/", L"\\", L"none", 0},
      {L"aaa", L"a", L"b", L"bbb", 3},
      {L"x", L"", L"y", L"x", 0},
  };
  for (ReplaceRow& r : replaces) {
    EXPECT_EQ(ux::ReplaceAll(r.text, r.from, r.to), r.count) << testing::PrintToString(r.result);
    EXPECT_EQ(r.text, r.result);
  }

  const std::wstring folder = ux::DefaultSaveFolder();
  EXPECT_EQ(folder, GetDesktopFolder() + L"\\Lumidor");
  EXPECT_EQ(folder.find(L'/'), std::wstring::npos);
}

// Names from the downloaded catalogue stay inside the folder.
TEST(SaveNames, SpecificationNamesBecomeFileNames) {
  struct Row {
    std::wstring name, stem;
  } rows[] = {
      {L"一寸", L"一寸"},
      {L"..\\..\\Windows\\evil", L".._.._Windows_evil"},
      {L"a/b:c*d?e\"f<g>h|i", L"a_b_c_d_e_f_g_h_i"},
      {std::wstring(L"tab\there", 8), L"tab_here"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ux::ToFileNameStem(r.name), r.stem) << testing::PrintToString(r.name);
}

TEST_F(MainSaveTest, DefaultNames) {
  const std::wstring dir = folder_ / L"names";
  CreateDirectories(dir);
  // 一寸 is the first tile of the first category of the shipped catalogue.
  auto checkTile = [&](bool checked) {
    if (checked)
      window_->GetRoot()->FindChildByName(L"rb_spec_0_0")->FireCommand();
    else
      window_->specRadio.checkedKey.clear();
  };
  struct Row {
    const char* name;
    bool tile;
    std::wstring colour, extension, stem;
    std::vector<std::wstring> taken;  // files made first
    std::wstring expected;            // the name in dir
  } rows[] = {
      {"white jpg", true, L"ffffff", L".jpg", L"", {}, L"一寸_白色.jpg"},
      {"taken once", true, L"ffffff", L".jpg", L"", {L"一寸_白色.jpg"}, L"一寸_白色(1).jpg"},
      {"taken twice",
       true,
       L"ffffff",
       L".jpg",
       L"",
       {L"一寸_白色.jpg", L"一寸_白色(1).jpg"},
       L"一寸_白色(2).jpg"},
      {"png has no colour part", true, L"ffffff", L".png", L"", {}, L"一寸.png"},
      {"transparent jpg", true, L"transparent", L".jpg", L"", {}, L"一寸.jpg"},
      {"transparent other type", true, L"transparent", L".webp", L"", {}, L"一寸_无背景.webp"},
      {"blue", true, L"638cce", L".jpg", L"", {}, L"一寸_蓝色.jpg"},
      {"red keeps the photo's type", true, L"d74532", L".JPG", L"", {}, L"一寸_红色.JPG"},
      {"custom colour", true, L"#123456", L".jpg", L"", {}, L"一寸.jpg"},
      {"keys are case-sensitive", true, L"FFFFFF", L".jpg", L"", {}, L"一寸.jpg"},
      {"no colour", true, L"", L".jpg", L"", {}, L"一寸.jpg"},
      {"no tile", false, L"", L".jpg", L"", {}, L"证件照.jpg"},
      {"no tile, white", false, L"ffffff", L".jpg", L"", {}, L"证件照_白色.jpg"},
      {"a stem as given", true, L"ffffff", L".jpg", L"photo", {L"photo.jpg"}, L"photo(1).jpg"},
  };
  for (const Row& r : rows) {
    checkTile(r.tile);
    Engine().applied.background.colour = r.colour;
    for (const std::wstring& name : r.taken)
      std::ofstream(std::filesystem::path(dir + L"\\" + name)) << "x";
    EXPECT_EQ(window_->DefaultSaveName(dir, r.extension, r.stem), dir + L"/" + r.expected)
        << r.name;
    for (const std::wstring& name : r.taken)
      DeleteFileW((dir + L"\\" + name).c_str());
  }
  checkTile(true);
  Engine().applied.background.colour = L"ffffff";
  CreateDirectories(dir + L"\\一寸_白色.jpg");
  EXPECT_EQ(window_->DefaultSaveName(dir + L"\\", L".jpg", L""), dir + L"\\一寸_白色.jpg")
      << "a folder of that name is not taken";
  EXPECT_EQ(window_->DefaultSaveName(L"", L".jpg", L""), L"");
}

TEST_F(MainSaveTest, WithoutAPhotoOnlyTheToastShows) {
  const std::wstring folder = ux::DefaultSaveFolder();
  DeletePath(folder);
  SaveDialogAnswer answer = Save(L"");
  EXPECT_FALSE(answer.shown);
  auto& toasts = SingletonT<ux::GlobalMessage>::self().toasts;
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]->text, L"先打开照片再操作吧");
  EXPECT_EQ(toasts[0]->iconSkin, L"#img_dis");
  EXPECT_EQ(toasts[0]->anchor, window_->Get(ux::id::box_first));
  EXPECT_TRUE(tips_->seen.empty());
  EXPECT_FALSE(DirectoryExists(folder)) << "no folder made";
}

TEST_F(MainSaveTest, AClosingWindowSavesNothing) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  window_->closing = true;
  EXPECT_FALSE(Save(L"").shown);
  EXPECT_TRUE(SingletonT<ux::GlobalMessage>::self().toasts.empty());
}

TEST_F(MainSaveTest, TheDialogProposesANameAndCancelWritesNothing) {
  window_->GetRoot()->FindChildByName(L"rb_spec_0_0")->FireCommand();  // before: no run
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  Engine().applied.background.colour = L"ffffff";
  SetResult(Results().current, StepFile(L"engines/portrait_white.jpg", L"_bgc_295_413.jpg"));
  SaveDialogAnswer answer = Save(L"");
  EXPECT_TRUE(answer.shown);
  EXPECT_EQ(GetFileName(answer.proposed),
            GetFileName(window_->DefaultSaveName(ux::DefaultSaveFolder(), L".jpg", L"")));
  EXPECT_NE(answer.proposed.find(L"一寸_白色"), std::wstring::npos);
  EXPECT_TRUE(DirectoryExists(ux::DefaultSaveFolder())) << "made before the dialog";
  EXPECT_EQ(answer.folder, ux::DefaultSaveFolder());
  EXPECT_EQ(answer.fileType, L"图片格式(*.jpg)");
  EXPECT_TRUE(tips_->seen.empty()) << "no message";
  EXPECT_EQ(std::filesystem::directory_iterator(std::filesystem::path(out_)),
            std::filesystem::directory_iterator());
}

// An opened photo that no run has touched is saved as it is, under its own
// extension.
TEST_F(MainSaveTest, AnOpenedPhotoWithoutResultIsSavedAsItIs) {
  const std::wstring photo = PortraitPath(L"frontal-plain-03-glasses-lowres.png");
  window_->OpenPhotos({photo});
  ASSERT_EQ(Results().sourcePath, photo);
  window_->forceReprocess = false;  // no processing due
  SettingsApplied();
  SaveDialogAnswer answer = Save(out_ + L"\\opened.jpg");
  ASSERT_TRUE(answer.shown);
  EXPECT_NE(answer.proposed.find(L".png"), std::wstring::npos) << "the photo's own type";
  EXPECT_EQ(answer.fileType, L"图片格式(*.png)");
  EXPECT_EQ(ReadAll(out_ + L"\\opened.png"), ReadAll(photo));
  ASSERT_EQ(tips_->seen.size(), 1u);
  EXPECT_EQ(tips_->seen[0].text, kUnstamped);
}

// Processing that is due runs before the save dialog opens, and the save
// writes its result: a new photo's first run, then a deferred edit commit.
TEST_F(MainSaveTest, DueProcessingRunsFirst) {
  window_->OpenPhotos({PortraitPath(L"frontal-plain-01-woman-white.jpg")});
  ASSERT_TRUE(window_->forceReprocess);
  SelectFormat(0);
  SaveDialogAnswer first = Save(out_ + L"\\first.jpg");
  ASSERT_TRUE(first.shown);
  EXPECT_FALSE(window_->forceReprocess);
  const std::wstring resized = Results().current.path;
  EXPECT_NE(resized.find(L"_jcrop_"), std::wstring::npos) << "the resize of a photo without colour";
  EXPECT_EQ(ReadAll(out_ + L"\\first.jpg"), ReadAll(resized));

  Engine().settings.crop.width = 200;  // an edit committed over btn_save
  window_->savePending = true;
  window_->savePendingForced = false;
  SaveDialogAnswer second = Save(out_ + L"\\second.jpg");
  ASSERT_TRUE(second.shown);
  EXPECT_FALSE(window_->savePending);
  EXPECT_NE(Results().current.path, resized);
  EXPECT_NE(Results().current.path.find(L"_jcrop_200_"), std::wstring::npos);
  EXPECT_EQ(ReadAll(out_ + L"\\second.jpg"), ReadAll(Results().current.path));
  EXPECT_EQ(tips_->seen.size(), 2u) << "two saves reported, no processing failure";
}

// Each row saves once into out/ and compares the written file with its source.
TEST_F(MainSaveTest, CopiesTheResultOrTheOpenedPhoto) {
  const std::wstring woman = PortraitPath(L"frontal-plain-01-woman-white.jpg");
  struct Row {
    const char* name;
    std::wstring photo;    // opened
    std::wstring current;  // the result's data file and suffix; empty: none
    std::wstring currentSuffix;
    std::wstring crop;  // the crop step's output; empty: none
    int format;
    std::wstring typed;
    std::wstring written;  // in out/
    std::wstring sameAs;   // "current", "crop" or "photo"
  } rows[] = {
      {"jpeg result as JPG", woman, L"engines/portrait_white.jpg", L"_bgc_1.jpg", L"", 0, L"a.jpg",
       L"a.jpg", L"current"},
      {"png result as PNG", woman, L"engines/portrait_alpha.png", L"_crop_1.png", L"", 1, L"b.png",
       L"b.png", L"current"},
      {"jpeg result as PNG gives the cut-out", woman, L"engines/portrait_white.jpg", L"_bgc_2.jpg",
       L"engines/portrait_alpha.png", 1, L"c", L"c.png", L"crop"},
      {"resize-only result as PNG: a real PNG", woman, L"engines/portrait_white.jpg",
       L"_jcrop_295_413_50.jpg", L"", 1, L"d.png", L"d.png", L"current as PNG"},
      {"typed extension replaced", woman, L"engines/portrait_white.jpg", L"_bgc_3.jpg", L"", 0,
       L"photo.png", L"photo.jpg", L"current"},
      {"no result: the photo with its type", TestData(L"engines/sample.webp"), L"", L"", L"", 0,
       L"e.b.c", L"e.b.webp", L"photo"},
  };
  for (const Row& r : rows) {
    OpenPhoto(r.photo);
    Results().current = {};
    Results().crop = {};
    if (!r.current.empty())
      SetResult(Results().current, StepFile(r.current, r.currentSuffix));
    if (!r.crop.empty())
      SetResult(Results().crop, StepFile(r.crop, L"_crop_9.png"));
    SelectFormat(r.format);
    tips_->seen.clear();
    SaveDialogAnswer answer = Save(out_ + L"\\" + r.typed);
    ASSERT_TRUE(answer.shown) << r.name;
    const std::wstring written = out_ + L"\\" + r.written;
    const std::wstring source = r.sameAs == L"crop"    ? Results().crop.path
                                : r.sameAs == L"photo" ? Results().sourcePath
                                                       : Results().current.path;
    if (r.sameAs == L"current as PNG") {
      EXPECT_TRUE(IsPng(ReadAll(written))) << r.name;
      EXPECT_EQ(ImageSize(written), ImageSize(source)) << r.name;
    } else {
      EXPECT_EQ(ReadAll(written), ReadAll(source)) << r.name;
    }
    EXPECT_FALSE(ReadAll(written).empty()) << r.name;
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, kUnstamped) << r.name;
  }
}

// The composition's limit: the settings', else for a transparent background
// the opened photo's size in KB, else 50. The engine's command line is logged.
TEST_F(MainSaveTest, TransparentResultsAreComposedOntoWhiteWithinTheLimit) {
  struct Row {
    const char* name;
    std::uint64_t settingsLimit;
    std::wstring appliedColour;
    std::uint64_t photoBytes;
    std::uint64_t limitKb;
  } rows[] = {
      {"the settings' limit", 12, L"transparent", 0, 12},
      {"the photo's size, rounded", 0, L"", 20 * 1024 + 512, 21},
      {"the photo's size, rounded down", 0, L"transparent", 20 * 1024 + 511, 20},
      {"a colour: 50", 0, L"ffffff", 20 * 1024, 50},
      {"an empty photo: 50", 0, L"transparent", 0, 50},
  };
  int n = 0;
  for (const Row& r : rows) {
    OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
    window_->photoInfo.fileSize = r.photoBytes;
    Engine().settings.background.sizeLimitKb = r.settingsLimit;
    Engine().settings.background.colour = r.appliedColour;
    SettingsApplied();
    SetResult(Results().current, StepFile(L"engines/portrait_alpha.png", L"_crop_1.png"));
    SelectFormat(0);
    tips_->seen.clear();
    const std::wstring log = folder_ / FormatString(L"engine{}.log", ++n);
    SaveDialogAnswer answer;
    {
      EngineTestSwitch logged(L"log=" + log);
      answer = Save(out_ + FormatString(L"\\white{}.png", n));
    }
    ASSERT_TRUE(answer.shown) << r.name;
    const std::wstring written = out_ + FormatString(L"\\white{}.jpg", n);
    const std::string bytes = ReadAll(written);
    EXPECT_TRUE(IsJpeg(bytes)) << r.name;
    EXPECT_LE(bytes.size(), r.limitKb * 1024) << r.name;
    EXPECT_GT(bytes.size(), 0u) << r.name;
    const std::string command = " -c ffffff -k " + std::to_string(r.limitKb) + " ";
    EXPECT_NE(ReadAll(log).find(command), std::string::npos) << r.name << ": " << ReadAll(log);
    EXPECT_EQ(Results().defaultBackground.path, written) << r.name;
    EXPECT_EQ(Results().defaultBackground.fileSize, bytes.size()) << r.name;
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, kUnstamped) << r.name;
  }
  // Nothing of the composition is left in the work folder.
  for (auto& entry : std::filesystem::directory_iterator(std::filesystem::path(work_)))
    EXPECT_EQ(entry.path().wstring().find(L"_save_"), std::wstring::npos);
}

// Confirmed in the dialog, an existing file is replaced, by a copy and by a
// composition; a file the dialog did not ask about is kept.
TEST_F(MainSaveTest, AnExistingTargetIsReplacedOnlyWhenConfirmed) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  Engine().settings.background.sizeLimitKb = 30;
  SettingsApplied();
  const std::wstring jpeg = StepFile(L"engines/portrait_white.jpg", L"_bgc_1.jpg");
  const std::wstring png = StepFile(L"engines/portrait_alpha.png", L"_crop_1.png");
  struct Row {
    const char* name;
    std::wstring current;
    std::wstring existing;  // in out/, holding "old"
    std::wstring typed;
    bool prompt;
    std::wstring written;  // in out/
  } rows[] = {
      {"copy over a confirmed file", jpeg, L"copy.jpg", L"copy.jpg", true, L"copy.jpg"},
      {"composition over a confirmed file", png, L"white.jpg", L"white.jpg", true, L"white.jpg"},
      {"another extension keeps the file", jpeg, L"kept.jpg", L"kept.png", false, L"kept(1).jpg"},
      {"no extension keeps the file", png, L"bare.jpg", L"bare", false, L"bare(1).jpg"},
  };
  for (const Row& r : rows) {
    SetResult(Results().current, r.current);
    SelectFormat(0);
    tips_->seen.clear();
    const std::wstring existing = out_ + L"\\" + r.existing;
    std::ofstream(std::filesystem::path(existing)) << "old";
    SaveDialogAnswer answer = Save(out_ + L"\\" + r.typed);
    ASSERT_TRUE(answer.shown) << r.name;
    EXPECT_EQ(answer.overwritePrompt, r.prompt) << r.name;
    const std::string written = ReadAll(out_ + L"\\" + r.written);
    EXPECT_TRUE(IsJpeg(written)) << r.name;
    if (r.written != r.existing) {
      EXPECT_TRUE(ReadAll(existing) == "old") << r.name;
    }
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, kUnstamped) << r.name;
  }
}

TEST_F(MainSaveTest, FailuresShowTheTipsDialogWithTheirCode) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  Engine().settings.background.sizeLimitKb = 30;
  SettingsApplied();
  const std::wstring png = StepFile(L"engines/portrait_alpha.png", L"_crop_1.png");
  struct Row {
    const char* name;
    std::wstring current;
    int format;
    const wchar_t* engineSwitch;  // null: none
    std::wstring code;
  } rows[] = {
      {"the result's file is gone", Results().basePath + L"_bgc_gone.jpg", 0, nullptr, L"(0x21CE)"},
      {"the composition fails", png, 0, L"fail", L"(0x20CE)"},
  };
  for (const Row& r : rows) {
    SetResult(Results().current, r.current);
    Results().crop = {};
    SelectFormat(r.format);
    tips_->seen.clear();
    const std::wstring existing = out_ + (r.format == 0 ? L"\\kept.jpg" : L"\\kept.png");
    std::ofstream(std::filesystem::path(existing)) << "old";
    SaveDialogAnswer answer;
    {
      std::unique_ptr<EngineTestSwitch> failing;
      if (r.engineSwitch)
        failing = std::make_unique<EngineTestSwitch>(r.engineSwitch);
      answer = Save(existing);
    }
    ASSERT_TRUE(answer.shown) << r.name;
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, kFailure + r.code) << r.name;
    EXPECT_EQ(tips_->seen[0].btn1, L"立即重试") << r.name;
    EXPECT_EQ(tips_->seen[0].btn2, L"联系客服") << r.name;
    EXPECT_TRUE(ReadAll(existing) == "old") << r.name << ": the file it would replace is kept";
  }
}

// Feedback keeps the failure dialog open; the retry closes it, and only then
// does the new save start (a save dialog inside the first save would fail
// the first answer as left open).
TEST_F(MainSaveTest, TheFailureDialogRetriesAfterItClosed) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  SetResult(Results().current, Results().basePath + L"_bgc_gone.jpg");  // the copy fails
  SelectFormat(0);
  tips_->buttons = {ux::id::btn2, ux::id::btn1};
  SaveDialogAnswer answer = Save(out_ + L"\\x.png");
  ASSERT_TRUE(answer.shown);
  EXPECT_EQ(tips_->seen.size(), 2u) << "still open after feedback";
  EXPECT_TRUE(tips_->buttons.empty());

  SaveDialogAnswer retry;  // cancelled: the retry ends quietly
  DialogAnswerer dialog(SaveAnswer(retry));
  PumpMessages(500);  // UM_SAVE arrives through the queue
  retry.shown = dialog.Finish();
  EXPECT_TRUE(retry.shown) << "the retry opens the save dialog again";
  EXPECT_EQ(tips_->seen.size(), 2u);
}

// Only a file that carries the stamp is called verified: as PNG a stamped
// result is saved as its cut-out, without the stamp.
TEST_F(MainSaveTest, TheSuccessDialogTellsStampedResultsApart) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  SetResult(Results().crop, StepFile(L"engines/portrait_alpha.png", L"_crop_295_413_1.png"));
  struct Row {
    const char* name;
    std::wstring suffix;
    int format;
    const wchar_t* text;
    bool review;
  } rows[] = {
      {"stamped", L"_vidp_295_413_1_0_ffffff_50_105.jpg", 0, kStamped, false},
      {"not stamped", L"_bgc_295_413_1_0_ffffff_50.jpg", 0, kUnstamped, true},
      {"stamped elsewhere", L"_x_vidp_.jpg", 0, kUnstamped, true},
      {"stamped, as PNG the cut-out", L"_vidp_295_413_1_0_ffffff_50_105.jpg", 1, kUnstamped, true},
  };
  for (const Row& r : rows) {
    SetResult(Results().current, StepFile(L"engines/portrait_white.jpg", r.suffix));
    SelectFormat(r.format);
    tips_->seen.clear();
    SaveDialogAnswer answer = Save(out_ + L"\\done.jpg");
    ASSERT_TRUE(answer.shown) << r.name;
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, r.text) << r.name;
    EXPECT_EQ(tips_->seen[0].btn1, L"查看证件照") << r.name;
    EXPECT_EQ(tips_->seen[0].btn2, L"证件照审核") << r.name;
    EXPECT_EQ(tips_->seen[0].btn2Skin, L"msgbtn3") << r.name;
    EXPECT_EQ(tips_->seen[0].btn2Shown, r.review) << r.name;
  }
}

// After a run that failed or was cancelled there is nothing to save: the
// save writes nothing and says so, and its retry processes again (forced)
// and then saves.
TEST_F(MainSaveTest, ASaveAfterAFailedOrCancelledRunWritesNothing) {
  window_->OpenPhotos({PortraitPath(L"frontal-plain-01-woman-white.jpg")});
  ASSERT_FALSE(Results().sourcePath.empty());
  SelectFormat(0);
  struct Row {
    const char* name;
    const wchar_t* engineMode;
    bool cancel;
    size_t runDialogs;  // the run's own failure dialog
  } rows[] = {
      {"a failed run", L"fail", false, 1},
      {"a cancelled run", L"hang", true, 0},
  };
  for (const Row& r : rows) {
    {
      EngineTestSwitch mode(r.engineMode);
      busy_.cancelBusy = r.cancel;
      busy_.busyTicks = 0;
      window_->GetRoot()->FindChildByName(L"rb_bgc_ffffff")->FireCommand();  // a forced run
    }
    ASSERT_TRUE(Results().current.path.empty()) << r.name;
    ASSERT_EQ(tips_->seen.size(), r.runDialogs) << r.name;
    tips_->seen.clear();
    SaveDialogAnswer answer = Save(out_ + L"\\nothing.jpg");
    EXPECT_FALSE(answer.shown) << r.name;
    ASSERT_EQ(tips_->seen.size(), 1u) << r.name;
    EXPECT_EQ(tips_->seen[0].text, kNotProcessed) << r.name;
    EXPECT_EQ(tips_->seen[0].btn1, L"立即重试") << r.name;
    tips_->seen.clear();
  }
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(out_))) << "nothing written";

  tips_->buttons = {ux::id::btn1};
  Save(L"");
  ASSERT_EQ(tips_->seen.size(), 1u);
  EXPECT_EQ(tips_->seen[0].text, kNotProcessed);
  SaveDialogAnswer retried;
  retried.name = out_ + L"\\retried.jpg";
  DialogAnswerer dialog(SaveAnswer(retried));
  PumpMessages(300);  // the retry arrives as UM_SAVE: the run, then the save
  retried.shown = dialog.Finish();
  ASSERT_TRUE(retried.shown);
  EXPECT_NE(Results().current.path.find(L"_bgc_"), std::wstring::npos);
  EXPECT_EQ(ReadAll(out_ + L"\\retried.jpg"), ReadAll(Results().current.path));
  ASSERT_EQ(tips_->seen.size(), 2u);
  EXPECT_EQ(tips_->seen[1].text, kUnstamped);
}

// "立即重试" of a run that failed inside a save is carried out once the save
// is over.
TEST_F(MainSaveTest, TheRetryOfARunThatFailedInASaveIsCarriedOut) {
  window_->OpenPhotos({PortraitPath(L"frontal-plain-01-woman-white.jpg")});
  ASSERT_TRUE(window_->forceReprocess) << "the save runs first";
  tips_->buttons = {ux::id::btn1};
  {
    EngineTestSwitch failing(L"fail");
    EXPECT_FALSE(Save(L"").shown);
  }
  ASSERT_EQ(tips_->seen.size(), 1u) << "the run's failure, and no second dialog";
  EXPECT_EQ(tips_->seen[0].btn1, L"立即重试");
  EXPECT_TRUE(Results().current.path.empty());
  // The retry: its run ends with a result or with a dialog of its own.
  const bool ended =
      PumpUntil([&] { return !Results().current.path.empty() || tips_->seen.size() > 1; });
  const std::wstring seen = WhatWasThere();
  EXPECT_TRUE(ended) << "the retry did not end: " << seen;
  EXPECT_NE(Results().current.path.find(L"_jcrop_"), std::wstring::npos) << seen;
  EXPECT_EQ(tips_->seen.size(), 1u) << seen;
}

// A size typed into an edit and committed while the pointer rests on a
// drop-down asks for no processing; the save processes it before it writes.
TEST_F(MainSaveTest, TheSaveProcessesWhatTheEditsShow) {
  window_->OpenPhotos({PortraitPath(L"frontal-plain-01-woman-white.jpg")});
  window_->GetRoot()->FindChildByName(L"rb_spec_0_0")->FireCommand();
  ASSERT_NE(Results().current.path.find(L"_295_413_"), std::wstring::npos) << WhatWasThere();
  window_->Get<tk::SComboBox>(ux::id::cb_dimension)->SetCurSel(0);  // in pixels
  ClickOn(ux::id::ed_width);
  Key(VK_END);
  for (int i = 0; i < 4; ++i)
    Key(VK_BACK);
  Type(L"300");
  ClickOn(ux::id::cb_format);  // the edit is left for the format's list
  Key(VK_ESCAPE);              // which closes again
  EXPECT_EQ(Engine().settings.crop.width, 300u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, hwnd_, UM_PROCESS, UM_PROCESS, PM_NOREMOVE));
  EXPECT_FALSE(window_->savePending);

  SaveDialogAnswer answer;
  answer.name = out_ + L"\\edited.jpg";
  DialogAnswerer dialog(SaveAnswer(answer));
  ClickOn(ux::id::btn_save);
  answer.shown = dialog.Finish();
  ASSERT_TRUE(answer.shown);
  EXPECT_NE(Results().current.path.find(L"_300_413_"), std::wstring::npos)
      << testing::PrintToString(Results().current.path);
  EXPECT_EQ(ReadAll(out_ + L"\\edited.jpg"), ReadAll(Results().current.path));
}

// "查看证件照" starts Explorer on the file and leaves the dialog open.
TEST_F(MainSaveTest, RevealingTheFileKeepsTheDialogOpen) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  SetResult(Results().current, StepFile(L"engines/portrait_white.jpg", L"_bgc_1.jpg"));
  SelectFormat(0);
  const std::set<DWORD> before = ExplorerProcesses();
  tips_->buttons = {ux::id::btn1};
  SaveDialogAnswer answer = Save(out_ + L"\\shown.jpg");
  ASSERT_TRUE(answer.shown);
  EXPECT_EQ(tips_->seen.size(), 2u) << "open after the first button";
  std::set<DWORD> started;
  for (int i = 0; i < 50 && started.empty(); ++i, Sleep(100))
    for (DWORD id : ExplorerProcesses())
      if (!before.count(id))
        started.insert(id);
  EXPECT_EQ(started.size(), 1u) << "an Explorer window";
  for (DWORD id : started) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (process) {
      TerminateProcess(process, 0);
      CloseHandle(process);
    }
  }
}

// A cancelled composition ends the save quietly; the next one composes anew.
TEST_F(MainSaveTest, CancellingTheCompositionEndsSilently) {
  OpenPhoto(PortraitPath(L"frontal-plain-01-woman-white.jpg"));
  Engine().settings.background.sizeLimitKb = 30;
  SettingsApplied();
  SetResult(Results().current, StepFile(L"engines/portrait_alpha.png", L"_crop_1.png"));
  SelectFormat(0);
  const std::wstring target = out_ + L"\\cancelled.jpg";
  {
    EngineTestSwitch hanging(L"hang");
    busy_.cancelBusy = true;
    SaveDialogAnswer answer = Save(target);
    ASSERT_TRUE(answer.shown);
  }
  EXPECT_TRUE(busy_.busyTexts.count(L"正在生成默认背景色")) << "the composition's text";
  EXPECT_TRUE(tips_->seen.empty()) << "no message";
  EXPECT_FALSE(FileExists(target));
  EXPECT_TRUE(Results().defaultBackground.path.empty());
  for (auto& entry : std::filesystem::directory_iterator(std::filesystem::path(work_)))
    EXPECT_EQ(entry.path().wstring().find(L"_save_"), std::wstring::npos) << "nothing left";

  SaveDialogAnswer again = Save(target);
  ASSERT_TRUE(again.shown);
  ASSERT_EQ(tips_->seen.size(), 1u);
  EXPECT_EQ(tips_->seen[0].text, kUnstamped);
  EXPECT_TRUE(IsJpeg(ReadAll(target)));
}

// A resize-only run after a run of the whole chain, saved as PNG: the file is
// the resize's own result as a real PNG, not the cut-out of the earlier
// specification.
TEST_F(MainSaveTest, APngOfAResizeOnlyResultIsThatResult) {
  window_->OpenPhotos({PortraitPath(L"frontal-plain-01-woman-white.jpg")});
  ASSERT_FALSE(Results().sourcePath.empty());
  Spec white;
  white.name = L"一寸";
  white.id = 7001;
  white.bgc = L"ffffff";
  white.width = 295;
  white.height = 413;
  ClickTile(0, white);
  ASSERT_NE(Results().current.path.find(L"_bgc_295_413_"), std::wstring::npos);
  Spec palette = white;  // a downloaded catalogue's colour that names no colour
  palette.name = L"自选";
  palette.id = 7002;
  palette.bgc = L"palette";
  palette.width = 300;
  palette.height = 400;
  ClickTile(1, palette);
  ASSERT_NE(Results().current.path.find(L"_jcrop_300_400_"), std::wstring::npos)
      << testing::PrintToString(Results().current.path);
  Choose(ux::id::cb_format, 1);  // PNG
  tips_->seen.clear();
  ASSERT_TRUE(ClickSave(out_ + L"\\resized.png").shown);
  const std::wstring written = out_ + L"\\resized.png";
  EXPECT_TRUE(IsPng(ReadAll(written)));
  EXPECT_EQ(ImageSize(written), std::make_pair(300, 400));
  ASSERT_EQ(tips_->seen.size(), 1u);
  EXPECT_EQ(tips_->seen[0].text, kUnstamped);
}

// The road of a decimal limit, with the mouse and the keyboard: a decimal in
// KB is cut to whole KB, the edit shows in either unit the limit the next run uses,
// a size entered then runs, and the save writes that run's photo within the
// limit the edit shows.
TEST_F(MainSaveTest, TheEditsShowWhatIsMadeAndSaved) {
  window_->OpenPhotos({PortraitPath(L"frontal-plain-01-woman-white.jpg")});
  ASSERT_FALSE(Results().sourcePath.empty());
  ClickTile(0, [] {
    Spec spec;
    spec.name = L"一寸";
    spec.id = 7001;
    spec.bgc = L"ffffff";
    spec.width = 295;
    spec.height = 413;
    return spec;
  }());
  ASSERT_NE(Results().current.path.find(L"_bgc_295_413_"), std::wstring::npos);
  const std::uint64_t& limit = Engine().settings.background.sizeLimitKb;

  Retype(ux::id::ed_filesize, L"40.5");  // in KB
  EXPECT_EQ(window_->GetText(ux::id::ed_filesize), L"40.5");
  Choose(ux::id::cb_filesize_unit, 1);  // MB
  EXPECT_EQ(window_->GetText(ux::id::ed_filesize), LimitText(limit, true));
  EXPECT_EQ(limit, 40u);

  Retype(ux::id::ed_filesize, L"0.5");
  Key(VK_RETURN);
  PumpMessages(100);  // the run
  EXPECT_EQ(window_->GetText(ux::id::ed_filesize), L"0.5");
  EXPECT_EQ(limit, 512u);
  EXPECT_NE(Results().current.path.find(L"_ffffff_512.jpg"), std::wstring::npos)
      << testing::PrintToString(Results().current.path);

  Retype(ux::id::ed_width, L"350");  // wider than this, the portrait cannot be framed
  Key(VK_RETURN);
  PumpMessages(100);  // the run
  EXPECT_NE(Results().current.path.find(L"_bgc_350_413_"), std::wstring::npos)
      << testing::PrintToString(Results().current.path);

  tips_->seen.clear();
  ASSERT_TRUE(ClickSave(out_ + L"\\decimal.jpg").shown);
  const std::wstring written = out_ + L"\\decimal.jpg";
  EXPECT_EQ(ImageSize(written), std::make_pair(350, 413));
  const std::uint64_t shownKb =
      LimitKbOf(std::wcstod(window_->GetText(ux::id::ed_filesize).c_str(), nullptr), true);
  EXPECT_GT(ReadAll(written).size(), 0u);
  EXPECT_LE(ReadAll(written).size(), shownKb * 1024);
  ASSERT_EQ(tips_->seen.size(), 1u);
  EXPECT_EQ(tips_->seen[0].text, kUnstamped);
}

}  // namespace
