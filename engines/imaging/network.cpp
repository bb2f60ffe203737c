/*
 * Loads a TF.js graph model into a Network and runs it. Load reads the pinned model.json and its
 * weight shards, FromText takes them from memory, and both pass through FromDocument, which turns
 * JSON, range and model errors into one-line Errors. Build decodes the weights in manifest order
 * and places the nodes so each follows its inputs, checking every op's arity, attributes and
 * shapes as it goes. It then bounds the total work and the peak of live values before
 * FuseConvolutions. Run evaluates only the nodes a wanted output depends on, drops each value
 * after its last reader and lets an op reuse an input buffer that no later node reads.
 */
#include "network.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "checked_size.h"
#include "image.h"
#include "io.h"
#include "sha256.h"

namespace imaging {
namespace {

using Json = nlohmann::json;

// Each model file read may hold at most 64 MiB (64 << 20 bytes).
constexpr uint64_t kMaxModelBytes = 64u << 20;
// Elements the values of one run may hold at once (512 MB of floats): far
// above the shipped networks, far below 31 values of the largest tensor.
constexpr uint64_t kMaxLiveElements = uint64_t(1) << 27;

// An empty shape gives 1, a scalar.
uint64_t Elements(const std::vector<int>& shape) {
  uint64_t n = 1;
  for (int d : shape)
    n *= uint64_t(d);
  return n;
}

// The most elements a run holds at once, as Run keeps them: each computed
// value from its node to its last reader, a value no node reads (an output)
// to the end. Constants and the input are held apart.
uint64_t PeakLiveElements(const std::vector<GraphNode>& nodes) {
  // nodes.size() marks a value nothing reads; no node has that index, so the value is never
  // subtracted and stays live to the end.
  std::vector<size_t> lastReader(nodes.size(), nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i)
    for (int k : nodes[i].inputs)
      lastReader[size_t(k)] = i;  // readers come after what they read
  uint64_t live = 0, peak = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (IsConst(nodes[i]) || IsInput(nodes[i]))
      continue;
    // The output is added before inputs are dropped, since an op holds both while it runs.
    // Example: input, A of 100, B of 50 reading A, C of 10 reading B: live goes 100, then 150 and
    // 50, then 60 and 10, so the peak is 150.
    live += Elements(nodes[i].shape);
    peak = std::max(peak, live);
    std::vector<int> read = nodes[i].inputs;
    std::sort(read.begin(), read.end());
    // Duplicates are removed so a node that reads one value twice subtracts it only once.
    read.erase(std::unique(read.begin(), read.end()), read.end());
    for (int k : read) {
      const GraphNode& input = nodes[size_t(k)];
      if (lastReader[size_t(k)] == i && !IsConst(input) && !IsInput(input))
        live -= Elements(input.shape);
    }
  }
  return peak;
}

// Decodes standard Base64, stopping at the first character outside the alphabet, padding included;
// fewer than 8 leftover bits are dropped. Example: two characters of value 16 give bits 1040 and
// count 12, so byte 1040 >> 4 = 65 is written and 4 bits remain.
std::string Base64(const std::string& in) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : in) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      break;  // '=' padding
    // Only the low bits are ever read, so bits may wrap as it grows.
    bits = (bits << 6) | unsigned(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Converts IEEE half precision to single: exponent 31 becomes infinity or NaN, the bias moves from
// 15 to 127 (hence + 112), and a subnormal is shifted until its hidden bit appears. Example:
// mantissa 1 takes 10 shifts, leaving exponent 103 and an empty fraction, which is 2^-24.
float HalfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h >> 15) << 31;
  uint32_t exp = (h >> 10) & 0x1F, mant = h & 0x3FF, bits;
  if (exp == 0x1F) {
    bits = sign | 0x7F800000u | (mant << 13);
  } else if (exp != 0) {
    bits = sign | ((exp + 112) << 23) | (mant << 13);
  } else if (mant == 0) {
    bits = sign;
  } else {  // subnormal: normalise
    exp = 113;
    while (!(mant & 0x400)) {
      mant <<= 1;
      --exp;
    }
    bits = sign | (exp << 23) | ((mant & 0x3FF) << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Integers of the graph, written as numbers or (64-bit ones) as strings.
int Int(const Json& v) {
  // std::stod and json get may throw; FromDocument routes those and the out_of_range below through
  // Fail. The range leaves out -2147483648, NaN fails both comparisons, and any fraction is
  // refused.
  const double d = v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
  if (!(d >= -2147483647.0 && d <= 2147483647.0) || d != std::floor(d))
    throw std::out_of_range("not a 32-bit integer");
  return int(d);
}

std::vector<int> Ints(const Json& list) {
  std::vector<int> v;
  for (const Json& i : list)
    v.push_back(Int(i));
  return v;
}

// The attribute's value of kind ("s", "i", "b", "list"), or null when absent.
const Json* Attr(const Json& node, const char* name, const char* kind) {
  // Each level is checked with contains first, so a missing attribute gives null rather than a
  // lookup of an absent key.
  if (!node.contains("attr") || !node["attr"].contains(name))
    return nullptr;
  const Json& a = node["attr"][name];
  return a.contains(kind) ? &a[kind] : nullptr;
}

// Attribute strings are stored Base64-encoded; an absent one gives an empty string.
std::string AttrText(const Json& node, const char* name) {
  const Json* s = Attr(node, name, "s");
  return s ? Base64(s->get<std::string>()) : std::string();
}

// No list, or a list without integers, gives an empty vector.
std::vector<int> AttrInts(const Json& node, const char* name) {
  const Json* l = Attr(node, name, "list");
  return l && l->contains("i") ? Ints((*l)["i"]) : std::vector<int>();
}

// An absent flag counts as false.
bool AttrBool(const Json& node, const char* name) {
  const Json* b = Attr(node, name, "b");
  return b && b->get<bool>();
}

// The attributes the ops read: data format, dilations, padding, strides, pool
// size, fused bias and activation, resize mode.
void ReadAttributes(const Json& n, const std::string& opName, GraphNode& node) {
  // An absent data format, dilations or padding is accepted; padding other than SAME means VALID
  // windows.
  const std::string format = AttrText(n, "data_format");
  if (!format.empty() && format != "NHWC")
    throw ModelError("only NHWC is supported (node " + node.name + ")");
  for (int d : AttrInts(n, "dilations"))
    if (d != 1)
      throw ModelError("dilated windows are not supported (node " + node.name + ")");
  const std::string padding = AttrText(n, "padding");
  if (!padding.empty() && padding != "SAME" && padding != "VALID")
    throw ModelError("unsupported padding " + padding + " (node " + node.name + ")");
  node.window.same = padding == "SAME";
  // Strides are checked only when the list exists; a list without integers has size 0 and is
  // refused. Batch and channel strides must be 1.
  if (Attr(n, "strides", "list")) {
    const std::vector<int> s = AttrInts(n, "strides");
    if (s.size() != 4 || s[0] != 1 || s[3] != 1)
      throw ModelError("bad strides (node " + node.name + ")");
    node.window.strideY = s[1];
    node.window.strideX = s[2];
  }
  if (Attr(n, "ksize", "list")) {
    const std::vector<int> k = AttrInts(n, "ksize");
    if (k.size() != 4 || k[0] != 1 || k[3] != 1)
      throw ModelError("bad pool size (node " + node.name + ")");
    node.kernelY = k[1];
    node.kernelX = k[2];
  }
  // Only a convolution fused with one bias add first and at most one Relu or Relu6 after it is
  // accepted, and num_args must be 1.
  if (opName == "_FusedConv2D") {
    std::vector<std::string> fused;
    if (const Json* l = Attr(n, "fused_ops", "list"))
      for (const Json& f : l->value("s", Json::array()))
        fused.push_back(Base64(f.get<std::string>()));
    const Json* args = Attr(n, "num_args", "i");
    if (fused.empty() || fused[0] != "BiasAdd" || fused.size() > 2 || !args || Int(*args) != 1)
      throw ModelError("unsupported fused convolution (node " + node.name + ")");
    node.bias = true;
    if (fused.size() == 2) {
      if (fused[1] == "Relu")
        node.activation = Activation::kRelu;
      else if (fused[1] == "Relu6")
        node.activation = Activation::kRelu6;
      else
        throw ModelError("unsupported fused activation " + fused[1] + " (node " + node.name + ")");
    }
  }
  // Absent flags read as false, so a node that does not set half_pixel_centers is refused too.
  if (opName == "ResizeBilinear" &&
      (!AttrBool(n, "half_pixel_centers") || AttrBool(n, "align_corners")))
    throw ModelError("only half-pixel bilinear resizing is supported (node " + node.name + ")");
}

// A model file's bytes; refused unless its SHA-256 is the one pinned for its name.
std::vector<uint8_t> ReadPinned(const std::filesystem::path& path, const FileDigests& pinned,
                                const std::string& model) {
  // Only the file name is looked up, so an unpinned file is refused before anything is read from
  // the path.
  const std::string file = path.filename().u8string();
  const auto pin = pinned.find(file);
  if (pin == pinned.end())
    throw Error("model " + model + ": " + file + " is not a file of the engine");
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadFileBytes(path, kMaxModelBytes);
  } catch (const Error& e) {
    // Read errors are rethrown with the model name in front.
    throw Error("model " + model + ": " + e.what());
  }
  // The file is refused unless its hexadecimal digest equals the pinned string exactly.
  if (Sha256Hex(bytes) != pin->second)
    throw Error("model " + model + ": " + file +
                " is damaged (not the file the engine shipped with)");
  return bytes;
}

}  // namespace

