#pragma once
// Runs a TF.js graph model: the JSON topology (GraphDef nodes with op, inputs
// and attributes) and its weight shards listed in the weights manifest
// (float32 or int32, float32 optionally stored as float16 or as uint8 with
// scale and minimum). Only the ops of our models are known; anything else, a
// bad shape or a damaged weight file is an Error naming the model.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tensor_ops.h"

namespace imaging {

class Network {
 public:
  // model.json; its weight files are read from the same folder.
  static Network Load(const std::filesystem::path& json);
  // The graph and weights from memory (shards concatenated in manifest order).
  static Network FromText(const std::string& name, const std::string& json,
                          const std::vector<uint8_t>& weights);

  // Runs the graph on the single input and returns the named nodes' values.
  std::vector<Tensor> Run(const Tensor& input, const std::vector<std::string>& outputs) const;
  const std::vector<int>& InputShape() const { return inputShape_; }

 private:
  enum class Op {
    kConst,
    kInput,
    kIdentity,
    kConv2D,
    kDepthwise,
    kConvTranspose,
    kAdd,
    kMul,
    kAddN,
    kRelu,
    kRelu6,
    kSigmoid,
    kAvgPool,
    kMaxPool,
    kPad,
    kReshape,
    kResizeBilinear
  };
  struct Node {
    std::string name;
    Op op = Op::kConst;
    std::vector<int> inputs;  // node indexes
    Window window;
    int kernelY = 1, kernelX = 1;  // pools
    bool bias = false;             // fused convolution with a bias
    Activation activation = Activation::kNone;
    int constant = -1;  // index in constants_
  };
  std::string name_;
  std::vector<Node> nodes_;  // in an order where inputs come first
  std::vector<Tensor> constants_;
  std::vector<int> inputShape_;

  // The parsed graph and its weights.
  static Network FromDocument(const std::string& name, const nlohmann::json& doc,
                              const std::vector<uint8_t>& weights);
  [[noreturn]] void Fail(const std::string& what) const;
  void Build(const nlohmann::json& doc, const std::vector<uint8_t>& weights);
  Node MakeNode(const nlohmann::json& n, const std::vector<std::string>& inputs,
                const std::map<std::string, size_t>& byName, const std::vector<int>& placed,
                std::map<std::string, Tensor>& values);
  Tensor Eval(const Node& node, const std::vector<const Tensor*>& in) const;
  const Tensor& Constant(const Node& node, const std::vector<const Tensor*>& in, size_t i) const;
};

}  // namespace imaging
