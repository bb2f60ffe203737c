/*
 * Checks the radio-button helper against a fixture whose callbacks are lambdas over three child
 * windows. Each click builds a command event with a child as sender and passes it to Check, and
 * every call shown returns false. Clicks move checkedKey and add to a log of "+name" and "-name"
 * entries. The tests cover repeated clicks, a window that refuses the check, events that cannot be
 * keyed, a checked window destroyed between clicks, and callbacks left unset.
 */
#include "ui/radio_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Radio = soui::helper::RadioButton<std::wstring, std::wstring>;

// Three named windows under one parent and a set over them that records the
// looks it gives; windows named "refused" are never accepted as checked.
struct Fixture {
  Fixture() {
    for (const wchar_t* name : {L"a", L"b", L"refused"}) {
      auto child = std::make_unique<tk::SWindow>();
      child->SetAttribute(L"name", name, true);
      parent.InsertChild(std::move(child));
    }
    // The key is the window's name, or empty for null. find turns an empty key into null, so an
    // empty checkedKey stands for no checked window.
    radio.keyOf = [](tk::SWindow* w) { return w ? w->GetName() : std::wstring(); };
    radio.find = [this](const std::wstring& key) {
      return key.empty() ? nullptr : parent.FindChildByName(key);
    };
    // Returning false for "refused" is what leaves checkedKey empty in the "refused window" rows,
    // even though its "+refused" look is still logged.
    radio.onChecked = [this](tk::SWindow* w) {
      looks.push_back(L"+" + w->GetName());
      return w->GetName() != L"refused";
    };
    radio.onUnchecked = [this](tk::SWindow* w) { looks.push_back(L"-" + w->GetName()); };
  }
  // The sender is looked up by name, so a destroyed child gives a null sender.
  bool Click(const wchar_t* name) {
    tk::EventCmd evt(parent.FindChildByName(name));
    return radio.Check(&evt);
  }
  std::wstring Looks() const {
    std::wstring all;
    for (auto& l : looks)
      all += l;
    return all;
  }
  tk::SWindow parent;
  Radio radio;
  std::vector<std::wstring> looks;
};

TEST(RadioButton, StartsEmpty) {
  Radio radio;
  EXPECT_TRUE(radio.checkedKey.empty());
  EXPECT_TRUE(radio.group.empty());
  EXPECT_EQ(radio.built, 0);
  EXPECT_FALSE(radio.keyOf || radio.find || radio.onChecked || radio.onUnchecked);
}

TEST(RadioButton, ClicksMoveTheCheck) {
  struct Row {
    const char* name;
    std::vector<const wchar_t*> clicks;
    std::wstring checked;
    std::wstring looks;
  } rows[] = {
      {"first click", {L"a"}, L"a", L"+a"},
      {"same window again changes nothing", {L"a", L"a"}, L"a", L"+a"},
      {"another window", {L"a", L"b"}, L"b", L"+a-a+b"},
      {"back and forth", {L"a", L"b", L"a"}, L"a", L"+a-a+b-b+a"},
      {"refused window leaves none checked", {L"a", L"refused"}, L"", L"+a-a+refused"},
      {"refused window can be clicked again", {L"refused", L"refused"}, L"", L"+refused+refused"},
  };
  // A fresh Fixture for each row keeps one row's checked key and looks from leaking into the next.
  for (auto& r : rows) {
    Fixture f;
    for (const wchar_t* click : r.clicks)
      EXPECT_FALSE(f.Click(click)) << r.name;
    EXPECT_EQ(f.radio.checkedKey, r.checked) << r.name;
    EXPECT_EQ(f.Looks(), r.looks) << r.name;
  }
}

// A null event, a null sender and an unset keyOf each leave "a" checked and log nothing past the
// first "+a".
TEST(RadioButton, IgnoresEventsItCannotKey) {
  Fixture f;
  f.Click(L"a");
  EXPECT_FALSE(f.radio.Check(nullptr));
  tk::EventCmd noSender(nullptr);
  EXPECT_FALSE(f.radio.Check(&noSender));
  f.radio.keyOf = nullptr;
  EXPECT_FALSE(f.Click(L"b"));
  EXPECT_EQ(f.radio.checkedKey, L"a");
  EXPECT_EQ(f.Looks(), L"+a");
}

TEST(RadioButton, KeyOfAVanishedWindowIsDroppedWithoutALook) {
  Fixture f;
  f.Click(L"a");
  // After this, find("a") returns null, so moving to "b" logs no "-a". The stale key is simply
  // replaced.
  f.parent.DestroyChild(f.parent.FindChildByName(L"a"));
  f.Click(L"b");
  EXPECT_EQ(f.radio.checkedKey, L"b");
  EXPECT_EQ(f.Looks(), L"+a+b");
}

TEST(RadioButton, WithoutFindOrLooksOnlyTheKeyMoves) {
  Fixture f;
  // With no find there is no previous window to uncheck, so only onChecked runs and the key still
  // moves from "a" to "b".
  f.radio.find = nullptr;
  f.radio.onUnchecked = nullptr;
  f.Click(L"a");
  f.Click(L"b");
  EXPECT_EQ(f.radio.checkedKey, L"b");
  f.radio.onChecked = nullptr;
  f.Click(L"a");
  EXPECT_EQ(f.radio.checkedKey, L"");  // nothing accepted it
}

}  // namespace
