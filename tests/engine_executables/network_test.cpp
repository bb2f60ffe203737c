#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixtures.h"
#include "imaging/codec.h"
#include "imaging/io.h"
#include "imaging/network.h"
#include "imaging/sha256.h"
#include "imaging/tensor_ops.h"

namespace {

using namespace imaging;
namespace fs = std::filesystem;

// Builds a tensor of the given shape, then replaces its data with values; callers pass exactly as
// many values as the shape's sizes multiply to.
Tensor Make(std::vector<int> shape, std::vector<float> values) {
  Tensor t(std::move(shape));
  t.data = std::move(values);
  return t;
}

// n consecutive values from first: Ramp(9) is 1 to 9 and Ramp(16, 0) is 0 to 15, so every output
// below can be summed by hand.
std::vector<float> Ramp(int n, float first = 1) {
  std::vector<float> v(size_t(n), 0.f);
  for (int i = 0; i < n; ++i)
    v[size_t(i)] = first + float(i);
  return v;
}

// Every kernel on inputs small enough to work out by hand.
TEST(TensorOps, HandComputedCases) {
  // SAME stride 1, SAME stride 2 and VALID stride 1 windows; only the SAME ones pad, and same2
  // drives every stride-2 case.
  const Window same{1, 1, true}, same2{2, 2, true}, valid{1, 1, false};
  // 1x1 convolution with 37 output channels: the four-vector blocks, single
  // vectors and the remainder of the kernel; out[k] = 3(k+1) - (k+1) - k.
  std::vector<float> wide(2 * 37);
  // Weights are laid out input channel first: wide[k] is input 0's weight for output k and wide[37
  // + k] is input 1's. With input (3, 2) and bias -k this gives 3(k+1) + 2(-0.5)(k+1) - k = k + 2,
  // so k = 0 gives 2 and k = 36 gives 38.
  for (int k = 0; k < 37; ++k)
    wide[size_t(k)] = float(k + 1), wide[size_t(37 + k)] = -0.5f * float(k + 1);
  std::vector<float> wideBias(37), wideOut(37), wideRelu6(37);
  for (int k = 0; k < 37; ++k) {
    wideBias[size_t(k)] = -float(k);
    wideOut[size_t(k)] = float(k + 2);
    // Relu6 clamps from k = 4 on, where k + 2 reaches 6, so the clamp is met both in the
    // four-channel blocks and in the remainder.
    wideRelu6[size_t(k)] = std::min(6.f, float(k + 2));
  }
  const Tensor wideBiasT = Make({37}, wideBias);
  struct Case {
    const char* name;
    std::function<Tensor()> run;
    std::vector<int> shape;
    std::vector<float> values;
  };
  // Each case builds its result only when called, so the loop below runs the same kernel once per
  // kernel set.
  const Case cases[] = {
      {"conv 3x3 SAME with bias",
       [&] {
         // An all-ones 3x3 filter on 1..9 with one zero pad all round: the top-left output sums 1
         // + 2 + 4 + 5 plus bias 1 = 13, and the centre sums all nine, 45, plus 1 = 46.
         const Tensor bias = Make({1}, {1});
         return Conv2D(Make({1, 3, 3, 1}, Ramp(9)), Tensor({3, 3, 1, 1}, 1.f), &bias, same,
                       Activation::kNone);
       },
       {1, 3, 3, 1},
       {13, 22, 17, 28, 46, 34, 25, 40, 29}},
      {"conv 3x3 SAME stride 2 pads after",
       [&] {
         // Four rows, kernel 3 and stride 2 give two outputs and one row of padding, which falls
         // after. The first window therefore covers rows and columns 0 to 2 of 0..15: 3 + 15 + 27
         // = 45.
         return Conv2D(Make({1, 4, 4, 1}, Ramp(16, 0)), Tensor({3, 3, 1, 1}, 1.f), nullptr, same2,
                       Activation::kNone);
       },
       {1, 2, 2, 1},
       {45, 39, 66, 50}},
      {"conv 1x1 37 channels",
       [&] {
         return Conv2D(Make({1, 1, 1, 2}, {3, 2}), Make({1, 1, 2, 37}, wide), &wideBiasT, valid,
                       Activation::kNone);
       },
       {1, 1, 1, 37},
       wideOut},
      {"conv 1x1 37 channels relu6",
       [&] {
         return Conv2D(Make({1, 1, 1, 2}, {3, 2}), Make({1, 1, 2, 37}, wide), &wideBiasT, valid,
                       Activation::kRelu6);
       },
       {1, 1, 1, 37},
       wideRelu6},
      {"conv relu",
       [&] {
         // 1 times 2 is kept, and -1 times 2 is cut to 0 by Relu.
         return Conv2D(Make({1, 1, 2, 1}, {1, -1}), Tensor({1, 1, 1, 1}, 2.f), nullptr, valid,
                       Activation::kRelu);
       },
       {1, 1, 2, 1},
       {2, 0}},
      {"depthwise 2x2 VALID, two per channel",
       [&] {
         // Filter shape {2, 2, 1, 2} gives two outputs for the one input channel. Its taps (1, 1),
         // (1, 0), (1, 0), (1, -1) over 1..4 give 1 + 2 + 3 + 4 = 10 and 1 - 4 = -3.
         return DepthwiseConv2D(Make({1, 2, 2, 1}, Ramp(4)),
                                Make({2, 2, 1, 2}, {1, 1, 1, 0, 1, 0, 1, -1}), nullptr, valid,
                                Activation::kNone);
       },
       {1, 1, 1, 2},
       {10, -3}},
      {"depthwise 3x3 SAME",
       [&] {
         // The same window sums as the SAME convolution above, without its bias of 1.
         return DepthwiseConv2D(Make({1, 3, 3, 1}, Ramp(9)), Tensor({3, 3, 1, 1}, 1.f), nullptr,
                                same, Activation::kNone);
       },
       {1, 3, 3, 1},
       {12, 21, 16, 27, 45, 33, 24, 39, 28}},
      {"transposed conv 2x2 stride 2",
       [&] {
         // One input pixel of two channels (2, 1) spreads over a 2x2 output. Each tap pairs its
         // two filter values with those channels: (1, 1) gives 3, (2, 0) gives 4, (0, 3) gives 3
         // and (1, -1) gives 1.
         return Conv2DTranspose(Make({1, 1, 1, 2}, {2, 1}),
                                Make({2, 2, 1, 2}, {1, 1, 2, 0, 0, 3, 1, -1}), {1, 2, 2, 1}, same2);
       },
       {1, 2, 2, 1},
       {3, 4, 3, 1}},
      {"average pool SAME counts the inside only",
       [&] {
         // The padding row and column fall after, and a window divides only by the pixels it
         // covers: (3 + 6) / 2 = 4.5 and (7 + 8) / 2 = 7.5, not sums over 4.
         return Pool(Make({1, 3, 3, 1}, Ramp(9)), 2, 2, same2, false);
       },
       {1, 2, 2, 1},
       {3, 4.5f, 7.5f, 9}},
      {"max pool SAME",
       [&] {
         // Maxima over the same windows: 5, 6, 8 and 9. The padding never wins.
         return Pool(Make({1, 3, 3, 1}, Ramp(9)), 2, 2, same2, true);
       },
       {1, 2, 2, 1},
       {5, 6, 8, 9}},
      {"global average pool",
       [&] {
         // A single 2x2 window over the whole image averages each channel: (1+3+5+7)/4 = 4 and
         // (2+4+6+8)/4 = 5.
         return Pool(Make({1, 2, 2, 2}, Ramp(8)), 2, 2, Window{2, 2, false}, false);
       },
       {1, 1, 1, 2},
       {4, 5}},
      {"pad rows before, columns after, a channel before",
       [&] {
         // Paddings are before/after pairs per axis: none on batch, one row before, one column
         // after and one channel before. The values (1, 2) therefore land at row 1, column 0,
         // channels 1 and 2, and everything else is 0.
         return Pad(Make({1, 1, 1, 2}, {1, 2}), {0, 0, 1, 0, 0, 1, 1, 0});
       },
       {1, 2, 2, 3},
       {0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0}},
      {"bilinear resize, half-pixel centres",
       [&] {
         // Widening 2 to 4 samples at (x + 0.5) / 2 - 0.5 = -0.25, 0.25, 0.75 and 1.25. After
         // clamping at the edges this gives 0, 1, 3, 4.
         return ResizeBilinear(Make({1, 1, 2, 1}, {0, 4}), 1, 4);
       },
       {1, 1, 4, 1},
       {0, 1, 3, 4}},
      {"add a channel vector",
       [&] {
         Tensor out;
         // A rank-1 operand lines up with the last axis, adding 10, 20 and 30 to each pixel's
         // three channels.
         Broadcast(Make({1, 1, 2, 3}, Ramp(6)), Make({3}, {10, 20, 30}), Binary::kAdd, out);
         return out;
       },
       {1, 1, 2, 3},
       {11, 22, 33, 14, 25, 36}},
      {"multiply by a per-channel scale",
       [&] {
         Tensor out;
         // Shapes {1,1,1,2} and {1,2,1,2} broadcast to {1,2,1,2}: (2, -1) times (1, 2), then times
         // (3, 4).
         Broadcast(Make({1, 1, 1, 2}, {2, -1}), Make({1, 2, 1, 2}, Ramp(4)), Binary::kMul, out);
         return out;
       },
       {1, 2, 1, 2},
       {2, -2, 6, -4}},
      {"add a scalar",
       [&] {
         Tensor out;
         // A rank-0 tensor holding one value is added to every element.
         Broadcast(Make({}, {0.5f}), Make({1, 1, 1, 2}, {1, 2}), Binary::kAdd, out);
         return out;
       },
       {1, 1, 1, 2},
       {1.5f, 2.5f}},
      {"sigmoid",
       [&] {
         // Both far ends must come out at 1 and 0 within 1e-5.
         Tensor t = Make({3}, {0, 100, -100});
         Sigmoid(t);
         return t;
       },
       {3},
       {0.5f, 1, 0}},
  };
  // The kernels chosen for this processor, then SSE2 ones.
  for (bool sse2 : {false, true}) {
    // The kernel choice is global state, which is why it is reset after the loop.
    UseSse2Only(sse2);
    for (const Case& c : cases) {
      const Tensor t = c.run();
      ASSERT_EQ(t.shape, c.shape) << c.name;
      ASSERT_EQ(t.data.size(), c.values.size()) << c.name;
      for (size_t i = 0; i < t.data.size(); ++i)
        EXPECT_NEAR(t.data[i], c.values[i], 1e-5)
            << c.name << " at " << i << (sse2 ? ", SSE2" : "");
    }
  }
  UseSse2Only(false);
  Tensor out;
  // A trailing axis of 2 matches neither 3 channels nor 1, so Broadcast reports the mismatch by
  // returning false rather than throwing.
  EXPECT_FALSE(Broadcast(Tensor({1, 2, 2, 3}), Tensor({2}), Binary::kAdd, out));
}

// Values that are neither round nor alike, from a seed.
std::vector<float> Noise(size_t n, unsigned seed) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    // A 32-bit linear congruential step that wraps modulo 2^32. The top 16 bits map into
    // -1000..1000, then into -2..2 in steps of 0.002, so equal seeds give equal data on every run.
    seed = seed * 1664525u + 1013904223u;
    v[i] = float(int(seed >> 16) % 2001 - 1000) / 500.f;
  }
  return v;
}

