#include "matte.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "max_flow.h"
#include "parallel.h"
#include "resample.h"

namespace imaging {
namespace {

constexpr int kWorkSide = 400;
constexpr int kClusters = 5;
constexpr int kRefineSide = 768;
// Energies in nats, scaled to integer capacities.
constexpr float kScale = 16.f;
constexpr float kSmoothness = 50.f;
constexpr float kBandShare = 0.025f;    // unsure band each side of the network's edge
constexpr float kNetworkWeight = 1.5f;  // nats per unit of the network's log-odds
constexpr int kOpening = 2;
constexpr float kSureBackground = 0.1f;  // the network's probability of the person
constexpr int kStep = 12;                // RGB distance between neighbours of one smooth region
constexpr int kNear = 20;                // RGB distance of a colour to another that it is taken for
constexpr float kUnmixContrast = 40.f;   // background and person colours apart
constexpr double kColourReach = 0.015;   // of the long side: the local mean colours' radius

// nats >= 0.
int32_t Capacity(float nats) {
  return int32_t(std::min(nats, 1e5f) * kScale + 0.5f);
}

enum Label : uint8_t { kUnknown = 0, kBackground = 1, kPerson = 2 };

// Squared RGB distance of two pixels.
int SquaredDistance(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int ch = 0; ch < 3; ++ch)
    d += (int(a[ch]) - b[ch]) * (int(a[ch]) - b[ch]);
  return d;
}

// Mixture of diagonal Gaussians fitted by k-means; cost() is the negative
// log-likelihood of the best component.
struct ColourModel {
  struct Component {
    float mean[3];
    float invVar[3];
    float bias;  // log normaliser and weight
  };
  std::vector<Component> parts;

  void Fit(const std::vector<std::array<float, 3>>& samples) {
    parts.clear();
    if (samples.empty())
      return;
    const int k = std::min<int>(kClusters, int(samples.size()));
    std::vector<std::array<float, 3>> centres(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i)
      centres[size_t(i)] = samples[samples.size() * size_t(i) / size_t(k)];
    std::vector<int> owner(samples.size(), 0);
    for (int iter = 0; iter < 8; ++iter) {
      for (size_t s = 0; s < samples.size(); ++s) {
        float best = 1e30f;
        for (int c = 0; c < k; ++c) {
          float d = 0;
          for (int ch = 0; ch < 3; ++ch)
            d += (samples[s][size_t(ch)] - centres[size_t(c)][size_t(ch)]) *
                 (samples[s][size_t(ch)] - centres[size_t(c)][size_t(ch)]);
          if (d < best)
            best = d, owner[s] = c;
        }
      }
      std::vector<std::array<double, 4>> acc(size_t(k), {0, 0, 0, 0});
      for (size_t s = 0; s < samples.size(); ++s) {
        auto& a = acc[size_t(owner[s])];
        for (int ch = 0; ch < 3; ++ch)
          a[size_t(ch)] += samples[s][size_t(ch)];
        a[3] += 1;
      }
      for (int c = 0; c < k; ++c)
        if (acc[size_t(c)][3] > 0)
          for (int ch = 0; ch < 3; ++ch)
            centres[size_t(c)][size_t(ch)] = float(acc[size_t(c)][size_t(ch)] / acc[size_t(c)][3]);
    }
    std::vector<std::array<double, 4>> var(size_t(k), {0, 0, 0, 0});
    for (size_t s = 0; s < samples.size(); ++s) {
      auto& v = var[size_t(owner[s])];
      for (int ch = 0; ch < 3; ++ch) {
        const double d = samples[s][size_t(ch)] - centres[size_t(owner[s])][size_t(ch)];
        v[size_t(ch)] += d * d;
      }
      v[3] += 1;
    }
    for (int c = 0; c < k; ++c) {
      const double n = var[size_t(c)][3];
      if (n <= 0)
        continue;
      Component comp{};
      double logDet = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const double v = std::max(25.0, var[size_t(c)][size_t(ch)] / n);
        comp.mean[ch] = centres[size_t(c)][size_t(ch)];
        comp.invVar[ch] = float(0.5 / v);
        logDet += 0.5 * std::log(v);
      }
      comp.bias = float(logDet - std::log(n / double(samples.size())));
      parts.push_back(comp);
    }
  }

  float Cost(const uint8_t* px) const {
    float best = 1e30f;
    for (const Component& c : parts) {
      float e = c.bias;
      for (int ch = 0; ch < 3; ++ch) {
        const float d = px[ch] - c.mean[ch];
        e += d * d * c.invVar[ch];
      }
      best = std::min(best, e);
    }
    return best;
  }
};

