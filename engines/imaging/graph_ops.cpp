/*
 * Implements the runtime's op table. Each op name maps to a check function and a run function. The
 * check function runs once per node: it validates input shapes, constant inputs and window
 * attributes against the model limits, then records the node's output shape and its multiply-add
 * work. The run function later calls the tensor kernels without checks, and moves from own when it
 * is given instead of copying in[0]. FuseConvolutions rewrites the node list so that a
 * convolution's only Relu, Relu6 or bias-add reader becomes the convolution itself. FindOp,
 * IsConst and IsInput all work by position in kOps.
 */
#include "graph_ops.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "checked_size.h"

namespace imaging {
namespace {

using Shape = std::vector<int>;
using Inputs = std::vector<const GraphNode*>;
using Constants = std::vector<const Tensor*>;
using Values = std::vector<const Tensor*>;

// Every check fault goes through here so that the message ends with the node's name; being
// noreturn lets callers use it where a value or a return would otherwise be needed.
[[noreturn]] void Bad(const GraphNode& n, const std::string& what) {
  throw ModelError(what + " at node " + n.name);
}

uint64_t Elements(const Shape& shape) {
  CheckedSize n(kMaxTensorElements);
  for (int d : shape)
    n *= d;
  return n.value();  // the shape was checked
}

// The output shape, checked, and the work of the node: its elements times the
// multiply-adds of each.
void SetOutput(GraphNode& n, Shape shape, std::initializer_list<int64_t> perElement = {}) {
  try {
    CheckTensorShape(shape, "output");
  } catch (const ModelError& e) {
    Bad(n, e.what());
  }
  // Work starts at the element count and each per-element factor multiplies it. For example, a 3x3
  // convolution over 32 input channels with output [1, 64, 64, 16] gives 65536 * 9 * 32 =
  // 18874368, well under kMaxModelWork (2^30).
  CheckedSize work(kMaxModelWork, Elements(shape));
  for (int64_t f : perElement)
    work *= f;
  if (!work.ok())
    Bad(n, "too much work");
  // Shape and work are written only once both checks have passed.
  n.shape = std::move(shape);
  n.work = work.value();
}

void NeedImage(const GraphNode& n, const Shape& shape, const char* what) {
  try {
    CheckImageShape(shape, what);
  } catch (const ModelError& e) {
    Bad(n, e.what());
  }
}

// c[i] is null when input i is not a Const node; the rank check is what lets callers index the
// shape directly, as f[0] to f[3] of a filter.
const Tensor& NeedConstant(const GraphNode& n, const Constants& c, size_t i, size_t rank) {
  if (!c[i])
    Bad(n, "input " + std::to_string(i) + " is not a constant");
  if (c[i]->shape.size() != rank)
    Bad(n,
        "constant input " + std::to_string(i) + " has rank " + std::to_string(c[i]->shape.size()));
  return *c[i];
}

// A constant's values as integers; they must be whole numbers.
std::vector<int> Integers(const GraphNode& n, const Tensor& t) {
  std::vector<int> out;
  for (float v : t.data) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well as infinities; the upper bound is exclusive because 2^31 is not an int.
    if (!(v >= -2147483648.0f && v < 2147483648.0f) || v != std::floor(v))
      Bad(n, "a constant is not an integer");
    out.push_back(int(v));
  }
  return out;
}

void CheckWindow(const GraphNode& n) {
  for (int s : {n.window.strideY, n.window.strideX})
    if (s < 1 || s > kMaxModelSide)
      Bad(n, "bad stride " + std::to_string(s));
}

// Filter taps of a kh x kw window, within what the convolutions hold.
int64_t Taps(const GraphNode& n, int kh, int kw) {
  // The tap count is also a per-element factor of the node's work.
  CheckedSize taps(kMaxConvTaps);
  taps *= kh;
  taps *= kw;
  if (!taps.ok())
    Bad(n, "convolution window too large");
  return int64_t(taps.value());
}

// Output height and width of a window over [1, H, W, C]; both at least 1.
void Slide(const GraphNode& n, const Shape& x, int kh, int kw, int& oh, int& ow) {
  // Only the output sizes are kept: the padding WindowAxis reports is not needed here, so one
  // variable takes it for both axes.
  int pad;
  WindowAxis(x[1], kh, n.window.strideY, n.window.same, oh, pad);
  WindowAxis(x[2], kw, n.window.strideX, n.window.same, ow, pad);
  // Any size below 1 that WindowAxis yields for this window is refused.
  if (oh < 1 || ow < 1)
    Bad(n, "empty output");
}

// The filter is [KH, KW, Ci, Co] from constant input 1, and Ci must equal x's channels. The bias,
// input 2, is checked only when n.bias is set and must have Co values. Work per output element is
// taps times input channels.
void CheckConv(GraphNode& n, const Inputs& in, const Constants& c) {
  const Shape& x = in[0]->shape;
  NeedImage(n, x, "input");
  const Shape& f = NeedConstant(n, c, 1, 4).shape;
  if (f[2] != x[3])
    Bad(n, "filter does not match the input's channels");
  if (f[3] > kMaxModelChannels)
    Bad(n, "too many channels");
  if (n.bias && NeedConstant(n, c, 2, 1).shape[0] != f[3])
    Bad(n, "bad bias shape");
  CheckWindow(n);
  const int64_t taps = Taps(n, f[0], f[1]);
  int oh, ow;
  Slide(n, x, f[0], f[1], oh, ow);
  SetOutput(n, {1, oh, ow, f[3]}, {taps, x[3]});
  // Packing at load time leaves RunConv with nothing to prepare; c[2] is read only when the bias
  // was checked above.
  n.conv = PackConv(*c[1], n.bias ? c[2] : nullptr);
}

Tensor RunConv(const GraphNode& n, const Values& in, Tensor*) {
  return Conv2D(*in[0], n.conv, n.window, n.activation);
}

// The output has Ci times f[3] channels, bounded by kMaxModelChannels. Each output element costs
// only the taps, since it reads a single input channel.
void CheckDepthwise(GraphNode& n, const Inputs& in, const Constants& c) {
  const Shape& x = in[0]->shape;
  NeedImage(n, x, "input");
  const Shape& f = NeedConstant(n, c, 1, 4).shape;
  if (f[2] != x[3])
    Bad(n, "filter does not match the input's channels");
  CheckedSize channels(kMaxModelChannels);
  channels *= f[2];
  channels *= f[3];
  if (!channels.ok())
    Bad(n, "too many channels");
  CheckWindow(n);
  const int64_t taps = Taps(n, f[0], f[1]);
  int oh, ow;
  Slide(n, x, f[0], f[1], oh, ow);
  SetOutput(n, {1, oh, ow, int(channels.value())}, {taps});
}

Tensor RunDepthwise(const GraphNode& n, const Values& in, Tensor*) {
  // in[2] exists only for a biased node, the bias that FuseConvolutions appends as a third input.
  return DepthwiseConv2D(*in[0], *in[1], n.bias ? in[2] : nullptr, n.window, n.activation);
}

// Inputs: the output shape, the filter [KH, KW, Ci, Co], x [1, H, W, Co].
void CheckConvTranspose(GraphNode& n, const Inputs& in, const Constants& c) {
  // The image is input 2. The output shape comes from constant input 0 and is kept in n.values,
  // which SetOutput then also makes the node's shape.
  const Shape& x = in[2]->shape;
  NeedImage(n, x, "input");
  const Tensor& outShape = NeedConstant(n, c, 0, 1);
  const Shape& f = NeedConstant(n, c, 1, 4).shape;
  n.values = Integers(n, outShape);
  NeedImage(n, n.values, "output");
  if (f[3] != x[3] || f[2] != n.values[3])
    Bad(n, "filter does not match the input and output channels");
  CheckWindow(n);
  const int64_t taps = Taps(n, f[0], f[1]);
  // The convolution this one reverses must map the output's size to the input's.
  int fh, fw;
  Slide(n, n.values, f[0], f[1], fh, fw);
  if (fh != x[1] || fw != x[2])
    Bad(n, "output size does not match the input");
  // Work is counted over the output's elements: taps times x's channels each.
  SetOutput(n, n.values, {taps, x[3]});
}

Tensor RunConvTranspose(const GraphNode& n, const Values& in, Tensor*) {
  // The output-shape tensor in[0] is not read at run time; n.shape already holds its values.
  return Conv2DTranspose(*in[2], *in[1], n.shape, n.window);
}

void CheckPool(GraphNode& n, const Inputs& in, const Constants&) {
  const Shape& x = in[0]->shape;
  NeedImage(n, x, "input");
  // Pool sizes come from the node's attributes and must fit inside the input's height and width.
  if (n.kernelY < 1 || n.kernelX < 1 || n.kernelY > x[1] || n.kernelX > x[2])
    Bad(n, "bad pool size");
  CheckWindow(n);
  int oh, ow;
  Slide(n, x, n.kernelY, n.kernelX, oh, ow);
  SetOutput(n, {1, oh, ow, x[3]}, {n.kernelY, n.kernelX});
}

// Pool's last argument picks the maximum (true) or the mean (false) of each window.
Tensor RunAvgPool(const GraphNode& n, const Values& in, Tensor*) {
  return Pool(*in[0], n.kernelY, n.kernelX, n.window, false);
}

Tensor RunMaxPool(const GraphNode& n, const Values& in, Tensor*) {
  return Pool(*in[0], n.kernelY, n.kernelX, n.window, true);
}

void CheckPad(GraphNode& n, const Inputs& in, const Constants& c) {
  const Shape& x = in[0]->shape;
  const Tensor& pads = NeedConstant(n, c, 1, 2);
  // Paddings are a [rank, 2] constant of before/after pairs, one pair per input dimension.
  if (x.empty() || pads.shape != Shape{int(x.size()), 2})
    Bad(n, "paddings do not match the input");
  n.values = Integers(n, pads);
  Shape out = x;
  for (size_t i = 0; i < n.values.size(); ++i) {
    if (n.values[i] < 0 || n.values[i] > kMaxModelSide)
      Bad(n, "bad padding");
    // Value i widens dimension i / 2. For example, {0,0, 1,1, 2,2, 0,0} turns [1, 4, 4, 3] into
    // [1, 6, 8, 3].
    out[i / 2] += n.values[i];
  }
  SetOutput(n, out);
}

Tensor RunPad(const GraphNode& n, const Values& in, Tensor*) {
  return Pad(*in[0], n.values);
}

void CheckReshape(GraphNode& n, const Inputs& in, const Constants& c) {
  // Only the first -1 becomes the free dimension. Any other value below 1, a second -1 or a 0, is
  // multiplied in as -1, which makes known fail.
  Shape shape = Integers(n, NeedConstant(n, c, 1, 1));
  const uint64_t size = Elements(in[0]->shape);
  CheckedSize known(kMaxTensorElements);
  int free = -1;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == -1 && free < 0)
      free = int(i);
    else
      known *= shape[i] < 1 ? -1 : shape[i];
  }
  if (!known.ok())
    Bad(n, "bad shape");
  if (free >= 0) {
    if (size % known.value() != 0)
      Bad(n, "shape does not divide the input");
    // The free dimension is the input's size over the product of the others. For example, 256
    // elements with {-1, 64} give {4, 64}.
    shape[size_t(free)] = int(size / known.value());
  }
  SetOutput(n, shape);
  // This catches a shape without -1 whose product is not the input's size.
  if (Elements(n.shape) != size)
    Bad(n, "shape does not hold the input");
}

