#!/usr/bin/python3
"""Judges finished document photos as an office would, with eyes of its own
(networks.js: face boxes, face landmarks and a person map from networks that
no engine uses).

    judge.py --models DIR [--couple] --colour white|blue|red|RRGGBB PHOTO[=SOURCE]...

Prints one line of figures and a verdict per photo and exits 1 when any photo
fails (2 for a usage error). A photo given with its SOURCE (the portrait it
was made from) is also matched with it: the faces' landmarks in both give the
scale and the move from one to the other. Figures, as shares of the photo's
width or height:
  faces   faces found (one is asked; two with --couple)
  centre  the faces' centre from the photo's middle, of the width (at most 6 %)
  head    crown to chin of each face, of the height (45-80 %; 25-60 % a couple)
  eyes    eye line of each face from the top (28-55 %; 15-50 % a couple)
  top     margin above each crown (2-22 %)
  off     sure background (the person map's background away from the person)
          that is not the asked colour (at most 2 %)
  fringe  the band along the person map's outline, 8 % of the photo's
          smaller side outside it and half that inside, that is far from the asked colour and
          from every mixture of it with a colour of the person further in, both the nearest one
          and the person's main colours (at most 7 %): a ring of the old
          background, which the person map takes for the person
  kept    with a source: the band round the source's person (its person
          map at the same place below 20 %), from 2 pixels beside it to 8 %
          of the photo's smaller side further out, where the photo is not
          the asked colour (at most 6 %): a ring of any colour, whole or on
          one side, or a thing beside the person kept
  traced  with a source: the person pixels of the photo (off the asked colour,
          3 pixels or more inside) whose colour no source pixel within 2
          pixels of the same place has (at most 5 %): mirrored, copied or
          invented content, or the person shown past the source's sides
  bottom  the bottom three rows that show the asked colour where the person
          map sees no person (at most 35 %): a bust that ends above the bottom
          edge shows it; white clothes on white are the person
"""
import argparse
import base64
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.cluster.vq
import scipy.ndimage
from PIL import Image

COLOURS = {"white": "ffffff", "blue": "638cce", "red": "d74532"}
SINGLE = {"faces": 1, "head": (45, 80), "eyes": (28, 55)}
COUPLE = {"faces": 2, "head": (25, 60), "eyes": (15, 50)}
MAX_CENTRE = 6
TOP = (2, 22)
MAX_OFF = 2
MAX_BOTTOM = 35
OFF_COLOUR = 24        # RGB distance from the asked colour that is not background
BACKGROUND_COLOUR = 30  # RGB distance within which a bottom pixel is background
BOTTOM_PERSON = 0.2     # person probability from which a bottom pixel of that colour is the person
SURE_BACKGROUND = 0.1   # person probability below which a pixel is background
SURE_DISTANCE = 0.03    # sure background lies this share of the width from the person
CROWN_SHARE = 0.3       # a crown row: this share of the band over the face is not background
MAX_FRINGE = 7
FRINGE_BAND = 0.08      # of the smaller side, outside the person map's outline
FRINGE_INSIDE = 0.5     # of the band, inside the outline
FRINGE_COLOUR = 30      # RGB distance from a mixture of the asked and a person colour
PERSON_COLOURS = 16     # the person's main colours
MAX_KEPT = 6
KEPT_BAND = 0.08        # of the smaller side, outside the source's person
KEPT_BACKGROUND = 0.2   # the source's person probability below which it shows background
KEPT_GRACE = 2          # pixels (of the source, at least of the photo) beside the source's person

MAX_UNTRACED = 5
TRACE_INSIDE = 3        # pixels from the asked colour where the person's pixels are traced
TRACE_REACH = 2         # pixels around the same place of the source that may match
TRACE_COLOUR = 48       # RGB distance within which a photo pixel matches a source pixel
REFINE_SAMPLE = 3000    # person pixels that refine the landmarks' fit


def colour(text):
    hexa = COLOURS.get(text.lower(), text.lstrip("#"))
    if len(hexa) != 6 or any(c not in "0123456789abcdefABCDEF" for c in hexa):
        raise argparse.ArgumentTypeError(f"not a colour: {text}")
    return np.array([int(hexa[i:i + 2], 16) for i in (0, 2, 4)], float)


