/*
 * Checks the generated UiNamedIds table three ways: against itself, against the application's name
 * lookup, and against the layouts it was built from. Row 0 is the "_name_start" marker with id
 * 65535. The other rows are sorted by name and take ids from 65536 upward, in the order their
 * names first appear across the listed layouts. A layout change that adds, drops or reorders a
 * control name without the table being rebuilt fails here.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "program_app.h"
#include "ui_named_ids.h"

// Strictly increasing names mean the names are sorted and unique. The N − 1 rows after row 0 have
// unique ids in [65536, 65536 + N − 1), a range of N − 1 values, so they fill it exactly.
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
  // Names absent from the table map to 0.
  EXPECT_EQ(app->NameToID(L"no_such_control"), 0);
}

namespace {

// Control names of one layout in document order, as an XPath query over the
// layout: every name attribute outside <skin> and <style> blocks, but those of
// style classes (".x") and skins ("#x").
std::vector<std::wstring> ControlNames(const pugi::xml_document& layout) {
  std::vector<std::wstring> names;
  for (const pugi::xpath_node& node :
       layout.select_nodes("//*[@name][not(ancestor-or-self::skin)][not(ancestor-or-self::style)]"
                           "[not(starts-with(@name, '.'))][not(starts-with(@name, '#'))]/@name"))
    names.push_back(MultiByteToWString(node.attribute().value(), CP_UTF8));
  return names;
}

}  // namespace

TEST(NamedIds, NumberedByFirstOccurrenceInLayoutOrder) {
  tk::SApplication* app = ProgramApp();
  ASSERT_NE(app, nullptr);
  const wchar_t* layouts[] = {L"LAYOUT:WND_MAIN",     L"LAYOUT:WND_LOADING",
                              L"LAYOUT:WND_MESSAGE",  L"LAYOUT:WND_SPECIFICATION",
                              L"LAYOUT:OLD_DL",       L"LAYOUT:OLD_VEMO_TIPS",
                              L"LAYOUT:SUB_DROPZONE", L"LAYOUT:SUB_SEARCH"};
  std::vector<std::wstring> order;
  for (const wchar_t* layout : layouts) {
    std::vector<char> bytes;
    // A layout that does not load is skipped, but the count check below still needs every table
    // name to come from the layouts that did.
    if (!app->LoadResource(layout, bytes))
      continue;  // not built yet
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    // A name that appears in several layouts keeps only its first position, so it is numbered by
    // the first layout that uses it.
    for (const std::wstring& n : ControlNames(doc))
      if (std::find(order.begin(), order.end(), n) == order.end())
        order.push_back(n);
  }
  // The start row has no layout name, hence one fewer than kUiNamedIdCount.
  ASSERT_EQ(static_cast<int>(order.size()), kUiNamedIdCount - 1);
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(app->NameToID(order[i]), 65536 + static_cast<int>(i))
        << testing::PrintToString(order[i]);
}
