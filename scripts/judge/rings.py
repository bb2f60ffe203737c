#!/usr/bin/python3
"""Rings of the old background round the person of a finished photo, which
the judge must fail (judge-photos.sh):

    rings.py old MATTE OUT
        the matting output MATTE (RGBA, the photo's own colours everywhere)
        with every transparent pixel at alpha 1 of 255: cropped as MATTE is,
        it gives the old background's colours in the photo's frame (a crop
        takes such a pixel for background).
    rings.py make PHOTO CROP OLD PREFIX
        PHOTO, the finished photo of the crop CROP (RGBA), with the old
        background of OLD (the crop of the "old" matte) in a ring of 6, 12
        and 20 pixels round the person: PREFIX6.png, PREFIX12.png, PREFIX20.png.
"""
import sys

import numpy as np
import scipy.ndimage
from PIL import Image

WIDTHS = (6, 12, 20)


def rgba(path):
    return np.asarray(Image.open(path).convert("RGBA")).astype(float)


def old(matte, out):
    pixels = np.asarray(Image.open(matte).convert("RGBA")).copy()
    pixels[..., 3] = np.maximum(pixels[..., 3], 1)
    Image.fromarray(pixels).save(out)


def make(photo, crop, background, prefix):
    finished = np.asarray(Image.open(photo).convert("RGB")).astype(float)
    cut, behind = rgba(crop), rgba(background)
    alpha = cut[..., 3:] / 255
    outside = scipy.ndimage.distance_transform_edt(alpha[..., 0] < 0.5)
    for width in WIDTHS:
        ring = ((outside > 0) & (outside <= width))[..., None]
        shown = cut[..., :3] * alpha + behind[..., :3] * (1 - alpha)
        out = np.where(ring, shown, finished)
        Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8)).save(f"{prefix}{width}.png")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "old":
        old(*sys.argv[2:])
    elif len(sys.argv) == 6 and sys.argv[1] == "make":
        make(*sys.argv[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
