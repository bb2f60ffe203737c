#!/usr/bin/python3
"""Rings round the person of a finished photo, which the judge must fail
(judge-photos.sh):

    rings.py old MATTE OUT
        the matting output MATTE (RGBA, the photo's own colours everywhere)
        with every transparent pixel at alpha 1 of 255: cropped as MATTE is,
        it gives the old background's colours in the photo's frame (a crop
        takes such a pixel for background).
    rings.py make PHOTO CROP OLD PREFIX [KIND]
        PHOTO, the finished photo of the crop CROP (RGBA), with a ring round
        the person, in PREFIX<KIND><WIDTH>.png (PREFIX<WIDTH>.png for old):
          old    the old background of OLD (the crop of the "old" matte),
                 6, 12 and 20 pixels wide (the default)
          noise  the old background's mean colour with noise, 8 and 12 pixels
          grey   dark grey (next to dark clothes), 8 and 15 pixels
          side   the old background on the left half only, 8 and 12 pixels
"""
import sys

import numpy as np
import scipy.ndimage
from PIL import Image

WIDTHS = {"old": (6, 12, 20), "noise": (8, 12), "grey": (8, 15), "side": (8, 12)}
DARK_GREY = (64, 64, 64)
NOISE = 10  # standard deviation of the noise, per channel


def rgba(path):
    return np.asarray(Image.open(path).convert("RGBA")).astype(float)


def old(matte, out):
    pixels = np.asarray(Image.open(matte).convert("RGBA")).copy()
    pixels[..., 3] = np.maximum(pixels[..., 3], 1)
    Image.fromarray(pixels).save(out)


def make(photo, crop, background, prefix, kind="old"):
    finished = np.asarray(Image.open(photo).convert("RGB")).astype(float)
    cut, behind = rgba(crop), rgba(background)
    alpha = cut[..., 3:] / 255
    outside = scipy.ndimage.distance_transform_edt(alpha[..., 0] < 0.5)
    old_colours = behind[..., :3]
    if kind == "noise":
        mean = old_colours[alpha[..., 0] < 0.5].mean(axis=0)
        noise = np.random.default_rng(0).normal(0, NOISE, finished.shape)
        old_colours = np.broadcast_to(mean, finished.shape) + noise
    elif kind == "grey":
        old_colours = np.broadcast_to(np.array(DARK_GREY, float), finished.shape)
    shown = cut[..., :3] * alpha + old_colours * (1 - alpha)
    for width in WIDTHS[kind]:
        ring = (outside > 0) & (outside <= width)
        if kind == "side":
            ring &= np.arange(ring.shape[1])[None, :] < ring.shape[1] / 2
        out = np.where(ring[..., None], shown, finished)
        name = f"{prefix}{width}.png" if kind == "old" else f"{prefix}{kind}{width}.png"
        Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8)).save(name)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "old":
        old(*sys.argv[2:])
    elif len(sys.argv) in (6, 7) and sys.argv[1] == "make" and sys.argv[6:] in ([], *[[k] for k in WIDTHS]):
        make(*sys.argv[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