// The convolutions' tiles, channel blocks, borders and 3x3 / 5x5 paths
// against plain sums in double precision, on every kernel set.
TEST(TensorOps, KernelsMatchPlainSums) {
  struct Case {
    const char* name;
    int h, w, ci, kh, kw, co;  // co: depthwise when 0
    Window window;
    Activation act;
  };
  const Case cases[] = {
      {"1x1, 37 pixels, 37 channels", 1, 37, 5, 1, 1, 37, {1, 1, false}, Activation::kNone},
      {"1x1, 24 channels relu6", 6, 7, 16, 1, 1, 24, {1, 1, false}, Activation::kRelu6},
      {"3x3 SAME stride 2, 3 to 16", 9, 11, 3, 3, 3, 16, {2, 2, true}, Activation::kRelu},
      {"5x5 VALID, 9 channels", 8, 9, 4, 5, 5, 9, {1, 1, false}, Activation::kNone},
      {"depthwise 3x3 SAME, 28 channels", 7, 9, 28, 3, 3, 0, {1, 1, true}, Activation::kRelu},
      {"depthwise 5x5 SAME stride 2, 13", 9, 10, 13, 5, 5, 0, {2, 2, true}, Activation::kNone},
      {"depthwise 2x4 VALID, 8", 5, 6, 8, 2, 4, 0, {1, 1, false}, Activation::kRelu6},
  };
  for (bool sse2 : {false, true}) {
    UseSse2Only(sse2);
    for (const Case& c : cases) {
      // A co of 0 marks a depthwise case: its output channels equal the input's, and its filter
      // has one multiplier per channel.
      const bool depthwise = c.co == 0;
      const int co = depthwise ? c.ci : c.co;
      const Tensor x = Make({1, c.h, c.w, c.ci}, Noise(size_t(c.h * c.w * c.ci), 1));
      // Filters are kh x kw x ci x co, with a last axis of 1 for depthwise. Input, filter and bias
      // use different seeds so their values are not alike.
      const Tensor f = Make({c.kh, c.kw, c.ci, depthwise ? 1 : co},
                            Noise(size_t(c.kh * c.kw * c.ci * (depthwise ? 1 : co)), 2));
      const Tensor bias = Make({co}, Noise(size_t(co), 3));
      const Tensor out = depthwise ? DepthwiseConv2D(x, f, &bias, c.window, c.act)
                                   : Conv2D(x, f, &bias, c.window, c.act);
      int oh, ow, padY, padX;
      // WindowAxis gives the output size and the padding before. These are the values the kernels
      // use, so the reference below sees the same borders.
      WindowAxis(c.h, c.kh, c.window.strideY, c.window.same, oh, padY);
      WindowAxis(c.w, c.kw, c.window.strideX, c.window.same, ow, padX);
      ASSERT_EQ(out.shape, (std::vector<int>{1, oh, ow, co})) << c.name;
      double worst = 0;
      for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox)
          for (int k = 0; k < co; ++k) {
            // Reference in double precision: start from the bias, skip taps that fall in the
            // padding, and index the filter as [tap][input channel][output channel], or
            // [tap][channel] for depthwise.
            double sum = bias.data[size_t(k)];
            for (int ky = 0; ky < c.kh; ++ky)
              for (int kx = 0; kx < c.kw; ++kx) {
                const int iy = oy * c.window.strideY + ky - padY;
                const int ix = ox * c.window.strideX + kx - padX;
                if (iy < 0 || iy >= c.h || ix < 0 || ix >= c.w)
                  continue;
                const float* px = &x.data[size_t((iy * c.w + ix) * c.ci)];
                const size_t tap = size_t(ky * c.kw + kx);
                if (depthwise)
                  sum += double(px[k]) * f.data[tap * size_t(co) + size_t(k)];
                else
                  for (int i = 0; i < c.ci; ++i)
                    sum += double(px[i]) *
                           f.data[(tap * size_t(c.ci) + size_t(i)) * size_t(co) + size_t(k)];
              }
            // Relu and Relu6 both clamp at 0; only Relu6 also clamps at 6.
            if (c.act != Activation::kNone)
              sum = std::max(sum, 0.0);
            if (c.act == Activation::kRelu6)
              sum = std::min(sum, 6.0);
            worst = std::max(
                worst, std::abs(sum - out.data[(size_t(oy * ow + ox)) * size_t(co) + size_t(k)]));
          }
      // Float accumulation in the kernels' blocked order differs from the double sum only by
      // rounding, which 1e-4 bounds for these sizes and value ranges.
      EXPECT_LT(worst, 1e-4) << c.name << (sse2 ? ", SSE2" : "");
    }
  }
  UseSse2Only(false);
}