std::vector<std::array<float, 3>> Samples(const Image& img, const std::vector<uint8_t>& labels,
                                          Label want) {
  std::vector<std::array<float, 3>> out;
  size_t count = 0;
  for (uint8_t l : labels)
    count += l == want;
  const size_t stride = std::max<size_t>(1, count / 6000);
  size_t seen = 0;
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == want && seen++ % stride == 0)
      out.push_back(
          {float(img.pixels[i * 3]), float(img.pixels[i * 3 + 1]), float(img.pixels[i * 3 + 2])});
  return out;
}

// Pixels reachable from the seeds through steps between 4-connected
// neighbours i -> j that linked(i, j) allows.
template <class Linked>
std::vector<uint8_t> Reachable(const std::vector<size_t>& seeds, int w, int h, Linked linked) {
  std::vector<uint8_t> seen(size_t(w) * h, 0);
  std::deque<size_t> queue;
  for (size_t s : seeds)
    if (!seen[s])
      seen[s] = 1, queue.push_back(s);
  while (!queue.empty()) {
    const size_t i = queue.front();
    queue.pop_front();
    const int x = int(i % size_t(w)), y = int(i / size_t(w));
    const size_t next[4] = {x > 0 ? i - 1 : i, x + 1 < w ? i + 1 : i, y > 0 ? i - size_t(w) : i,
                            y + 1 < h ? i + size_t(w) : i};
    for (size_t j : next)
      if (!seen[j] && linked(i, j))
        seen[j] = 1, queue.push_back(j);
  }
  return seen;
}

// Pixels of mask reachable from the seeds of mask through mask.
std::vector<uint8_t> Reachable(const std::vector<uint8_t>& mask, std::vector<size_t> seeds, int w,
                               int h) {
  seeds.erase(std::remove_if(seeds.begin(), seeds.end(), [&mask](size_t s) { return !mask[s]; }),
              seeds.end());
  return Reachable(seeds, w, h, [&mask](size_t, size_t j) { return mask[j] != 0; });
}

// Contrast-sensitive links between 8-connected neighbours: cheap to cut
// across a colour edge, dear inside a smooth region.
struct Cut {
  struct Link {
    int from, to;
    int32_t weight;
  };
  std::vector<Link> links;
};

// fn(a, b, k) for every link of a w x h grid from pixel a to pixel b; k < 2
// for a straight one, in a fixed order.
template <class Fn>
void ForEachLink(int w, int h, Fn fn) {
  const int offsets[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) {
        const int nx = x + offsets[k][0], ny = y + offsets[k][1];
        if (nx >= 0 && nx < w && ny < h)
          fn(size_t(y) * w + x, size_t(ny) * w + nx, k);
      }
}

// Links with at least one end where keep is set; the contrast scale comes
// from every link of the image.
Cut CutGraph(const Image& img, const std::vector<uint8_t>& keep) {
  const int w = img.width, h = img.height;
  // Counted first: grown by doubling, the lists would touch twice the pages.
  size_t kept = 0;
  ForEachLink(w, h, [&](size_t a, size_t b, int) { kept += keep[a] || keep[b]; });
  Cut cut;
  std::vector<float> squared;
  cut.links.reserve(kept);
  squared.reserve(kept);
  double total = 0;
  size_t count = 0;
  ForEachLink(w, h, [&](size_t a, size_t b, int k) {
    float d = 0;
    for (size_t ch = 0; ch < 3; ++ch) {
      const float v = float(img.pixels[a * 3 + ch]) - img.pixels[b * 3 + ch];
      d += v * v;
    }
    total += d;
    ++count;
    if (!keep[a] && !keep[b])
      return;
    squared.push_back(k < 2 ? d : -d);  // negative: a diagonal link
    cut.links.push_back({int(a), int(b), 0});
  });
  const double beta = 0.5 * double(count) / std::max(1.0, total);
  for (size_t i = 0; i < squared.size(); ++i) {
    const float weight = kSmoothness * FastExp(-float(beta) * std::abs(squared[i]));
    cut.links[i].weight = Capacity(squared[i] < 0 ? weight / 1.4142f : weight);
  }
  return cut;
}

