#!/usr/bin/python3
"""Writes the crafted fixtures of the hostile-input tests (Python's standard library only).

- tests/data/models/: damaged TF.js graph models, one fault each (tests/engines/network_test.cpp).
"""
import base64
import json
import os
import struct

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def write(relative, data):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# Models: an image input, the nodes of the fault and its weights (float32, or
# uint8 with scale 1 and minimum 0 where they are many).
def attr_ints(values):
    return {"list": {"i": [str(v) for v in values]}}


def attr_text(text):
    return {"s": base64.b64encode(text.encode()).decode()}


def model(name, input_shape, nodes, weights):
    """weights: (name, shape, values, dtype) with dtype "float32", "int32" or "uint8"."""
    manifest, blob = [], b""
    for wname, shape, values, dtype in weights:
        entry = {"name": wname, "shape": shape, "dtype": "int32" if dtype == "int32" else "float32"}
        if dtype == "uint8":
            entry["quantization"] = {"dtype": "uint8", "scale": 1, "min": 0}
            blob += bytes(values)
        else:
            blob += struct.pack("<%d%s" % (len(values), "i" if dtype == "int32" else "f"), *values)
        manifest.append(entry)
    graph = [{"name": "input", "op": "Placeholder", "attr": {"shape": {"shape": {
        "dim": [{"size": str(d)} for d in input_shape]}}}}]
    graph += nodes + [{"name": w[0], "op": "Const"} for w in weights]
    doc = {"format": "graph-model", "modelTopology": {"node": graph},
           "weightsManifest": [{"paths": [name + ".bin"], "weights": manifest}]}
    write("tests/data/models/%s.json" % name, (json.dumps(doc) + "\n").encode())
    write("tests/data/models/%s.bin" % name, blob)


def conv(name, op, inputs, strides=(1, 1), padding="SAME"):
    return {"name": name, "op": op, "input": inputs, "attr": {
        "strides": attr_ints([1, strides[0], strides[1], 1]), "padding": attr_text(padding)}}


resize = {"name": "out", "op": "ResizeBilinear", "input": ["conv", "size"],
          "attr": {"half_pixel_centers": {"b": True}}}

# A zero-sized filter dimension: no weights, and 65536 x 65536 taps.
model("zero-size-filter", [1, 256, 256, 1], [conv("out", "Conv2D", ["input", "filter"])],
      [("filter", [65536, 65536, 1, 0], [], "float32")])
# A padded scalar: paddings of shape [0, 2].
model("padded-scalar", [1, 8, 8, 1], [{"name": "out", "op": "Pad", "input": ["scalar", "pads"]}],
      [("scalar", [], [1.0], "float32"), ("pads", [0, 2], [], "int32")])
# A stride near 2^31: SAME output sizes overflow to -1, then a resize reads them.
model("huge-stride", [1, 256, 256, 3],
      [conv("conv", "DepthwiseConv2dNative", ["input", "filter"], (2147483500, 2147483500)), resize],
      [("filter", [1, 1, 3, 1], [1.0, 1.0, 1.0], "float32"), ("size", [2], [256, 256], "int32")])
# 65537 output channels: 2^32 + 65536 elements, which a 32-bit count wraps.
model("wide-filter", [1, 256, 256, 1], [conv("out", "Conv2D", ["input", "filter"])],
      [("filter", [1, 1, 1, 65537], [i % 256 for i in range(65537)], "uint8")])
# A reshape to 65536 x 65537 of 65536 values, equal in a wrapped 32-bit count.
model("wrapping-reshape", [1, 256, 256, 1], [{"name": "out", "op": "Reshape",
                                             "input": ["input", "shape"]}],
      [("shape", [2], [65536, 65537], "int32")])
# Zero channels out of a 20000 x 20000 depthwise window: minutes of empty loops.
model("zero-channels", [1, 256, 256, 1],
      [conv("out", "DepthwiseConv2dNative", ["input", "filter"])],
      [("filter", [20000, 20000, 1, 0], [], "float32")])
# A 20000 x 20000 pool at stride 1: every output pixel reads the whole image.
model("huge-pool", [1, 256, 256, 3], [{"name": "out", "op": "MaxPool", "input": ["input"], "attr": {
    "ksize": attr_ints([1, 20000, 20000, 1]), "strides": attr_ints([1, 1, 1, 1]),
    "padding": attr_text("SAME")}}], [])