// A graph of three nodes written out of order: a 1x1 convolution (float16
// filter, uint8 bias, fused bias and Relu), a reshape and an identity.
const char* kGraph = R"({"format": "graph-model", "modelTopology": {"node": [
  {"name": "out", "op": "Identity", "input": ["flat"]},
  {"name": "flat", "op": "Reshape", "input": ["conv", "shape"]},
  {"name": "conv", "op": "_FusedConv2D", "input": ["x", "filter", "bias"], "attr": {
    "padding": {"s": "VkFMSUQ="}, "data_format": {"s": "TkhXQw=="},
    "strides": {"list": {"i": ["1", "1", "1", "1"]}},
    "dilations": {"list": {"i": ["1", "1", "1", "1"]}},
    "fused_ops": {"list": {"s": ["Qmlhc0FkZA==", "UmVsdQ=="]}}, "num_args": {"i": "1"}}},
  {"name": "x", "op": "Placeholder", "attr": {"shape": {"shape": {"dim": [
    {"size": "1"}, {"size": "2"}, {"size": "2"}, {"size": "1"}]}}}},
  {"name": "filter", "op": "Const"}, {"name": "bias", "op": "Const"},
  {"name": "shape", "op": "Const"}]},
 "weightsManifest": [{"paths": ["test.bin"], "weights": [
  {"name": "filter", "shape": [1, 1, 1, 2], "dtype": "float32",
   "quantization": {"dtype": "float16", "original_dtype": "float32"}},
  {"name": "bias", "shape": [2], "dtype": "float32",
   "quantization": {"dtype": "uint8", "scale": 0.5, "min": -1}},
  {"name": "shape", "shape": [3], "dtype": "int32"}]}]})";

