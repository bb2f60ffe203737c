#!/usr/bin/python3
"""Writes the engine test fixtures into tests/data/engines (run with Debian's python3:
python3-skimage, python3-pil, python3-numpy).

- portrait_<bg>.jpg + portrait_alpha.png: the public-domain astronaut portrait of
  scikit-image cut out with a drawn head-and-shoulders mask (the known alpha) and
  composed on plain backgrounds and on hard ones (stripes, a black bar at the
  hair, a wall of the suit's colour, a busy photo); portrait_head.txt holds the
  crown, chin and face centre of that cut-out.
- portrait_two.jpg: the cut-out twice, side by side.
- Composites that a network-led cut finds hard, each with its known alpha
  (<name>_alpha.png): couple.jpg, two people apart at different heights, cut
  below the shoulders; arm.jpg, background between an arm and the body;
  hair.jpg, a background of the hair's colour (portrait_alpha.png);
  window.jpg, a wide frame before a window whose bars pass beside the head;
  small.jpg, a small person before a light wall (a face enlarged about 3x in
  a document photo); window_small.jpg, a small person in a wide video frame
  before a window at half contrast; hat.jpg, a dark wide-brimmed hat before a
  metal grille; darkhair.jpg, dark hair before a near-black wall. These and
  couple.jpg leave out the flag's stripes that the drawn region holds beside
  the left shoulder.
- portrait_chin.jpg: portrait_blue.jpg cut just below the chin (no document
  photo can be framed in it).
- noface_<kind>.jpg: scikit-image's photos without a person (cat, rocket
  landscape, a table in a room).
- orient_<n>.jpg: one small asymmetric picture stored for each EXIF orientation,
  so that applying the orientation gives orient_upright.png.
- sample.webp, progressive.jpg, cmyk.jpg: the other decodable kinds.
- broken_*: a truncated JPEG and PNG, a text file, an empty file and a PNG that
  claims a huge size.
"""
import io
import os
import struct
import zlib

import numpy as np
import scipy.ndimage
import skimage.data
from PIL import Image, ImageDraw, ImageFilter, ImageOps

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "engines")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


# Portrait on plain backgrounds.
astro = Image.fromarray(skimage.data.astronaut())
region = Image.new("L", astro.size, 0)
draw = ImageDraw.Draw(region)
head_box = (148, 8, 306, 200)  # generous head-and-shoulders region
draw.ellipse(head_box, fill=255)
draw.polygon([(180, 150), (272, 150), (310, 175), (345, 260), (362, 330), (362, 512),
              (18, 512), (22, 330), (40, 265), (110, 180)], fill=255)
# Inside the region, the studio's light grey backdrop is not the person.
rgb = np.asarray(astro).astype(int)
backdrop = (rgb.max(axis=2) - rgb.min(axis=2) < 28) & (rgb.min(axis=2) > 150)
person_mask = (np.asarray(region) > 0) & ~backdrop
person_mask = scipy.ndimage.binary_opening(person_mask, iterations=2)
labels, _ = scipy.ndimage.label(person_mask)
person_mask = labels == np.argmax(np.bincount(labels.ravel())[1:]) + 1
# Holes are filled, also those open at the photo's bottom edge (light parts of the suit).
person_mask = scipy.ndimage.binary_fill_holes(np.pad(person_mask, ((0, 1), (0, 0)),
                                                     constant_values=True))[:-1]
mask = Image.fromarray((person_mask * 255).astype(np.uint8))
rows = np.nonzero(person_mask[:, 200:255].any(axis=1))[0]
crown_y = int(rows[0])
mask = mask.filter(ImageFilter.GaussianBlur(1.5))
# The region above also holds stripes of the flag beside the left shoulder;
# the later composites leave them out (a flag's remnant is not the person).
shoulder = Image.new("L", astro.size, 0)
d = ImageDraw.Draw(shoulder)
d.ellipse(head_box, fill=255)
d.polygon([(180, 150), (272, 150), (310, 175), (345, 260), (362, 330), (362, 512), (24, 512),
           (27, 330), (44, 266), (68, 236), (120, 196)], fill=255)
