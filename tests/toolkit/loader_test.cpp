/*
 * Tests the layout loader against the test application's resources. Each fault in a host layout is
 * reported once, with its resource name and line. Host attributes go to a callback whose
 * AttrStatus result decides whether they count as known. A resource provider's UI definition and
 * string table are checked as the provider is added. Includes, styles and element defaults shape
 * the loaded tree. The tests share the application's error list, so each one clears it before and
 * after, and the counts it checks see only its own errors.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "test_app.h"
#include "toolkit/loader.h"

namespace {

// Attribute callback that treats every host attribute as known, so only faults inside the layout
// itself get reported.
tk::AttrStatus AcceptAll(const std::wstring&, const std::wstring&) {
  return tk::AttrStatus::Ok;
}

// Matches whole messages only: a message that merely contains the text does not count.
bool HasError(const std::wstring& text) {
  for (auto& e : TestApp().Errors())
    if (e == text)
      return true;
  return false;
}

TEST(Loader, ReportsEveryFaultWithResourceAndLine) {
  TestApp().ClearErrors();
  tk::SWindow root;
  // The load fails, yet it goes on past each fault, which is why all four lines below are expected
  // from one call.
  EXPECT_FALSE(tk::LayoutLoader::LoadHostLayout(L"LAYOUT:T_BAD", AcceptAll, root));
  const wchar_t* expected[] = {
      L"LAYOUT:T_BAD line 4: unknown element <nosuchcontrol>",
      L"LAYOUT:T_BAD line 5: bad value \"ten\" of \"width\" on <window>",
      L"LAYOUT:T_BAD line 6: unknown attribute \"colour\" on <text>",
      L"LAYOUT:T_BAD line 7: bad value \"@string/missing\" of \"skin\" on <window>",
  };
  for (const wchar_t* e : expected)
    EXPECT_TRUE(HasError(e)) << testing::PrintToString(std::wstring(e));
  // Exactly four, so no fault is reported twice and nothing else is added.
  EXPECT_EQ(TestApp().Errors().size(), 4u);
  TestApp().ClearErrors();
}

TEST(Loader, HostAttributesAndMissingResource) {
  TestApp().ClearErrors();
  tk::SWindow root;
  std::wstring seen;
  // Records every name=value pair handed to the host, so the check below sees values after
  // resource references were resolved.
  auto sink = [&](const std::wstring& n, const std::wstring& v) {
    seen += n + L"=" + v + L";";
    return n == L"bogus" ? tk::AttrStatus::Unknown : tk::AttrStatus::Ok;
  };
  EXPECT_TRUE(tk::LayoutLoader::LoadHostLayout(L"layout:t_host", sink, root));
  EXPECT_NE(seen.find(L"title=测试窗口;"), std::wstring::npos);  // "@string/title" resolved
  // A missing resource fails the load, and its message carries the name but no line number.
  EXPECT_FALSE(tk::LayoutLoader::LoadHostLayout(L"LAYOUT:NOSUCH", sink, root));
  EXPECT_TRUE(HasError(L"LAYOUT:NOSUCH: no such resource"));
  TestApp().ClearErrors();
}

// A UI definition and a string table that only this test reads.
struct StrictnessResources final : tk::IResProvider {
  bool Load(const std::wstring& typeAndName, std::vector<char>& out) const override {
    const char* text = typeAndName == L"uidef:t_strict"    ? uidef
                       : typeAndName == L"values:t_strict" ? strings
                                                           : nullptr;
    if (text)
      out.assign(text, text + strlen(text));
    return text != nullptr;
  }
  HICON LoadIcon(const std::wstring&, int) const override { return nullptr; }
  const char* uidef =
      "<uidef><string src='values:t_strict' lang='en'/>"
      "<style><class name='t_strict_ok'/><klass name='x'/></style></uidef>";
  const char* strings =
      "<string><t_strict_ok value='1'/><t_strict_typo valeu='2'/><t_strict_none/></string>";
};

TEST(Loader, UiDefinitionFaultsAreReported) {
  TestApp().ClearErrors();
  // The provider is refused because its definition had faults, yet the entries without faults are
  // still applied, as the next checks show.
  EXPECT_FALSE(
      TestApp().AddResProvider(std::make_unique<StrictnessResources>(), L"uidef:t_strict"));
  EXPECT_EQ(TestApp().Ui().strings[L"t_strict_ok"], L"1");
  // The entry whose only attribute is unknown is dropped, not stored with an empty value.
  EXPECT_EQ(TestApp().Ui().strings.count(L"t_strict_typo"), 0u);
  EXPECT_EQ(TestApp().Ui().styles.count(L"t_strict_ok"), 1u);
  const wchar_t* expected[] = {
      L"uidef:t_strict: unknown attribute \"lang\" on <string>",
      L"values:t_strict: unknown attribute \"valeu\" on <t_strict_typo>",
      L"uidef:t_strict: <style> holds only named <class> elements",
  };
  for (const wchar_t* e : expected)
    EXPECT_TRUE(HasError(e)) << testing::PrintToString(std::wstring(e));
  // The entry without a value is reported with the table.
  EXPECT_TRUE(HasError(L"values:t_strict: bad value"));
  // The three messages above plus the bad value make four, so the stray <klass> inside <style>
  // adds nothing beyond the <style> message.
  EXPECT_EQ(TestApp().Errors().size(), 4u);
  TestApp().ClearErrors();
}

TEST(Loader, IncludeStylesAndDefaults) {
  tk::SWindow root;
  ASSERT_TRUE(tk::LayoutLoader::LoadHostLayout(L"LAYOUT:T_INCLUDE", AcceptAll, root));
  // Moving the root to 100x100 lays the tree out; the rows stack heights of 10, 20, 30 and 10, so
  // the two included parts sit between before and after.
  root.Move({0, 0, 100, 100});
  struct Row {
    const wchar_t* name;
    LONG top, bottom;
  } rows[] = {{L"before", 0, 10}, {L"part1", 10, 30}, {L"part2", 30, 60}, {L"after", 60, 70}};
  for (auto& r : rows) {
    tk::SWindow* w = root.FindChildByName(r.name);
    ASSERT_NE(w, nullptr) << testing::PrintToString(std::wstring(r.name));
    EXPECT_EQ(w->GetWindowRect().top, r.top) << testing::PrintToString(std::wstring(r.name));
    EXPECT_EQ(w->GetWindowRect().bottom, r.bottom);
  }
  // The imgbtn sets no text colour and gets the element default, while the text has both a class
  // and its own colorText.
  TestTree tree(L"<imgbtn name='b'/><text name='t' class='blue' colorText='@color/green'/>", 10,
                10);
  EXPECT_EQ(tree.root.FindChildByName(L"b")->GetTextColor(), 0xFF123456u);  // element default
  EXPECT_EQ(tree.root.FindChildByName(L"t")->GetTextColor(), 0xFF00FF00u);  // own beats class
}

}  // namespace
