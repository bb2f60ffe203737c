/*
 * Tests the program's start-up over the shared ProgramApp. Each ux:: step refuses null input, the
 * application is made once, and the program's window and skin classes are registered once. The
 * program's layouts, skins, icons, version block and value tables must load from its resources.
 * Errors the application records while the layouts load are turned into test failures.
 */
#include <gtest/gtest.h>

#include "program_app.h"
#include "soui_app.h"
#include "toolkit/host.h"
#include "toolkit/skin.h"
#include "ui/local_image.h"
#include "ui/simple_scrollbar_skin.h"

namespace {

TEST(Bootstrap, SecondCallReturnsTheSameApplication) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  tk::SApplication* slot = app;
  // The slot already holds an application, so CreateSouiApplication returns that one instead of
  // making another.
  EXPECT_EQ(ux::CreateSouiApplication(GetModuleHandleW(nullptr), slot), app);
  EXPECT_EQ(ProgramApp(), app);
  // Host windows are registered under the program's own class name.
  EXPECT_EQ(app->GetHostClassName(), ux::kWindowClassName);
}

TEST(Bootstrap, StepsRefuseNullArguments) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_FALSE(ux::CanCreateTranslator(nullptr));
  EXPECT_EQ(ux::CreateSApplication(nullptr, self, ux::kWindowClassName), nullptr);
  EXPECT_FALSE(ux::RegisterControls(nullptr));
  EXPECT_FALSE(ux::RegisterSkins(nullptr));
  EXPECT_FALSE(ux::LoadSystemResources(nullptr, self));
  EXPECT_FALSE(ux::AddAppResources(nullptr, self));
  // Only the GDI+ decoder exists.
  tk::ComponentLoader other(L"imgdecoder-png");
  EXPECT_EQ(ux::CreateSApplication(&other, self, ux::kWindowClassName), nullptr);
}

TEST(Bootstrap, ProgramClassesAreRegisteredOnce) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  // A localimg window is an SLocalImage and also answers to its base class, "window".
  auto w = app->CreateWindowByName(L"localimg");
  ASSERT_NE(dynamic_cast<SLocalImage*>(w.get()), nullptr);
  EXPECT_TRUE(w->IsClass(L"localimg"));
  EXPECT_TRUE(w->IsClass(L"window"));
  EXPECT_FALSE(ux::RegisterControls(app));  // existing registrations are not replaced
  auto skin = app->CreateSkinByName(L"simplescrollbar");
  EXPECT_NE(dynamic_cast<SSkinSimpleScrollbar*>(skin.get()), nullptr);
  // Layouts and skin definitions written with the program's names.
  tk::SWindow root;
  // keepAspect='1' in the layout becomes KeepAspect() true.
  ASSERT_TRUE(root.CreateChildren(L"<localimg name='photo' keepAspect='1'/>"));
  auto* photo = root.FindChildByName2<SLocalImage>(L"photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(photo->KeepAspect());
  // The one definition loads, and the program's simplescrollbar class makes it.
  EXPECT_EQ(app->LoadSkins("<skin><simplescrollbar name='sb_test' src='png:img_scrollbar' "
                           "states='3' margin='3'/></skin>",
                           L"test"),
            1);
  EXPECT_NE(dynamic_cast<SSkinSimpleScrollbar*>(app->Skins().Get(L"#sb_test", 100)), nullptr);
}

TEST(Bootstrap, MissingUiDefinitionDoesNotFail) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  // A module without "UIDEF:XML_INIT": only a provider that cannot be made fails.
  EXPECT_TRUE(ux::AddAppResources(app, GetModuleHandleW(L"kernel32.dll")));
  EXPECT_FALSE(ux::AddAppResources(app, nullptr));
}

TEST(Bootstrap, SkinsShowTheVariantOfTheScale) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  struct Row {
    const wchar_t* skin;
    // btn_close widths follow the scale: 60 at 100, 75 at 125, 90 at 150, 120 at 200 and 180 at
    // 300, each 60 × scale / 100.
    int scale, width;
  } rows[] = {{L"#btn_close", 100, 60},
              {L"#btn_close", 125, 75},
              {L"#btn_close", 150, 90},
              {L"#btn_close", 200, 120},
              {L"#btn_close", 300, 180},
              {L"#btn_minimize", 150, 90},
              {L"#specification_img_1", 175, 158},
              {L"#radio", 125, 160},
              {L"#img_vemo", 200, 96}};
  for (auto& r : rows) {
    auto* skin = dynamic_cast<tk::SSkinImgList*>(app->Skins().Get(r.skin, r.scale));
    ASSERT_NE(skin, nullptr) << testing::PrintToString(std::wstring(r.skin));
    ASSERT_NE(skin->GetImage(), nullptr);
    EXPECT_EQ(skin->GetImage()->Width(), r.width)
        << testing::PrintToString(std::wstring(r.skin)) << " at " << r.scale;
  }
}

