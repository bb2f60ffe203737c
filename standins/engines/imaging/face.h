#pragma once
// Frontal face detection with a boosted cascade of LBP stumps (the XML cascade
// format of the public OpenCV data files), evaluated over an image pyramid.
#include <filesystem>
#include <vector>

#include "image.h"

namespace imaging {

class FaceCascade {
 public:
  // Throws Error when the file is missing or not an LBP stump cascade.
  static FaceCascade Load(const std::filesystem::path& path);
  // Faces found, largest first, in the image's coordinates.
  std::vector<Rect> Detect(const Image& image) const;

 private:
  struct Feature {
    int x, y, w, h;
  };
  struct Stump {
    int feature;
    int subset[8];
    float leaf[2];
  };
  struct Stage {
    float threshold;
    int first, count;  // range in stumps_
  };
  int windowW_ = 0, windowH_ = 0;
  std::vector<Feature> features_;
  std::vector<Stump> stumps_;
  std::vector<Stage> stages_;

  void Scan(const Image& gray, double factor, std::vector<Rect>& hits) const;
};

// Detections grouped as overlapping clusters; clusters below minNeighbours dropped.
std::vector<Rect> GroupRects(const std::vector<Rect>& rects, int minNeighbours, double eps);

}  // namespace imaging