// filter 0.5, -1 (float16); bias 0, 2 (uint8 codes 2, 6); shape 1, -1, 2.
const std::vector<uint8_t> kWeights = {0x00, 0x38, 0x00, 0xBC, 2,    6, 1, 0, 0,
                                       0,    0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};

TEST(Network, RunsASmallGraph) {
  // FromText takes the graph text and the bytes of the single weight file, read in manifest order:
  // filter, bias, then shape. The file name only labels errors.
  const Network net = Network::FromText("test.json", kGraph, kWeights);
  EXPECT_EQ(net.InputShape(), (std::vector<int>{1, 2, 2, 1}));
  // Run returns the asked nodes in the asked order. That includes conv, which otherwise only feeds
  // the reshape.
  const auto out = net.Run(Make({1, 2, 2, 1}, {1, 2, 3, 4}), {"out", "conv"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].shape, (std::vector<int>{1, 4, 2}));
  // Input 1..4 times (0.5, -1), plus bias (0, 2), then Relu gives (0.5, 1), (1, 0), (1.5, 0), (2,
  // 0). Reshaping to (1, -1, 2) makes the -1 resolve to 4.
  EXPECT_EQ(out[0].data, (std::vector<float>{0.5f, 1, 1, 0, 1.5f, 0, 2, 0}));
  EXPECT_EQ(out[1].shape, (std::vector<int>{1, 2, 2, 2}));
}