def run_networks(models, photos):
    """The networks' findings for each photo (decoded RGB arrays)."""
    with tempfile.TemporaryDirectory() as work:
        args = []
        for i, rgb in enumerate(photos):
            raw = os.path.join(work, f"{i}.rgb")
            rgb.tofile(raw)
            args.append(f"{raw}:{rgb.shape[1]}:{rgb.shape[0]}")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "networks.js")
        out = subprocess.run(["node", script, models] + args, check=True, capture_output=True)
    return json.loads(out.stdout)


def crown_of(distance, face):
    """First row from the top, down to the forehead, where the band over the
    middle of the face is not background."""
    left, right = face["sides"]
    middle, half = (left + right) / 2, (right - left) / 4
    x0, x1 = max(0, int(middle - half)), min(distance.shape[1], int(middle + half) + 1)
    rows = distance[: max(1, int(face["forehead"][1])), x0:x1] > OFF_COLOUR
    hit = np.nonzero(rows.mean(axis=1) >= CROWN_SHARE)[0]
    return float(hit[0]) if len(hit) else face["forehead"][1]


def mixture_distance(pixels, asked, colours):
    """Distance of each pixel to the segment from the asked colour to its
    colour (one per pixel, or one for all)."""
    span = colours - asked
    t = np.clip(((pixels - asked) * span).sum(-1) / np.maximum((span * span).sum(-1), 1), 0, 1)
    return np.linalg.norm(pixels - (asked + t[..., None] * span), axis=-1)


