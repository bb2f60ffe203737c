#!/usr/bin/python3
"""Writes the crafted fixtures of the hostile-input tests (Python's standard library only).

- tests/data/models/: damaged TF.js graph models, one fault each (tests/engine_executables/network_test.cpp);
  each is also a reproducer of the model fuzz target (fuzz/regressions/model: the graph, a zero
  byte, the weights), with a graph that holds 31 values of the largest tensor at once, and a
  small graph that loads is its seed (fuzz/corpus/model).
- fuzz/regressions/exif/exif-*.jpg: a small JPEG with Exif segments in orders where a reader
  taking the last segment, or the first without checking it, gets another orientation than the
  first valid segment gives; tests/data/jpeg/expected.txt holds that orientation (0 for none).
  They are the exif fuzz target's reproducers, and the orientation tests read them there.
- tests/data/jpeg/scans-101.jpg: a small progressive JPEG of 101 scans, one past the limit.
- fuzz/regressions/image_decode/scans-*.jpg: 20000 x 2000 pixels (3 components) in 2647
  nearly empty progressive scans (every block one end-of-band run), and 1448 x 1448 pixels
  (4 components) in 3529: minutes and seconds of decoding without the limit.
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


def model(name, input_shape, nodes, weights, folder="tests/data/models"):
    """weights: (name, shape, values, dtype) with dtype "float32", "int32" or "uint8".
    Written into folder as NAME.json and NAME.bin, or for the fuzz target in one file."""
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
    text = (json.dumps(doc) + "\n").encode()
    if folder.startswith("tests/"):
        write("%s/%s.json" % (folder, name), text)
        write("%s/%s.bin" % (folder, name), blob)
        folder = "fuzz/regressions/model"
    write("%s/%s.bin" % (folder, name), text + b"\0" + blob)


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
# 31 values of 4096 x 4096, all read by one last node: 2 GB held at once.
copies = [{"name": "y%d" % i, "op": "Relu", "input": ["input"]} for i in range(31)]
model("many-copies", [1, 4096, 4096, 1],
      copies + [{"name": "out", "op": "AddN", "input": [c["name"] for c in copies]}], [],
      "fuzz/regressions/model")
# A 1 x 1 convolution and a resize of a small image.
model("small", [1, 8, 8, 2], [conv("conv", "Conv2D", ["input", "filter"]), resize],
      [("filter", [1, 1, 2, 1], [0.5, -1.0], "float32"), ("size", [2], [16, 16], "int32")],
      "fuzz/corpus/model")


# Progressive JPEGs of many scans: one DC scan of every component, then for each
# component and each single coefficient a first scan and its refinements, every
# scan one end-of-band run over all blocks. Quantisation tables of ones.
class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)  # stuffed
                self.acc, self.n = 0, 0

    def data(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def many_scans(width, height, components, bands, refinements):
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    out = b"\xFF\xD8" + segment(0xDB, b"\x00" + bytes([1] * 64))
    sof = struct.pack(">BHHB", 8, height, width, components)
    out += segment(0xC2, sof + b"".join(bytes([c + 1, 0x11, 0]) for c in range(components)))
    # DC: category 0 only, one bit. AC: the 15 end-of-band run lengths, four bits each.
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += segment(0xC4, b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15)))
    dc = Bits()
    for _ in range(blocks * components):
        dc.put(0, 1)
    out += segment(0xDA, bytes([components]) + b"".join(bytes([c + 1, 0]) for c in range(components))
                   + b"\x00\x00\x00") + dc.data()
    run = Bits()
    left = blocks
    while left:
        n = min(left, 32767)
        r = n.bit_length() - 1
        run.put(r, 4)
        run.put(n - (1 << r), r)
        left -= n
    run = run.data()
    scans = 1
    for c in range(components):
        for band in range(1, bands + 1):
            for high in [0] + list(range(refinements, 0, -1)):
                low = refinements if high == 0 else high - 1
                out += segment(0xDA, bytes([1, c + 1, 0, band, band, high << 4 | low])) + run
                scans += 1
    return out + b"\xFF\xD9", scans


small, scans = many_scans(64, 64, 1, 10, 9)
assert scans == 101
write("tests/data/jpeg/scans-101.jpg", small)
# The fuzz target's reproducers: at the pixel limit of the engines and at that of the target.
for width, height, components in (20000, 2000, 3), (1448, 1448, 4):
    jpeg, scans = many_scans(width, height, components, 63, 13)
    write("fuzz/regressions/image_decode/scans-%d-%dx%d.jpg" % (scans, width, height), jpeg)


# Exif segments put into a small JPEG (its own APPn segments dropped).
def without_app_segments(jpeg):
    out, pos = jpeg[:2], 2
    while jpeg[pos + 1] != 0xDA:
        length = struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        if not 0xE0 <= jpeg[pos + 1] <= 0xEF:
            out += jpeg[pos:pos + 2 + length]
        pos += 2 + length
    return out + jpeg[pos:]


def exif(orientation=None, tag=274, kind=3, count=1, ifd=8, magic=42, order="II"):
    """An APP1 Exif segment whose IFD0 holds one entry."""
    e = "<" if order == "II" else ">"
    tiff = order.encode() + struct.pack(e + "HI", magic, ifd)
    tiff += b"\0" * (ifd - 8) if 8 <= ifd < 64 else b""  # an IFD0 elsewhere is not there
    tiff += struct.pack(e + "HHHIHHI", 1, tag, kind, count, orientation or 1, 0, 0)
    return segment(0xE1, b"Exif\0\0" + tiff)


base = without_app_segments(open(os.path.join(root, "tests/data/engines/orient_1.jpg"), "rb").read())
xmp = segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
cases = [
    ("first-5-then-none", 5, [exif(5), exif(6, tag=275)]),
    ("broken-then-6", 6, [exif(3, magic=43), exif(6)]),
    ("first-3-then-6", 3, [exif(3), exif(6)]),
    ("ifd-outside-then-8", 8, [exif(3, ifd=0xFFFF), exif(8)]),
    ("ifd-in-header-then-5", 5, [exif(3, ifd=4), exif(5)]),
    ("first-unusable-then-6", 9, [exif(9), exif(6)]),
    ("two-values-then-6", 0, [exif(6, count=2), exif(6)]),
    ("big-endian-7", 7, [exif(7, order="MM")]),
    ("fill-bytes-then-6", 6, [b"\xFF\xFF" + exif(6)]),
    ("empty-segment-then-6", 6, [b"\xFF\xE0\x00\x00" + exif(6)]),
    ("xmp-then-8", 8, [xmp, exif(8)]),
]
expected = ""
for name, orientation, segments in cases:
    jpeg = base[:2] + b"".join(segments) + base[2:]
    write("fuzz/regressions/exif/exif-%s.jpg" % name, jpeg)
    expected += "exif-%s.jpg %d\n" % (name, orientation)
write("tests/data/jpeg/expected.txt", expected.encode())
