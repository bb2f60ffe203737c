#!/usr/bin/env python3
"""Makes a catalogue data file from readable JSON: the magic, then the UTF-8
JSON text XORed with the masks that engine/include/engine/scramble.h defines
(the same constants the program's reader uses). Refuses text that is not JSON.

    scramble-catalog.py --masks engine/include/engine/scramble.h IN.json OUT.dat
"""
import argparse
import json
import os
import re
import struct
import sys


def read_constant(header, name):
    match = re.search(r"\b%s\s*=\s*(0x[0-9A-Fa-f]+)\s*;" % name, header)
    if not match:
        sys.exit("scramble-catalog: %s not found in the masks header" % name)
    return int(match.group(1), 16)


def scramble(payload, word_mask, byte_mask):
    whole = len(payload) // 4 * 4
    out = bytearray(payload)
    for i in range(0, whole, 4):
        (word,) = struct.unpack_from("<I", out, i)
        struct.pack_into("<I", out, i, word ^ word_mask)
    for i in range(whole, len(out)):
        out[i] ^= byte_mask
    return bytes(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--masks", required=True)
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args()

    with open(args.masks, encoding="utf-8") as f:
        header = f.read()
    magic = read_constant(header, "kCatalogMagic")
    word_mask = read_constant(header, "kScrambleWordMask")
    byte_mask = read_constant(header, "kScrambleByteMask")

    with open(args.source, "rb") as f:
        payload = f.read()
    try:
        json.loads(payload.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        sys.exit("scramble-catalog: %s is not UTF-8 JSON: %s" % (args.source, error))

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "wb") as f:
        f.write(struct.pack("<I", magic) + scramble(payload, word_mask, byte_mask))


if __name__ == "__main__":
    main()