// v replaced by its mean over the (2r+1)^2 square around each pixel, of what
// lies inside the image: running sums along the rows, then down the columns.
// In place, as every plane here is large and its fresh pages are dear.
void BoxFilter(std::vector<float>& v, int w, int h, int r) {
  const std::vector<float>& src = v;
  std::vector<float> rows(src.size());
  // Four rows at a time: their running sums are independent chains.
  constexpr int kLanes = 4;
  ParallelFor((h + kLanes - 1) / kLanes, 16, [&](int begin, int end) {
    for (int y0 = begin * kLanes; y0 < std::min(h, end * kLanes); y0 += kLanes) {
      const int lanes = std::min(kLanes, h - y0);
      const float* s[kLanes];
      float* o[kLanes];
      double sum[kLanes] = {};
      for (int k = 0; k < kLanes; ++k) {
        const int y = y0 + std::min(k, lanes - 1);  // spare lanes repeat the last row
        s[k] = &src[size_t(y) * w];
        o[k] = &rows[size_t(y) * w];
      }
      for (int x = 0; x < std::min(r, w); ++x)
        for (int k = 0; k < kLanes; ++k)
          sum[k] += s[k][x];
      for (int x = 0; x < w; ++x) {
        for (int k = 0; k < kLanes; ++k) {
          if (x + r < w)
            sum[k] += s[k][x + r];
          if (x - r - 1 >= 0)
            sum[k] -= s[k][x - r - 1];
          o[k][x] = float(sum[k]);
        }
      }
    }
  });
  std::vector<float>& out = v;
  // Down the columns, in strips of columns.
  ParallelFor(w, 64, [&](int x0, int x1) {
    const size_t n = size_t(x1 - x0);
    std::vector<float> perWidth(n);  // 1 / the window's width
    for (int x = x0; x < x1; ++x)
      perWidth[size_t(x - x0)] = 1.f / float(std::min(w, x + r + 1) - std::max(0, x - r));
    std::vector<double> column(n, 0.0);
    for (int y = 0; y < std::min(r, h); ++y) {
      const float* in = &rows[size_t(y) * w + x0];
      for (size_t x = 0; x < n; ++x)
        column[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
      if (y + r < h) {
        const float* in = &rows[size_t(y + r) * w + x0];
        for (size_t x = 0; x < n; ++x)
          column[x] += in[x];
      }
      if (y - r - 1 >= 0) {
        const float* in = &rows[size_t(y - r - 1) * w + x0];
        for (size_t x = 0; x < n; ++x)
          column[x] -= in[x];
      }
      const float perHeight = 1.f / float(std::min(h, y + r + 1) - std::max(0, y - r));
      float* o = &out[size_t(y) * w + x0];
      for (size_t x = 0; x < n; ++x)
        o[x] = float(column[x]) * perWidth[x] * perHeight;
    }
  });
}

// Thin spurs and specks off (erosion then dilation by a square of radius r).
std::vector<uint8_t> Open(const std::vector<uint8_t>& mask, int w, int h, int r) {
  std::vector<float> v(mask.begin(), mask.end());
  BoxFilter(v, w, h, r);
  for (float& x : v)
    x = x > 0.999f ? 1.f : 0.f;
  BoxFilter(v, w, h, r);
  std::vector<uint8_t> out(mask.size());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = v[i] > 0.001f;
  return out;
}

// Pixels next to the sure background take the share of the local person
// colour that their own colour shows (between the mean colours of the sure
// background and of the person further in), so background seen between
// strands of hair or left in a coarse edge stays out.
void Unmix(const Image& rgb, Plane& alpha, int radius) {
  const int w = alpha.width, h = alpha.height;
  const size_t n = alpha.values.size();
  // Sure background and sure person further in, and their shares around each
  // pixel; the mean colours are then taken a channel at a time, and only
  // where a pixel may change is anything kept of them.
  std::vector<uint8_t> sure[2] = {std::vector<uint8_t>(n), std::vector<uint8_t>(n)};
  std::vector<uint8_t> nearBackground(n);
  std::vector<float> share[2];
  share[0].resize(n);
  for (size_t i = 0; i < n; ++i)
    share[0][i] = sure[0][i] = alpha.values[i] <= 0.02f;
  BoxFilter(share[0], w, h, radius);
  for (size_t i = 0; i < n; ++i) {
    nearBackground[i] = share[0][i] > 0;
    sure[1][i] = alpha.values[i] >= 0.98f && !nearBackground[i];
  }
  for (int side = 0; side < 2; ++side) {
    share[side].resize(n);
    for (size_t i = 0; i < n; ++i)
      share[side][i] = sure[side][i];
    BoxFilter(share[side], w, h, radius * 2);
  }
  std::vector<size_t> edge;
  for (size_t i = 0; i < n; ++i)
    if (alpha.values[i] > 0.02f && nearBackground[i] && share[0][i] > 0 && share[1][i] > 0)
      edge.push_back(i);
  std::vector<float> along(edge.size()), length(edge.size()), lighter(edge.size()),
      apart(edge.size());
  std::vector<float> sum[2] = {std::vector<float>(n), std::vector<float>(n)};
  for (size_t ch = 0; ch < 3; ++ch) {
    for (int side = 0; side < 2; ++side) {
      for (size_t i = 0; i < n; ++i)
        sum[side][i] = float(sure[side][i]) * rgb.pixels[i * 3 + ch];
      BoxFilter(sum[side], w, h, radius * 2);
    }
    for (size_t k = 0; k < edge.size(); ++k) {
      const size_t i = edge[k];
      const float b = sum[0][i] / share[0][i], f = sum[1][i] / share[1][i];
      along[k] += (rgb.pixels[i * 3 + ch] - b) * (f - b);
      length[k] += (f - b) * (f - b);
      lighter[k] += b - f;
      apart[k] += (rgb.pixels[i * 3 + ch] - f) * (rgb.pixels[i * 3 + ch] - f);
    }
  }
  // The sure background's colour nearest to a pixel's own, in a window of
  // half the radius.
  auto nearestBackground = [&](size_t i) {
    const int x = int(i % size_t(w)), y = int(i / size_t(w)), r = std::max(1, radius / 2);
    int best = 1 << 30;
    for (int ny = std::max(0, y - r); ny <= std::min(h - 1, y + r); ++ny)
      for (int nx = std::max(0, x - r); nx <= std::min(w - 1, x + r); ++nx) {
        const size_t j = size_t(ny) * w + nx;
        if (sure[0][j])
          best = std::min(best, SquaredDistance(&rgb.pixels[i * 3], &rgb.pixels[j * 3]));
      }
    return best;
  };
  for (size_t k = 0; k < edge.size(); ++k) {
    // Only before a lighter background: dark hair before a dark one has
    // nearly the background's colour and would be lost.
    float& a = alpha.values[edge[k]];
    if (length[k] >= kUnmixContrast * kUnmixContrast && lighter[k] > 0)
      a = std::min(a, std::clamp(2 * along[k] / length[k], 0.f, 1.f));
    // Outside the cut, a pixel of a colour of the background close by and
    // far from the person's is background, whichever is lighter: the filter
    // copies a grille's bars and holes or a window's edge next to the cut
    // into the alpha, where they show as specks or a faint rectangle.
    // Inside the cut (a grille's cell that it took in), only a colour much
    // further from the person's, as hair may have the colour of the wall.
    const float far = a < 0.5f ? 2 * kNear : 4 * kNear;
    if (a > 0 && apart[k] > far * far && nearestBackground(edge[k]) < kNear * kNear)
      a = 0;
  }
}

}  // namespace