// One line: names and attributes of the graph may hold control characters.
void Network::Fail(const std::string& what) const {
  // Bytes below 0x20 and DEL become '?', so the message stays on one line.
  std::string line = what;
  std::replace_if(
      line.begin(), line.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }, '?');
  throw Error("model " + name_ + ": " + line);
}

Network Network::Load(const std::filesystem::path& json, const FileDigests& pinned) {
  // Every error names the model by its file name.
  const std::string name = json.filename().u8string();
  const std::vector<uint8_t> text = ReadPinned(json, pinned, name);
  std::vector<uint8_t> weights;
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
    for (const Json& group : doc.at("weightsManifest"))
      for (const Json& path : group.at("paths")) {
        const std::string file = path.get<std::string>();
        // A shard name may not be empty or hold a slash, backslash or colon, so it cannot add
        // folders or a drive to the path.
        if (file.empty() || file.find_first_of("/\\:") != std::string::npos)
          throw Error("model " + name + ": bad weight file name");
        const std::vector<uint8_t> bytes =
            ReadPinned(json.parent_path() / std::filesystem::u8path(file), pinned, name);
        // Shards are concatenated in manifest order, the order ReadWeights splits them by again.
        weights.insert(weights.end(), bytes.begin(), bytes.end());
      }
  } catch (const Json::exception& e) {
    throw Error("model " + name + ": malformed file (" + e.what() + ")");
  }
  return FromDocument(name, doc, weights);
}

