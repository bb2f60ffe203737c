/*
 * Resamples images and float planes with a tent filter whose reach grows with the reduction.
 * BuildTaps precomputes, per output index along an axis, a first source index and normalised
 * weights. ResampleRegion and PlaneRowResizer then work separably: the weighted source rows are
 * summed into one line, then the column taps are applied to that line. Output rows are split by
 * ParallelFor into ranges of at least 16, each with its own scratch buffers. RGBA is premultiplied
 * by alpha while summing and divided back at the end, while other images fold taps past the source
 * onto its edge pixels.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"

namespace imaging {
namespace {

// One set of taps per output index along one axis.
std::vector<Taps> BuildTaps(int srcSize, double start, double length, int outSize, bool clampEdge) {
  // scale is source pixels per output pixel; support of at least 1 makes enlarging a linear
  // interpolation and reducing a tent spanning scale pixels each side (1000 to 250: scale 4,
  // support 4).
  const double scale = length / outSize;
  const double support = std::max(1.0, scale);
  std::vector<Taps> taps(static_cast<size_t>(outSize));
  for (int i = 0; i < outSize; ++i) {
    // The output pixel's centre in source coordinates: start 0, scale 4, i 0 gives 1.5.
    const double centre = start + (i + 0.5) * scale - 0.5;
    // The integers strictly inside (centre - support, centre + support), where weights are
    // positive: centre 1.5, support 4 gives -2..5, the outer weight being 1 - 3.5/4 = 0.125.
    const int lo = int(std::floor(centre - support)) + 1;
    const int hi = int(std::ceil(centre + support)) - 1;
    Taps& t = taps[size_t(i)];
    t.first = lo;
    double total = 0;
    for (int s = lo; s <= std::max(lo, hi); ++s) {
      const double w = std::max(0.0, 1.0 - std::abs(s - centre) / support);
      t.weights.push_back(float(w));
      total += w;
    }
    // With no positive weight the output takes the nearest source pixel alone.
    if (total <= 0) {
      t.weights.assign(1, 1.f);
      t.first = int(std::lround(centre));
      total = 1;
    }
    for (float& w : t.weights)
      w = float(w / total);
    // Without folding (RGBA), taps past the source are skipped by the callers, so alpha fades
    // there while the colour is renormalised by alpha.
    if (clampEdge) {
      // Fold taps outside the image onto the edge pixel.
      std::vector<float> folded;
      // With first -2 and five weights, indices -2..2 map to 0..2, so pixel 0 gathers the weights
      // of -2, -1 and 0.
      const int first = std::clamp(t.first, 0, srcSize - 1);
      const int last = std::clamp(t.first + int(t.weights.size()) - 1, 0, srcSize - 1);
      folded.assign(size_t(last - first + 1), 0.f);
      for (size_t k = 0; k < t.weights.size(); ++k)
        folded[size_t(std::clamp(t.first + int(k), 0, srcSize - 1) - first)] += t.weights[k];
      t.first = first;
      t.weights.swap(folded);
    }
  }
  return taps;
}

// One row: the weighted sums of its C-channel pixels for every output column;
// line holds the source columns from first on.
template <int C>
void Horizontal(const float* line, int first, int width, const std::vector<Taps>& taps,
                float* out) {
  for (const Taps& t : taps) {
    // Clips the taps to source columns [0, width); line starts at source column first, hence the
    // offset below.
    const int k0 = std::max(0, -t.first);
    const int k1 = std::min(int(t.weights.size()), width - t.first);
    float sum[C] = {};
    for (int k = k0; k < k1; ++k) {
      const float* px = line + size_t(t.first + k - first) * C;
      const float w = t.weights[size_t(k)];
      for (int ch = 0; ch < C; ++ch)
        sum[ch] += px[ch] * w;
    }
    for (int ch = 0; ch < C; ++ch)
      out[ch] = sum[ch];
    out += C;
  }
}

}  // namespace

// Each output row: the weighted sum of its source rows (over the columns in
// use, premultiplied), then the horizontal taps over that one line.
Image ResampleRegion(const Image& src, double x, double y, double w, double h, int outW, int outH) {
  const int c = src.channels;
  const bool alpha = c == 4;
  const auto tx = BuildTaps(src.width, x, w, outW, !alpha);
  const auto ty = BuildTaps(src.height, y, h, outH, !alpha);
  // The span of source columns any tap reads, so each line holds only those.
  int colLo = src.width, colHi = -1;
  for (const Taps& t : tx) {
    colLo = std::min(colLo, std::max(0, t.first));
    colHi = std::max(colHi, std::min(src.width - 1, t.first + int(t.weights.size()) - 1));
  }
  Image out(outW, outH, c);
  const int cols = std::max(0, colHi - colLo + 1);
  // Each range has its own line and acc and writes only its own output rows.
  ParallelFor(outH, 16, [&](int rowBegin, int rowEnd) {
    std::vector<float> line(size_t(cols) * c), acc(size_t(outW) * c);
    for (int oy = rowBegin; oy < rowEnd; ++oy) {
      std::fill(line.begin(), line.end(), 0.f);
      const Taps& t = ty[size_t(oy)];
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const int sy = t.first + int(k);
        // Only RGBA taps reach past the source; those rows add nothing, leaving transparency.
        if (sy < 0 || sy >= src.height || !cols)
          continue;
        const float wgt = t.weights[k];
        const uint8_t* s = src.Row(sy) + size_t(colLo) * c;
        float* l = line.data();
        if (alpha) {
          for (int i = 0; i < cols; ++i) {
            // Weighting colour by alpha keeps the colour under transparent pixels from bleeding
            // into a cut-out's edges; a is alpha times the tap weight.
            const float a = s[i * 4 + 3] * wgt;
            const float premultiplied = a * (1.f / 255);
            l[i * 4] += s[i * 4] * premultiplied;
            l[i * 4 + 1] += s[i * 4 + 1] * premultiplied;
            l[i * 4 + 2] += s[i * 4 + 2] * premultiplied;
            l[i * 4 + 3] += a;
          }
        } else {
          const size_t n = size_t(cols) * c;
          for (size_t i = 0; i < n; ++i)
            l[i] += s[i] * wgt;
        }
      }
      switch (c) {
        case 1:
          Horizontal<1>(line.data(), colLo, src.width, tx, acc.data());
          break;
        case 3:
          Horizontal<3>(line.data(), colLo, src.width, tx, acc.data());
          break;
        default:
          Horizontal<4>(line.data(), colLo, src.width, tx, acc.data());
          break;
      }
      uint8_t* d = out.Row(oy);
      for (int ox = 0; ox < outW; ++ox) {
        const float* p = &acc[size_t(ox) * c];
        const float a = alpha ? p[3] : 255.f;
        for (int ch = 0; ch < c; ++ch) {
          float v = p[ch];
          if (alpha && ch < 3)
            v = a > 0.5f ? v * 255.f / a : 0.f;
          // Adding 0.5 before truncating rounds to nearest.
          d[ox * c + ch] = uint8_t(std::clamp(v, 0.f, 255.f) + 0.5f);
        }
      }
    }
  });
  return out;
}

Image Resize(const Image& src, int outW, int outH) {
  // An unchanged size returns src as it is, skipping the filter.
  if (outW == src.width && outH == src.height)
    return src;
  return ResampleRegion(src, 0, 0, src.width, src.height, outW, outH);
}

Image ResizeCover(const Image& src, int outW, int outH) {
  // The larger scale fills both output sides, cropping a centred window: 400x300 to 100x100 gives
  // scale 1/3 and a 300x300 window at x 50.
  const double scale = std::max(double(outW) / src.width, double(outH) / src.height);
  const double w = outW / scale, h = outH / scale;
  return ResampleRegion(src, (src.width - w) / 2, (src.height - h) / 2, w, h, outW, outH);
}

Plane ResizePlane(const Plane& src, int outW, int outH) {
  Plane out(outW, outH);
  // Called from several threads, each for distinct rows of out.
  ResizePlaneRows(src, outW, outH, [&out](int y, float* row) {
    std::copy(row, row + out.width, &out.values[size_t(y) * out.width]);
  });
  return out;
}

PlaneRowResizer::PlaneRowResizer(const Plane& src, int outW, int outH)
    : src_(src),
      tx_(BuildTaps(src.width, 0, src.width, outW, true)),
      ty_(BuildTaps(src.height, 0, src.height, outH, true)) {}

// The row's source rows weighted into one line, then the columns.
void PlaneRowResizer::Row(int y, float* line, float* out) const {
  std::fill(line, line + src_.width, 0.f);
  const Taps& t = ty_[size_t(y)];
  for (size_t k = 0; k < t.weights.size(); ++k) {
    const float wgt = t.weights[k];
    // Folded taps keep this row inside the plane, so no range check is needed, unlike the image
    // path.
    const float* s = &src_.values[size_t(t.first + int(k)) * src_.width];
    for (int x = 0; x < src_.width; ++x)
      line[x] += s[x] * wgt;
  }
  for (const Taps& tap : tx_) {
    // line holds the full source width from column 0, so tap.first indexes it directly.
    const float* l = &line[tap.first];
    float v = 0;
    for (size_t k = 0; k < tap.weights.size(); ++k)
      v += l[k] * tap.weights[k];
    *out++ = v;
  }
}

// take may run concurrently on worker threads, once per row, with a buffer the next row
// overwrites, so it must copy what it keeps.
void ResizePlaneRows(const Plane& src, int outW, int outH,
                     const std::function<void(int y, float* row)>& take) {
  const PlaneRowResizer resizer(src, outW, outH);
  ParallelFor(outH, 16, [&](int rowBegin, int rowEnd) {
    std::vector<float> line(static_cast<size_t>(src.width)), row(static_cast<size_t>(outW));
    for (int y = rowBegin; y < rowEnd; ++y) {
      resizer.Row(y, line.data(), row.data());
      take(y, row.data());
    }
  });
}

}  // namespace imaging
