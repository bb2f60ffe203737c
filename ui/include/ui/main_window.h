#pragma once
// ux::Main: the program's main window, the one application window, built on
// the toolkit's host from "LAYOUT:WND_MAIN". Start-up constructs it, creates
// it without a parent, sends it WM_INITDIALOG, centres and shows it and runs
// the message loop until it is destroyed. Its operations are spread over
// several files, one per area of the window (frame, layout, catalogue view).

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/photo_session.h"
#include "toolkit/host.h"
#include "ui/dpi_handler.h"
#include "ui/helper_control.h"
#include "ui/helper_dropzone.h"
#include "ui/radio_button.h"
#include "ui/run_refusal.h"
#include "ui/task_message.h"

class KCommandLine;

namespace soui::helper {
class EaseOutWidth;
}

namespace ux {

class Loading;

// The class of the window's width in dp: 1 below 1200, 2 below 1536, else 3.
using SizeClass = std::uint8_t;

// A search hit: indexes of a specification in the catalogue.
struct SearchHit {
  std::uint32_t category;
  std::uint32_t spec;
};

// The item data of a search hit: (category << 24) | spec; -1 when the category
// is above 255 or the specification above 0xFFFFFE.
std::int32_t SearchItemData(const SearchHit& hit);
// True when `text`, lower-cased character by character, contains
// `lowerNeedle` (taken as it is); an empty needle is always contained.
bool ContainsNoCase(const std::wstring& text, const std::wstring& lowerNeedle);

// How a processing run ended; None: nothing ran (as a result of Process), or
// nothing ran since the photo was opened (as the window's last run).
enum class RunOutcome : std::uint8_t { None, Succeeded, Failed, Cancelled, Declined };

struct PhotoInfo {
  std::uint64_t fileSize = 0;        // of the imported work copy
  std::uint64_t sourceFileSize = 0;  // of the user's own file: what 大小 shows
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class Main : public tk::SHostWnd, public tk::SDpiHandler<Main>, public soui::helper::Control {
 public:
  using RadioButton = soui::helper::RadioButton<std::wstring, std::wstring>;

  Main();
  ~Main() override;

  bool OnEvent(tk::EventArgs& evt) override;

  // Frame.
  LRESULT OnInitDialog();
  void OnClose() override;
  void BackToSuite();
  void EnablePanels();
  bool InitPreviewStyle();

  // Layout and size classes.
  void OnSize(UINT sizeType, int width, int height);
  void ApplySizeClass(SizeClass sizeClass);

  // Catalogue view: colour swatches, category tabs, specification grids.
  bool LoadCatalogView();
  bool BuildColorSwatches(tk::SWindow* box);
  bool BuildCategoryTabs(tk::SWindow* box, const std::wstring& dataDir);
  bool BuildSpecGrid(tk::SWindow* box, const std::vector<Spec>& specs, int category,
                     std::uint32_t group);
  void SetCategoriesExpanded(bool expanded, unsigned tabsPerRow);
  bool OnColorClick(tk::EventArgs* event);
  bool OnCategoryClick(tk::EventArgs* event);
  bool OnToggleCategories(tk::EventArgs* event);
  bool OnSpecClick(tk::EventArgs* event);
  // The specification of the checked tile, or null.
  const Spec* GetSelectedSpec() const;

  // Applying a specification and processing.
  void ApplySpec(const Spec* spec);
  bool IsSpecModified(const Spec* spec) const;
  // What this call ran; the window's lastRun keeps the last real outcome.
  RunOutcome Process(bool force);
  // The run itself on the busy dialog, and what it shows afterwards.
  RunOutcome RunChain();
  // The failed step named in a dialog.
  void ShowRunFailure();
  // The last run's refusal told again; false when it ended with none.
  bool RepeatRefusal();
  // No result of the current settings: the preview shows the photo as opened.
  void ShowNoResult();
  // An edited setting that the last run did not read.
  bool HasUnappliedSettings() const;
  void ProcessTask(Loading& loading);
  void ResizeTask(Loading& loading);

  // Size and file-size edits.
  void OnSizeEditCommit(tk::EventArgs& evt);
  void OnSizeEditKeyDown(tk::EventArgs& evt);
  // Tab (`back`: Shift+Tab) from a size edit: the focus and a selection of
  // all its text go to the next edit, and the edit left commits.
  void MoveAmongSizeEdits(tk::SWindow* edit, bool back);
  // The mouse button is up (or the capture lost): a commit it made asks for
  // processing now, after the clicked control's own action.
  void OnClickDone();
  void OnDimensionUnitChanged(tk::EventArgs& evt);
  void OnFileSizeUnitChanged(tk::EventArgs& evt);
  void RefreshSizeEdits(int unit);
  void RefreshFileSizeEdit(int unit);

  // Search.
  bool InitSearchBox();
  void SetSearchExpanded(bool expanded);
  std::vector<SearchHit> FindSpecs(const std::wstring& query) const;
  bool IsValidSpecIndex(std::uint32_t category, std::uint32_t spec) const;
  void ShowSearchResults(const std::wstring& text);
  void SelectSpec(std::uint32_t category, std::uint32_t spec);
  void OnSearchSetFocus(tk::EventArgs& evt);
  void OnSearchKillFocus(tk::EventArgs& evt);
  void OnSearchKeyDown(tk::EventArgs& evt);
  void OnSearchChanged(tk::EventArgs& evt);
  void OnSearchItemHover(tk::EventArgs& evt);
  void OnSearchItemClick(tk::EventArgs& evt);

  // Opening and importing a photo.
  void ShowOpenDialog();
  void OnDropFiles(HDROP drop);
  LRESULT OnCopyData(const COPYDATASTRUCT* data);
  void OpenFromCommandLine(KCommandLine& commandLine);
  LRESULT OnTask(TaskMessage* task);
  void OpenPhotos(const std::vector<std::wstring>& files);
  void ImportTask(Loading& loading, const std::wstring& path);
  void ShowOpenFailure(const std::vector<std::wstring>& files, const std::wstring& code);
  void CancelEngineWork();

  // Preview, photo information and compare.
  void ResetPreview();
  void ResetForNewPhoto();
  void ShowPhotoInfo(std::uint32_t width, std::uint32_t height, std::uint64_t fileSize);
  void ToggleCompare();
  void UpdateSpecTitle();

  // Saving the document photo.
  void Save(bool fromButton);
  // Tells beside the size row what a save in the chosen format keeps of the
  // settings: PNG no size limit, and for a cut-out no background; JPG of a
  // transparent result the white it is saved on.
  void UpdateFormatNote();
  // A full path in `folder` that names no existing file: `stem`, or the
  // checked specification's name with the colour's name, then "(n)" while
  // taken; "" for an empty folder.
  std::wstring DefaultSaveName(const std::wstring& folder, const std::wstring& extension,
                               std::wstring stem);
  // Busy-dialog work: `source` composed onto white within the limit into
  // `target`; the result goes to the session's defaultBackground.
  void DefaultBackgroundTask(Loading& loading, const std::wstring& source,
                             std::uint64_t sizeLimitKb, std::wstring target);

  int msgHandled = 0;
  bool closing = false;
  bool initialised = false;
  bool comparing = false;
  bool categoriesExpanded = true;
  bool processedWithSpec = false;
  bool lastRunHadSpec = false;
  bool forceReprocess = false;
  bool savePending = false;
  bool savePendingForced = false;
  bool committingByKey = false;    // a size edit is left by Enter
  bool movingByTab = false;        // a size edit is left by Tab
  bool processAfterClick = false;  // a commit made by a click waits for its end
  RunOutcome lastRun = RunOutcome::None;
  ToldRefusal lastRefusal;  // of the last run, when it was refused
  // The latest request that came while a modal dialog had disabled the
  // window; it is posted again when the window is enabled.
  std::function<void()> deferredRequest;
  soui::helper::EaseOutWidth* searchAnimation = nullptr;  // owned; deleted on close
  soui::helper::Dropzone dropzone;                        // on box_left
  RadioButton colorRadio;
  std::vector<Category> catalogue;  // never changed after loading: tiles point into it
  RadioButton categoryRadio;
  std::uint32_t collapsedHeight = 0;  // dp
  std::uint32_t expandedHeight = 0;   // dp
  std::uint8_t perRow = 0;
  bool hasMore = false;
  RadioButton specRadio;
  struct {
    bool has = false;
    std::int32_t category = 0;
    std::int32_t spec = 0;
  } defaultSpec;
  PhotoInfo photoInfo;
  PhotoSession photoSession;

 protected:
  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
};

// The handbook page in the default browser; always 0.
int OpenHandbook();

// Tile size in dp and column count of a specification grid.
void GetSpecGridMetrics(std::uint32_t group, SizeClass sizeClass, int& tileWidth, int& tileHeight,
                        int* columns = nullptr);

// The size request of one control; a value below 0 or a null window is unset.
struct ControlMetrics {
  tk::SWindow* target = nullptr;
  int extendLeft = -1;
  int width = -1;
  int height = -1;
  tk::SWindow* follower = nullptr;
  int gap1 = -1;
  int gap2 = -1;
  void Apply() const;
};

// The size class of a client width in pixels at a scale in per cent.
SizeClass SizeClassOf(int width, int scale);

// The file-size limit of a photo processed without one: 50 KB, or 100 KB when
// a side of the photo is 1500 pixels or more.
std::uint64_t PhotoLimitKb(const PhotoInfo& photo);

// The longest side in pixels an imported photo keeps.
inline constexpr int kImportMaxSide = 2000;

// The conversion that shrinks an imported photo of `width` x `height` pixels
// whose width or height exceeds kImportMaxSide: its longer side is limited to
// it, the other follows in proportion.
ConvertRequest ImportShrinkRequest(const std::wstring& imported, const std::wstring& workDir,
                                   int width, int height);

// Saving: the folder "Lumidor" on the Desktop, with backslashes only.
std::wstring DefaultSaveFolder();
// The file name after the last separator without its last extension; a
// leading dot does not start one.
std::wstring GetPathStem(const std::wstring& path);
// Replaces every `from` by `to` (which must not contain `from`); the count.
int ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
// A specification's name as a file name: characters a file name cannot hold
// and path separators become "_".
std::wstring ToFileNameStem(const std::wstring& name);

}  // namespace ux