// The input's own value when this node may take it, else a copy.
Tensor Take(const Values& in, Tensor* own) {
  // Moving from own leaves in[0]'s tensor emptied, so own may be given only when this node is its
  // last reader.
  return own ? std::move(*own) : *in[0];
}

Tensor RunReshape(const GraphNode& n, const Values& in, Tensor* own) {
  // Only the shape changes; the data keeps its order.
  Tensor out = Take(in, own);
  out.shape = n.shape;
  return out;
}

void CheckResize(GraphNode& n, const Inputs& in, const Constants& c) {
  const Shape& x = in[0]->shape;
  NeedImage(n, x, "input");
  const Tensor& size = NeedConstant(n, c, 1, 1);
  n.values = Integers(n, size);
  if (n.values.size() != 2)
    Bad(n, "bad size");
  const Shape out = {1, n.values[0], n.values[1], x[3]};
  NeedImage(n, out, "output");
  SetOutput(n, out, {4});
}

Tensor RunResize(const GraphNode& n, const Values& in, Tensor*) {
  return ResizeBilinear(*in[0], n.values[0], n.values[1]);
}

// NumPy-style broadcasting. For example, [1, 8, 8, 16] and [16] give [1, 8, 8, 16], while 8
// against 16 is refused.
void CheckBroadcast(GraphNode& n, const Inputs& in, const Constants&) {
  const Shape& a = in[0]->shape;
  const Shape& b = in[1]->shape;
  Shape out(std::max(a.size(), b.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    // Right-aligned dimensions, 1 where a shape is shorter.
    const int da = i < a.size() ? a[a.size() - 1 - i] : 1;
    const int db = i < b.size() ? b[b.size() - 1 - i] : 1;
    if (da != db && da != 1 && db != 1)
      Bad(n, "shapes do not broadcast");
    out[out.size() - 1 - i] = std::max(da, db);
  }
  SetOutput(n, out);
}

// In place when the first input has the result's shape and is not read after.
Tensor RunBinary(const GraphNode& n, const Values& in, Tensor* own, Binary op) {
  Tensor out;
  // A matching shape means in[0] was not broadcast, so its storage can hold the result; Broadcast
  // then reads out as its first operand while writing it.
  if (own && own->shape == n.shape) {
    out = std::move(*own);
    Broadcast(out, *in[1], op, out);
  } else {
    Broadcast(*in[0], *in[1], op, out);
  }
  return out;
}

Tensor RunAdd(const GraphNode& n, const Values& in, Tensor* own) {
  return RunBinary(n, in, own, Binary::kAdd);
}

Tensor RunMul(const GraphNode& n, const Values& in, Tensor* own) {
  return RunBinary(n, in, own, Binary::kMul);
}

// No broadcasting: every input must have exactly in[0]'s shape, and each element costs one add per
// input.
void CheckAddN(GraphNode& n, const Inputs& in, const Constants&) {
  for (const GraphNode* i : in)
    if (i->shape != in[0]->shape)
      Bad(n, "inputs of different shapes");
  SetOutput(n, in[0]->shape, {int64_t(in.size())});
}

Tensor RunAddN(const GraphNode&, const Values& in, Tensor* own) {
  Tensor out = Take(in, own);
  // The indexes line up because the load-time check made every input the same shape.
  for (size_t i = 1; i < in.size(); ++i)
    for (size_t k = 0; k < out.data.size(); ++k)
      out.data[k] += in[i]->data[k];
  return out;
}

void CheckSameShape(GraphNode& n, const Inputs& in, const Constants&) {
  // The work is the element count, as no per-element factor is given.
  SetOutput(n, in[0]->shape);
}

Tensor RunIdentity(const GraphNode&, const Values& in, Tensor* own) {
  return Take(in, own);
}

Tensor RunRelu(const GraphNode&, const Values& in, Tensor* own) {
  Tensor out = Take(in, own);
  Apply(out, Activation::kRelu);
  return out;
}

Tensor RunRelu6(const GraphNode&, const Values& in, Tensor* own) {
  Tensor out = Take(in, own);
  Apply(out, Activation::kRelu6);
  return out;
}

Tensor RunSigmoid(const GraphNode&, const Values& in, Tensor* own) {
  Tensor out = Take(in, own);
  Sigmoid(out);
  return out;
}

// Const and Placeholder must stay first and second: IsConst and IsInput compare against &kOps[0]
// and &kOps[1]. FuseConvolutions recognises convolutions and activations by these run functions,
// so the kernels are shared by name variants.
const OpDef kOps[] = {
    {"Const", 0, nullptr, nullptr},
    {"Placeholder", 0, nullptr, nullptr},
    {"Identity", 1, CheckSameShape, RunIdentity},
    {"Conv2D", 2, CheckConv, RunConv},
    {"_FusedConv2D", 3, CheckConv, RunConv},
    {"DepthwiseConv2dNative", 2, CheckDepthwise, RunDepthwise},
    {"Conv2DBackpropInput", 3, CheckConvTranspose, RunConvTranspose},
    {"Add", 2, CheckBroadcast, RunAdd},
    {"AddV2", 2, CheckBroadcast, RunAdd},
    {"Mul", 2, CheckBroadcast, RunMul},
    {"AddN", -1, CheckAddN, RunAddN},
    {"Relu", 1, CheckSameShape, RunRelu},
    {"Relu6", 1, CheckSameShape, RunRelu6},
    {"Sigmoid", 1, CheckSameShape, RunSigmoid},
    {"AvgPool", 1, CheckPool, RunAvgPool},
    {"MaxPool", 1, CheckPool, RunMaxPool},
    {"Pad", 2, CheckPad, RunPad},
    {"Reshape", 2, CheckReshape, RunReshape},
    {"ResizeBilinear", 2, CheckResize, RunResize},
};

}  // namespace