// A depthwise convolution, its bias add and Relu6, and a convolution, its
// bias add and Relu (each folded into one kernel when loaded), a scale and a
// sigmoid (run in place): the same values as the kernels one by one,
// whichever nodes are asked for.
TEST(Network, FoldedAndInPlaceNodesKeepTheirValues) {
  // Two chains from one input: depthwise, bias, Relu6, scale and sigmoid; and convolution, bias
  // and Relu. The nodes are again listed out of data-flow order.
  const char* graph = R"({"modelTopology": {"node": [
    {"name": "x", "op": "Placeholder", "attr": {"shape": {"shape": {"dim": [
      {"size": "1"}, {"size": "4"}, {"size": "5"}, {"size": "2"}]}}}},
    {"name": "filter", "op": "Const"}, {"name": "bias", "op": "Const"},
    {"name": "scale", "op": "Const"},
    {"name": "dw", "op": "DepthwiseConv2dNative", "input": ["x", "filter"], "attr": {
      "padding": {"s": "U0FNRQ=="}, "strides": {"list": {"i": ["1", "1", "1", "1"]}}}},
    {"name": "biased", "op": "AddV2", "input": ["dw", "bias"]},
    {"name": "clipped", "op": "Relu6", "input": ["biased"]},
    {"name": "scaled", "op": "Mul", "input": ["clipped", "scale"]},
    {"name": "out", "op": "Sigmoid", "input": ["scaled"]},
    {"name": "conv", "op": "Conv2D", "input": ["x", "cfilter"], "attr": {
      "padding": {"s": "VkFMSUQ="}, "strides": {"list": {"i": ["1", "1", "1", "1"]}}}},
    {"name": "cbiased", "op": "Add", "input": ["conv", "cbias"]},
    {"name": "crelu", "op": "Relu", "input": ["cbiased"]},
    {"name": "cfilter", "op": "Const"}, {"name": "cbias", "op": "Const"}]},
   "weightsManifest": [{"paths": ["g.bin"], "weights": [
    {"name": "filter", "shape": [3, 3, 2, 1], "dtype": "float32"},
    {"name": "bias", "shape": [2], "dtype": "float32"},
    {"name": "scale", "shape": [2], "dtype": "float32"},
    {"name": "cfilter", "shape": [1, 1, 2, 3], "dtype": "float32"},
    {"name": "cbias", "shape": [3], "dtype": "float32"}]}]})";
  // The reference below uses these same tensors as its weights.
  const Tensor filter = Make({3, 3, 2, 1}, Noise(18, 4)), bias = Make({2}, {0.5f, -2});
  const Tensor scale = Make({2}, {1.5f, -1});
  const Tensor cfilter = Make({1, 1, 2, 3}, Noise(6, 6)), cbias = Make({3}, {0.25f, -1, 3});
  std::vector<uint8_t> weights;
  // The bytes follow the manifest order and are the floats' raw bytes in the host's byte order,
  // which is how a float32 weight is read back.
  for (const Tensor* t : {&filter, &bias, &scale, &cfilter, &cbias}) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(t->data.data());
    weights.insert(weights.end(), bytes, bytes + t->data.size() * sizeof(float));
  }
  const Network net = Network::FromText("g.json", graph, weights);
  const Tensor x = Make({1, 4, 5, 2}, Noise(40, 5));
  const Window same{1, 1, true};
  // The reference applies each step alone with the public kernels. Since the comparisons use
  // EXPECT_EQ on the data, the loaded network must match bit for bit.
  const Tensor dw = DepthwiseConv2D(x, filter, nullptr, same, Activation::kNone);
  Tensor biased;
  Broadcast(dw, bias, Binary::kAdd, biased);
  Tensor clipped = biased;
  Apply(clipped, Activation::kRelu6);
  Tensor out;
  Broadcast(clipped, scale, Binary::kMul, out);
  Sigmoid(out);
  const Tensor conv = Conv2D(x, cfilter, nullptr, Window{}, Activation::kNone);
  Tensor cbiased;
  Broadcast(conv, cbias, Binary::kAdd, cbiased);
  Tensor crelu = cbiased;
  Apply(crelu, Activation::kRelu);
  // The first request takes only the two ends. The second takes every intermediate in mixed order,
  // and each must still hold its own value even where its node was folded into a later kernel or
  // overwritten in place.
  const std::vector<std::pair<std::vector<std::string>, std::vector<const Tensor*>>> asks = {
      {{"out", "crelu"}, {&out, &crelu}},
      {{"biased", "out", "dw", "clipped", "cbiased", "conv"},
       {&biased, &out, &dw, &clipped, &cbiased, &conv}},
  };
  for (const auto& [names, want] : asks) {
    const std::vector<Tensor> got = net.Run(x, names);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].shape, want[i]->shape) << names[i];
      EXPECT_EQ(got[i].data, want[i]->data) << names[i];
    }
  }
}

