#pragma once
// Face detection with the BlazeFace front-camera network (blazeface-front.json
// in the models folder): squares of the photo (the whole photo made square by
// repeating its edge, then smaller tiles while the faces found are small) are
// seen at 128x128; every anchor of a 16x16 grid (2 per cell) and an 8x8 grid (6 per
// cell) scores a face and regresses its box and six keypoints from the anchor's
// centre. Overlapping detections are merged, weighted by their scores.
#include <filesystem>
#include <vector>

#include "image.h"
#include "network.h"

namespace imaging {

constexpr const char* kFaceModel = "blazeface-front.json";

struct Point {
  double x = 0, y = 0;
};

struct Face {
  // Image coordinates. The person's right eye is on the photo's left.
  double x = 0, y = 0, width = 0, height = 0;  // the box, brows to mouth
  Point rightEye, leftEye, nose, mouth, rightEar, leftEar;
  double score = 0;  // probability of a face
};

class FaceDetector {
 public:
  // Throws Error when the model is missing, damaged or not a face detector.
  static FaceDetector Load(const std::filesystem::path& json);
  explicit FaceDetector(Network net);
  // Faces found, largest first.
  std::vector<Face> Detect(const Image& image) const;

 private:
  Network net_;

  // Detections in the square (left, top, side) of rgb, added to found.
  void DetectIn(const Image& rgb, double left, double top, double side,
                std::vector<Face>& found) const;
};

// Detections merged: each group of boxes overlapping the best remaining one
// (intersection over union above minOverlap) becomes their score-weighted mean.
std::vector<Face> MergeOverlapping(std::vector<Face> faces, double minOverlap);

}  // namespace imaging
