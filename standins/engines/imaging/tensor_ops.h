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

// Conv2D sums in AVX2 registers where the processor has them, else in SSE2
// ones; true pins SSE2 (tests run both).
void UseSse2Only(bool only);

// x [1,H,W,Ci], filter [KH,KW,Ci,Co] with KH*KW <= kMaxConvTaps, bias [Co] or null.
constexpr int kMaxConvTaps = 64;
Tensor Conv2D(const Tensor& x, const Tensor& filter, const Tensor* bias, const Window& w,
              Activation act);
// x [1,H,W,C], filter [KH,KW,C,M]: output channel c*M+m.
Tensor DepthwiseConv2D(const Tensor& x, const Tensor& filter, const Window& w);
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
// Broadcasting as numpy does (ranks up to 4); false when the shapes do not broadcast.
bool Broadcast(const Tensor& a, const Tensor& b, Binary op, Tensor& out);
void Apply(Tensor& t, Activation act);
void Sigmoid(Tensor& t);

}  // namespace imaging
