#pragma once
// Float32 NHWC tensors and the kernels of the network runtime. Shapes are
// checked when the graph is loaded (graph_ops.cpp); kernels assume them valid.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

struct Tensor {
  std::vector<int> shape;
  std::vector<float> data;

  Tensor() = default;
  explicit Tensor(std::vector<int> s, float fill = 0.f);
  size_t Size() const;  // product of the shape
  int Dim(size_t i) const { return shape[i]; }
};

enum class Activation { kNone, kRelu, kRelu6 };

struct Window {
  int strideY = 1, strideX = 1;
  bool same = false;  // SAME padding (output ceil(in / stride)), else VALID
};

// Output size and leading pad along one axis.
void WindowAxis(int in, int kernel, int stride, bool same, int& out, int& padBefore);

// The convolutions sum in AVX2 registers where the processor has them, else
// in SSE2 ones; true pins SSE2 (tests run both).
void UseSse2Only(bool only);

constexpr int kMaxConvTaps = 64;  // KH*KW of a convolution
constexpr int kConvUnit = 8;

// A Conv2D filter [KH,KW,Ci,Co] and bias packed for the kernels: output
// channels in units of kConvUnit, each unit holding its taps' input channels'
// kConvUnit weights in a row; the channels past Co are zero, and so is the
// bias of a convolution without one.
struct PackedConv {
  int kh = 0, kw = 0, ci = 0, co = 0;
  std::vector<float> weights;
  std::vector<float> bias;
  bool biasLast = false;  // added to the sum (a bias add folded in), else the sum starts from it
};
PackedConv PackConv(const Tensor& filter, const Tensor* bias);

// x [1,H,W,Ci]; the activation comes last.
Tensor Conv2D(const Tensor& x, const PackedConv& conv, const Window& w, Activation act);
// The same with the filter and bias (or null) packed first.
Tensor Conv2D(const Tensor& x, const Tensor& filter, const Tensor* bias, const Window& w,
              Activation act);
// x [1,H,W,C], filter [KH,KW,C,M]: output channel c*M+m; the bias [C*M] (or
// null) is added to the sum, then the activation.
Tensor DepthwiseConv2D(const Tensor& x, const Tensor& filter, const Tensor* bias, const Window& w,
                       Activation act);
// Gradient of Conv2D with respect to its input: x [1,H,W,Co], filter
// [KH,KW,Ci,Co], result of outShape [1,OH,OW,Ci] (transposed convolution).
Tensor Conv2DTranspose(const Tensor& x, const Tensor& filter, const std::vector<int>& outShape,
                       const Window& w);
// SAME averages count only the pixels inside the image.
Tensor Pool(const Tensor& x, int kernelY, int kernelX, const Window& w, bool max);
// Constant 0 padding; pads holds before/after per axis.
Tensor Pad(const Tensor& x, const std::vector<int>& pads);
// Half-pixel centres, corners not aligned.
Tensor ResizeBilinear(const Tensor& x, int outH, int outW);

enum class Binary { kAdd, kMul };
// Broadcasting as numpy does (ranks up to 4); false when the shapes do not
// broadcast. out may be a itself when a has the result's shape.
bool Broadcast(const Tensor& a, const Tensor& b, Binary op, Tensor& out);
void Apply(Tensor& t, Activation act);
void Sigmoid(Tensor& t);

}  // namespace imaging
