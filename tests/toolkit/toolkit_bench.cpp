// Benchmark (not a test): full layout and paint of a tree of the main
// window's size, timed over repeated runs.
#include <chrono>
#include <cstdio>
#include <string>

#include "test_app.h"

// Builds one tree shaped like the main window, then times 50 runs of layout and paint at 986 ×
// 676.
int main() {
  std::wstring xml =
      L"<window size='-2,-2' layout='vbox' padding='18'>"
      L"<window size='-2,40' skin='#fade'><text pos='10,10'>证件照 Lumidor</text></window>"
      L"<window size='-2,-2' layout='hbox' interval='8'>"
      L"<window size='300,-2' layout='gridLayout' columnCount='3' interval='6'>";
  // Thirty tiles in a three-column grid, each with a skinned image and dotted text.
  for (int i = 0; i < 30; ++i)
    xml +=
        L"<window size='-2,60' skin='#button'><img pos='4,4' size='40,10' skin='#cells'/>"
        L"<text pos='4,20' dotted='1'>规格 " +
        std::to_wstring(i) + L"</text></window>";
  xml += L"</window><window weight='1' height='-2' colorBkgnd='#F4F7FB' layout='vbox'>";
  for (int i = 0; i < 20; ++i)
    xml += L"<text size='-2,20' multiLines='1'>说明文字 line " + std::to_wstring(i) + L"</text>";
  xml += L"</window></window></window>";
  TestTree tree(xml, 986, 676);
  tk::RenderTarget rt(986, 676);
  const int runs = 50;
  auto start = std::chrono::steady_clock::now();
  // Moving the root lays the tree out on each run, and clearing first makes every paint a full
  // frame.
  for (int i = 0; i < runs; ++i) {
    tree.root.Move({0, 0, 986, 676});
    rt.Clear();
    tree.root.PaintTree(rt);
  }
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("layout + paint at 986x676: %.2f ms per frame over %d runs (%s)\n", ms / runs, runs,
              tree.created ? "tree ok" : "TREE FAILED");
  // Exits with 1 when the XML did not build, so a broken tree is not reported as a fast one.
  return tree.created ? 0 : 1;
}
