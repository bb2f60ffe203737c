/*
 * Loads a neural network stored as JSON, with a node graph under modelTopology and a manifest of
 * weight files under weightsManifest, and evaluates it on one NHWC image tensor. Load reads the
 * JSON from disk and joins the listed weight files, while FromText takes both from memory. Both
 * pass through FromDocument, which turns parse and range errors into Error carrying the model's
 * name. Build decodes every weight and orders the nodes so that each follows its inputs, and
 * MakeNode turns each JSON node into a Node whose inputs are indices into nodes_. Run evaluates
 * nodes_ in that order with Eval and frees each intermediate tensor after its last reader.
 */
#include "network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "image.h"
#include "io.h"

namespace imaging {
namespace {

using Json = nlohmann::json;

// Cap for the JSON file and for each weight file that Load reads.
constexpr uint64_t kMaxModelBytes = 64u << 20;

// Decodes standard base64, the form string attributes take in the graph, stopping at the first
// character outside the alphabet. Each character adds six bits and a byte is emitted once eight
// are pending: "QQ==" gives 16, then 16 << 6 | 16 = 1040 with 12 bits, so (1040 >> 4) & 0xFF = 65,
// 'A', and '=' ends the loop.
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
    bits = (bits << 6) | unsigned(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Converts an IEEE 754 half-precision bit pattern to float by moving sign, exponent and mantissa
// into single-precision positions.
float HalfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h >> 15) << 31;
  uint32_t exp = (h >> 10) & 0x1F, mant = h & 0x3FF, bits;
  // An all-ones exponent is infinity or NaN; the mantissa is kept.
  if (exp == 0x1F) {
    bits = sign | 0x7F800000u | (mant << 13);
  } else if (exp != 0) {
    // For normal numbers the exponent bias changes from 15 to 127, hence + 112.
    bits = sign | ((exp + 112) << 23) | (mant << 13);
  } else if (mant == 0) {
    bits = sign;
  } else {  // subnormal: normalise
    // Subnormal halves become normal floats: the mantissa shifts until its implicit bit 0x400
    // appears, lowering the exponent each time. The smallest, 0x0001, shifts ten times to exponent
    // 103, giving 2^(103 - 127) = 2^-24.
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
  // stod throws std::invalid_argument or std::out_of_range, both std::logic_error, so FromDocument
  // reports them as a malformed file. The negated test also rejects NaN, and fractions are
  // truncated toward zero.
  const double d = v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
  if (!(d >= -2147483647.0 && d <= 2147483647.0))
    throw std::out_of_range("integer out of range");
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
  // Both keys are checked first, because a const document may only be read with operator[] at keys
  // that exist.
  if (!node.contains("attr") || !node["attr"].contains(name))
    return nullptr;
  const Json& a = node["attr"][name];
  return a.contains(kind) ? &a[kind] : nullptr;
}

std::string AttrText(const Json& node, const char* name) {
  const Json* s = Attr(node, name, "s");
  // A missing string attribute reads as empty, which the callers treat as the default.
  return s ? Base64(s->get<std::string>()) : std::string();
}

std::vector<int> AttrInts(const Json& node, const char* name) {
  const Json* l = Attr(node, name, "list");
  return l && l->contains("i") ? Ints((*l)["i"]) : std::vector<int>();
}

bool AttrBool(const Json& node, const char* name) {
  const Json* b = Attr(node, name, "b");
  return b && b->get<bool>();
}

// Tensors made from a model's numbers stay within a 32-bit engine's memory.
bool Fits(const std::vector<int>& shape) {
  // The product is taken in double so that large dimensions cannot overflow; 1 << 26 is 67,108,864
  // elements.
  constexpr double kMaxElements = 1 << 26;
  double n = 1;
  for (int d : shape)
    n *= d;
  return n <= kMaxElements;
}

}  // namespace

// Every load and evaluation error leaves through here, prefixed with the model's name; callers
// rely on it throwing.
void Network::Fail(const std::string& what) const {
  throw Error("model " + name_ + ": " + what);
}

Network Network::Load(const std::filesystem::path& json) {
  // Each read is capped at kMaxModelBytes, so a larger JSON or weight file makes ReadFileBytes
  // throw.
  const std::vector<uint8_t> text = ReadFileBytes(json, kMaxModelBytes);
  const std::string name = json.filename().u8string();
  std::vector<uint8_t> weights;
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
    for (const Json& group : doc.at("weightsManifest"))
      for (const Json& path : group.at("paths")) {
        const std::string file = path.get<std::string>();
        // A name with a slash, backslash or colon is rejected, so only files in the JSON's own
        // folder are read.
        if (file.empty() || file.find_first_of("/\\:") != std::string::npos)
          throw Error("model " + name + ": bad weight file name");
        const std::vector<uint8_t> bytes =
            ReadFileBytes(json.parent_path() / std::filesystem::u8path(file), kMaxModelBytes);
        // Weight files are joined in manifest order, the same order in which Build consumes them.
        weights.insert(weights.end(), bytes.begin(), bytes.end());
      }
  } catch (const Json::exception& e) {
    // Only JSON errors are converted here; the Error for a bad file name passes through unchanged.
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
    // Build reports its own checks through Fail; JSON access errors (missing keys, wrong types)
    // and the std::logic_error family, which covers Int's range and conversion errors and map::at,
    // are turned into the same message form.
    net.Build(doc, weights);
  } catch (const Json::exception& e) {
    net.Fail(std::string("malformed file (") + e.what() + ")");
  } catch (const std::logic_error& e) {  // numbers out of range
    net.Fail(std::string("malformed file (") + e.what() + ")");
  }
  return net;
}