def fringe_of(rgb, person, asked):
    """Share (%) of the band along the outline that is neither the asked
    colour nor a mixture of it with the person's colours."""
    inside = person >= 0.5
    band = max(3, FRINGE_BAND * min(rgb.shape[:2]))
    depth = scipy.ndimage.distance_transform_edt(inside)
    core = depth > band
    if core.sum() < PERSON_COLOURS:
        return 0.0
    # A ring of the old background hugs the outline; deeper in lie the
    # person's own colours that the core may lack (hair in a wide band).
    outside = scipy.ndimage.distance_transform_edt(~inside)
    around = (outside <= band) & (depth <= band * FRINGE_INSIDE)
    pixels = rgb.astype(float)
    suspect = around & (np.linalg.norm(pixels - asked, axis=2) > OFF_COLOUR)
    seen = pixels[suspect]
    sample = pixels[core][:: max(1, int(core.sum()) // 4000)]
    main, _ = scipy.cluster.vq.kmeans2(sample, PERSON_COLOURS, seed=0, minit="++")
    _, (ny, nx) = scipy.ndimage.distance_transform_edt(~core, return_indices=True)
    nearest = pixels[ny, nx][suspect]
    apart = (np.min([mixture_distance(seen, asked, c) for c in main], axis=0) > FRINGE_COLOUR) & (
        mixture_distance(seen, asked, nearest) > FRINGE_COLOUR)
    return 100 * float(apart.sum()) / max(1, int(around.sum()))


def person_map(found, h, w):
    return np.frombuffer(base64.b64decode(found["person"]), np.uint8).reshape(h, w) / 255


def placement(photo_face, source_face):
    """Scale and move (s, tx, ty) taking source points to the photo's, fitted
    to the faces' landmarks."""
    p = np.array(photo_face["points"], float)
    q = np.array(source_face["points"], float)
    qc, pc = q - q.mean(0), p - p.mean(0)
    scale = float((qc * pc).sum() / max((qc * qc).sum(), 1e-9))
    tx, ty = p.mean(0) - scale * q.mean(0)
    return scale, tx, ty


def refine(rgb, source, shown, scale, tx, ty):
    """The landmarks' fit moved and scaled a little where the person's
    pixels (a sample of them) then differ least from the source's."""
    ys, xs = np.nonzero(scipy.ndimage.distance_transform_edt(shown) > TRACE_INSIDE)
    if len(ys) == 0:
        return scale, tx, ty
    pick = np.random.default_rng(0).choice(len(ys), min(len(ys), REFINE_SAMPLE), replace=False)
    ys, xs = ys[pick].astype(float), xs[pick].astype(float)
    seen = rgb[ys.astype(int), xs.astype(int)].astype(float)
    planes = [source[..., c].astype(float) for c in range(3)]

    def cost(s, x, y):
        at = [(ys - y) / s, (xs - x) / s]
        moved = np.stack([scipy.ndimage.map_coordinates(p, at, order=1, mode="nearest")
                          for p in planes], axis=1)
        return float(np.median(np.abs(moved - seen).sum(axis=1)))

    best = (cost(scale, tx, ty), scale, tx, ty)
    for step in (32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5):
        _, s0, x0, y0 = best
        for ds in (-0.005, 0, 0.005):
            for dx in (-step, 0, step):
                for dy in (-step, 0, step):
                    s = s0 * (1 + ds)
                    # Scaled about the face's middle: the move follows the scale.
                    c = cost(s, x0 + dx, y0 + dy)
                    if c < best[0]:
                        best = (c, s, x0 + dx, y0 + dy)
    return best[1:]


def source_figures(rgb, distance, source, source_found, photo_face, asked):
    """kept and traced: the photo against its source, moved into the photo's frame."""
    h, w = rgb.shape[:2]
    scale, tx, ty = placement(photo_face, sorted(source_found["faces"],
                                                 key=lambda f: -(f["sides"][1] - f["sides"][0]))[0])
    shown = distance > OFF_COLOUR
    scale, tx, ty = refine(rgb, source, shown, scale, tx, ty)
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    sy, sx = (ys - ty) / scale, (xs - tx) / scale
    sh, sw = source.shape[:2]
    inside = (sx >= 0) & (sx <= sw - 1) & (sy >= 0) & (sy <= sh - 1)
    at = lambda plane: scipy.ndimage.map_coordinates(plane, [sy, sx], order=1, mode="nearest")
    moved = np.stack([at(source[..., c].astype(float)) for c in range(3)], axis=2)
    background = (at(person_map(source_found, sh, sw)) < KEPT_BACKGROUND) & inside
    # kept: in the band outside the source's person, what is not the asked colour.
    outside = scipy.ndimage.distance_transform_edt(background)
    grace = KEPT_GRACE * max(1.0, scale)
    band = background & (outside > grace) & (outside <= grace + max(3, KEPT_BAND * min(h, w)))
    kept = 100 * float((band & shown).sum()) / max(1, int(band.sum()))
    # traced: every person pixel well inside has a match near the same place.
    core = scipy.ndimage.distance_transform_edt(shown) > TRACE_INSIDE * max(1.0, scale)
    # The source's lowest and highest value of each channel within reach
    # (in source pixels) of the same place: a pixel outside that box by more
    # than TRACE_COLOUR does not come from there.
    reach = 2 * int(np.ceil(TRACE_REACH * max(1.0, scale))) + 1
    low = np.stack([scipy.ndimage.minimum_filter(moved[..., c], reach) for c in range(3)], axis=2)
    high = np.stack([scipy.ndimage.maximum_filter(moved[..., c], reach) for c in range(3)], axis=2)
    pixels = rgb.astype(float)
    apart = np.linalg.norm(np.maximum(low - pixels, 0) + np.maximum(pixels - high, 0), axis=2)
    untraced = core & ((apart > TRACE_COLOUR) | ~inside)
    traced = 100 * float(untraced.sum()) / max(1, int(core.sum()))
    return kept, traced


def figures(rgb, found, asked, source=None, source_found=None):
    h, w = rgb.shape[:2]
    distance = np.linalg.norm(rgb.astype(float) - asked, axis=2)
    faces = sorted(found["faces"], key=lambda f: sum(f["sides"]))
    person = person_map(found, h, w)
    near = scipy.ndimage.distance_transform_edt(person < 0.5)
    sure = (person < SURE_BACKGROUND) & (near > max(4, SURE_DISTANCE * w))
    fig = {
        "faces": len(faces),
        "off": 100 * float((distance[sure] > OFF_COLOUR).mean()) if sure.any() else 0.0,
        "fringe": fringe_of(rgb, person, asked),
        "bottom": 100 * float(((distance[-3:] <= BACKGROUND_COLOUR) & (person[-3:] < BOTTOM_PERSON)).mean()),
        "head": [], "eyes": [], "top": [],
    }
    if faces and source is not None and source_found["faces"]:
        photo_face = max(faces, key=lambda f: f["sides"][1] - f["sides"][0])
        fig["kept"], fig["traced"] = source_figures(rgb, distance, source, source_found,
                                                    photo_face, asked)
    if faces:
        centres = [sum(f["sides"]) / 2 for f in faces]
        fig["centre"] = 100 * ((centres[0] + centres[-1]) / 2 - w / 2) / w
    for f in faces:
        crown = crown_of(distance, f)
        eyes = (f["eyes"][0][1] + f["eyes"][1][1]) / 2
        fig["head"].append(100 * (f["chin"][1] - crown) / h)
        fig["eyes"].append(100 * eyes / h)
        fig["top"].append(100 * crown / h)
    return fig


def faults(fig, rules):
    out = []
    if fig["faces"] != rules["faces"]:
        out.append(f"{fig['faces']} faces, not {rules['faces']}")
        return out
    if abs(fig["centre"]) > MAX_CENTRE:
        out.append(f"centre {fig['centre']:+.1f} %")
    for name, (lo, hi) in (("head", rules["head"]), ("eyes", rules["eyes"]), ("top", TOP)):
        for v in fig[name]:
            if not lo <= v <= hi:
                out.append(f"{name} {v:.1f} % outside {lo}-{hi} %")
    if fig["off"] > MAX_OFF:
        out.append(f"background off colour {fig['off']:.1f} %")
    if fig["fringe"] > MAX_FRINGE:
        out.append(f"fringe of another colour {fig['fringe']:.1f} %")
    if fig.get("kept", 0) > MAX_KEPT:
        out.append(f"fringe of the source's background {fig['kept']:.1f} %")
    if fig.get("traced", 0) > MAX_UNTRACED:
        out.append(f"person not from the source {fig['traced']:.1f} %")
    if fig["bottom"] > MAX_BOTTOM:
        out.append(f"bottom rows background {fig['bottom']:.1f} %")
    return out


def describe(fig):
    each = lambda name: "/".join(f"{v:.1f}" for v in fig[name]) or "-"
    centre = f"{fig['centre']:+.1f}" if "centre" in fig else "-"
    return (f"faces {fig['faces']}, centre {centre} %, head {each('head')} %, "
            f"eyes {each('eyes')} %, top {each('top')} %, off {fig['off']:.1f} %, "
            f"fringe {fig['fringe']:.1f} %, bottom {fig['bottom']:.1f} %"
            + "".join(f", {k} {fig[k]:.1f} %" for k in ("kept", "traced") if k in fig))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--models", required=True, help="folder of the judge's networks")
    parser.add_argument("--couple", action="store_true", help="two people are asked")
    parser.add_argument("--colour", required=True, type=colour, help="the asked background")
    parser.add_argument("photos", nargs="+")
    args = parser.parse_args()
    names = [p.split("=", 1)[0] for p in args.photos]
    sources = sorted({p.split("=", 1)[1] for p in args.photos if "=" in p})
    photos = [np.asarray(Image.open(p).convert("RGB")) for p in names]
    originals = [np.asarray(Image.open(p).convert("RGB")) for p in sources]
    found = run_networks(args.models, photos + originals)
    seen = dict(zip(sources, zip(originals, found[len(photos):])))
    rules = COUPLE if args.couple else SINGLE
    failed = 0
    for arg, name, rgb, eyes in zip(args.photos, names, photos, found):
        source, source_found = seen.get(arg.split("=", 1)[1], (None, None)) if "=" in arg else (None, None)
        fig = figures(rgb, eyes, args.colour, source, source_found)
        bad = faults(fig, rules)
        failed += bool(bad)
        verdict = "fail (" + "; ".join(bad) + ")" if bad else "pass"
        print(f"{name}: {describe(fig)}: {verdict}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
