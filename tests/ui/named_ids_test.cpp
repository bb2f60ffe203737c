#include <gtest/gtest.h>

#include <set>
#include <string>

#include "program_app.h"
#include "ui_named_ids.h"

TEST(NamedIds, SortedWithStartRowAndOneIdPerName) {
  ASSERT_GE(kUiNamedIdCount, 2);
  EXPECT_EQ(std::wstring(UiNamedIds[0].name), L"_name_start");
  EXPECT_EQ(UiNamedIds[0].id, 65535);
  std::set<int> ids;
  for (int i = 0; i < kUiNamedIdCount; ++i) {
    const tk::NamedId& row = UiNamedIds[i];
    EXPECT_TRUE(ids.insert(row.id).second) << "id given twice: " << row.id;
    if (i == 0)
      continue;
    EXPECT_LT(wcscmp(UiNamedIds[i - 1].name, row.name), 0)
        << "not sorted at row " << i << " (names must also be unique)";
    EXPECT_GE(row.id, 65536);
    EXPECT_LT(row.id, 65536 + kUiNamedIdCount - 1);
  }
}

TEST(NamedIds, ConstantsMatchTheApplicationLookup) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  struct Row {
    const wchar_t* name;
    int id;
  } rows[] = {{L"btn_close", ux::id::btn_close},
              {L"tx_tips", ux::id::tx_tips},
              {L"tx_advance", ux::id::tx_advance}};
  for (auto& r : rows)
    EXPECT_EQ(app->NameToID(r.name), r.id) << testing::PrintToString(std::wstring(r.name));
  EXPECT_EQ(app->NameToID(L"no_such_control"), 0);
}
