/*
 * Checks event routing on small trees built from markup by TestTree. A command fired at a button
 * runs its own subscribers, then each parent's, until one returns true. It stops when a handler
 * destroys the sender's branch, and stays at the sender when bubbleUp is false. Routing builds
 * outer > inner > btn (id 7) and records the names of the handlers that ran in `seen`.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_app.h"
#include "toolkit/controls.h"

namespace {

// A parent holding a button; records who saw a command, in order.
struct Routing {
  Routing()
      : tree(
            L"<window name='outer'><window name='inner'><imgbtn name='btn' id='7'/></window>"
            L"</window>",
            100, 100) {
    outer = tree.root.FindChildByName(L"outer");
    inner = tree.root.FindChildByName(L"inner");
    btn = tree.root.FindChildByName2<tk::SImageButton>(L"btn");
  }
  TestTree tree;
  tk::SWindow *outer, *inner;
  tk::SImageButton* btn;
  std::vector<std::string> seen;
};

TEST(Events, CommandBubblesUntilHandled) {
  // A handler returning true stops the bubbling: with inner returning true, outer never runs.
  struct Row {
    const char* name;
    bool btnHandles, innerHandles;
    std::vector<std::string> seen;
  } rows[] = {
      {"nobody handles", false, false, {"btn", "inner", "outer"}},
      {"false lets it go on", false, true, {"btn", "inner"}},
      {"handled at the sender", true, false, {"btn"}},
  };
  for (auto& r : rows) {
    Routing t;
    ASSERT_NE(t.btn, nullptr);
    t.btn->Subscribe(tk::EVT_CMD, [&](tk::EventArgs* e) {
      t.seen.push_back("btn");
      EXPECT_EQ(e->sender, t.btn);
      EXPECT_EQ(e->idFrom, 7);
      EXPECT_EQ(e->nameFrom, L"btn");
      return r.btnHandles;
    });
    t.inner->Subscribe(tk::EVT_CMD, [&](tk::EventArgs*) {
      t.seen.push_back("inner");
      return r.innerHandles;
    });
    t.outer->Subscribe(tk::EVT_CMD, [&](tk::EventArgs*) {
      t.seen.push_back("outer");
      return false;
    });
    t.btn->OnClick();
    EXPECT_EQ(t.seen, r.seen) << r.name;
  }
}

TEST(Events, HandlerDestroyingTheSenderStopsBubbling) {
  Routing t;
  bool outerSeen = false;
  t.btn->Subscribe(tk::EVT_CMD, [&](tk::EventArgs*) {
    // Removing inner also removes btn, the sender, so bubbling is expected to stop there and outer
    // does not see the event.
    t.outer->DestroyChild(t.inner);  // rebuilds the part the click came from
    return false;
  });
  t.outer->Subscribe(tk::EVT_CMD, [&](tk::EventArgs*) {
    outerSeen = true;
    return false;
  });
  t.btn->OnClick();
  EXPECT_EQ(t.outer->GetChildrenCount(), 0u);
  EXPECT_FALSE(outerSeen);
}

TEST(Events, NoBubbleStaysAtSender) {
  Routing t;
  t.outer->Subscribe(tk::EVT_CMD, [&](tk::EventArgs*) {
    t.seen.push_back("outer");
    return true;
  });
  // btn has no subscriber of its own here, so FireEvent is expected to return false, and outer is
  // not asked.
  tk::EventCmd evt(t.btn);
  evt.bubbleUp = false;
  EXPECT_FALSE(t.btn->FireEvent(evt));
  EXPECT_TRUE(t.seen.empty());
}

TEST(Events, ClassTestsAndTypedLookup) {
  Routing t;
  EXPECT_TRUE(t.btn->IsClass(L"imgbtn"));
  EXPECT_TRUE(t.btn->IsClass(L"window"));
  EXPECT_FALSE(t.btn->IsClass(L"text"));
  EXPECT_EQ(t.tree.root.FindChildByName2<tk::SStatic>(L"btn"), nullptr);  // wrong type
  EXPECT_EQ(t.tree.root.FindChildByID(7), t.btn);
}

TEST(Events, CheckAndRadio) {
  TestTree tree(L"<check name='c'/><window><radio name='r1'/><radio name='r2'/></window>", 100,
                100);
  auto* c = tree.root.FindChildByName2<tk::SCheckBox>(L"c");
  auto* r1 = tree.root.FindChildByName2<tk::SRadioBox>(L"r1");
  auto* r2 = tree.root.FindChildByName2<tk::SRadioBox>(L"r2");
  ASSERT_TRUE(c && r1 && r2);
  c->OnClick();
  EXPECT_TRUE(c->IsChecked());
  c->OnClick();
  EXPECT_FALSE(c->IsChecked());
  r1->OnClick();
  // The two radios share a parent, so checking r2 clears r1. The test expects skin state 4 for the
  // checked radio.
  r2->OnClick();
  EXPECT_FALSE(r1->IsChecked());
  EXPECT_TRUE(r2->IsChecked());
  EXPECT_EQ(r2->SkinState(), 4);
}

}  // namespace
