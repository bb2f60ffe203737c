#pragma once
// The person's probability at every pixel, from the selfie segmentation
// network (selfie.json in the models folder), which sees the photo stretched
// to 256x256.
#include <filesystem>

#include "image.h"
#include "network.h"

namespace imaging {

constexpr const char* kPersonModel = "selfie.json";

class PersonSegmenter {
 public:
  // Throws Error when the model is missing, damaged or not a segmenter.
  static PersonSegmenter Load(const std::filesystem::path& json);
  explicit PersonSegmenter(Network net);
  // Probabilities in [0, 1] at the network's 256x256 (the photo stretched).
  Plane Probability(const Image& image) const;

 private:
  Network net_;
};

}  // namespace imaging