Network Network::FromText(const std::string& name, const std::string& text,
                          const std::vector<uint8_t>& weights) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    throw Error("model " + name + ": malformed file (" + e.what() + ")");
  }
  return FromDocument(name, doc, weights);
}

Network Network::FromDocument(const std::string& name, const nlohmann::json& doc,
                              const std::vector<uint8_t>& weights) {
  Network net;
  net.name_ = name;
  try {
    // Build reports its own faults through Fail; the handlers below send what JSON, Int and the op
    // checks throw through Fail too, so each failure is one Error naming the model.
    net.Build(doc, weights);
  } catch (const Json::exception& e) {
    net.Fail(std::string("malformed file (") + e.what() + ")");
  } catch (const ModelError& e) {
    net.Fail(e.what());
  } catch (const std::logic_error& e) {  // numbers out of range
    net.Fail(std::string("malformed file (") + e.what() + ")");
  }
  return net;
}

void Network::Build(const nlohmann::json& doc, const std::vector<uint8_t>& weights) {
  std::map<std::string, Tensor> values;
  // Weights are read first so that Place can hand each Const node its tensor.
  ReadWeights(doc, weights, values);
  const Json& list = doc.at("modelTopology").at("node");
  if (!list.is_array() || list.empty())
    Fail("no graph");
  Place(list, values);
  // Every node is placed and checked by now, so an empty input shape means no node was the input.
  if (inputShape_.empty())
    Fail("no input");
  CheckedSize work(kMaxModelWork, 0);
  for (const GraphNode& n : nodes_)
    work += n.work;
  if (!work.ok())
    Fail("the graph needs too much work");
  // Both limits are checked on the graph as loaded, before FuseConvolutions is given the nodes.
  if (PeakLiveElements(nodes_) > kMaxLiveElements)
    Fail("the graph holds too many values at once");
  FuseConvolutions(nodes_, constants_);
}

