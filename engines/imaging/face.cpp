/*
 * Finds faces in a photo with a two-grid anchor network run on 128-pixel squares. Detect converts
 * the image to RGB and, from the whole photo down to squares a quarter of its long side, hands
 * each square to DetectIn. DetectIn resamples the square, runs the network and turns every anchor
 * scoring at least 0.75 into a box with six landmarks in photo coordinates. After each scale,
 * MergeOverlapping merges all detections gathered so far, and the search stops once a merged face
 * is wide enough for the current square.
 */
#include "face.h"

#include <algorithm>
#include <cmath>

#include "resample.h"

namespace imaging {
namespace {

constexpr int kSide = 128;
// A score of 0.75 is a logit of ln 3, about 1.10.
constexpr double kMinScore = 0.75;
constexpr double kMinOverlap = 0.3;
constexpr double kMaxLogit = 100;
constexpr double kSeenShare = 0.25;    // faces this share of the square are seen well
constexpr double kFinestDivision = 4;  // smallest square: the long side / 4

// Output nodes: scores and regressors of the 16x16 grid, then of the 8x8 grid.
const std::vector<std::string> kOutputs = {"Identity", "Identity_2", "Identity_1", "Identity_3"};

struct Grid {
  int cells, anchorsPerCell;
};
// 16*16*2 + 8*8*6 gives 512 + 384 = 896 anchors per square.
constexpr Grid kGrids[2] = {{16, 2}, {8, 6}};

// Intersection over union of the two boxes, 0 when they are disjoint or only touch: two 10x10
// boxes offset by 5 in x share 50 of 150, giving 1/3.
double Overlap(const Face& a, const Face& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  if (w <= 0 || h <= 0)
    return 0;
  const double both = w * h;
  return both / (a.width * a.height + b.width * b.height - both);
}

}  // namespace

FaceDetector FaceDetector::Load(const std::filesystem::path& json) {
  return FaceDetector(Network::Load(json));
}

// Only a 1x128x128x3 input is accepted; any other shape throws Error.
FaceDetector::FaceDetector(Network net) : net_(std::move(net)) {
  if (net_.InputShape() != std::vector<int>{1, kSide, kSide, 3})
    throw Error("face model has an unexpected input");
}

void FaceDetector::DetectIn(const Image& rgb, double left, double top, double side,
                            std::vector<Face>& found) const {
  const Image square = ResampleRegion(rgb, left, top, side, side, kSide, kSide);
  Tensor input({1, kSide, kSide, 3});
  // Maps pixel values 0..255 to -1..1: 0 gives -1 and 255 gives 1.
  for (size_t i = 0; i < input.data.size(); ++i)
    input.data[i] = square.pixels[i] / 127.5f - 1.f;
  const std::vector<Tensor> out = net_.Run(input, kOutputs);
  // Network pixels times scale are photo pixels; a 512-pixel square gives a scale of 4.
  const double scale = side / kSide;
  for (size_t g = 0; g < 2; ++g) {
    const Grid grid = kGrids[g];
    const Tensor& scores = out[2 * g];
    const Tensor& boxes = out[2 * g + 1];
    const size_t anchors = size_t(grid.cells) * grid.cells * grid.anchorsPerCell;
    // Each anchor has one score and 16 regressors: centre offset x and y, width, height, then six
    // landmark x,y pairs.
    if (scores.Size() != anchors || boxes.Size() != anchors * 16)
      throw Error("face model has unexpected outputs");
    for (size_t a = 0; a < anchors; ++a) {
      // The clamp keeps the exponent within ±100.
      const double logit = std::clamp(double(scores.data[a]), -kMaxLogit, kMaxLogit);
      const double score = 1 / (1 + std::exp(-logit));
      if (score < kMinScore)
        continue;
      // A cell's anchors are consecutive and cells run row by row: on the 16 grid, anchor 34 is
      // cell 17, column 1 row 1, centre (12, 12).
      const size_t cell = a / size_t(grid.anchorsPerCell);
      // Anchor centre in input pixels; the regressors are offsets from it.
      const double ax = (double(cell % size_t(grid.cells)) + 0.5) * kSide / grid.cells;
      const double ay = (double(cell / size_t(grid.cells)) + 0.5) * kSide / grid.cells;
      const float* r = &boxes.data[a * 16];
      auto point = [&](int k) {
        return Point{left + (ax + r[4 + 2 * k]) * scale, top + (ay + r[5 + 2 * k]) * scale};
      };
      Face f;
      f.width = r[2] * scale;
      f.height = r[3] * scale;
      // Also drops NaN sizes, since every comparison with NaN is false.
      if (!(f.width > 0 && f.height > 0))
        continue;
      f.x = left + (ax + r[0]) * scale - f.width / 2;
      f.y = top + (ay + r[1]) * scale - f.height / 2;
      f.rightEye = point(0);
      f.leftEye = point(1);
      f.nose = point(2);
      f.mouth = point(3);
      f.rightEar = point(4);
      f.leftEar = point(5);
      f.score = score;
      found.push_back(f);
    }
  }
}

std::vector<Face> FaceDetector::Detect(const Image& image) const {
  const Image rgb = ToRgb(image);
  if (rgb.Empty())
    return {};
  // The whole photo made square (its edge repeated), then squares of half
  // and a quarter of its long side overlapping by half, while the faces found
  // are too small for the network to have seen their peers at that scale.
  std::vector<Face> found, faces;
  const double longSide = std::max(rgb.width, rgb.height);
  // The first pass runs even when the long side is under 128, so a small photo is searched once,
  // upsampled.
  for (double side = longSide; side >= kSide || side == longSide; side /= 2) {
    auto starts = [side](int length) {
      std::vector<double> at;
      // A square at least as long as the photo's side is centred and starts at a negative offset:
      // a 600-high photo in a 1000 square starts at -200.
      if (side >= length)
        return std::vector<double>{(length - side) / 2};
      // Starts step by half a side, and the last one sits flush with the far edge: 1000 wide with
      // side 500 gives 0, 250 and 500.
      for (double p = 0; p + side < length; p += side / 2)
        at.push_back(p);
      at.push_back(length - side);
      return at;
    };
    for (double top : starts(rgb.height))
      for (double left : starts(rgb.width))
        DetectIn(rgb, left, top, side, found);
    // found keeps the detections of every scale, so each merge sees all of them.
    faces = MergeOverlapping(found, kMinOverlap);
    double largest = 0;
    for (const Face& f : faces)
      largest = std::max(largest, f.width);
    // The quarter of the long side is the last scale tried; the 1.01 makes the loop stop there.
    if (largest >= side * kSeenShare || side < longSide / kFinestDivision * 1.01)
      break;
  }
  // Largest area first.
  std::sort(faces.begin(), faces.end(),
            [](const Face& a, const Face& b) { return a.width * a.height > b.width * b.height; });
  return faces;
}

// Greedy: the highest-scoring unused face takes every unused face overlapping it by more than
// minOverlap. It is replaced by their score-weighted mean box and landmarks and keeps its own
// score. Scores 0.9 and 0.8 at x 100 and 110 give x 104.7.
std::vector<Face> MergeOverlapping(std::vector<Face> faces, double minOverlap) {
  std::sort(faces.begin(), faces.end(),
            [](const Face& a, const Face& b) { return a.score > b.score; });
  std::vector<Face> merged;
  std::vector<bool> used(faces.size(), false);
  for (size_t i = 0; i < faces.size(); ++i) {
    if (used[i])
      continue;
    Face sum;
    double weight = 0;
    auto add = [](double& to, double v, double w) { to += v * w; };
    for (size_t j = i; j < faces.size(); ++j) {
      if (used[j] || (j != i && Overlap(faces[i], faces[j]) <= minOverlap))
        continue;
      used[j] = true;
      const Face& f = faces[j];
      const double w = f.score;
      add(sum.x, f.x, w), add(sum.y, f.y, w), add(sum.width, f.width, w);
      add(sum.height, f.height, w);
      Point* to[6] = {&sum.rightEye, &sum.leftEye,  &sum.nose,
                      &sum.mouth,    &sum.rightEar, &sum.leftEar};
      const Point* from[6] = {&f.rightEye, &f.leftEye, &f.nose, &f.mouth, &f.rightEar, &f.leftEar};
      for (int k = 0; k < 6; ++k)
        add(to[k]->x, from[k]->x, w), add(to[k]->y, from[k]->y, w);
      weight += w;
    }
    for (double* v :
         {&sum.x, &sum.y, &sum.width, &sum.height, &sum.rightEye.x, &sum.rightEye.y, &sum.leftEye.x,
          &sum.leftEye.y, &sum.nose.x, &sum.nose.y, &sum.mouth.x, &sum.mouth.y, &sum.rightEar.x,
          &sum.rightEar.y, &sum.leftEar.x, &sum.leftEar.y})
      *v /= weight;
    sum.score = faces[i].score;
    merged.push_back(sum);
  }
  return merged;
}

}  // namespace imaging