TEST(Bootstrap, EveryLayoutResourceLoadsWithoutFaults) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  app->ClearErrors();
  // Each main layout must be in the resources and must make a host window. Missing bytes skip the
  // create, since the load has already failed.
  for (const wchar_t* name :
       {L"LAYOUT:WND_MAIN", L"LAYOUT:WND_LOADING", L"LAYOUT:WND_MESSAGE",
        L"LAYOUT:WND_SPECIFICATION", L"LAYOUT:OLD_DL", L"LAYOUT:OLD_VEMO_TIPS"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    std::vector<char> bytes;
    EXPECT_TRUE(app->LoadResource(name, bytes)) << "missing from the program's resources";
    if (bytes.empty())
      continue;
    tk::SHostWnd host(name);
    EXPECT_NE(host.Create(nullptr), nullptr);
  }
  // Any error the application recorded while loading counts as a failure, even when every window
  // was made.
  for (auto& e : app->Errors())
    ADD_FAILURE() << testing::PrintToString(e);
  app->ClearErrors();
}

TEST(Bootstrap, IconsAndVersionBlock) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  // The icon resource named "ICON" must load at each size, and each icon loaded is destroyed
  // again.
  for (int size : {16, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(LoadImageW(self, L"ICON", IMAGE_ICON, size, size, 0));
    EXPECT_NE(icon, nullptr) << size;
    if (icon)
      DestroyIcon(icon);
  }
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD handle = 0, size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  struct Row {
    const wchar_t* key;
    const wchar_t* value;
  } rows[] = {{L"FileDescription", L"Lumidor"},
              {L"InternalName", L"tqvemo"},
              {L"OriginalFilename", L"tqvemo.exe"}};
  for (auto& r : rows) {
    wchar_t* value = nullptr;
    UINT length = 0;
    // Each value is read from the string table under the fixed language and code-page key.
    std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + r.key;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << testing::PrintToString(std::wstring(r.key));
    EXPECT_EQ(std::wstring(value), r.value);
  }
}

TEST(Bootstrap, WindowIconsGoWithTheirWindow) {
  ASSERT_NE(ProgramApp(), nullptr);
  // Toasts come and go all the time: each window's icons must go with it.
  HICON icons[2] = {};
  {
    // The toast is destroyed at the end of this block. Its icons, read after the first frame, must
    // be destroyed along with it.
    tk::SHostWnd toast(L"LAYOUT:WND_MESSAGE");
    HWND hwnd = toast.Create(nullptr, 0, 0, 200, 60);  // sized as a shown toast is
    ASSERT_NE(hwnd, nullptr);
    toast.UpdateNow();  // the icons come with the first frame
    icons[0] = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    icons[1] = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
  }
  for (HICON icon : icons) {
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo fails on a handle whose icon has been destroyed.
    EXPECT_FALSE(GetIconInfo(icon, &info));  // destroyed
  }
}

TEST(Bootstrap, ValueTablesAndTemplate) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->Ui().strings[L"title"], L"Lumidor");
  EXPECT_EQ(app->Ui().colors[L"red"], 0xFFFF0000u);
  // The iconbtn template is filled with these values, and its XML is then built like any layout.
  std::wstring xml = app->Ui().ExpandTemplate(L"iconbtn", {{L"name", L"btn_demo"},
                                                           {L"size", L"-1,24dp"},
                                                           {L"iconSize", L"16dp,16dp"},
                                                           {L"iconSkin", L"#img_img"},
                                                           {L"textLeft", L"4dp"},
                                                           {L"colorText", L"#444444"},
                                                           {L"text", L"打开图片"}});
  tk::SWindow root;
  ASSERT_TRUE(root.CreateChildren(xml)) << testing::PrintToString(xml);
  tk::SWindow* button = root.FindChildByName(L"btn_demo");
  ASSERT_NE(button, nullptr);
  // Children are numbered from 1 here: with a count of 2, GetChild(1) is the icon image and
  // GetChild(2) carries the text.
  ASSERT_EQ(button->GetChildrenCount(), 2u);
  EXPECT_TRUE(button->GetChild(1)->IsClass(L"img"));
  EXPECT_EQ(button->GetChild(2)->GetWindowText(), L"打开图片");
}

}  // namespace