Plane GuidedFilter(const Image& guideGray, const Plane& p, int radius, float eps) {
  const int w = p.width, h = p.height;
  const size_t n = size_t(w) * h;
  // Five planes at most: I is read from the guide when needed, each box
  // filter works in place, a and b take the places of the means of I p and
  // I I, and the result that of the mean of p.
  auto I = [&guideGray](size_t i) { return guideGray.pixels[i] / 255.f; };
  std::vector<float> meanI(n), meanP = p.values, meanIp(n), meanII(n);
  for (size_t i = 0; i < n; ++i) {
    meanI[i] = I(i);
    meanIp[i] = I(i) * p.values[i];
    meanII[i] = I(i) * I(i);
  }
  BoxFilter(meanI, w, h, radius);
  BoxFilter(meanP, w, h, radius);
  BoxFilter(meanIp, w, h, radius);
  BoxFilter(meanII, w, h, radius);
  std::vector<float>&a = meanIp, &b = meanII, &guided = meanI;
  for (size_t i = 0; i < n; ++i) {
    const float var = meanII[i] - meanI[i] * meanI[i];
    const float ai = (meanIp[i] - meanI[i] * meanP[i]) / (var + eps);
    b[i] = meanP[i] - ai * meanI[i];
    a[i] = ai;
    guided[i] = var / (var + eps);
  }
  BoxFilter(a, w, h, radius);
  BoxFilter(b, w, h, radius);
  BoxFilter(guided, w, h, radius);
  Plane out;
  out.width = w, out.height = h;
  out.values = std::move(meanP);
  for (size_t i = 0; i < n; ++i)
    out.values[i] = guided[i] * (a[i] * I(i) + b[i]) + (1 - guided[i]) * p.values[i];
  return out;
}

