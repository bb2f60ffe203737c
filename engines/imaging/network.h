#pragma once
// Runs a TF.js graph model: the JSON topology (GraphDef nodes with op, inputs
// and attributes) and its weight shards listed in the weights manifest
// (float32 or int32, float32 optionally stored as float16 or as uint8 with
// scale and minimum). Every file read must have a pinned SHA-256, and the
// whole graph is checked when it is loaded (graph_ops.h); anything unknown,
// damaged or out of bounds is an Error "model <name>: ...".
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "graph_ops.h"
#include "tensor_ops.h"

namespace imaging {

// SHA-256 (lower-case hexadecimal) of each file a model may be read from, by file name.
using FileDigests = std::map<std::string, std::string>;
// The model files of the engine component, pinned by the build.
const FileDigests& ShippedModelDigests();

class Network {
 public:
  // model.json; its weight files are read from the same folder. A file that is
  // not pinned, or whose digest differs, is refused before it is parsed.
  static Network Load(const std::filesystem::path& json,
                      const FileDigests& pinned = ShippedModelDigests());
  // The graph and weights from memory (shards concatenated in manifest order).
  static Network FromText(const std::string& name, const std::string& json,
                          const std::vector<uint8_t>& weights);

  // Runs the graph on the single input and returns the named nodes' values.
  std::vector<Tensor> Run(const Tensor& input, const std::vector<std::string>& outputs) const;
  const std::vector<int>& InputShape() const { return inputShape_; }

 private:
  std::string name_;
  std::vector<GraphNode> nodes_;  // in an order where inputs come first
  std::vector<Tensor> constants_;
  std::vector<int> inputShape_;

  static Network FromDocument(const std::string& name, const nlohmann::json& doc,
                              const std::vector<uint8_t>& weights);
  [[noreturn]] void Fail(const std::string& what) const;
  void Build(const nlohmann::json& doc, const std::vector<uint8_t>& weights);
  void ReadWeights(const nlohmann::json& doc, const std::vector<uint8_t>& weights,
                   std::map<std::string, Tensor>& values);
  void Place(const nlohmann::json& list, std::map<std::string, Tensor>& values);
  GraphNode MakeNode(const nlohmann::json& n, const std::vector<std::string>& inputs,
                     const std::map<std::string, size_t>& byName, const std::vector<int>& placed,
                     std::map<std::string, Tensor>& values);
  void CheckNode(GraphNode& node);
};

}  // namespace imaging
