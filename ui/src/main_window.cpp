// The main window's frame: its message and event maps, initialisation, the
// window buttons, closing and going back to the suite.

#include "ui/main_window.h"

#include <shellapi.h>

#include "app/command_line.h"
#include "core/process.h"
#include "ui/helper_ease_out.h"
#include "ui/image_wnd_ex.h"
#include "ui/listbox_ex.h"
#include "ui/task_message.h"
#include "ui_named_ids.h"

namespace ux {
namespace {

// The suite's main program registers this window class.
constexpr wchar_t kSuiteMainWindowClass[] = L"morvane_ui_{6F1D2C4B-8A37-4E59-B0C2-3D7A91E4F685}";
// This is a private message number. The suite's window gives it meaning, so it has to match what
// that window handles.
constexpr UINT kSuiteShowMain = WM_USER + 102;
// OpenHandbook opens this address with the shell's default handler.
constexpr wchar_t kHandbookUrl[] = L"https://www.lumidor.com/handbook.html";

// The controls every operation of the window reaches through the cache.
constexpr int kCachedControls[] = {
    id::box_frame,
    id::btn_restore,
    id::btn_maximize,
    id::btn_back,
    id::btn_close,
    id::box_body,
    id::box_left,
    id::box_dropzone,
    id::btn_dropzone,
    id::img_original,
    id::img_preview,
    id::box_settings,
    id::box_first,
    id::box_detail,
    id::tx_spec,
    id::tx_xsize,
    id::tx_filesize,
    id::btn_contrast,
    id::box_color,
    id::box_category,
    id::box_spec,
    id::ed_width,
    id::ed_height,
    id::cb_dimension,
    id::cb_format,
    id::ed_filesize,
    id::cb_filesize_unit,
    id::tx_format_note,
    id::btn_save,
    id::ref_box_first,
    id::box_search,
    id::ed_search,
    id::ic_search,
    id::box_search_dropdown,
    id::blank_search_result,
    id::ls_search_result,
};

}  // namespace

// Nothing is cached here. OnInitDialog caches the controls once the layout has been built.
Main::Main() : tk::SHostWnd(L"LAYOUT:WND_MAIN") {}

Main::~Main() = default;

// A message sent from inside a handler, such as SendMessageW in a button handler, sets msgHandled
// for itself alone. The outer message's value is restored afterwards.
bool Main::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  int saved = msgHandled;                        // nested messages must not disturb the outer one
  ProcessDpiMessage(hwnd, msg, wp, lp, result);  // never handles a message
  bool handled = HandleMessage(hwnd, msg, wp, lp, result);
  msgHandled = saved;
  return handled;
}

// msgHandled starts at 1. A case that sets it to 0 returns false, so the host also handles that
// message. Messages not listed return false straight away.
bool Main::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  msgHandled = 1;
  switch (msg) {
    case WM_INITDIALOG:
      result = OnInitDialog();
      break;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      result = 0;
      break;
    case WM_CLOSE:
      OnClose();
      result = 0;
      break;
    case WM_TIMER:
      // Timer 1 is stopped at its first tick after initialisation. The host still sees every tick.
      msgHandled = 0;
      if (initialised && wp == 1)
        KillTimer(hwnd, 1);
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      // Either message can end a click: a release or a lost capture. OnClickDone clears its flag,
      // so when both arrive, the second posts nothing.
      msgHandled = 0;
      // Posted: it comes after the host has passed the click on.
      OnClickDone();
      break;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wp));
      result = 0;
      break;
    case WM_ENABLE:
      msgHandled = 0;
      // A modal dialog ended: the request that came meanwhile is posted again.
      if (wp && deferredRequest) {
        // The request is moved out and cleared before it runs. A request that defers itself again
        // is stored anew and not wiped out afterwards.
        std::function<void()> request = std::move(deferredRequest);
        deferredRequest = nullptr;
        request();
      }
      break;
    case WM_COPYDATA:
      result = OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lp));
      break;
    case UM_TASK:
      result = OnTask(reinterpret_cast<TaskMessage*>(wp));
      break;
    case UM_REPROCESS:
      // Posts with wp 0 are ignored.
      if (wp != 0)
        Process(true);
      result = 0;
      break;
    case UM_SAVE:
      if (wp != 0)
        Save(false);
      result = 0;
      break;
    case UM_PROCESS:
      // The size-edit commits post wp 1 and lp 0, so they run Process(false).
      if (wp != 0)
        Process(lp == 1);
      result = 0;
      break;
    default:
      return false;
  }
  // A handler can clear msgHandled during the call, as OnInitDialog does, so the return value is
  // read only after the switch.
  return msgHandled != 0;
}