// A linear search by exact name.
const OpDef* FindOp(const std::string& name) {
  for (const OpDef& op : kOps)
    if (name == op.name)
      return &op;
  return nullptr;
}

bool IsConst(const GraphNode& node) {
  return node.op == &kOps[0];
}

bool IsInput(const GraphNode& node) {
  return node.op == &kOps[1];
}

void CheckTensorShape(const std::vector<int>& shape, const std::string& what) {
  if (shape.size() > size_t(kMaxModelRank))
    throw ModelError(what + " has rank " + std::to_string(shape.size()));
  CheckedSize n(kMaxTensorElements);
  // A dimension below 1 is multiplied in as -1, which makes the check fail.
  for (int d : shape)
    n *= d < 1 ? -1 : d;
  if (!n.ok())
    throw ModelError(what + " has an empty or too large shape");
}

void CheckImageShape(const std::vector<int>& shape, const std::string& what) {
  CheckTensorShape(shape, what);
  if (shape.size() != 4 || shape[0] != 1)
    throw ModelError(what + " is not one NHWC image");
  if (shape[1] > kMaxModelSide || shape[2] > kMaxModelSide)
    throw ModelError(what + " is too large");
  if (shape[3] > kMaxModelChannels)
    throw ModelError(what + " has too many channels");
}

