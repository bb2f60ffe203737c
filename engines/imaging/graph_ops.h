#pragma once
// The ops of the network runtime, by name: each checks its node once, when the
// graph is loaded (input shapes, constant inputs, attributes, limits), and sets
// the node's output shape; its kernel then runs without checks. The limits are
// far above what the shipped models use (images of 256x256, 128 channels, 5x5
// filters, 128x128 pools), so a damaged model is refused before it runs.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tensor_ops.h"

namespace imaging {

constexpr int kMaxModelSide = 4096;      // height and width of an image tensor, strides, pads
constexpr int kMaxModelChannels = 4096;  // channels of an image tensor
constexpr int kMaxModelRank = 4;
constexpr uint64_t kMaxTensorElements = uint64_t(1) << 24;
// Multiply-adds of one run of the whole graph (the shipped models need 0.07e9 and 0.03e9).
constexpr uint64_t kMaxModelWork = uint64_t(1) << 30;

// A fault of the graph; the loader names the model in front of it.
struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OpDef;

struct GraphNode {
  std::string name;
  const OpDef* op = nullptr;
  std::vector<int> inputs;  // node indexes, placed before this node
  std::vector<int> shape;   // of the output, set when the graph is loaded
  Window window;
  int kernelY = 1, kernelX = 1;  // pools
  bool bias = false;             // fused convolution with a bias
  Activation activation = Activation::kNone;
  // The integers of the constant input that shapes the output: paddings, a
  // reshape's or a resize's size, a transposed convolution's output shape.
  std::vector<int> values;
  int constant = -1;  // Const: index of its tensor
  uint64_t work = 0;  // multiply-adds of one run
  PackedConv conv;    // Conv2D: its filter and bias, packed when the graph is loaded
};

struct OpDef {
  const char* name;
  int inputs;  // how many; -1: one or more
  // Checks the node against its inputs (their shapes, and the tensors of those
  // that are Const nodes, else null) and sets its shape and work; throws ModelError.
  void (*check)(GraphNode& node, const std::vector<const GraphNode*>& in,
                const std::vector<const Tensor*>& constants);
  // Computes the node's value. own is the value of in[0] when this node is
  // its last reader (else null): element-wise kernels take it and work in place.
  Tensor (*run)(const GraphNode& node, const std::vector<const Tensor*>& in, Tensor* own);
};

// The op of a node's "op" name; null when unknown. Const and Placeholder have
// neither check nor kernel: the loader fills them.
const OpDef* FindOp(const std::string& name);
bool IsConst(const GraphNode& node);
bool IsInput(const GraphNode& node);

// A tensor shape within the limits: rank up to 4, every dimension at least 1,
// at most kMaxTensorElements; throws ModelError naming what.
void CheckTensorShape(const std::vector<int>& shape, const std::string& what);
// An image tensor [1, H, W, C] within the limits.
void CheckImageShape(const std::vector<int>& shape, const std::string& what);

// Folds into a convolution the bias add and the activation
// that are the only readers of its value: the reader takes the convolution's
// op, inputs and attributes and keeps its own name; the convolution, read by
// no node then, is not run. Nodes are in the order of Network.
void FuseConvolutions(std::vector<GraphNode>& nodes, const std::vector<Tensor>& constants);

}  // namespace imaging