namespace {

// The matte at the refine size, with the photo at that size.
struct Refined {
  Image colour;
  Plane alpha;
};

// The background's colours: those of its seeds, and those of the band where
// the network is sure of background that the person's colours would claim
// (a window just beside the head, which no seed reaches) unless the band
// continues a colour of the person without an edge there (a hat's brim
// that the network leaves out).
ColourModel BackgroundColours(const Image& small, const std::vector<uint8_t>& seeds,
                              const Plane& person, const std::vector<size_t>& personSeeds,
                              const ColourModel& personColours) {
  ColourModel model;
  model.Fit(Samples(small, seeds, kBackground));
  if (model.parts.empty() || personColours.parts.empty())
    return model;
  const auto continued = Reachable(personSeeds, small.width, small.height, [&](size_t i, size_t j) {
    return seeds[j] == kUnknown &&
           SquaredDistance(&small.pixels[i * 3], &small.pixels[j * 3]) < kStep * kStep;
  });
  std::vector<uint8_t> claimed(seeds.size(), kUnknown);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const uint8_t* px = &small.pixels[i * 3];
    if (seeds[i] == kUnknown && person.values[i] < kSureBackground && !continued[i] &&
        personColours.Cost(px) < model.Cost(px))
      claimed[i] = kBackground;
  }
  // Each part weighted by its share of all the samples' pixels.
  const double seen = double(std::count(seeds.begin(), seeds.end(), kBackground)),
               added = double(std::count(claimed.begin(), claimed.end(), kBackground));
  ColourModel more;
  more.Fit(Samples(small, claimed, kBackground));
  for (auto& part : model.parts)
    part.bias += float(std::log((seen + added) / seen));
  for (auto& part : more.parts)
    part.bias += float(std::log((seen + added) / added));
  model.parts.insert(model.parts.end(), more.parts.begin(), more.parts.end());
  return model;
}

