/*
 * Finds frontal faces with a boosted cascade of LBP stumps read from an XML cascade file. Load
 * parses stages, stumps and feature rectangles into three flat vectors, in which each stage names
 * a run of stumps and each stump names a feature by index. Load checks every such index once, so
 * Scan can read them without bounds checks. Detect reduces the photo to at most kWorkSide on its
 * longer side and runs Scan on a pyramid that shrinks by kScaleStep. GroupRects then merges the
 * raw window hits into averaged faces, which Detect scales back to the photo and orders by area.
 */
#include "face.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <sstream>

#include <pugixml.hpp>

#include "resample.h"

namespace imaging {
namespace {

// Bounds both sides of the grey image that Scan sees, which also keeps its 32-bit integral sums
// below 255 * 640 * 640, about 104 million.
constexpr int kWorkSide = 640;  // detection runs on the photo reduced to this side
// Each pyramid level shrinks the grey image by this factor, so the detection window covers about
// 10% more of the image per level.
constexpr double kScaleStep = 1.1;

}  // namespace

FaceCascade FaceCascade::Load(const std::filesystem::path& path) {
  pugi::xml_document doc;
#ifdef _WIN32
  // Windows paths are native wide strings, so they are passed to pugixml without conversion.
  const auto loaded = doc.load_file(path.wstring().c_str());
#else
  const auto loaded = doc.load_file(path.c_str());
#endif
  if (!loaded)
    throw Error("face model missing or unreadable: " + path.filename().u8string());
  const pugi::xml_node cascade = doc.child("opencv_storage").child("cascade");
  if (std::string(cascade.child_value("featureType")) != "LBP")
    throw Error("face model is not an LBP cascade");
  FaceCascade fc;
  fc.windowW_ = atoi(cascade.child_value("width"));
  fc.windowH_ = atoi(cascade.child_value("height"));
  for (pugi::xml_node stage : cascade.child("stages").children("_")) {
    // first is the size of stumps_ before this stage's stumps are appended, so the stage covers
    // stumps_[first, first + count).
    Stage s{float(atof(stage.child_value("stageThreshold"))), int(fc.stumps_.size()), 0};
    for (pugi::xml_node weak : stage.child("weakClassifiers").children("_")) {
      std::istringstream nodes(weak.child_value("internalNodes"));
      std::istringstream leaves(weak.child_value("leafValues"));
      Stump st{};
      int left = 0, right = 0;
      // Only single-split stumps are read: internalNodes must begin with left 0 and right -1, then
      // give the feature index and eight 32-bit words forming a 256-bit set of LBP codes;
      // leafValues give the score for codes inside and outside that set.
      nodes >> left >> right >> st.feature;
      for (int& v : st.subset)
        nodes >> v;
      leaves >> st.leaf[0] >> st.leaf[1];
      if (nodes.fail() || leaves.fail() || left != 0 || right != -1)
        throw Error("face model has an unsupported classifier");
      fc.stumps_.push_back(st);
      ++s.count;
    }
    fc.stages_.push_back(s);
  }
  for (pugi::xml_node f : cascade.child("features").children("_")) {
    std::istringstream rect(f.child_value("rect"));
    Feature feat{};
    rect >> feat.x >> feat.y >> feat.w >> feat.h;
    if (rect.fail())
      throw Error("face model has a broken feature");
    fc.features_.push_back(feat);
  }
  // Checked here once so that Scan can index offsets by st.feature with no bounds check.
  for (const Stump& st : fc.stumps_)
    if (st.feature < 0 || st.feature >= int(fc.features_.size()))
      throw Error("face model refers to a missing feature");
  if (fc.windowW_ <= 0 || fc.windowH_ <= 0 || fc.stages_.empty())
    throw Error("face model is empty");
  return fc;
}

void FaceCascade::Scan(const Image& gray, double factor, std::vector<Rect>& hits) const {
  // Integral image with a zero row and column in front: sum[(y+1)*stride + x+1] holds the total of
  // all pixels at or above y and at or left of x, so any box sum takes four reads and no edge
  // cases.
  const int w = gray.width, h = gray.height, stride = w + 1;
  std::vector<int32_t> sum(size_t(stride) * (h + 1), 0);
  for (int y = 0; y < h; ++y) {
    int32_t row = 0;
    for (int x = 0; x < w; ++x) {
      row += gray.pixels[size_t(y) * w + x];
      sum[size_t(y + 1) * stride + x + 1] = sum[size_t(y) * stride + x + 1] + row;
    }
  }
  // Offsets of the 4x4 grid corners of each feature, relative to the window origin.
  std::vector<std::array<int, 16>> offsets(features_.size());
  for (size_t i = 0; i < features_.size(); ++i) {
    const Feature& f = features_[i];
    // Corner (r, c) lies r cell heights down and c cell widths right, so the 16 corners bound a 3
    // by 3 block of equal cells; corners 5, 6, 9 and 10 frame the centre cell.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        offsets[i][size_t(r * 4 + c)] = (f.y + r * f.h) * stride + f.x + c * f.w;
  }
  // Positions are tried every second pixel while factor is at most 2 and every pixel above it, so
  // in reduced-image pixels the step is 2 to 4 on the first levels and equal to factor after them.
  const int step = factor > 2 ? 1 : 2;
  for (int y = 0; y + windowH_ <= h; y += step) {
    for (int x = 0; x + windowW_ <= w; x += step) {
      const int32_t* base = &sum[size_t(y) * stride + x];
      bool face = true;
      for (const Stage& stage : stages_) {
        float total = 0;
        for (int k = stage.first; k < stage.first + stage.count; ++k) {
          const Stump& st = stumps_[size_t(k)];
          const auto& p = offsets[size_t(st.feature)];
          // block(a, b, c, d) is the box sum with a top-left, b top-right, c bottom-left and d
          // bottom-right corner.
          auto block = [&](int a, int b, int c, int d) {
            return base[p[size_t(a)]] - base[p[size_t(b)]] - base[p[size_t(c)]] +
                   base[p[size_t(d)]];
          };
          const int32_t centre = block(5, 6, 9, 10);
          // The eight neighbour cells, clockwise from the top-left one, each set one bit when
          // their sum is at least the centre's: brighter cells only along the top row give 128 +
          // 64 + 32 = 224.
          const int code =
              (block(0, 1, 4, 5) >= centre ? 128 : 0) | (block(1, 2, 5, 6) >= centre ? 64 : 0) |
              (block(2, 3, 6, 7) >= centre ? 32 : 0) | (block(6, 7, 10, 11) >= centre ? 16 : 0) |
              (block(10, 11, 14, 15) >= centre ? 8 : 0) | (block(9, 10, 13, 14) >= centre ? 4 : 0) |
              (block(8, 9, 12, 13) >= centre ? 2 : 0) | (block(4, 5, 8, 9) >= centre ? 1 : 0);
          // code >> 5 picks one of the eight words and code & 31 the bit in it; code 224 is word
          // 7, bit 0. A set bit adds leaf[0], a clear one leaf[1].
          total += (st.subset[code >> 5] & (1 << (code & 31))) ? st.leaf[0] : st.leaf[1];
        }
        // A window is rejected at the first stage whose sum falls below its threshold; only
        // windows that pass every stage become hits.
        if (total < stage.threshold) {
          face = false;
          break;
        }
      }
      // Multiplying by factor maps this level's window to the reduced grey image, which Detect
      // later scales by reduce.
      if (face)
        hits.push_back({int(std::lround(x * factor)), int(std::lround(y * factor)),
                        int(std::lround(windowW_ * factor)), int(std::lround(windowH_ * factor))});
    }
  }
}

std::vector<Rect> FaceCascade::Detect(const Image& image) const {
  Image gray = ToGray(image);
  // reduce is at least 1, so small photos are never enlarged; a 3000 by 2000 photo gives 3000 /
  // 640 = 4.6875 and is reduced to 640 by 426.
  const double reduce = std::max(1.0, double(std::max(gray.width, gray.height)) / kWorkSide);
  if (reduce > 1)
    gray =
        Resize(gray, std::max(1, int(gray.width / reduce)), std::max(1, int(gray.height / reduce)));
  std::vector<Rect> hits;
  // Level k scans gray shrunk by 1.1^k; the loop stops at the first level the window no longer
  // fits, so an image smaller than the window yields no faces.
  for (double factor = 1;; factor *= kScaleStep) {
    const int w = int(gray.width / factor), h = int(gray.height / factor);
    if (w < windowW_ || h < windowH_)
      break;
    Scan(factor == 1 ? gray : Resize(gray, w, h), factor, hits);
  }
  // A face needs at least three similar window hits; smaller clusters are dropped.
  std::vector<Rect> faces = GroupRects(hits, 3, 0.2);
  // Scaling back truncates, so x, y, width and height can each lose under one photo pixel.
  for (Rect& r : faces)
    r = {int(r.x * reduce), int(r.y * reduce), int(r.width * reduce), int(r.height * reduce)};
  std::sort(faces.begin(), faces.end(),
            [](const Rect& a, const Rect& b) { return a.width * a.height > b.width * b.height; });
  return faces;
}

// Union-find clustering: every similar pair joins its two sets, so similarity chains and one
// cluster can hold rectangles that are not directly similar.
std::vector<Rect> GroupRects(const std::vector<Rect>& rects, int minNeighbours, double eps) {
  const size_t n = rects.size();
  std::vector<size_t> parent(n);
  std::iota(parent.begin(), parent.end(), size_t(0));
  auto find = [&](size_t i) {
    // Path halving: each step links i to its grandparent, keeping later finds short.
    while (parent[i] != i)
      i = parent[i] = parent[parent[i]];
    return i;
  };
  auto similar = [eps](const Rect& a, const Rect& b) {
    // The tolerance follows the smaller rectangle: eps 0.2 with two 50 by 50 boxes gives 0.2 * 100
    // * 0.5 = 10, so all four edges must lie within 10 pixels.
    const double delta = eps * (std::min(a.width, b.width) + std::min(a.height, b.height)) * 0.5;
    return std::abs(a.x - b.x) <= delta && std::abs(a.y - b.y) <= delta &&
           std::abs(a.x + a.width - b.x - b.width) <= delta &&
           std::abs(a.y + a.height - b.y - b.height) <= delta;
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (similar(rects[i], rects[j]))
        parent[find(i)] = find(j);
  struct Acc {
    double x = 0, y = 0, w = 0, h = 0;
    int count = 0;
  };
  std::vector<Acc> acc(n);
  for (size_t i = 0; i < n; ++i) {
    // Each rectangle is summed into the slot of its set's root; slots of non-roots keep a zero
    // count.
    Acc& a = acc[find(i)];
    a.x += rects[i].x, a.y += rects[i].y, a.w += rects[i].width, a.h += rects[i].height;
    ++a.count;
  }
  std::vector<Rect> out;
  // count > 0 skips the empty non-root slots even when minNeighbours is 0 or less; adding 0.5
  // rounds the averages of non-negative values to nearest, and clusters come out in order of their
  // root's index.
  for (const Acc& a : acc)
    if (a.count >= minNeighbours && a.count > 0)
      out.push_back({int(a.x / a.count + 0.5), int(a.y / a.count + 0.5), int(a.w / a.count + 0.5),
                     int(a.h / a.count + 0.5)});
  return out;
}

}  // namespace imaging
