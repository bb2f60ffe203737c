#!/usr/bin/env python3
"""Generates the named control-id table from the window layouts.

Usage: gen-named-ids.py LAYOUT_DIR OUT_H OUT_CPP NAME...
NAMEs are the layout resource names in numbering order; LAYOUT_DIR/<name>.xml
(lower case) is read when it exists. "_name_start" is 65535; the other names
count from 65536 in order of first occurrence (document order); names of style
classes (".x") and skins ("#x", and everything inside <skin> and <style>
blocks) are not control names. Rows are sorted by UTF-16 code units.
"""
import os
import sys
import xml.etree.ElementTree as ET


def control_names(path):
    def walk(node):
        if node.tag in ("skin", "style"):
            return
        name = node.get("name")
        if name and name[0] not in ".#":
            yield name
        for child in node:
            yield from walk(child)
    yield from walk(ET.parse(path).getroot())


def main(layout_dir, out_h, out_cpp, layouts):
    ids = {}
    for layout in layouts:
        path = os.path.join(layout_dir, layout.lower() + ".xml")
        if not os.path.exists(path):
            continue
        for name in control_names(path):
            if len(name) > 51:
                sys.exit(f"{path}: control name too long: {name}")
            ids.setdefault(name, 65536 + len(ids))
    rows = sorted([("_name_start", 65535)] + list(ids.items()),
                  key=lambda row: row[0].encode("utf-16-be"))
    with open(out_h, "w") as h:
        h.write("#pragma once\n// Generated from the layouts; do not edit.\n\n"
                "#include \"toolkit/app.h\"\n\n"
                f"extern const tk::NamedId UiNamedIds[{len(rows)}];\n"
                f"inline constexpr int kUiNamedIdCount = {len(rows)};\n\n"
                "namespace ux::id {\n")
        for name, number in sorted(ids.items(), key=lambda row: row[1]):
            h.write(f"inline constexpr int {name} = {number};\n")
        h.write("}  // namespace ux::id\n")
    with open(out_cpp, "w") as c:
        c.write("// Generated from the layouts; do not edit.\n"
                "#include \"ui_named_ids.h\"\n\n"
                f"const tk::NamedId UiNamedIds[{len(rows)}] = {{\n")
        for name, number in rows:
            c.write(f"    {{L\"{name}\", {number}}},\n")
        c.write("};\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