Refined RefineMatte(const Image& rgb, const Plane& personIn) {
  // The edge is refined at up to kRefineSide (the result is a document photo
  // far smaller than that), then scaled to the photo; the cut works smaller still.
  const double refineScale = std::min(1.0, double(kRefineSide) / std::max(rgb.width, rgb.height));
  const int rw = std::max(1, int(rgb.width * refineScale)),
            rh = std::max(1, int(rgb.height * refineScale));
  const Image colour = refineScale < 1 ? Resize(rgb, rw, rh) : rgb;
  const double reduce = std::max(1.0, double(std::max(rw, rh)) / kWorkSide);
  const int w = std::max(1, int(rw / reduce)), h = std::max(1, int(rh / reduce));
  const Image small = Resize(colour, w, h);
  const Plane person = ResizePlane(personIn, w, h);

  // Seeds: the network's inside and outside away from its edge; the band
  // between is left to colour, the network's belief and the contrast links.
  const int band = std::max(2, int(std::lround(std::max(w, h) * kBandShare)));
  std::vector<float> inside(person.values.size());
  for (size_t i = 0; i < inside.size(); ++i)
    inside[i] = person.values[i] >= 0.5f;
  std::vector<float>& share = inside;
  BoxFilter(share, w, h, band);
  std::vector<uint8_t> seeds(inside.size(), kUnknown);
  std::vector<size_t> personSeeds, backgroundSeeds;
  for (size_t i = 0; i < seeds.size(); ++i) {
    if (share[i] > 0.999f)
      seeds[i] = kPerson, personSeeds.push_back(i);
    else if (share[i] < 0.001f)
      seeds[i] = kBackground, backgroundSeeds.push_back(i);
  }

  std::vector<uint8_t> unsure(seeds.size());
  for (size_t i = 0; i < seeds.size(); ++i)
    unsure[i] = seeds[i] == kUnknown;
  const Cut cut = CutGraph(small, unsure);
  std::vector<uint8_t> mask(seeds.size(), 0);
  for (size_t i = 0; i < mask.size(); ++i)
    mask[i] = seeds[i] == kPerson;
  ColourModel personColours;
  personColours.Fit(Samples(small, seeds, kPerson));
  const ColourModel backgroundColours =
      BackgroundColours(small, seeds, person, personSeeds, personColours);
  if (!personColours.parts.empty() && !backgroundColours.parts.empty()) {
    // Only the band goes into the graph: a link to a seed becomes a terminal
    // capacity of its unknown end, and links between seeds are never cut.
    // The band's pixels are the graph's nodes, numbered in pixel order.
    std::vector<int> node(seeds.size(), -1);
    int nodes = 0;
    for (size_t i = 0; i < seeds.size(); ++i)
      if (seeds[i] == kUnknown)
        node[i] = nodes++;
    std::vector<int32_t> toSource(size_t(nodes), 0), toSink(size_t(nodes), 0);
    for (size_t i = 0; i < seeds.size(); ++i) {
      if (seeds[i] != kUnknown)
        continue;
      // Source capacity: the cost of calling the pixel background; sink: person.
      const float p = std::clamp(person.values[i], 0.01f, 0.99f);
      const float prior = kNetworkWeight * std::log(p / (1 - p));  // > 0: the network says person
      const float asPerson = personColours.Cost(&small.pixels[i * 3]) - std::min(prior, 0.f);
      const float asBackground =
          backgroundColours.Cost(&small.pixels[i * 3]) + std::max(prior, 0.f);
      const float low = std::min(asPerson, asBackground);
      toSource[size_t(node[i])] = Capacity(asBackground - low);
      toSink[size_t(node[i])] = Capacity(asPerson - low);
    }
    const size_t edges =
        size_t(std::count_if(cut.links.begin(), cut.links.end(), [&](const Cut::Link& l) {
          return node[size_t(l.from)] >= 0 && node[size_t(l.to)] >= 0;
        }));
    MaxFlow flow(nodes, edges);
    for (const Cut::Link& l : cut.links) {
      const int a = node[size_t(l.from)], b = node[size_t(l.to)];
      if (a >= 0 && b >= 0)
        flow.AddEdge(a, b, l.weight, l.weight);
      else if (a >= 0)
        (seeds[size_t(l.to)] == kPerson ? toSource : toSink)[size_t(a)] += l.weight;
      else if (b >= 0)
        (seeds[size_t(l.from)] == kPerson ? toSource : toSink)[size_t(b)] += l.weight;
    }
    for (int i = 0; i < nodes; ++i)
      flow.AddTerminal(i, toSource[size_t(i)], toSink[size_t(i)]);
    flow.Solve();
    for (size_t i = 0; i < mask.size(); ++i)
      mask[i] = node[i] >= 0 ? flow.SourceSide(node[i]) : seeds[i] == kPerson;
    mask = Reachable(Open(mask, w, h, kOpening), personSeeds, w, h);
    // Holes are filled unless the network saw background in them (the gap
    // between an arm and the body).
    std::vector<uint8_t> inverse(mask.size());
    std::vector<size_t> outsideSeeds = backgroundSeeds;
    for (size_t i = 0; i < mask.size(); ++i) {
      inverse[i] = !mask[i];
      const int x = int(i % size_t(w)), y = int(i / size_t(w));
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
        outsideSeeds.push_back(i);
    }
    const auto outside = Reachable(inverse, outsideSeeds, w, h);
    for (size_t i = 0; i < mask.size(); ++i)
      mask[i] = !outside[i];
  }

  Plane coarse(w, h);
  for (size_t i = 0; i < mask.size(); ++i)
    coarse.values[i] = mask[i] ? 1.f : 0.f;
  Plane alpha = ResizePlane(coarse, rw, rh);
  const int radius = std::max(2, int(std::lround(std::min(rw, rh) / 120.0)));
  // The filter copies the photo's structure near the edge into the alpha;
  // where the network sees background, beyond two pixels of the work image
  // outside the cut, that is background (window bars beside the head), not a
  // faint copy of it.
  // (Decided before the filter, so that its planes are free for the filter's.)
  std::vector<uint8_t> kept(alpha.values.size());
  {
    std::vector<float> nearCut(alpha.values.size());
    for (size_t i = 0; i < nearCut.size(); ++i)
      nearCut[i] = alpha.values[i] > 0.5f;
    BoxFilter(nearCut, rw, rh, std::max(1, int(std::lround(2.0 * rw / w))));
    ResizePlaneRows(personIn, rw, rh, [&](int y, float* network) {
      for (size_t x = 0, i = size_t(y) * rw; x < size_t(rw); ++x, ++i)
        kept[i] = nearCut[i] > 0 || network[x] >= 0.5f;
    });
  }
  alpha = GuidedFilter(ToGray(colour), alpha, radius, 1e-3f);
  for (size_t i = 0; i < alpha.values.size(); ++i)
    alpha.values[i] = kept[i] ? std::clamp(alpha.values[i], 0.f, 1.f) : 0.f;
  Unmix(colour, alpha, radius * 2);
  return Refined{colour, std::move(alpha)};
}

