// Every image of the program is drawn at the size it is shown, at every scale
// a window can have: each image skin has an image made for each scale, and an
// image list drawn into a window is exactly that window's size there. (An
// image frame keeps its margins and stretches its middle; made for the scale,
// its margins are drawn pixel for pixel.)
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "program_app.h"
#include "toolkit/host.h"
#include "toolkit/skin.h"
#include "toolkit/units.h"
#include "ui_named_ids.h"

namespace {

// The names of the image skins of the program's skin table.
std::set<std::wstring> ImageSkinNames(tk::SApplication* app) {
  std::vector<char> bytes;
  std::set<std::wstring> names;
  if (!app->LoadResource(L"values:skin", bytes))
    return names;
  pugi::xml_document doc;
  doc.load_buffer(bytes.data(), bytes.size());
  for (pugi::xml_node skin : doc.child("skin").children())
    if (skin.attribute("src"))
      names.insert(MultiByteToWString(skin.attribute("name").value(), CP_UTF8));
  return names;
}

TEST(Images, EveryImageSkinHasAnImageForEveryScale) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  const std::set<std::wstring> names = ImageSkinNames(app);
  ASSERT_GT(names.size(), 30u);
  for (const std::wstring& name : names) {
    for (int scale : tk::kScales) {
      tk::SSkinObj* skin = app->Skins().Get(name, scale);
      ASSERT_NE(skin, nullptr) << testing::PrintToString(name);
      EXPECT_EQ(skin->Scale(), scale) << testing::PrintToString(name);
    }
  }
}

// Image lists drawn into the windows of the tree: the cell is the window's size.
void ExpectImagesAtTheirSize(tk::SWindow* window, const std::string& where) {
  RECT rc = window->GetWindowRect();
  auto* list = dynamic_cast<tk::SSkinImgList*>(window->GetSkin());
  if (list && !dynamic_cast<tk::SSkinImgFrame*>(list) && !dynamic_cast<tk::SSkinScrollbar*>(list) &&
      window->IsVisible(true) && !IsRectEmpty(&rc)) {
    const RECT cell = list->StateRect(0);
    EXPECT_EQ(cell.right - cell.left, rc.right - rc.left)
        << where << ": " << testing::PrintToString(list->Name()) << " width";
    EXPECT_EQ(cell.bottom - cell.top, rc.bottom - rc.top)
        << where << ": " << testing::PrintToString(list->Name()) << " height";
  }
  for (size_t i = 1; i <= window->GetChildrenCount(); ++i)
    ExpectImagesAtTheirSize(window->GetChild(i), where);
}

TEST(Images, EveryImageIsDrawnAtTheSizeItIsShown) {
  ASSERT_NE(ProgramApp(), nullptr);
  struct Layout {
    const wchar_t* name;
    // Icons that the program sets at run time on a window of the layout.
    int iconWindow;
    std::vector<const wchar_t*> icons;
  } layouts[] = {
      {L"LAYOUT:WND_MAIN", ux::id::ic_search, {L"#img_search0", L"#img_search1"}},
      {L"LAYOUT:WND_LOADING", 0, {}},
      {L"LAYOUT:WND_MESSAGE", ux::id::img_ic, {L"#img_dis", L"#img_warn"}},
      {L"LAYOUT:WND_SPECIFICATION", 0, {}},
      {L"LAYOUT:OLD_DL", 0, {}},
      {L"LAYOUT:OLD_VEMO_TIPS", ux::id::img_ic, {L"#ic_chop"}},
  };
  for (const Layout& layout : layouts) {
    for (int scale : tk::kScales) {
      tk::SHostWnd host(layout.name);
      HWND hwnd = host.Create(nullptr);
      ASSERT_NE(hwnd, nullptr);
      RECT rc;
      GetWindowRect(hwnd, &rc);
      const int width = std::max<int>(rc.right - rc.left, 400) * scale / 100;
      const int height = std::max<int>(rc.bottom - rc.top, 200) * scale / 100;
      host.GetRoot()->SetScale(scale);
      SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      host.UpdateNow();
      const std::string where =
          WStringToMultiByte(layout.name, CP_UTF8) + " at " + std::to_string(scale);
      ExpectImagesAtTheirSize(host.GetRoot(), where);
      for (const wchar_t* icon : layout.icons) {
        tk::SWindow* window = host.GetRoot()->FindChildByID(layout.iconWindow);
        ASSERT_NE(window, nullptr) << where;
        window->SetAttribute(L"skin", icon);
        host.UpdateNow();
        ExpectImagesAtTheirSize(window, where);
      }
    }
  }
}

}  // namespace