void Network::Build(const nlohmann::json& doc, const std::vector<uint8_t>& weights) {
  // Weights, in manifest order, packed back to back.
  std::map<std::string, Tensor> values;
  // offset walks the joined weight bytes; each weight takes Size() elements times its stored
  // width.
  size_t offset = 0;
  for (const Json& group : doc.at("weightsManifest"))
    for (const Json& w : group.at("weights")) {
      const std::string wname = w.at("name").get<std::string>();
      Tensor t;
      t.shape = Ints(w.at("shape"));
      // The element count is kept in double so that a product of large dimensions cannot overflow
      // before it meets the limit.
      double count = 1;
      for (int d : t.shape) {
        if (d < 0)
          Fail("bad weight shape of " + wname);
        count *= d;
      }
      if (count > double(1 << 26))
        Fail("weight too large: " + wname);
      const size_t n = t.Size();
      const std::string dtype = w.at("dtype").get<std::string>();
      const Json* q = w.contains("quantization") ? &w["quantization"] : nullptr;
      const std::string stored = q ? q->at("dtype").get<std::string>() : "";
      if (dtype != "float32" && dtype != "int32")
        Fail("unsupported weight type " + dtype);
      if (q && dtype != "float32")
        Fail("unsupported quantization of " + wname);
      // Bytes per stored element: 2 for float16, 1 for uint8, 4 for an unquantized float32 or
      // int32, and 0, which fails, for any other quantization.
      const size_t width = stored == "float16" ? 2 : stored == "uint8" ? 1 : !q ? 4 : 0;
      if (!width)
        Fail("unsupported quantization " + stored);
      // uint8 values are dequantized as min + scale * byte: with min -1 and scale 0.01, byte 150
      // gives 0.5.
      const double scale = stored == "uint8" ? q->at("scale").get<double>() : 0;
      const double min = stored == "uint8" ? q->at("min").get<double>() : 0;
      // offset only advances after this test passes, so it never exceeds weights.size() and the
      // subtraction cannot wrap.
      if (weights.size() - offset < n * width)
        Fail("weight file is damaged (too short)");
      const uint8_t* p = weights.data() + offset;
      t.data.resize(n);
      for (size_t i = 0; i < n; ++i) {
        if (width == 2) {
          // float16 values are read little-endian, low byte first.
          t.data[i] = HalfToFloat(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
        } else if (width == 1) {
          t.data[i] = float(min + scale * p[i]);
        } else if (dtype == "int32") {
          int32_t v;
          std::memcpy(&v, p + 4 * i, 4);
          // int32 weights are stored as float as well; Eval reads them back as integers for
          // shapes, sizes and paddings.
          t.data[i] = float(v);
        } else {
          std::memcpy(&t.data[i], p + 4 * i, 4);
        }
        // A NaN or infinity anywhere fails the load, including one produced by min + scale * byte.
        if (!std::isfinite(t.data[i]))
          Fail("weight file is damaged (not a number in " + wname + ")");
      }
      offset += n * width;
      values[wname] = std::move(t);
    }
  // Every byte must belong to a weight, so a file longer than its manifest fails as well as a
  // shorter one.
  if (offset != weights.size())
    Fail("weight file is damaged (size does not match its manifest)");

  const Json& list = doc.at("modelTopology").at("node");
  if (!list.is_array() || list.empty())
    Fail("no graph");
  std::map<std::string, size_t> byName;
  // inputs keeps each node's input names as written; byName maps each name to its position in the
  // JSON list and rejects duplicates.
  std::vector<std::vector<std::string>> inputs(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string nodeName = list[i].at("name").get<std::string>();
    if (!byName.emplace(nodeName, i).second)
      Fail("node named twice: " + nodeName);
    if (list[i].contains("input"))
      inputs[i] = list[i]["input"].get<std::vector<std::string>>();
  }

  // Nodes are placed after their inputs (depth-first from every node).
  std::vector<int> placed(list.size(), -1);
  // visiting marks the nodes on the current path: meeting one again means a cycle, including a
  // node that reads itself.
  std::vector<uint8_t> visiting(list.size(), 0);
  std::vector<std::pair<size_t, size_t>> stack;  // node, next input
  for (size_t root = 0; root < list.size(); ++root) {
    // Nodes already placed as an input of an earlier root are skipped, so each node is placed
    // once.
    if (placed[root] >= 0)
      continue;
    stack.push_back({root, 0});
    visiting[root] = 1;
    while (!stack.empty()) {
      const size_t i = stack.back().first;
      size_t& next = stack.back().second;
      // While the top node has unread inputs, the next one is examined; only when all are placed
      // is the node itself placed and popped, so MakeNode finds placed[] set for all of them.
      if (next < inputs[i].size()) {
        const std::string& in = inputs[i][next++];
        const auto it = byName.find(in);
        if (it == byName.end())
          Fail("node " + list[i]["name"].get<std::string>() + " reads a missing node " + in);
        if (visiting[it->second])
          Fail("the graph has a cycle at " + in);
        // An input that is already placed needs no visit, so a repeated input name does no harm.
        if (placed[it->second] < 0) {
          visiting[it->second] = 1;
          stack.push_back({it->second, 0});
        }
        continue;
      }
      visiting[i] = 0;
      // placed maps JSON positions to positions in nodes_, the order in which Run evaluates.
      placed[i] = int(nodes_.size());
      nodes_.push_back(MakeNode(list[i], inputs[i], byName, placed, values));
      stack.pop_back();
    }
  }
  // MakeNode fills inputShape_ from the Placeholder node; a graph without one fails.
  if (inputShape_.empty())
    Fail("no input");
}

Network::Node Network::MakeNode(const nlohmann::json& n, const std::vector<std::string>& inputs,
                                const std::map<std::string, size_t>& byName,
                                const std::vector<int>& placed,
                                std::map<std::string, Tensor>& values) {
  // Two names map to one op for add and for convolution; _FusedConv2D is a convolution with a bias
  // and an optional activation, set below.
  static const std::map<std::string, Op> kOps = {
      {"Const", Op::kConst},
      {"Placeholder", Op::kInput},
      {"Identity", Op::kIdentity},
      {"Conv2D", Op::kConv2D},
      {"_FusedConv2D", Op::kConv2D},
      {"DepthwiseConv2dNative", Op::kDepthwise},
      {"Conv2DBackpropInput", Op::kConvTranspose},
      {"Add", Op::kAdd},
      {"AddV2", Op::kAdd},
      {"Mul", Op::kMul},
      {"AddN", Op::kAddN},
      {"Relu", Op::kRelu},
      {"Relu6", Op::kRelu6},
      {"Sigmoid", Op::kSigmoid},
      {"AvgPool", Op::kAvgPool},
      {"MaxPool", Op::kMaxPool},
      {"Pad", Op::kPad},
      {"Reshape", Op::kReshape},
      {"ResizeBilinear", Op::kResizeBilinear},
  };
  Node node;
  node.name = n.at("name").get<std::string>();
  const std::string opName = n.at("op").get<std::string>();
  const auto op = kOps.find(opName);
  if (op == kOps.end())
    Fail("unknown op " + opName + " (node " + node.name + ")");
  node.op = op->second;
  // Every input was placed before this node, so each placed entry is already a valid index into
  // nodes_.
  for (const std::string& in : inputs)
    node.inputs.push_back(placed[byName.at(in)]);
  // Absent attributes read as empty, so the checks below only reject values that are present and
  // unsupported.
  const std::string format = AttrText(n, "data_format");
  if (!format.empty() && format != "NHWC")
    Fail("only NHWC is supported (node " + node.name + ")");
  for (int d : AttrInts(n, "dilations"))
    if (d != 1)
      Fail("dilated windows are not supported (node " + node.name + ")");
  const std::string padding = AttrText(n, "padding");
  if (!padding.empty() && padding != "SAME" && padding != "VALID")
    Fail("unsupported padding " + padding + " (node " + node.name + ")");
  // An absent padding counts as VALID.
  node.window.same = padding == "SAME";
  // Strides are [1, y, x, 1] in NHWC; no batch or channel stride is allowed.
  if (Attr(n, "strides", "list")) {
    const std::vector<int> s = AttrInts(n, "strides");
    if (s.size() != 4 || s[0] != 1 || s[3] != 1 || s[1] < 1 || s[2] < 1)
      Fail("bad strides (node " + node.name + ")");
    node.window.strideY = s[1];
    node.window.strideX = s[2];
  }
  // Pool sizes have the same layout as strides, each side within kMaxSide.
  if (Attr(n, "ksize", "list")) {
    const std::vector<int> k = AttrInts(n, "ksize");
    if (k.size() != 4 || k[0] != 1 || k[3] != 1 || k[1] < 1 || k[2] < 1 || k[1] > kMaxSide ||
        k[2] > kMaxSide)
      Fail("bad pool size (node " + node.name + ")");
    node.kernelY = k[1];
    node.kernelX = k[2];
  }
  // Only BiasAdd, optionally followed by Relu or Relu6, is accepted, with one extra argument, so
  // the node reads input, filter and bias.
  if (opName == "_FusedConv2D") {
    std::vector<std::string> fused;
    if (const Json* l = Attr(n, "fused_ops", "list"))
      for (const Json& f : l->value("s", Json::array()))
        fused.push_back(Base64(f.get<std::string>()));
    const Json* args = Attr(n, "num_args", "i");
    if (fused.empty() || fused[0] != "BiasAdd" || fused.size() > 2 || !args || Int(*args) != 1 ||
        node.inputs.size() != 3)
      Fail("unsupported fused convolution (node " + node.name + ")");
    node.bias = true;
    if (fused.size() == 2) {
      if (fused[1] == "Relu")
        node.activation = Activation::kRelu;
      else if (fused[1] == "Relu6")
        node.activation = Activation::kRelu6;
      else
        Fail("unsupported fused activation " + fused[1] + " (node " + node.name + ")");
    }
  }
  // Only the half-pixel-centre form without corner alignment is accepted.
  if (node.op == Op::kResizeBilinear &&
      (!AttrBool(n, "half_pixel_centers") || AttrBool(n, "align_corners")))
    Fail("only half-pixel bilinear resizing is supported (node " + node.name + ")");
  // Weights are matched to Const nodes by node name and moved into constants_, so each tensor has
  // one owner; a Const without weights fails.
  if (node.op == Op::kConst) {
    auto it = values.find(node.name);
    if (it == values.end())
      Fail("no weights for " + node.name);
    node.constant = int(constants_.size());
    constants_.push_back(std::move(it->second));
  } else if (node.op == Op::kInput) {
    // Exactly one Placeholder is allowed, of shape [1, height, width, channels] with every
    // dimension at least 1 and within Fits.
    if (!inputShape_.empty())
      Fail("more than one input");
    for (const Json& d : n.at("attr").at("shape").at("shape").at("dim"))
      inputShape_.push_back(Int(d.at("size")));
    if (inputShape_.size() != 4 || inputShape_[0] != 1 || !Fits(inputShape_) ||
        *std::min_element(inputShape_.begin(), inputShape_.end()) < 1)
      Fail("the input is not one NHWC image");
  }
  return node;
}

// Filters, biases, shapes, sizes and paddings must come straight from a Const node, so their
// values were checked when the weights were loaded.
const Tensor& Network::Constant(const Node& node, const std::vector<const Tensor*>& in,
                                size_t i) const {
  if (nodes_[size_t(node.inputs[i])].op != Op::kConst)
    Fail("node " + node.name + " needs a constant input");
  return *in[i];
}

Tensor Network::Eval(const Node& n, const std::vector<const Tensor*>& in) const {
  // need checks the input count, and image checks that a tensor is one non-empty four-dimensional
  // image with batch 1.
  auto need = [&](size_t count) {
    if (in.size() != count)
      Fail("node " + n.name + " has " + std::to_string(in.size()) + " inputs");
  };
  auto image = [&](const Tensor& t) {
    if (t.shape.size() != 4 || t.shape[0] != 1 || t.Size() == 0)
      Fail("bad shape at node " + n.name);
  };
  switch (n.op) {
    case Op::kConst:
    case Op::kInput:
      break;
    case Op::kIdentity:
      need(1);
      return *in[0];
    case Op::kConv2D: {
      need(n.bias ? 3 : 2);
      const Tensor& x = *in[0];
      const Tensor& f = Constant(n, in, 1);
      image(x);
      // The filter's third dimension must match x's channels and its fourth the bias length;
      // kMaxConvTaps bounds the product of its first two.
      if (f.shape.size() != 4 || f.shape[2] != x.shape[3])
        Fail("bad shape at node " + n.name);
      if (f.shape[0] * f.shape[1] > kMaxConvTaps)
        Fail("convolution window too large at node " + n.name);
      const Tensor* bias = nullptr;
      if (n.bias) {
        bias = &Constant(n, in, 2);
        if (bias->shape != std::vector<int>{f.shape[3]})
          Fail("bad bias shape at node " + n.name);
      }
      Tensor out = Conv2D(x, f, bias, n.window, n.activation);
      if (out.Size() == 0)
        Fail("empty output at node " + n.name);
      return out;
    }
    case Op::kDepthwise: {
      need(2);
      const Tensor& x = *in[0];
      const Tensor& f = Constant(n, in, 1);
      image(x);
      // The depthwise filter's third dimension must also match x's channels.
      if (f.shape.size() != 4 || f.shape[2] != x.shape[3])
        Fail("bad shape at node " + n.name);
      return DepthwiseConv2D(x, f, n.window);
    }
    // The inputs are the output shape, the filter and then the image, in that order.
    case Op::kConvTranspose: {
      need(3);
      const std::vector<int> outShape(Constant(n, in, 0).data.begin(),
                                      Constant(n, in, 0).data.end());
      const Tensor& f = Constant(n, in, 1);
      const Tensor& x = *in[2];
      image(x);
      int fh = 0, fw = 0, pad;
      if (outShape.size() == 4 && f.shape.size() == 4) {
        // The transpose is accepted only when a forward window over the requested output size, as
        // WindowAxis computes it, gives x's height and width; fh and fw stay 0 when the shapes are
        // not four-dimensional, so the test below then fails.
        WindowAxis(outShape[1], f.Dim(0), n.window.strideY, n.window.same, fh, pad);
        WindowAxis(outShape[2], f.Dim(1), n.window.strideX, n.window.same, fw, pad);
      }
      // The filter's third dimension must match the output channels and its fourth x's channels.
      if (f.shape.size() != 4 || outShape.size() != 4 || outShape[0] != 1 ||
          outShape[3] != f.shape[2] || f.shape[3] != x.shape[3] || fh != x.shape[1] ||
          fw != x.shape[2] || !Fits({outShape[1], outShape[2], outShape[3]}))
        Fail("bad shape at node " + n.name);
      return Conv2DTranspose(x, f, outShape, n.window);
    }
    case Op::kAdd:
    case Op::kMul: {
      need(2);
      Tensor out;
      // Broadcast returns false when the two shapes cannot be combined.
      if (!Broadcast(*in[0], *in[1], n.op == Op::kAdd ? Binary::kAdd : Binary::kMul, out))
        Fail("shapes do not broadcast at node " + n.name);
      return out;
    }
    case Op::kAddN: {
      if (in.empty())
        Fail("node " + n.name + " has no inputs");
      // AddN needs identical shapes: the first input is copied and the others are added element by
      // element.
      Tensor out = *in[0];
      for (size_t i = 1; i < in.size(); ++i) {
        if (in[i]->shape != out.shape)
          Fail("bad shape at node " + n.name);
        for (size_t k = 0; k < out.data.size(); ++k)
          out.data[k] += in[i]->data[k];
      }
      return out;
    }
    case Op::kRelu:
    case Op::kRelu6: {
      need(1);
      Tensor out = *in[0];
      Apply(out, n.op == Op::kRelu ? Activation::kRelu : Activation::kRelu6);
      return out;
    }
    case Op::kSigmoid: {
      need(1);
      Tensor out = *in[0];
      Sigmoid(out);
      return out;
    }
    case Op::kAvgPool:
    case Op::kMaxPool: {
      need(1);
      image(*in[0]);
      Tensor out = Pool(*in[0], n.kernelY, n.kernelX, n.window, n.op == Op::kMaxPool);
      if (out.Size() == 0)
        Fail("empty output at node " + n.name);
      return out;
    }
    case Op::kPad: {
      need(2);
      const Tensor& x = *in[0];
      const Tensor& p = Constant(n, in, 1);
      // Paddings are a [rank, 2] constant of before and after counts, and entry i pads dimension i
      // / 2, so [0,0, 1,1, 2,2, 0,0] on [1,10,10,3] gives [1,12,14,3], which must pass Fits.
      if (p.shape != std::vector<int>{int(x.shape.size()), 2} || x.Size() == 0)
        Fail("bad padding at node " + n.name);
      const std::vector<int> pads(p.data.begin(), p.data.end());
      std::vector<int> padded = x.shape;
      for (size_t i = 0; i < pads.size(); ++i)
        if (pads[i] < 0 || pads[i] > kMaxSide)
          Fail("bad padding at node " + n.name);
        else
          padded[i / 2] += pads[i];
      if (!Fits(padded))
        Fail("bad padding at node " + n.name);
      return Pad(x, pads);
    }
    case Op::kReshape: {
      need(2);
      std::vector<int> shape(Constant(n, in, 1).data.begin(), Constant(n, in, 1).data.end());
      // At most one -1 is inferred, and a second -1 or any other negative fails. With 1 * 8 * 8 *
      // 4 = 256 elements, [1, -1, 4] has known 4 and becomes [1, 64, 4]; when known is 0 or does
      // not divide the size, the -1 is left and the size test decides.
      size_t known = 1;
      int free = -1;
      for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == -1 && free < 0)
          free = int(i);
        else if (shape[i] < 0)
          Fail("bad shape at node " + n.name);
        else
          known *= size_t(shape[i]);
      }
      const size_t size = in[0]->Size();
      if (free >= 0 && known && size % known == 0)
        shape[size_t(free)] = int(size / known);
      Tensor out;
      out.shape = shape;
      if (out.Size() != size)
        Fail("bad shape at node " + n.name);
      // Only the shape changes; the data keep their order.
      out.data = in[0]->data;
      return out;
    }
    case Op::kResizeBilinear: {
      need(2);
      image(*in[0]);
      const Tensor& size = Constant(n, in, 1);
      // The size constant holds two values, each from 1 to kMaxSide, and the output with x's
      // channels must pass Fits.
      if (size.shape != std::vector<int>{2} || size.data[0] < 1 || size.data[1] < 1 ||
          size.data[0] > kMaxSide || size.data[1] > kMaxSide ||
          !Fits({int(size.data[0]), int(size.data[1]), in[0]->shape[3]}))
        Fail("bad size at node " + n.name);
      return ResizeBilinear(*in[0], int(size.data[0]), int(size.data[1]));
    }
  }
  Fail("node " + n.name + " cannot be evaluated");
}