// Replaces the first occurrence only and records a failure when the pattern is absent, so a stale
// pattern cannot leave the graph unchanged and still pass.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

// Each fault is one line naming the model; none yields a result.
TEST(Network, RefusesBrokenModels) {
  // One byte short and one byte over: the weight file must be exactly as long as the manifest's
  // tensors need.
  std::vector<uint8_t> shortWeights(kWeights.begin(), kWeights.end() - 1);
  std::vector<uint8_t> longWeights = kWeights;
  longWeights.push_back(0);
  std::vector<uint8_t> nanWeights = kWeights;
  nanWeights[1] = 0x7E;  // float16 NaN
  // Shape 1, 3, 2 holds 6 values, but the convolution's output holds 8, so the reshape cannot take
  // it.
  std::vector<uint8_t> threeByTwo = kWeights;
  threeByTwo[10] = 3, threeByTwo[11] = threeByTwo[12] = threeByTwo[13] = 0;  // shape 1, 3, 2
  struct Case {
    const char* name;
    std::string graph;
    std::vector<uint8_t> weights;
    std::vector<int> input;
    const char* message;
  };
  const std::string g = kGraph;
  const std::vector<int> in = {1, 2, 2, 1};
  // The stride pattern includes the key that follows it, so the strides list changes and not the
  // identical dilations list. In the filter case the input has 3 channels while the filter reads
  // 1.
  const Case cases[] = {
      {"unknown op", Replaced(g, "\"Identity\"", "\"Gelu\""), kWeights, in, "unknown op Gelu"},
      {"missing input", Replaced(g, "[\"conv\", \"shape\"]", "[\"conv\", \"size\"]"), kWeights, in,
       "reads a missing node size"},
      {"cycle", Replaced(g, "[\"x\", \"filter\", \"bias\"]", "[\"out\", \"filter\", \"bias\"]"),
       kWeights, in, "cycle"},
      {"weights cut short", g, shortWeights, in, "weight file is damaged"},
      {"weights too long", g, longWeights, in, "weight file is damaged"},
      {"weight not a number", g, nanWeights, in, "weight file is damaged"},
      {"malformed JSON", g.substr(0, g.size() / 2), kWeights, in, "malformed"},
      {"node without a name", Replaced(g, "\"name\": \"out\", ", ""), kWeights, in, "malformed"},
      {"unsupported activation", Replaced(g, "UmVsdQ==", "RWx1"), kWeights, in,
       "unsupported fused activation Elu"},
      {"unsupported padding", Replaced(g, "VkFMSUQ=", "RVhQTElDSVQ="), kWeights, in,
       "unsupported padding EXPLICIT"},
      {"a padding with a line break", Replaced(g, "VkFMSUQ=", "U0FNRQo="), kWeights, in,
       "unsupported padding SAME? (node conv)"},
      {"unknown quantization", Replaced(g, "\"uint8\"", "\"int4\""), kWeights, in,
       "unsupported quantization int4"},
      {"filter does not fit the input",
       Replaced(g, "{\"size\": \"2\"}, {\"size\": \"1\"}]",
                "{\"size\": \"2\"}, {\"size\": \"3\"}]"),
       kWeights,
       {1, 2, 2, 3},
       "filter does not match the input's channels at node conv"},
      {"input of another shape", g, kWeights, {1, 3, 2, 1}, "the input does not have"},
      {"reshape to another size", g, threeByTwo, in, "shape does not hold the input at node flat"},
      {"stride of a fraction",
       Replaced(g, "[\"1\", \"1\", \"1\", \"1\"]}},\n    \"dilations",
                "[\"1\", \"1.5\", \"1\", \"1\"]}},\n    \"dilations"),
       kWeights, in, "not a 32-bit integer"},
      {"two reads of a one-input op", Replaced(g, "[\"flat\"]", "[\"flat\", \"x\"]"), kWeights, in,
       "node out has 2 inputs"},
  };
  // Load and Run both sit inside the try. Most faults stop the load, but an input of another shape
  // is only seen by Run. A model that passes both is itself a failure.
  for (const Case& c : cases) {
    try {
      const Network net = Network::FromText("test.json", c.graph, c.weights);
      net.Run(Tensor(c.input), {"out"});
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("model test.json: ", 0), 0u) << c.name << ": " << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << c.name << ": " << m;
      // No line break is allowed, so a control character from the model's text, such as the
      // padding's line break, must appear as ? in the message.
      EXPECT_EQ(m.find('\n'), std::string::npos) << c.name << ": " << m;
    }
  }
}