// The entries are searched in order and the first match for the event and control wins. bubbleUp
// is reset before the handler runs, and a handler sets it to let the event go on. With no match,
// the event is left unhandled.
bool Main::OnEvent(tk::EventArgs& evt) {
  using Handler = void (*)(Main&, tk::EventArgs&);
  struct Entry {
    int event;
    int control;
    Handler handler;
  };
  static const Entry kEntries[] = {
      {tk::EVT_CMD, id::btn_dev, [](Main&, tk::EventArgs&) {}},
      {tk::EVT_CMD, id::btn_kefu, [](Main&, tk::EventArgs&) { LaunchFeedback(); }},
      {tk::EVT_CMD, id::btn_minimize,
       [](Main& m, tk::EventArgs&) { SendMessageW(m.GetHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {tk::EVT_CMD, id::btn_restore,
       [](Main& m, tk::EventArgs&) { SendMessageW(m.GetHwnd(), WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {tk::EVT_CMD, id::btn_maximize,
       [](Main& m, tk::EventArgs&) { SendMessageW(m.GetHwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
      {tk::EVT_CMD, id::btn_back, [](Main& m, tk::EventArgs&) { m.BackToSuite(); }},
      {tk::EVT_CMD, id::btn_close, [](Main& m, tk::EventArgs&) { m.OnClose(); }},
      {tk::EVT_CMD, id::link_guide, [](Main&, tk::EventArgs&) { OpenHandbook(); }},
      {tk::EVT_CMD, id::btn_preview, [](Main& m, tk::EventArgs&) { m.Process(false); }},
      {tk::EVT_KILLFOCUS, id::ed_width, [](Main& m, tk::EventArgs& e) { m.OnSizeEditCommit(e); }},
      {tk::EVT_KILLFOCUS, id::ed_height, [](Main& m, tk::EventArgs& e) { m.OnSizeEditCommit(e); }},
      {tk::EVT_KILLFOCUS, id::ed_filesize,
       [](Main& m, tk::EventArgs& e) { m.OnSizeEditCommit(e); }},
      {tk::EVT_KEYDOWN, id::ed_width, [](Main& m, tk::EventArgs& e) { m.OnSizeEditKeyDown(e); }},
      {tk::EVT_KEYDOWN, id::ed_height, [](Main& m, tk::EventArgs& e) { m.OnSizeEditKeyDown(e); }},
      {tk::EVT_KEYDOWN, id::ed_filesize, [](Main& m, tk::EventArgs& e) { m.OnSizeEditKeyDown(e); }},
      {tk::EVT_CB_SELCHANGE, id::cb_dimension,
       [](Main& m, tk::EventArgs& e) { m.OnDimensionUnitChanged(e); }},
      {tk::EVT_CB_SELCHANGE, id::cb_filesize_unit,
       [](Main& m, tk::EventArgs& e) { m.OnFileSizeUnitChanged(e); }},
      {tk::EVT_CB_SELCHANGE, id::cb_format, [](Main& m, tk::EventArgs&) { m.UpdateFormatNote(); }},
      {tk::EVT_CMD, id::btn_save, [](Main& m, tk::EventArgs&) { m.Save(true); }},
      {tk::EVT_SETFOCUS, id::ed_search, [](Main& m, tk::EventArgs& e) { m.OnSearchSetFocus(e); }},
      {tk::EVT_KILLFOCUS, id::ed_search, [](Main& m, tk::EventArgs& e) { m.OnSearchKillFocus(e); }},
      {tk::EVT_KEYDOWN, id::ed_search, [](Main& m, tk::EventArgs& e) { m.OnSearchKeyDown(e); }},
      {tk::EVT_RE_NOTIFY, id::ed_search, [](Main& m, tk::EventArgs& e) { m.OnSearchChanged(e); }},
      {EventLBItemHoverChanged::kId, id::ls_search_result,
       [](Main& m, tk::EventArgs& e) { m.OnSearchItemHover(e); }},
      {EventLBItemClick::kId, id::ls_search_result,
       [](Main& m, tk::EventArgs& e) { m.OnSearchItemClick(e); }},
      {tk::EVT_CMD, id::btn_chimg, [](Main& m, tk::EventArgs&) { m.ShowOpenDialog(); }},
      {tk::EVT_CMD, id::btn_dropzone, [](Main& m, tk::EventArgs&) { m.ShowOpenDialog(); }},
      {tk::EVT_CMD, id::btn_openimg, [](Main& m, tk::EventArgs&) { m.ShowOpenDialog(); }},
      {tk::EVT_CMD, id::btn_contrast, [](Main& m, tk::EventArgs&) { m.ToggleCompare(); }},
  };
  for (const Entry& entry : kEntries) {
    if (entry.event != evt.id || entry.control != evt.idFrom)
      continue;
    evt.bubbleUp = false;
    entry.handler(*this, evt);
    return !evt.bubbleUp;
  }
  return false;
}

// When InitPreviewStyle fails, the method returns before initialised is set. Every handler guarded
// by that flag then does nothing, while the dropzone and the cache are already set up.
LRESULT Main::OnInitDialog() {
  msgHandled = 0;  // the host sees WM_INITDIALOG too
  root = GetRoot();
  // Everything below reaches controls through Get, so the cache has to be filled first.
  for (int control : kCachedControls)
    Cache(control);
  dropzone.Init(GetHwnd(), Get(id::box_left),
                [this](const std::vector<std::wstring>& files) { OpenPhotos(files); });
  // What opening a photo needs comes first: without a catalogue the photo
  // can still be opened, coloured, sized and saved.
  RotateWorkspace(photoSession.workDir);
  photoSession.copyPhoto = MakeWorkCopy;
  if (!InitPreviewStyle())
    return 0;
  const bool catalogShown = LoadCatalogView();
  InitSearchBox();
  ApplySizeClass(1);
  EnablePanels();
  // This flag is set only after the panels are enabled, and before the posted tasks and the
  // command-line photo. Handlers that run from then on see a window that is fully set up.
  initialised = true;
  if (!catalogShown)  // told once the window is up
    PostTask(GetHwnd(), TASK_CATALOG_FAILED, 0);
  // Reported from the loop, after the first frame (posted before this) and
  // before a photo named on the command line is opened: the first record
  // starts the telemetry worker, and under Wine a thread's start holds up the
  // window's showing by some 6 ms.
  PostTask(GetHwnd(), TASK_REPORT_INIT, 0);
  OpenFromCommandLine(KCommandLine::Instance());
  return 0;
}

// Every preview measure is given in dp and scaled by the current DPI scale. A missing preview
// control stops initialisation.
bool Main::InitPreviewStyle() {
  auto* preview = Get<SImageWndEx>(id::img_preview);
  if (!preview)
    return false;
  int scale = GetScale();
  preview->textColor = 0xFFBBBBBB;
  preview->lineWidth = tk::DpToPx(1, scale);
  preview->textGap = tk::DpToPx(4, scale);
  preview->textPadding = tk::DpToPx(4, scale);
  preview->capLength = tk::DpToPx(10, scale);
  preview->minTextWidth = tk::DpToPx(60, scale);
  preview->minTextHeight = tk::DpToPx(50, scale);
  return true;
}

// Each panel is enabled only if it exists. The attributes are applied to the controls whatever
// their state.
void Main::EnablePanels() {
  if (tk::SWindow* settings = Get(id::box_settings))
    settings->EnableWindow(true);
  if (tk::SWindow* search = Get(id::box_search))
    search->EnableWindow(true);
  SetAttribute(id::ed_search, L"cueColor", L"#888888", true);
  SetAttribute(id::ic_search, L"skin", L"#img_search1", true);
  SetAttribute(id::cb_filesize_unit, L"colorText", L"#444444", true);
}

// closing is set first, so code that runs during the teardown can see it. The animation is stopped
// before it is deleted, and the window is destroyed last.
void Main::OnClose() {
  closing = true;
  ShowWindow(SW_HIDE);
  if (searchAnimation)
    searchAnimation->Stop();  // off the timeline before it goes
  delete searchAnimation;
  searchAnimation = nullptr;
  DestroyWindow();
}

// A suite that is already running is asked to show itself. Otherwise the suite is started with
// empty arguments. In both cases this window closes.
void Main::BackToSuite() {
  if (HWND suite = FindWindowW(kSuiteMainWindowClass, nullptr))
    PostMessageW(suite, kSuiteShowMain, 0, 0);
  else
    LaunchSuiteMain(L"");
  OnClose();
}

// The result of ShellExecuteW is ignored, so the method always returns 0.
int OpenHandbook() {
  ShellExecuteW(nullptr, L"open", kHandbookUrl, L"", nullptr, SW_SHOWNORMAL);
  return 0;
}

}  // namespace ux