// Weights, in manifest order, packed back to back.
void Network::ReadWeights(const nlohmann::json& doc, const std::vector<uint8_t>& weights,
                          std::map<std::string, Tensor>& values) {
  // offset walks the concatenated shards; each weight takes n * width bytes at the current offset,
  // in manifest order.
  size_t offset = 0;
  for (const Json& group : doc.at("weightsManifest"))
    for (const Json& w : group.at("weights")) {
      const std::string wname = w.at("name").get<std::string>();
      Tensor t;
      t.shape = Ints(w.at("shape"));
      CheckTensorShape(t.shape, "weight " + wname);
      const size_t n = t.Size();
      const std::string dtype = w.at("dtype").get<std::string>();
      const Json* q = w.contains("quantization") ? &w["quantization"] : nullptr;
      const std::string stored = q ? q->at("dtype").get<std::string>() : "";
      if (dtype != "float32" && dtype != "int32")
        Fail("unsupported weight type " + dtype);
      if (q && dtype != "float32")
        Fail("unsupported quantization of " + wname);
      // Bytes per stored element: 2 for float16, 1 for uint8, 4 without quantization; any other
      // stored type gives 0 and is refused.
      const size_t width = stored == "float16" ? 2 : stored == "uint8" ? 1 : !q ? 4 : 0;
      if (!width)
        Fail("unsupported quantization " + stored);
      const double scale = stored == "uint8" ? q->at("scale").get<double>() : 0;
      const double min = stored == "uint8" ? q->at("min").get<double>() : 0;
      // offset never passes weights.size(), because each step first checks that its bytes fit, so
      // the subtraction cannot wrap.
      if (weights.size() - offset < n * width)
        Fail("weight file is damaged (too short)");
      const uint8_t* p = weights.data() + offset;
      t.data.resize(n);
      for (size_t i = 0; i < n; ++i) {
        if (width == 2) {
          // float16 elements are read little-endian, low byte first.
          t.data[i] = HalfToFloat(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
        } else if (width == 1) {
          // uint8 values map linearly: with min -1 and scale 0.01, byte 200 becomes 1.
          t.data[i] = float(min + scale * p[i]);
        } else if (dtype == "int32") {
          int32_t v;
          std::memcpy(&v, p + 4 * i, 4);
          // int32 weights are kept as floats, so values beyond 2^24 in magnitude may round.
          t.data[i] = float(v);
        } else {
          std::memcpy(&t.data[i], p + 4 * i, 4);
        }
        // Infinities and NaNs are refused, including those a float16 encodes.
        if (!std::isfinite(t.data[i]))
          Fail("weight file is damaged (not a number in " + wname + ")");
      }
      offset += n * width;
      // A repeated weight name keeps the later tensor.
      values[wname] = std::move(t);
    }
  // Bytes left after the last weight mean the shards do not match the manifest.
  if (offset != weights.size())
    Fail("weight file is damaged (size does not match its manifest)");
}

// Nodes are placed after their inputs (depth-first from every node) and
// checked as they are placed.
void Network::Place(const nlohmann::json& list, std::map<std::string, Tensor>& values) {
  // First pass: every node is indexed by name, with duplicates refused, and its input names are
  // collected.
  std::map<std::string, size_t> byName;
  std::vector<std::vector<std::string>> inputs(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string nodeName = list[i].at("name").get<std::string>();
    if (!byName.emplace(nodeName, i).second)
      Fail("node named twice: " + nodeName);
    if (list[i].contains("input"))
      inputs[i] = list[i]["input"].get<std::vector<std::string>>();
  }
  // placed holds each node's position in nodes_ or -1; visiting marks the nodes on the current
  // depth-first path.
  std::vector<int> placed(list.size(), -1);
  std::vector<uint8_t> visiting(list.size(), 0);
  // An explicit stack of (node, next input) pairs replaces recursion, so a deep graph does not
  // deepen the call stack.
  std::vector<std::pair<size_t, size_t>> stack;  // node, next input
  for (size_t root = 0; root < list.size(); ++root) {
    if (placed[root] >= 0)
      continue;
    stack.push_back({root, 0});
    visiting[root] = 1;
    while (!stack.empty()) {
      const size_t i = stack.back().first;
      size_t& next = stack.back().second;
      if (next < inputs[i].size()) {
        const std::string& in = inputs[i][next++];
        const auto it = byName.find(in);
        if (it == byName.end())
          Fail("node " + list[i]["name"].get<std::string>() + " reads a missing node " + in);
        // An input still on the path closes a cycle, as with A reading B and B reading A, or a
        // node reading itself.
        if (visiting[it->second])
          Fail("the graph has a cycle at " + in);
        // Placed inputs are skipped; an unplaced one is descended into before i continues with its
        // next input.
        if (placed[it->second] < 0) {
          visiting[it->second] = 1;
          stack.push_back({it->second, 0});
        }
        continue;
      }
      // All inputs of i are placed, so it is appended and its position recorded; nodes_ thus lists
      // every input before its readers.
      visiting[i] = 0;
      placed[i] = int(nodes_.size());
      nodes_.push_back(MakeNode(list[i], inputs[i], byName, placed, values));
      stack.pop_back();
    }
  }
}

GraphNode Network::MakeNode(const nlohmann::json& n, const std::vector<std::string>& inputs,
                            const std::map<std::string, size_t>& byName,
                            const std::vector<int>& placed, std::map<std::string, Tensor>& values) {
  GraphNode node;
  node.name = n.at("name").get<std::string>();
  const std::string opName = n.at("op").get<std::string>();
  node.op = FindOp(opName);
  if (!node.op)
    Fail("unknown op " + opName + " (node " + node.name + ")");
  for (const std::string& in : inputs)
    node.inputs.push_back(placed[byName.at(in)]);
  // A non-negative op arity must match exactly; a negative one allows any non-zero count.
  if (node.op->inputs >= 0 ? node.inputs.size() != size_t(node.op->inputs) : node.inputs.empty())
    Fail("node " + node.name + " has " + std::to_string(node.inputs.size()) + " inputs");
  ReadAttributes(n, opName, node);
  if (IsConst(node)) {
    // Weights are matched to Const nodes by node name and moved out of values, so each tensor is
    // stored once, in constants_.
    auto it = values.find(node.name);
    if (it == values.end())
      Fail("no weights for " + node.name);
    node.shape = it->second.shape;
    node.constant = int(constants_.size());
    constants_.push_back(std::move(it->second));
    values.erase(it);
  } else if (IsInput(node)) {
    // Only one input node is allowed, matching the single tensor Run takes.
    if (!inputShape_.empty())
      Fail("more than one input");
    // The input shape comes from the node's shape attribute, each dimension's size read through
    // Int.
    for (const Json& d : n.at("attr").at("shape").at("shape").at("dim"))
      node.shape.push_back(Int(d.at("size")));
    CheckImageShape(node.shape, "the input");
    inputShape_ = node.shape;
  } else {
    CheckNode(node);
  }
  return node;
}

void Network::CheckNode(GraphNode& node) {
  // node is not in nodes_ yet, so the pointers into nodes_ and constants_ stay valid while the op
  // checks it; a non-constant input passes a null tensor.
  std::vector<const GraphNode*> in;
  std::vector<const Tensor*> constants;
  for (int i : node.inputs) {
    const GraphNode& input = nodes_[size_t(i)];
    in.push_back(&input);
    constants.push_back(IsConst(input) ? &constants_[size_t(input.constant)] : nullptr);
  }
  node.op->check(node, in, constants);
}

std::vector<Tensor> Network::Run(const Tensor& input,
                                 const std::vector<std::string>& outputs) const {
  // The data length must match the shape as well as the shape itself.
  if (input.shape != inputShape_ || input.data.size() != input.Size())
    Fail("the input does not have the model's shape");
  // Values are dropped after their last reader; nodes that no wanted value
  // depends on are not run.
  std::vector<int> readers(nodes_.size(), 0);
  std::vector<int> wanted;
  for (const std::string& name : outputs) {
    const auto it = std::find_if(nodes_.begin(), nodes_.end(),
                                 [&](const GraphNode& n) { return n.name == name; });
    if (it == nodes_.end())
      Fail("no output named " + name);
    wanted.push_back(int(it - nodes_.begin()));
    // Each wanted output holds one extra reader that is never released, so its value survives to
    // the end; a name asked for twice counts twice.
    ++readers[size_t(wanted.back())];
  }
  // Walking backwards visits each reader before what it reads, so every node that will run adds
  // one reader per input occurrence, and nodes nothing wanted needs stay at zero.
  for (size_t i = nodes_.size(); i-- > 0;)
    if (readers[i])
      for (int k : nodes_[i].inputs)
        ++readers[size_t(k)];
  // values is sized once, so the pointers kept in ready stay valid as entries are filled.
  std::vector<Tensor> values(nodes_.size());
  std::vector<const Tensor*> ready(nodes_.size(), nullptr);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const GraphNode& n = nodes_[i];
    // Constants and the input are used in place and never freed.
    if (IsConst(n)) {
      ready[i] = &constants_[size_t(n.constant)];
      continue;
    }
    if (IsInput(n)) {
      ready[i] = &input;
      continue;
    }
    if (!readers[i])
      continue;
    std::vector<const Tensor*> in;
    for (int k : n.inputs)
      in.push_back(ready[size_t(k)]);
    const size_t first = n.inputs.empty() ? i : size_t(n.inputs[0]);
    // The first input's buffer is offered for reuse only when it is a computed value (ready points
    // into values) and this node is its last reader; a count of 1 also means this node reads it
    // once, so no other argument aliases it.
    Tensor* own = first != i && readers[first] == 1 && ready[first] == &values[first]
                      ? &values[first]
                      : nullptr;
    values[i] = n.op->run(n, in, own);
    ready[i] = &values[i];
    // Each occurrence releases one reader, matching the count built above; a computed value that
    // reaches zero is freed.
    for (int k : n.inputs)
      if (--readers[size_t(k)] == 0 && !IsConst(nodes_[size_t(k)]) && !IsInput(nodes_[size_t(k)]))
        values[size_t(k)] = Tensor();
  }
  std::vector<Tensor> out;
  // Outputs are copied out of values, constants or the input.
  for (int i : wanted)
    out.push_back(*ready[size_t(i)]);
  return out;
}

}  // namespace imaging