// The message of the Error that body throws, or "" when it throws none.
std::string ErrorOf(const std::function<void()>& body) {
  // Only Error is caught; any other exception passes straight to the test.
  try {
    body();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Maps each file name directly in dir, not in subdirectories, to the hex SHA-256 of its bytes.
// This is the form Load checks files against.
FileDigests DigestsOf(const fs::path& dir) {
  FileDigests pins;
  for (const auto& e : fs::directory_iterator(dir))
    pins[e.path().filename().u8string()] = Sha256Hex(ReadFileBytes(e.path()));
  return pins;
}

// `copies` values of the largest tensor made from the input, all read by one
// last node: they are all held at once.
std::string CopiesGraph(int copies) {
  // Each y node is a Relu of the 1 x 4096 x 4096 x 1 input, 16,777,216 floats or 64 MiB. AddN
  // reads them all, so every copy stays alive until it runs.
  std::string nodes = R"({"name": "x", "op": "Placeholder", "attr": {"shape": {"shape": {"dim": [
    {"size": "1"}, {"size": "4096"}, {"size": "4096"}, {"size": "1"}]}}}})";
  std::string sum;
  for (int i = 0; i < copies; ++i) {
    const std::string name = "\"y" + std::to_string(i) + "\"";
    nodes += R"(, {"name": )" + name + R"(, "op": "Relu", "input": ["x"]})";
    sum += (i ? ", " : "") + name;
  }
  nodes += R"(, {"name": "out", "op": "AddN", "input": [)" + sum + "]}";
  return R"({"modelTopology": {"node": [)" + nodes + R"(]}, "weightsManifest": []})";
}

// The values a run would hold at once are bounded when the graph is loaded.
TEST(Network, RefusesAGraphThatHoldsTooMuchAtOnce) {
  // Only loading, never running: the bound is judged from shapes alone. Seven copies plus the
  // input, about 512 MiB, are allowed; thirty-one plus the input, about 2 GiB, are refused.
  EXPECT_EQ(ErrorOf([] { Network::FromText("test.json", CopiesGraph(7), {}); }), "");
  EXPECT_EQ(ErrorOf([] { Network::FromText("test.json", CopiesGraph(31), {}); }),
            "model test.json: the graph holds too many values at once");
}

TEST(Network, ReadsOnlyPinnedFilesBesideTheGraph) {
  // The directory is removed and made afresh, so files left by an earlier run cannot change the
  // pins.
  const fs::path dir = fs::temp_directory_path() / L"lumidor_network_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / L"test.json", std::ios::binary) << kGraph;
  WriteFileAtomic(dir / L"test.bin", kWeights);
  // Pins are taken from the files just written, so the first Load succeeds.
  const FileDigests pins = DigestsOf(dir);
  const fs::path json = dir / L"test.json";
  EXPECT_EQ(Network::Load(json, pins).InputShape(), (std::vector<int>{1, 2, 2, 1}));
  FileDigests withoutBin = pins;
  withoutBin.erase("test.bin");
  std::vector<uint8_t> flipped = kWeights;
  flipped[4] ^= 1;  // a uint8 bias code: still a valid model
  struct Case {
    const char* name;
    std::function<void()> change;
    const FileDigests& pins;
    const char* message;
  };
  // withoutBin drops only the weight file's pin: the graph still checks out, but test.bin is
  // refused as a file the model may read.
  const Case cases[] = {
      {"weights not pinned", [] {}, withoutBin, "model test.json: test.bin is not a file of"},
      {"one byte of the weights changed", [&] { WriteFileAtomic(dir / L"test.bin", flipped); },
       pins, "model test.json: test.bin is damaged"},
      {"weights cut short",
       [&] {
         WriteFileAtomic(dir / L"test.bin",
                         std::vector<uint8_t>(kWeights.begin(), kWeights.end() - 2));
       },
       pins, "model test.json: test.bin is damaged"},
      {"weights missing", [&] { fs::remove(dir / L"test.bin"); }, pins,
       "model test.json: cannot open test.bin"},
      {"graph missing", [&] { fs::remove(json); }, pins, "model test.json: cannot open test.json"},
  };
  // The changes accumulate in order. The flipped weights stay for the next case, the cut file is
  // then removed, and the graph goes last, so each message checked is the first fault Load meets.
  for (const Case& c : cases) {
    c.change();
    // The expected text must begin the message, checked with rfind at position 0.
    EXPECT_EQ(ErrorOf([&] { Network::Load(json, c.pins); }).rfind(c.message, 0), 0u) << c.name;
  }
  fs::remove_all(dir);
}