flagless = Image.fromarray(((person_mask & (np.asarray(shoulder) > 0)) * 255).astype(np.uint8))
flagless = flagless.filter(ImageFilter.GaussianBlur(1.5))
canvas_w, canvas_h, scale, top = 420, 520, 0.8, 110
size = (int(astro.width * scale), int(astro.height * scale))
person = astro.resize(size, Image.LANCZOS)
alpha_small = mask.resize(size, Image.LANCZOS)
left = (canvas_w - size[0]) // 2 + 10
alpha = Image.new("L", (canvas_w, canvas_h), 0)
alpha.paste(alpha_small.crop((0, 0, size[0], canvas_h - top)), (left, top))
alpha.save(path("portrait_alpha.png"), optimize=True)
for name, colour in [("blue", (60, 140, 220)), ("green", (70, 170, 90)), ("white", (245, 245, 245))]:
    bg = Image.new("RGB", (canvas_w, canvas_h), colour)
    fg = Image.new("RGB", (canvas_w, canvas_h), colour)
    fg.paste(person.crop((0, 0, size[0], canvas_h - top)), (left, top))
    Image.composite(fg, bg, alpha).save(path(f"portrait_{name}.jpg"), quality=90)
# Hard backgrounds: red and white stripes, a black bar touching the dark hair,
# a wall of the clothing's colour and a busy scene (a photo of a table).
canvas = (canvas_w, canvas_h)
suit = np.asarray(person.crop((0, 0, size[0], canvas_h - top)))
suit_alpha = np.asarray(alpha_small.crop((0, 0, size[0], canvas_h - top))) > 200
suit_colour = tuple(int(v) for v in np.median(suit[-120:][suit_alpha[-120:]], axis=0))
stripes = Image.new("RGB", canvas, (250, 250, 250))
d = ImageDraw.Draw(stripes)
for y in range(0, canvas_h, 40):
    d.rectangle((0, y, canvas_w, y + 19), fill=(200, 30, 40))
bar = Image.new("RGB", canvas, (190, 190, 185))
ImageDraw.Draw(bar).rectangle((0, 96, canvas_w, 150), fill=(12, 12, 14))
busy = Image.fromarray(skimage.data.coffee()).resize(canvas, Image.LANCZOS)
hard = {"stripes": stripes, "bar": bar, "suitwall": Image.new("RGB", canvas, suit_colour),
        "busy": busy}
for name, bg in hard.items():
    fg = bg.copy()
    fg.paste(person.crop((0, 0, size[0], canvas_h - top)), (left, top))
    Image.composite(fg, bg, alpha).save(path(f"portrait_{name}.jpg"), quality=90)

# Two people side by side (the cut-out twice, the second in front).
pair = Image.new("RGB", (700, canvas_h), (60, 140, 220))
for x in (0, 290):
    pair.paste(person.crop((0, 0, size[0], canvas_h - top)), (x, top),
               alpha_small.crop((0, 0, size[0], canvas_h - top)))
pair.save(path("portrait_two.jpg"), quality=90)

# Composites with their known alpha.
def compose(canvas_size, background, people, name, texture=None, cut_mask=mask):
    """people: (x, y, scale) of cut-outs, later ones in front; texture adds
    (alpha, rgb) painted over them."""
    fg = background.copy()
    alpha = Image.new("L", canvas_size, 0)
    for x, y, s in people:
        dims = (int(astro.width * s), int(astro.height * s))
        body = astro.resize(dims, Image.LANCZOS)
        cut = cut_mask.resize(dims, Image.LANCZOS)
        fg.paste(body, (x, y), cut)
        alpha.paste(Image.new("L", dims, 255), (x, y), cut)
    if texture:
        extra, rgb = texture
        fg.paste(rgb, (0, 0), extra)
        alpha = Image.fromarray(np.maximum(np.asarray(alpha), np.asarray(extra)))
    fg.save(path(f"{name}.jpg"), quality=90)
    if name != "hair":
        alpha.save(path(f"{name}_alpha.png"), optimize=True)