// A row of the refined matte brought to the photo's size: nearly sure values
// become sure.
void Settle(float* row, int width) {
  for (int x = 0; x < width; ++x)
    row[x] = row[x] < 0.02f ? 0.f : row[x] > 0.98f ? 1.f : row[x];
}

// The refined matte at the photo's size.
Plane FullSize(const Refined& refined, int width, int height) {
  Plane alpha(width, height);
  ResizePlaneRows(refined.alpha, width, height, [&alpha](int y, float* row) {
    Settle(row, alpha.width);
    std::copy(row, row + alpha.width, &alpha.values[size_t(y) * alpha.width]);
  });
  return alpha;
}

}  // namespace

Plane EstimateMatte(const Image& rgbIn, const Plane& person) {
  const Image rgb = ToRgb(rgbIn);
  return FullSize(RefineMatte(rgb, person), rgb.width, rgb.height);
}

namespace {

// Bounds of the alpha a photo pixel settles from (Settle), kept slightly
// inside so that a weighted mean's rounding cannot cross them.
constexpr float kSettlesToZero = 0.0199f, kSettlesToOne = 0.9801f;

// The refine-size pixels an edge pixel of the photo may take its mean
// colours from, numbered in pixel order (notAsked for the others). A photo
// pixel's alpha is a weighted mean of refine-size pixels within reach of the
// one it asks, so it settles to 0 or 1 unless one of them lies above
// kSettlesToZero and one below kSettlesToOne.
std::vector<int32_t> AskedPixels(const Plane& alpha, int reach, int32_t notAsked) {
  const int w = alpha.width, h = alpha.height;
  const size_t m = alpha.values.size();
  std::vector<int32_t> index(m);
  std::vector<float> near(m);  // one plane for both tests
  for (size_t i = 0; i < m; ++i)
    near[i] = alpha.values[i] > kSettlesToZero;
  BoxFilter(near, w, h, reach);
  for (size_t i = 0; i < m; ++i)
    index[i] = near[i] > 0 ? 0 : notAsked;
  for (size_t i = 0; i < m; ++i)
    near[i] = alpha.values[i] < kSettlesToOne;
  BoxFilter(near, w, h, reach);
  int32_t next = 0;
  for (size_t i = 0; i < m; ++i)
    index[i] = index[i] == 0 && near[i] > 0 ? next++ : notAsked;
  return index;
}

}  // namespace

CutOutRows::CutOutRows(const Image& rgb, const Plane& person)
    : converted_(rgb.channels == 3 ? Image() : ToRgb(rgb)),
      rgb_(rgb.channels == 3 ? rgb : converted_) {
  Refined refined = RefineMatte(rgb_, person);
  const Image& small = refined.colour;
  const int w = small.width, h = small.height;
  scale_ = double(w) / rgb_.width;
  // A photo row asks the refine-size row of its own at the horizontal scale,
  // which drifts from the vertical one by up to this many rows.
  const int drift = int(std::ceil(std::abs(rgb_.height * scale_ - h)));
  meansAt_ = AskedPixels(refined.alpha, drift + 2, kNotAsked);
  const size_t m = meansAt_.size();
  means_.resize(
      size_t(std::count_if(meansAt_.begin(), meansAt_.end(), [](int32_t k) { return k >= 0; })));
  // Local mean colours of the person and of the background (each weighted
  // by its share) at the refine size: they change slowly. One plane at a
  // time, of which only the asked pixels' samples are kept: the sums in
  // means_ until the weights divide them.
  std::vector<float> weights[2] = {std::vector<float>(means_.size()),
                                   std::vector<float>(means_.size())};
  const int radius = std::max(2, int(std::lround(std::max(w, h) * kColourReach)));
  std::vector<float> v(m);
  auto keep = [this, &v](auto take) {
    for (size_t i = 0; i < v.size(); ++i)
      if (meansAt_[i] >= 0)
        take(size_t(meansAt_[i]), v[i]);
  };
  for (int side = 0; side < 2; ++side) {
    auto share = [&refined, side](size_t i) {
      return side ? refined.alpha.values[i] : 1 - refined.alpha.values[i];
    };
    for (size_t ch = 0; ch < 3; ++ch) {
      for (size_t i = 0; i < m; ++i)
        v[i] = share(i) * small.pixels[i * 3 + ch];
      BoxFilter(v, w, h, radius);
      keep([this, side, ch](size_t k, float sum) {
        (side ? means_[k].person : means_[k].background)[ch] = sum;
      });
    }
    for (size_t i = 0; i < m; ++i)
      v[i] = share(i);
    BoxFilter(v, w, h, radius);
    keep([&weights, side](size_t k, float weight) { weights[side][k] = weight; });
  }
  // Where no person is near, an edge pixel keeps its colour.
  for (int32_t& at : meansAt_) {
    if (at < 0)
      continue;
    const size_t k = size_t(at);
    if (weights[1][k] <= 1e-4f) {
      at = kNoPersonNear;
      continue;
    }
    Means& means = means_[k];
    for (size_t ch = 0; ch < 3; ++ch) {
      means.person[ch] /= weights[1][k];
      means.background[ch] =
          weights[0][k] > 1e-4f ? means.background[ch] / weights[0][k] : means.person[ch];
    }
  }
  alpha_ = std::move(refined.alpha);
}