void FuseConvolutions(std::vector<GraphNode>& nodes, const std::vector<Tensor>& constants) {
  // One count per input reference, so a node that reads another twice counts twice and blocks
  // fusion.
  std::vector<int> readers(nodes.size(), 0);
  for (const GraphNode& n : nodes)
    for (int i : n.inputs)
      ++readers[size_t(i)];
  for (GraphNode& n : nodes) {
    // A node qualifies only when its first input has no other reader and that input is a
    // convolution without an activation.
    if (n.inputs.empty() || readers[size_t(n.inputs[0])] != 1)
      continue;
    const GraphNode& conv = nodes[size_t(n.inputs[0])];
    const bool depthwise = conv.op && conv.op->run == RunDepthwise;
    if ((!depthwise && !(conv.op && conv.op->run == RunConv)) ||
        conv.activation != Activation::kNone)
      continue;
    // The fused node starts as a full copy of the convolution, so the reader's own inputs are
    // dropped; the bias add's constant is put back below.
    GraphNode fused = conv;
    if (n.op->run == RunRelu || n.op->run == RunRelu6) {
      fused.activation = n.op->run == RunRelu ? Activation::kRelu : Activation::kRelu6;
    } else if (n.op->run == RunAdd && !conv.bias && n.shape == conv.shape &&
               IsConst(nodes[size_t(n.inputs[1])]) &&
               constants[size_t(nodes[size_t(n.inputs[1])].constant)].shape ==
                   std::vector<int>{conv.shape[3]}) {
      // Added after the sum, as the add did.
      const Tensor& bias = constants[size_t(nodes[size_t(n.inputs[1])].constant)];
      fused.bias = true;
      // Appended as input 2, where RunDepthwise looks for the bias.
      fused.inputs.push_back(n.inputs[1]);
      // A regular convolution's bias goes into its packed form; a depthwise one reads the bias
      // tensor at run time.
      if (!depthwise) {
        std::copy(bias.data.begin(), bias.data.end(), fused.conv.bias.begin());
        fused.conv.biasLast = true;
      }
    } else {
      continue;
    }
    // The reader keeps its name and index, so later nodes read the fused result. Nodes are visited
    // in order, so a chain of convolution, bias add and Relu folds twice: the add becomes a biased
    // convolution whose only reader is the Relu, which then folds it in as well.
    fused.name = std::move(n.name);
    n = std::move(fused);
  }
}

}  // namespace imaging