compose((660, 360), Image.new("RGB", (660, 360), (206, 200, 188)),
        [(-10, 40, 0.8), (330, 70, 0.76)], "couple", cut_mask=flagless)
# An arm from the shoulder out and down, back to the body at the hip, in the
# suit's colour shaded across; the loop holds background.
arm = Image.new("L", canvas, 0)
d = ImageDraw.Draw(arm)
d.polygon([(262, 300), (330, 318), (372, 380), (386, 450), (372, 520), (300, 520)], fill=255)
d.polygon([(292, 352), (326, 372), (344, 430), (338, 486), (306, 486)], fill=0)
arm = arm.filter(ImageFilter.GaussianBlur(1.2))
shade = np.linspace(0.8, 1.1, canvas_w)[None, :, None] * np.ones((canvas_h, 1, 1))
torso = Image.fromarray(np.clip(shade * suit_colour, 0, 255).astype(np.uint8))
compose(canvas, Image.new("RGB", canvas, (96, 128, 150)), [(left, top, scale)], "arm",
        texture=(arm, torso))
hair_rows = np.asarray(person)[20:60, 150:260].reshape(-1, 3)
hair_alpha = np.asarray(alpha_small)[20:60, 150:260].reshape(-1) > 250
hair_colour = tuple(int(v) for v in np.median(hair_rows[hair_alpha], axis=0))
compose(canvas, Image.new("RGB", canvas, hair_colour), [(left, top, scale)], "hair")
window = Image.new("RGB", (928, 520), (150, 146, 140))
d = ImageDraw.Draw(window)
d.rectangle((150, 20, 780, 470), fill=(232, 240, 250))
for x in (150, 378, 560, 780):
    d.rectangle((x - 9, 20, x + 9, 470), fill=(48, 44, 40))
for y in (20, 230, 470):
    d.rectangle((150, y - 9, 780, y + 9), fill=(48, 44, 40))
compose((928, 520), window, [(300, 110, 0.82)], "window")
compose(canvas, Image.new("RGB", canvas, (236, 236, 230)), [(110, 300, 0.45)], "small")

# Backgrounds that leave remnants beside the head: a wide video frame with a
# small person before a window at half contrast; a dark
# wide-brimmed hat before a metal grille; dark hair before a near-black wall.
video = Image.new("RGB", (960, 540), (110, 104, 96))
d = ImageDraw.Draw(video)
d.rectangle((410, 270, 520, 470), fill=(200, 205, 210))
compose((960, 540), video, [(352, 284, 0.5)], "window_small", cut_mask=flagless)
grille = np.full((canvas_h, canvas_w, 3), (84, 86, 90), np.uint8)
grille[np.arange(canvas_h) % 11 < 3] = (214, 214, 218)
grille[:, np.arange(canvas_w) % 11 < 3] = (214, 214, 218)
hat_at, hat_scale = (40, 150), 0.72
hat = Image.new("L", canvas, 0)
d = ImageDraw.Draw(hat)
cx, brim_y = hat_at[0] + 225 * hat_scale, hat_at[1] + 74 * hat_scale
d.ellipse((cx - 62, brim_y - 78, cx + 62, brim_y + 8), fill=255)   # crown
d.ellipse((cx - 86, brim_y - 14, cx + 86, brim_y + 16), fill=255)  # brim
hat = hat.filter(ImageFilter.GaussianBlur(1.0))
felt = np.linspace(38, 26, canvas_h)[:, None, None] * np.ones((1, canvas_w, 3))
compose(canvas, Image.fromarray(grille), [(*hat_at, hat_scale)], "hat",
        texture=(hat, Image.fromarray(felt.astype(np.uint8))), cut_mask=flagless)
