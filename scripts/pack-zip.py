#!/usr/bin/env python3
"""Packs a folder's contents into a zip whose entries are the folder's own
paths (no leading folder), with "/" separators, a directory entry for every
folder and the files deflated; written beside the target and then renamed.

    pack-zip.py FOLDER ZIP
"""
import os
import sys
import zipfile


def pack(folder, target):
    partial = target + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for here, dirs, files in os.walk(folder):
            dirs.sort()
            relative = os.path.relpath(here, folder)
            if relative != ".":
                archive.write(here, relative.replace(os.sep, "/") + "/")
            for name in sorted(files):
                path = os.path.join(here, name)
                archive.write(path, os.path.relpath(path, folder).replace(os.sep, "/"))
    os.replace(partial, target)


if __name__ == "__main__":
    if len(sys.argv) != 3 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: pack-zip.py FOLDER ZIP")
    pack(sys.argv[1], sys.argv[2])