// Models damaged in the ways that once got past the runtime (an overflowing
// tap count, a padded scalar, a stride near 2^31, counts that wrap in 32 bits,
// minutes of empty loops): each is refused while it is loaded, in one line.
TEST(Network, RefusesDamagedModelsWhenLoading) {
  // These models are pinned from their own directory, so the digests pass and only the content
  // checks can refuse them.
  const fs::path dir = TestData() / "models";
  const FileDigests pins = DigestsOf(dir);
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"zero-size-filter.json", "weight filter has an empty or too large shape"},
      {"padded-scalar.json", "weight pads has an empty or too large shape"},
      {"huge-stride.json", "bad stride 2147483500 at node conv"},
      {"wide-filter.json", "too many channels at node out"},
      {"wrapping-reshape.json", "bad shape at node out"},
      {"zero-channels.json", "weight filter has an empty or too large shape"},
      {"huge-pool.json", "bad pool size at node out"},
  };
  for (const auto& c : cases) {
    const std::string m = ErrorOf([&] { Network::Load(dir / c.file, pins); });
    EXPECT_EQ(m.rfind("model " + std::string(c.file) + ": ", 0), 0u) << c.file << ": " << m;
    EXPECT_NE(m.find(c.message), std::string::npos) << c.file << ": " << m;
    EXPECT_EQ(m.find('\n'), std::string::npos) << c.file << ": " << m;
  }
}

// FIPS 180-4's examples, and lengths on each side of where the padding takes
// a second block (bytes (7 i + 3) mod 256).
TEST(Network, Sha256KnownAnswers) {
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  auto counting = [](size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
      v[i] = uint8_t(i * 7 + 3);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* digest;
  };
  // 55 bytes plus the padding byte and the 8-byte length fill one 64-byte block exactly, and 56
  // spill into a second; 119 and 120 are the same edge for two blocks; 63, 64 and 65 sit around a
  // block boundary.
  const Case cases[] = {
      {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::vector<uint8_t>(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"55", counting(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {"56", counting(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {"63", counting(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {"64", counting(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {"65", counting(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
      {"119", counting(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {"120", counting(120), "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sha256Hex(c.bytes), c.digest) << c.name;
}

// Scales each 8-bit sample into the model's input range: 1/255 gives 0..1, and 1/127.5 with offset
// -1 gives -1..1. Three samples are read per pixel, as the tensor is laid out.
Tensor InputFromPng(const std::string& name, float scale, float offset) {
  const Image img = Decode(ReadFileBytes(Fixture(name))).image;
  Tensor t({1, img.height, img.width, 3});
  for (size_t i = 0; i < t.data.size(); ++i)
    t.data[i] = img.pixels[i] * scale + offset;
  return t;
}

// The packaged models against the outputs of the reference implementation
// (scripts/make-model-references.sh).
TEST(Network, PersonModelMatchesTheReference) {
  const Network net = Network::Load(fs::path(MODELS_DIR) / "selfie.json");
  const Tensor mask =
      net.Run(InputFromPng("model_person_input.png", 1 / 255.f, 0), {"activation_10"}).front();
  const Image ref = Decode(ReadFileBytes(Fixture("model_person_reference.png"))).image;
  ASSERT_EQ(mask.shape, (std::vector<int>{1, 256, 256, 1}));
  ASSERT_EQ(ref.pixels.size() / size_t(ref.channels), mask.data.size());
  // The reference stores the mask as 8-bit samples. Only each pixel's first channel is compared,
  // and 0.51 allows for the reference's rounding to the nearest step.
  double worst = 0;
  for (size_t i = 0; i < mask.data.size(); ++i)
    worst = std::max(worst, std::abs(mask.data[i] * 255.0 - ref.pixels[i * size_t(ref.channels)]));
  EXPECT_LE(worst, 0.51);
}

TEST(Network, FaceModelMatchesTheReference) {
  const Network net = Network::Load(fs::path(MODELS_DIR) / "blazeface-front.json");
  const auto out = net.Run(InputFromPng("model_face_input.png", 1 / 127.5f, -1),
                           {"Identity", "Identity_1", "Identity_2", "Identity_3"});
  // The four outputs come in two parts: 0 and 1 hold logits, and 2 and 3 hold 16 box values per
  // anchor. Joined, they cover 896 anchors.
  std::vector<float> logits = out[0].data, boxes = out[2].data;
  logits.insert(logits.end(), out[1].data.begin(), out[1].data.end());
  boxes.insert(boxes.end(), out[3].data.begin(), out[3].data.end());
  ASSERT_EQ(logits.size(), 896u);
  ASSERT_EQ(boxes.size(), 896u * 16);
  // The reference text lists the 896 logits, then three anchors, each as its index followed by its
  // 16 values.
  std::ifstream ref(Fixture("model_face_reference.txt"));
  for (size_t i = 0; i < logits.size(); ++i) {
    double v = 0;
    ASSERT_TRUE(ref >> v);
    EXPECT_NEAR(logits[i], v, 1e-3) << "anchor " << i;
  }
  for (int best = 0; best < 3; ++best) {
    size_t anchor = 0;
    ASSERT_TRUE(ref >> anchor);
    ASSERT_LT(anchor, 896u);
    for (size_t k = 0; k < 16; ++k) {
      double v = 0;
      ASSERT_TRUE(ref >> v);
      EXPECT_NEAR(boxes[anchor * 16 + k], v, 2e-3) << "anchor " << anchor << " value " << k;
    }
  }
}

}  // namespace