// Each pixel of the edge: the person's mean plus the share of what its own
// colour shows beyond the mixture of the two means.
void CutOutRows::Row(int y, const float* alpha, uint8_t* out) const {
  const int width = rgb_.width, w = alpha_.width;
  const uint8_t* px = rgb_.Row(y);
  const size_t localRow = size_t(std::min(alpha_.height - 1, int((y + 0.5) * scale_))) * w;
  for (int x = 0; x < width; ++x, px += 3, out += 4) {
    const float al = alpha[x];
    memcpy(out, px, 3);
    out[3] = uint8_t(al * 255 + 0.5f);
    if (al <= 0.f || al >= 1.f)
      continue;
    const int32_t at = meansAt_[localRow + size_t(std::min(w - 1, int((x + 0.5) * scale_)))];
    if (at == kNoPersonNear)
      continue;
    if (at == kNotAsked)
      throw std::logic_error("an edge pixel beyond the asked ones");
    const Means& m = means_[size_t(at)];
    for (size_t ch = 0; ch < 3; ++ch) {
      const float f = m.person[ch], b = m.background[ch];
      const float mixed = al * f + (1 - al) * b;
      out[ch] = uint8_t(std::clamp(f + al * (px[ch] - mixed), 0.f, 255.f) + 0.5f);
    }
  }
}

void CutOutRows::Rows(const std::function<void(const uint8_t* row)>& take) const {
  const int width = rgb_.width, height = rgb_.height;
  const PlaneRowResizer alphaRows(alpha_, width, height);
  // Bands of rows made in parallel. The band before is handed on meanwhile,
  // by the range that starts the same loop: its first iterations stand for
  // that work, about what making a row costs per three rows handed on.
  constexpr int kBand = 32, kHandOnShare = 3;
  const size_t stride = size_t(width) * 4;
  std::vector<uint8_t> bands[2] = {std::vector<uint8_t>(stride * kBand),
                                   std::vector<uint8_t>(stride * kBand)};
  auto handOn = [&](const std::vector<uint8_t>& band, int rows) {
    for (int k = 0; k < rows; ++k)
      take(&band[stride * size_t(k)]);
  };
  int before = 0;  // rows of the band before, not yet handed on
  for (int y0 = 0, b = 0; y0 < height; y0 += kBand, b ^= 1) {
    const int rows = std::min(kBand, height - y0);
    const int handing = before / kHandOnShare;
    std::vector<uint8_t>& band = bands[b];
    ParallelFor(handing + rows, 8, [&](int begin, int end) {
      if (begin == 0)
        handOn(bands[b ^ 1], before);
      std::vector<float> line(static_cast<size_t>(alpha_.width)), alpha(static_cast<size_t>(width));
      for (int k = std::max(0, begin - handing); k < end - handing; ++k) {
        alphaRows.Row(y0 + k, line.data(), alpha.data());
        Settle(alpha.data(), width);
        Row(y0 + k, alpha.data(), &band[stride * size_t(k)]);
      }
    });
    before = rows;
    if (y0 + rows == height)
      handOn(band, rows);
  }
}

Image CutOut(const Image& rgb, const Plane& person) {
  const CutOutRows cut(rgb, person);
  Image out(rgb.width, rgb.height, 4);
  int y = 0;
  cut.Rows([&out, &y](const uint8_t* row) { memcpy(out.Row(y++), row, size_t(out.width) * 4); });
  return out;
}

}  // namespace imaging