std::vector<Tensor> Network::Run(const Tensor& input,
                                 const std::vector<std::string>& outputs) const {
  // The input must have exactly the Placeholder's shape, with as much data as that shape holds.
  if (input.shape != inputShape_ || input.data.size() != input.Size())
    Fail("the input does not have the model's shape");
  // Values are dropped after their last reader.
  std::vector<int> readers(nodes_.size(), 0);
  // Each requested output adds one reader, so its value is kept to the end; an unknown name fails.
  std::vector<int> wanted;
  for (const std::string& name : outputs) {
    const auto it =
        std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.name == name; });
    if (it == nodes_.end())
      Fail("no output named " + name);
    wanted.push_back(int(it - nodes_.begin()));
    ++readers[size_t(wanted.back())];
  }
  for (const Node& n : nodes_)
    for (int i : n.inputs)
      ++readers[size_t(i)];
  // values is sized once and never grows, so the pointers kept in ready stay valid.
  std::vector<Tensor> values(nodes_.size());
  std::vector<const Tensor*> ready(nodes_.size(), nullptr);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    // Constants and the input are read in place and never copied into values.
    if (n.op == Op::kConst) {
      ready[i] = &constants_[size_t(n.constant)];
      continue;
    }
    if (n.op == Op::kInput) {
      ready[i] = &input;
      continue;
    }
    // A node that no node and no output reads is not evaluated.
    if (!readers[i])
      continue;
    std::vector<const Tensor*> in;
    for (int k : n.inputs) {
      if (!ready[size_t(k)])
        Fail("node " + n.name + " reads a value that was not computed");
      in.push_back(ready[size_t(k)]);
    }
    values[i] = Eval(n, in);
    ready[i] = &values[i];
    // Each input loses one reader after use, and at zero its tensor is released; constants and the
    // input are excluded because values does not hold them.
    for (int k : n.inputs)
      if (--readers[size_t(k)] == 0 && nodes_[size_t(k)].op != Op::kConst &&
          nodes_[size_t(k)].op != Op::kInput)
        values[size_t(k)] = Tensor();
  }
  // Outputs are copied in the requested order, and a name asked for twice appears twice.
  std::vector<Tensor> out;
  for (int i : wanted)
    out.push_back(*ready[size_t(i)]);
  return out;
}

}  // namespace imaging
