/*
 * Turns a photo into the person's probability at each pixel. The photo is made RGB if needed,
 * stretched to 256x256, scaled to [0, 1] and run through the network. The network's single-channel
 * output is clamped into a Plane. The constructor checks the input shape once, so Probability only
 * checks the output.
 */
#include "person.h"

#include <algorithm>

#include "resample.h"

namespace imaging {
namespace {

constexpr int kSide = 256;
const char* const kOutput = "activation_10";

}  // namespace

PersonSegmenter PersonSegmenter::Load(const std::filesystem::path& json) {
  return PersonSegmenter(Network::Load(json));
}

PersonSegmenter::PersonSegmenter(Network net) : net_(std::move(net)) {
  if (net_.InputShape() != std::vector<int>{1, kSide, kSide, 3})
    throw Error("person model has an unexpected input");
}

Plane PersonSegmenter::Probability(const Image& image) const {
  // converted stays empty when the photo is already RGB, so no conversion is made; small reads
  // from whichever image has three channels.
  const Image converted = image.channels == 3 ? Image() : ToRgb(image);
  const Image small = Resize(image.channels == 3 ? image : converted, kSide, kSide);
  Tensor input({1, kSide, kSide, 3});
  // The loop relies on small holding 256*256*3 bytes in the same interleaved row order as the
  // tensor, so one flat index serves both.
  for (size_t i = 0; i < input.data.size(); ++i)
    input.data[i] = small.pixels[i] / 255.f;
  const Tensor out = net_.Run(input, {kOutput}).front();
  if (out.shape != std::vector<int>{1, kSide, kSide, 1})
    throw Error("person model has an unexpected output");
  Plane p(kSide, kSide);
  for (size_t i = 0; i < p.values.size(); ++i)
    p.values[i] = std::clamp(out.data[i], 0.f, 1.f);
  return p;
}

}  // namespace imaging