# The hair (the head's region outside the face) darkened to a dark brown.
yy, xx = np.mgrid[: astro.height, : astro.width]
head_region = ((xx - 227) / 79.0) ** 2 + ((yy - 104) / 96.0) ** 2 <= 1
face = ((xx - 224) / 50.0) ** 2 + ((yy - 128) / 66.0) ** 2 <= 1
hair = scipy.ndimage.gaussian_filter((head_region & ~face & (yy < 160)).astype(float), 2)
dark = np.asarray(astro).astype(float) * (1 - 0.78 * hair[..., None])
astro_light = astro
astro = Image.fromarray(dark.astype(np.uint8))
compose(canvas, Image.new("RGB", canvas, (16, 15, 14)), [(left, top, scale)], "darkhair",
        cut_mask=flagless)
astro = astro_light

# Photos without a person: an animal, a landscape, a room with things on a table.
for name, picture in [("cat", skimage.data.chelsea()), ("landscape", skimage.data.rocket()),
                      ("room", skimage.data.coffee())]:
    Image.fromarray(picture).save(path(f"noface_{name}.jpg"), quality=85)

crown = top + crown_y * scale
chin = top + 185 * scale  # chin of the astronaut photo at y = 185
centre_x = left + 227 * scale
with open(path("portrait_head.txt"), "w") as f:
    f.write(f"{crown:.1f} {chin:.1f} {centre_x:.1f}\n")
blue = Image.open(path("portrait_blue.jpg"))
blue.crop((0, 0, blue.width, int(chin) + 6)).save(path("portrait_chin.jpg"), quality=90)

# EXIF orientations: stored pixels are the inverse of what the tag asks.
upright = Image.new("RGB", (24, 16), (255, 255, 255))
d = ImageDraw.Draw(upright)
d.rectangle((0, 0, 11, 7), fill=(255, 0, 0))     # top left red
d.rectangle((12, 0, 23, 7), fill=(0, 255, 0))    # top right green
d.rectangle((0, 8, 11, 15), fill=(0, 0, 255))    # bottom left blue
upright.save(path("orient_upright.png"))
inverse = {1: None, 2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM,
           5: Image.TRANSPOSE, 6: Image.ROTATE_90, 7: Image.TRANSVERSE, 8: Image.ROTATE_270}
for n, method in inverse.items():
    stored = upright if method is None else upright.transpose(method)
    exif = Image.Exif()
    exif[274] = n
    buf = io.BytesIO()
    stored.save(buf, "JPEG", quality=95, exif=exif.tobytes())
    check = ImageOps.exif_transpose(Image.open(io.BytesIO(buf.getvalue())))
    assert check.size == upright.size, n
    with open(path(f"orient_{n}.jpg"), "wb") as f:
        f.write(buf.getvalue())

small = Image.open(path("portrait_blue.jpg")).resize((105, 130), Image.LANCZOS)
small.save(path("sample.webp"), quality=80)
small.save(path("progressive.jpg"), quality=85, progressive=True)
small.convert("CMYK").save(path("cmyk.jpg"), quality=90)
small.save(path("sample.png"))

jpeg = open(path("progressive.jpg"), "rb").read()
open(path("broken_truncated.jpg"), "wb").write(jpeg[: len(jpeg) // 2])
png = open(path("sample.png"), "rb").read()
open(path("broken_truncated.png"), "wb").write(png[: len(png) // 2])
os.remove(path("sample.png"))
open(path("broken_text.jpg"), "w").write("this is not an image\n")
open(path("broken_empty.png"), "wb").close()


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


huge = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0))
huge += chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b"")
open(path("broken_huge.png"), "wb").write(huge)
