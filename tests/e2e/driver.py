#!/usr/bin/env python3
"""Drives the installed program as a user does and checks what it saves.

    driver.py run --program FOLDER --out FOLDER --wine WINE --portraits FOLDER
    driver.py check-zip ZIP FOLDER

"run" starts FOLDER/Lumidor.exe with a portrait on its command line on the
current X display and, with real pointer and keyboard input (xdotool), works
through the cases below in one session; every saved file is checked with
PIL. Positions come from the window's geometry and from a screen grab: the
blue save button anchors the settings column, the tab and tile grids are
found below its top. Saved photos are judged by scripts/judge/judge.sh.
"check-zip" tells whether a zip holds exactly a folder.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

from PIL import Image, ImageGrab

BLUE = (0x33, 0x88, 0xFF)  # the save button and the checked tab
SEPARATOR = (0xE2, 0xE3, 0xE5)  # the line between tabs and tiles
WHITE = (255, 255, 255)
SWATCH_BLUE = (0x63, 0x8C, 0xCE)  # the blue background's swatch
SWATCH_ROW_ABOVE_BOTTOM = 130  # the swatch row and the bottom margin under it
# Layout sizes in pixels at 96 dpi (dp).
TILE = (114, 60)
WIDE_TILE = (176, 64)
GRID_GAP = 8
EDIT_ROW_ABOVE_SAVE = 72  # centre of the width/height row above the save button
FORMAT_ROW_ABOVE_SAVE = 28  # centre of the format row
LARGE_PHOTO = (6000, 8000)  # 48 MP, made from the first portrait: a phone's full resolution
EDIT_PITCH = 122  # width edit, height edit, unit box: 114 wide, 8 apart
# The file-size edit in the format row: after 照片格式 (48), its box (6 + 74),
# 期望大小 (10 + 48) and 6; 94 wide, its text 8 from its left, the unit box
# 42 from its left and 44 wide.
FILESIZE_LEFT = 48 + 6 + 74 + 10 + 48 + 6
# 更换图片 in window pixels: the frame 16 in, the caption 50 high, its row 20
# below and 52 high with the button 100 x 32 in its middle, 20 from the left.
CHANGE_PHOTO = (36, 96, 136, 128)
BESIDE = 10  # the band round it that a repaint must leave as it was
# The file name box of Wine's dialogs, above their bottom edge.
SAVE_NAME_BOX = 50
OPEN_NAME_BOX = 85


class Failure(Exception):
    pass


def xdo(*args):
    done = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
    return done.stdout


def wait_for(what, predicate, timeout, interval=0.2):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Window:
    def __init__(self, wid):
        self.id = wid
        fields = dict(
            line.split("=", 1) for line in xdo("getwindowgeometry", "--shell", wid).split()
            if "=" in line)
        self.x, self.y = int(fields.get("X", 0)), int(fields.get("Y", 0))
        self.w, self.h = int(fields.get("WIDTH", 0)), int(fields.get("HEIGHT", 0))
        self.name = xdo("getwindowname", wid).strip()

    def __repr__(self):
        return f"{self.name or '(untitled)'} {self.w}x{self.h}+{self.x}+{self.y}"


def program_windows():
    found = []
    for wid in xdo("search", "--onlyvisible", "--class", "lumidor.exe").split():
        window = Window(wid)
        if window.w > 1 and window.h > 1:
            found.append(window)
    return found


def click(x, y):
    xdo("mousemove", "--sync", x, y)
    time.sleep(0.1)
    xdo("click", "1")


def type_text(text):
    xdo("type", "--delay", 25, text)


def grab(display):
    return ImageGrab.grab(xdisplay=display).convert("RGB")


def near(pixel, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def changed_pixels(one, two):
    """Pixels of two same-sized grabs that differ by more than anti-aliasing."""
    return sum(1 for a, b in zip(one.getdata(), two.getdata())
               if max(abs(x - y) for x, y in zip(a, b)) > 60)


def text_changed(one, two):
    """Whether two grabs of an edit show different text: the caret (a line a
    pixel wide, blinking) changes fewer pixels than any digit."""
    return changed_pixels(one, two) > 30


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class MainWindow:
    """The main window and the places a user clicks, found on screen."""

    def __init__(self, display, window):
        self.display = display
        self.window = window
        self.locate_save_button()

    def shot(self):
        w = self.window
        return grab(self.display).crop((w.x, w.y, w.x + w.w, w.y + w.h))

    def click(self, x, y):  # window coordinates
        click(self.window.x + x, self.window.y + y)

    def locate_save_button(self):
        image = self.shot()
        px = image.load()
        rows = [y for y in range(image.height - 1, image.height // 2, -1)
                if sum(near(px[x, y], BLUE) for x in range(image.width // 2, image.width)) > 150]
        if not rows:
            raise Failure("no save button on screen")
        bottom = rows[0]
        top = bottom
        while top - 1 in rows:
            top -= 1
        y = (top + bottom) // 2
        xs = [x for x in range(image.width // 2, image.width) if near(px[x, y], BLUE)]
        self.save = (xs[0], top, xs[-1], bottom)
        # The checked category tab: the first rows of the column, from the top,
        # with blue across them.
        left = self.save[0]
        tab_rows = [y for y in range(60, top - 200)
                    if sum(near(px[x, y], BLUE) for x in range(left, left + 100)) > 10]
        if not tab_rows:
            raise Failure("no checked category tab on screen")
        self.tab_top = tab_rows[0]
        self.tab_h = max(y for y in tab_rows if y < self.tab_top + 60) - self.tab_top + 1
        y = self.tab_top + self.tab_h // 2
        self.tab_w = max(x for x in range(left, left + 200) if near(px[x, y], BLUE)) - left + 1

    def swatch_centre(self, colour):
        """The colour swatch of `colour`: the circle of it in the row of
        swatches at the bottom of the left panel, below the preview."""
        image = self.shot()
        px = image.load()
        found = [(x, y) for y in range(image.height - SWATCH_ROW_ABOVE_BOTTOM, image.height)
                 for x in range(0, self.save[0]) if near(px[x, y], colour, 6)]
        if not found:
            raise Failure(f"no swatch of {colour} on screen")
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def save_button_centre(self):
        l, t, r, b = self.save
        return (l + r) // 2, (t + b) // 2

    def tab_centre(self, cell):
        row, col = divmod(cell, 4)
        return (self.save[0] + col * (self.tab_w + GRID_GAP) + self.tab_w // 2,
                self.tab_top + row * (self.tab_h + GRID_GAP) + self.tab_h // 2)

    def column(self):
        """The tabs and the tiles, as drawn."""
        return self.shot().crop((self.save[0], self.tab_top, self.save[2], self.save[1]))

    def tab_checked(self, cell):
        """The tab at `cell` is drawn checked: blue across its top rows."""
        x, y = self.tab_centre(cell)
        px = self.shot().load()
        top = y - self.tab_h // 2 + 2
        return sum(near(px[x + dx, top], BLUE)
                   for dx in range(-self.tab_w // 2 + 4, self.tab_w // 2 - 4)) > self.tab_w // 2

    def check_tab(self, cell):
        """Clicks the category tab at `cell`; returns once it is drawn checked."""
        self.click(*self.tab_centre(cell))
        wait_for(f"tab {cell} to be checked", lambda: self.tab_checked(cell), 10)

    def toggle_more(self):
        """Clicks "更多" (the eighth cell); returns once the tabs are drawn anew
        and hold still."""
        before = self.column().tobytes()
        self.click(*self.tab_centre(7))

        def redrawn():
            first = self.column().tobytes()
            if first == before:
                return False
            time.sleep(0.3)
            return self.column().tobytes() == first

        wait_for("the tabs after 更多", redrawn, 10)

    def tile_centre(self, index, wide=False):
        """The index-th tile of the shown grid, three columns (two when wide)."""
        image = self.shot()
        px = image.load()
        left = self.save[0]
        separator = next((y for y in range(self.tab_top, self.save[1])
                          if all(near(px[x, y], SEPARATOR, 6) for x in range(left, left + 300, 10))),
                         None)
        if separator is None:
            raise Failure("no line above the tiles")
        top = next((y for y in range(separator + 2, self.save[1]) if px[left + 30, y] != WHITE), None)
        if top is None:
            raise Failure("no tiles below the line")
        size, columns = (WIDE_TILE, 2) if wide else (TILE, 3)
        row, col = divmod(index, columns)
        return (left + col * (size[0] + GRID_GAP) + size[0] // 2,
                top + row * (size[1] + GRID_GAP) + size[1] // 2)

    def edit_centre(self, which):  # 0 width, 1 height, 2 unit
        return self.save[0] + which * EDIT_PITCH + 40, self.save[1] - EDIT_ROW_ABOVE_SAVE

    def format_centre(self):
        return self.save[0] + 90, self.save[1] - FORMAT_ROW_ABOVE_SAVE

    def filesize_centre(self):
        return self.save[0] + FILESIZE_LEFT + 24, self.save[1] - FORMAT_ROW_ABOVE_SAVE

    def filesize_unit_centre(self):
        return self.save[0] + FILESIZE_LEFT + 42 + 22, self.save[1] - FORMAT_ROW_ABOVE_SAVE

    def filesize_text(self):
        """The file-size edit's text, as drawn."""
        left, y = self.save[0] + FILESIZE_LEFT + 8, self.save[1] - FORMAT_ROW_ABOVE_SAVE
        return self.shot().crop((left, y - 9, left + 34, y + 9))

    def change_photo_centre(self):
        l, t, r, b = CHANGE_PHOTO
        return (l + r) // 2, (t + b) // 2

    def beside_change_photo(self):
        """更换图片 and the band round it, as drawn."""
        l, t, r, b = CHANGE_PHOTO
        return self.shot().crop((l - BESIDE, t - BESIDE, r + BESIDE, b + BESIDE))

    def preview(self):
        """The left panel's photo area, as the user sees it."""
        l, t = 40, 140
        return self.shot().crop((l, t, self.save[0] - 60, self.save[1] - 20))


class Session:
    def __init__(self, args):
        self.args = args
        self.display = os.environ["DISPLAY"]
        self.program = os.path.abspath(args.program)
        self.out = os.path.abspath(args.out)
        os.makedirs(self.out, exist_ok=True)
        self.process = None
        self.main = None

    def start(self, portrait):
        return subprocess.Popen([self.args.wine, os.path.join(self.program, "Lumidor.exe"),
                                 "-i", windows_path(portrait)], cwd=self.program,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def dialogs(self):
        return [w for w in program_windows() if w.id != self.main.window.id]

    def settled(self, before):
        """The preview changed from `before`, no dialog is up, and it holds still."""
        if self.dialogs():
            return None
        first = self.main.preview()
        if before is not None and first.tobytes() == before.tobytes():
            return None
        time.sleep(0.7)
        if self.dialogs():
            return None
        second = self.main.preview()
        return second if first.tobytes() == second.tobytes() else None

    def wait_processed(self, before, timeout=90, expect_dialogs=False):
        seen = []

        def done():
            for w in self.dialogs():
                if (w.w, w.h) not in seen:
                    seen.append((w.w, w.h))
            return self.settled(before)

        after = wait_for("the processed preview", done, timeout)
        if expect_dialogs and not seen:
            raise Failure("no dialog was shown")
        return after, seen

    def choose_from_dropdown(self, at, item):
        windows = {w.id for w in program_windows()}
        self.main.click(*at)
        popup = wait_for("the drop-down list", lambda: next(
            (w for w in program_windows() if w.id not in windows), None), 10)
        click(popup.x + popup.w // 2, popup.y + 1 + item * 32 + 16)
        wait_for("the drop-down list to close",
                 lambda: all(w.id != popup.id for w in program_windows()), 10)

    def answer_file_dialog(self, what, name_box, path, timeout):
        """Types `path` into the file name box of Wine's open or save dialog,
        `name_box` pixels above its bottom, and Enter."""
        # Wine's dialog, titled in the prefix's language; ours are untitled or "Lumidor".
        dialog = wait_for(what, lambda: next(
            (w for w in self.dialogs() if w.name not in ("", "Lumidor")), None), timeout)
        click(dialog.x + dialog.w // 2, dialog.y + dialog.h - name_box)
        xdo("key", "ctrl+a")
        type_text(windows_path(path))
        xdo("key", "Return")

    def save_as(self, name):
        """Presses the save button, answers the save dialog, closes the outcome;
        the preview under the dialogs is painted again as it was."""
        target = os.path.join(self.out, name)
        before = self.main.preview()
        self.main.click(*self.main.save_button_centre())
        self.answer_file_dialog("the save dialog", SAVE_NAME_BOX, target, 60)
        outcome = wait_for("the outcome dialog", lambda: next(
            (w for w in self.dialogs() if w.name == "" and (w.w, w.h) == (432, 200)), None), 60)
        # Its close button, top right of the 432 x 200 layout.
        click(outcome.x + outcome.w * 400 // 432, outcome.y + outcome.h * 32 // 200)
        wait_for("the outcome dialog to close", lambda: not self.dialogs(), 10)
        wait_for("the saved file", lambda: os.path.isfile(target), 10)
        wait_for("the preview as it was before the dialogs",
                 lambda: difference(self.main.preview(), before) < 1.0, 10)
        return target


JUDGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "judge",
                     "judge.sh")


def judge(image, colour):
    """The document-photo judge (networks of its own, not the engines'): one
    face found and framed, the background beside the head and shoulders of the
    asked colour, the bust to the bottom edge."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "photo.png")
        image.save(path)
        done = subprocess.run(["bash", JUDGE, "--colour", colour, path], capture_output=True,
                              text=True)
    lines = (done.stdout + done.stderr).strip().splitlines() or ["no verdict"]
    verdict = lines[-1].split(": ", 1)[-1]
    if done.returncode != 0:
        raise Failure(f"judge: {verdict}")
    return verdict.rsplit(": ", 1)[0]


def check_photo(path, size, limit_kb, corners, trailer=None, fmt="JPEG"):
    problems = []
    file_size = os.path.getsize(path)
    if limit_kb and file_size > limit_kb * 1024:
        problems.append(f"{file_size} bytes, over {limit_kb} KB")
    image = Image.open(path)
    if image.format != fmt:
        problems.append(f"{image.format}, not {fmt}")
    if image.size != size:
        problems.append(f"{image.size[0]}x{image.size[1]}, not {size[0]}x{size[1]}")
    rgba = image.convert("RGBA")
    w, h = rgba.size
    for cx, cy in ((2, 2), (w - 3, 2)):  # the top corners: the shoulders reach the bottom ones
        patch = [rgba.getpixel((x, y)) for x in range(cx - 2, cx + 3) for y in range(cy - 2, cy + 3)]
        mean = tuple(sum(p[i] for p in patch) // len(patch) for i in range(4))
        if not all(abs(a - b) <= 12 for a, b in zip(mean, corners)):
            problems.append(f"corner {cx},{cy} is {mean}, not {corners}")
    if trailer is not None:
        data = open(path, "rb").read()
        if not data.endswith(b"\xff\xd9" + trailer):
            problems.append(f"no stamp trailer {trailer!r} after the image; ends {data[-16:]!r}")
    if problems:
        raise Failure(f"{os.path.basename(path)}: " + "; ".join(problems))
    # A transparent cut-out is judged on white.
    rgb = Image.new("RGB", rgba.size, WHITE)
    rgb.paste(rgba, mask=rgba.split()[3])
    try:
        figures = judge(rgb, "white")
    except Failure as failure:
        raise Failure(f"{os.path.basename(path)}: {failure}")
    return f"{w}x{h}, {file_size / 1024:.1f} KB; {figures}"


def check_colour_photo(path, size, limit_kb, colour):
    """A JPEG of `size` within the limit, its top corners of `colour`."""
    file_size = os.path.getsize(path)
    image = Image.open(path)
    problems = []
    if image.format != "JPEG":
        problems.append(f"{image.format}, not JPEG")
    if image.size != size:
        problems.append(f"{image.size[0]}x{image.size[1]}, not {size[0]}x{size[1]}")
    if file_size > limit_kb * 1024:
        problems.append(f"{file_size} bytes, over {limit_kb} KB")
    rgb = image.convert("RGB")
    for x, y in ((3, 3), (rgb.width - 4, 3)):
        if not near(rgb.getpixel((x, y)), colour, 12):
            problems.append(f"corner {x},{y} is {rgb.getpixel((x, y))}, not {colour}")
    if problems:
        raise Failure(f"{os.path.basename(path)}: " + "; ".join(problems))
    return f"{image.width}x{image.height}, {file_size / 1024:.1f} KB, corners {colour}"


def difference(a, b):
    one = (a if isinstance(a, Image.Image) else Image.open(a)).convert("L").resize((64, 64))
    two = (b if isinstance(b, Image.Image) else Image.open(b)).convert("L").resize((64, 64))
    return sum(abs(p - q) for p, q in zip(one.getdata(), two.getdata())) / (64 * 64)


def longest_run(flags):
    """(start, end) of the longest run of true flags, end exclusive."""
    best, start = (0, 0), None
    for i, flag in enumerate(list(flags) + [False]):
        if flag and start is None:
            start = i
        elif not flag and start is not None:
            if i - start > best[1] - best[0]:
                best = (start, i)
            start = None
    return best


def shown_photo(preview):
    """The photo drawn in the preview: the largest block of pixels that stand
    out from the panel, apart from the thin dimension lines around it."""
    px = preview.load()
    w, h = preview.size
    panel = px[2, 2]
    far = [[max(abs(a - b) for a, b in zip(px[x, y], panel)) > 24 for x in range(w)]
           for y in range(h)]
    top, bottom = longest_run(sum(row) > w // 8 for row in far)
    left, right = longest_run(sum(far[y][x] for y in range(top, bottom)) > (bottom - top) // 2
                              for x in range(w))
    return preview.crop((left, top, right, bottom))


def check_shown(preview, portrait):
    """The preview shows the portrait: same proportions, same picture."""
    photo = shown_photo(preview)
    source = Image.open(portrait)
    if photo.width < 50 or photo.height < 50:
        raise Failure(f"no photo in the preview (largest block {photo.width}x{photo.height})")
    shown, wanted = photo.width / photo.height, source.width / source.height
    change = difference(photo, source)
    if abs(shown / wanted - 1) > 0.03 or change > 12:
        raise Failure(f"the preview shows a {photo.width}x{photo.height} picture that is not "
                      f"{os.path.basename(portrait)} (proportions {shown:.3f} for {wanted:.3f}, "
                      f"difference {change:.1f})")
    return f"shown at {photo.width}x{photo.height}, difference {change:.1f}"


def import_log():
    """The lines of the program's import log in the prefix's work folder."""
    prefix = os.environ.get("WINEPREFIX", "")
    users = os.path.join(prefix, "drive_c", "users")
    lines = []
    for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
        path = os.path.join(users, user, "Temp", "morvane_VEMO", "import.log")
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as log:
                lines += [f"import.log: {line.rstrip()}" for line in log]
    return lines


def run(args):
    session = Session(args)
    portraits = args.portraits
    # Backgrounds far from every colour asked for: dark grey, then a busy wall.
    first_photo = os.path.join(portraits, "frontal-plain-02-man-suit-grey.jpg")
    second_photo = os.path.join(portraits, "frontal-busy-03-press-wall.jpg")
    component = [os.path.join(args.program, f"vemo{bits}", "onnxruntime.dll") for bits in (32, 64)]
    if any(os.path.exists(path) for path in component):
        raise Failure("the engine component is already installed in a fresh copy")
    timings = []
    started = time.monotonic()

    def case(name, body):
        begin = time.monotonic()
        try:
            detail = body()
        except (Failure, subprocess.TimeoutExpired) as failure:
            # A process that outlasts its wait fails the case like any other time-out.
            shot = os.path.join(session.out, "failure.png")
            grab(session.display).save(shot)
            print(f"FAIL {name}: {failure} (screen: {shot})", flush=True)
            for line in import_log()[-5:]:  # why an import failed, as the program logged it
                print(f"     {line}", flush=True)
            raise Failure(str(failure)) from None
        timings.append((name, time.monotonic() - begin))
        print(f"ok   {name} ({timings[-1][1]:.1f} s): {detail}", flush=True)

    session.process = session.start(first_photo)
    try:
        def opens():
            main = wait_for("the main window", lambda: next(
                (w for w in program_windows() if w.name == "Lumidor" and w.w > 900), None), 60)
            session.main = MainWindow(session.display, main)
            session.photo = session.wait_processed(None, 60)[0]
            return f"{main}; " + check_shown(session.photo, first_photo)

        case("starts with the photo from its command line", opens)
        main = session.main

        def white_jpeg():
            main.click(*main.tab_centre(0))
            main.click(*main.tile_centre(0))  # 一寸
            session.photo, shown = session.wait_processed(session.photo, 120, expect_dialogs=True)
            if (410, 200) not in shown:
                raise Failure(f"the engine set-up dialog was not shown (saw {shown})")
            if not any(os.path.isfile(path) for path in component):
                raise Failure("the engine component was not installed")
            session.white = session.save_as("white-1inch.jpg")
            return "set-up dialog installed the component; " + check_photo(
                session.white, (295, 413), 50, WHITE + (255,))

        case("white-background JPEG specification (first use installs the engine)", white_jpeg)

        def png():
            session.choose_from_dropdown(main.format_centre(), 1)  # PNG
            path = session.save_as("white-1inch.png")
            session.choose_from_dropdown(main.format_centre(), 0)  # back to JPG
            return check_photo(path, (295, 413), 0, (0, 0, 0, 0), fmt="PNG")

        case("PNG save (the transparent cut-out)", png)

        def typed_size():
            session.choose_from_dropdown(main.edit_centre(2), 0)  # 像素
            # Each value is processed when entered: the height first, since
            # 400x413 is wider than this portrait can fill (a frame refusal).
            for which, value in ((1, "500"), (0, "400")):
                main.click(*main.edit_centre(which))
                xdo("key", "ctrl+a")
                type_text(value)
                xdo("key", "Return")
                session.photo = session.wait_processed(session.photo, 90)[0]
            path = session.save_as("typed-400x500.jpg")
            return check_photo(path, (400, 500), 50, WHITE + (255,))

        case("size typed into the width and height edits", typed_size)

        def stamped():
            main.toggle_more()
            main.check_tab(9)  # 回执照片
            main.click(*main.tile_centre(0, wide=True))  # 社会保障卡回执, stamp 101
            session.photo = session.wait_processed(session.photo, 120)[0]
            path = session.save_as("stamped-101.jpg")
            return check_photo(path, (358, 441), 40, WHITE + (255,),
                               trailer=b"\xff\x02\x00\x08LMV101")

        case("specification with a verification stamp", stamped)

        def second_copy():
            begin = time.monotonic()
            copy = session.start(second_photo)
            try:
                code = copy.wait(60)
            except subprocess.TimeoutExpired:
                copy.kill()
                raise
            if code != 1:
                raise Failure(f"the second copy ended with {code}, not 1")
            handed = time.monotonic() - begin
            if session.process.poll() is not None:
                raise Failure("the running copy ended")
            session.photo = session.wait_processed(session.photo, 60)[0]
            main.check_tab(0)  # 常用尺寸
            main.click(*main.tile_centre(0))  # 一寸
            session.photo = session.wait_processed(session.photo, 120)[0]
            path = session.save_as("second-photo.jpg")
            detail = check_photo(path, (295, 413), 50, WHITE + (255,))
            change = difference(path, session.white)
            if change < 12:
                raise Failure(f"the saved photo is the first one (difference {change:.1f})")
            return f"handed over in {handed:.1f} s; {detail}; differs by {change:.0f}"

        case("a second copy hands its photo to the running one", second_copy)

        def decimal_limit():
            # 一寸 of the second photo, as the last case left it: a click on
            # its tile would change nothing and run nothing.
            session.choose_from_dropdown(main.filesize_unit_centre(), 1)  # MB
            main.click(*main.filesize_centre())
            before = main.filesize_text()
            xdo("key", "ctrl+a")
            type_text("0.03")

            def typed_text():  # drawn, and holding still but for the caret's blink
                first = main.filesize_text()
                if not text_changed(before, first):
                    return None
                time.sleep(0.6)
                return None if text_changed(first, main.filesize_text()) else first

            typed = wait_for("the typed text", typed_text, 10)
            xdo("key", "Return")
            session.photo = session.wait_processed(session.photo, 120)[0]
            shown = main.filesize_text()
            if text_changed(typed, shown):
                changed = changed_pixels(typed, shown)
                raise Failure(f"the edit shows another value after the run ({changed} pixels)")
            path = session.save_as("decimal-limit.jpg")
            return "shows 0.03 MB; " + check_photo(path, (295, 413), 0.03 * 1024, WHITE + (255,))

        case("a decimal MB limit typed, run and saved within it", decimal_limit)

        def kb_decimal():
            # Back in KB the edit takes a point too: 20.5 is read as typed and
            # cut to whole KB.
            session.choose_from_dropdown(main.filesize_unit_centre(), 0)  # KB
            main.click(*main.filesize_centre())
            xdo("key", "ctrl+a")
            type_text("20.5")
            xdo("key", "Return")
            session.photo = session.wait_processed(session.photo, 120)[0]
            path = session.save_as("kb-decimal.jpg")
            return "runs as 20 KB; " + check_photo(path, (295, 413), 20, WHITE + (255,))

        case("20.5 typed in KB", kb_decimal)

        def tab_to_height():
            session.choose_from_dropdown(main.edit_centre(2), 0)  # 像素
            main.click(*main.edit_centre(0))
            xdo("key", "ctrl+a")
            type_text("300")
            xdo("key", "Tab")  # to 高, its text selected
            type_text("420")
            xdo("key", "Return")
            session.photo = session.wait_processed(session.photo, 120)[0]
            path = session.save_as("tab-300x420.jpg")
            return check_photo(path, (300, 420), 20, WHITE + (255,))

        case("Tab from 宽 to 高", tab_to_height)

        def typed_width_then_swatch():
            main.check_tab(0)  # 常用尺寸
            main.click(*main.tile_centre(0))  # 一寸 on white, 50 KB
            # The limit goes back from 0.03 MB to 50 KB: the run makes a larger
            # file of the same photo, which the preview shows once it is done.
            session.photo = session.wait_processed(session.photo, 120)[0]
            session.choose_from_dropdown(main.edit_centre(2), 0)  # 像素
            main.click(*main.edit_centre(0))
            xdo("key", "ctrl+a")
            type_text("300")  # a little wider, as this portrait can fill with cover
            # One click on the blue swatch, the width still in the edit.
            main.click(*main.swatch_centre(SWATCH_BLUE))
            session.photo = session.wait_processed(session.photo, 120)[0]
            path = session.save_as("typed-width-blue.jpg")
            return check_colour_photo(path, (300, 413), 50, SWATCH_BLUE)

        case("a width typed, then one click on a swatch: both in the photo",
             typed_width_then_swatch)

        def large_photo():
            large = os.path.join(session.out, "large.jpg")
            with Image.open(first_photo) as small:
                small.resize(LARGE_PHOTO, Image.LANCZOS).save(large, quality=90)

            def band_still():  # two looks a moment apart agree
                first = main.beside_change_photo()
                time.sleep(0.3)
                second = main.beside_change_photo()
                return second if first.tobytes() == second.tobytes() else None

            def changed_beside(after):
                return sum(1 for a, b in zip(before.getdata(), after.getdata())
                           if max(abs(x - y) for x, y in zip(a, b)) > 24)

            xdo("mousemove", "--sync", main.window.x + 300, main.window.y + 300)
            before = wait_for("the band round 更换图片 to hold still", band_still, 10)
            main.click(*main.change_photo_centre())
            session.answer_file_dialog("the open dialog", OPEN_NAME_BOX, large, 30)

            def photo_shown():  # not the empty preview of the import under way
                preview = session.settled(session.photo)
                if preview is None or min(shown_photo(preview).size) < 50:
                    return None
                return preview

            session.photo = wait_for("the large photo in the preview", photo_shown, 120)
            # The pointer leaves for the preview: the button is drawn as before
            # and nothing of its hovered or pressed look stays beside it.
            xdo("mousemove", "--sync", main.window.x + 300, main.window.y + 300)
            def band_as_before():
                after = main.beside_change_photo()
                return None if changed_beside(after) else after

            try:
                after = wait_for("the band round 更换图片 drawn as before", band_as_before, 10)
            except Failure:  # told below, with what stayed
                after = main.beside_change_photo()
            changed = changed_beside(after)
            if changed:
                shot = os.path.join(session.out, "beside-change-photo.png")
                after.save(shot)
                raise Failure(f"{changed} pixels beside 更换图片 changed ({shot})")
            return check_shown(session.photo, large)

        case("a large photo opened with 更换图片: nothing left beside the button", large_photo)
    finally:
        if session.process.poll() is None:
            if session.main:
                session.main.click(session.main.window.w - 42, 41)  # the close button
                try:
                    session.process.wait(20)
                except subprocess.TimeoutExpired:
                    session.process.kill()
            else:
                session.process.kill()
    print(f"end-to-end: {len(timings)} cases in {time.monotonic() - started:.1f} s")


def check_zip(zip_path, folder):
    with zipfile.ZipFile(zip_path) as archive:
        entries = {info.filename: info for info in archive.infolist()}
        expected = set()
        for here, dirs, files in os.walk(folder):
            relative = os.path.relpath(here, folder)
            if relative != ".":
                expected.add(relative.replace(os.sep, "/") + "/")
            for name in files:
                expected.add(os.path.relpath(os.path.join(here, name), folder).replace(os.sep, "/"))
        problems = [f"missing {name}" for name in sorted(expected - entries.keys())]
        problems += [f"extra {name}" for name in sorted(entries.keys() - expected)]
        for name in sorted(expected & entries.keys()):
            if not name.endswith("/"):
                with open(os.path.join(folder, name), "rb") as file:
                    if archive.read(name) != file.read():
                        problems.append(f"differs: {name}")
    if problems:
        sys.exit(f"{zip_path} is not the installed folder: " + "; ".join(problems))
    print(f"{os.path.basename(zip_path)} holds exactly the installed folder ({len(entries)} entries)")


PAGE = 4096


def pe_layout_problems(data):
    """Why a shipped executable (`data`: its first page) would start slowly or
    carry its symbols: the loader maps sections that start on page boundaries
    in the file, and reads the whole file into fresh memory otherwise."""
    at = struct.unpack_from("<I", data, 0x3C)[0]
    if data[at:at + 4] != b"PE\0\0":
        return ["not a PE file"]
    sections, _, _, symbols, optional_size = struct.unpack_from("<HIIIH", data, at + 6)
    optional = at + 24
    file_alignment = struct.unpack_from("<I", data, optional + 36)[0]
    problems = []
    if symbols:
        problems.append("carries its symbol table")
    if file_alignment != PAGE:
        problems.append(f"file alignment {file_alignment}")
    for i in range(sections):
        header = optional + optional_size + 40 * i
        name = data[header:header + 8].rstrip(b"\0").decode(errors="replace")
        raw_size, raw_at = struct.unpack_from("<II", data, header + 16)
        if name.startswith(".debug"):
            problems.append(f"carries its debug section {name}")
        if raw_size and raw_at % PAGE:
            problems.append(f"section {name} at file offset {raw_at:#x}")
    return problems


def check_executables(folder):
    """The executables and libraries at the top of the installed folder, and
    those inside its component archives, which are unpacked as they are."""
    problems = []
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith((".exe", ".dll")))
    for name in names:
        with open(os.path.join(folder, name), "rb") as file:
            problems += [f"{name}: {p}" for p in pe_layout_problems(file.read(PAGE))]
    archives = sorted(os.path.relpath(os.path.join(top, n), folder)
                      for top, _, files in os.walk(folder) for n in files if n.endswith(".zip"))
    inside = 0
    for archive in archives:
        with zipfile.ZipFile(os.path.join(folder, archive)) as packed:
            for member in packed.namelist():
                if member.lower().endswith((".exe", ".dll")):
                    inside += 1
                    with packed.open(member) as file:
                        problems += [f"{archive}/{member}: {p}"
                                     for p in pe_layout_problems(file.read(PAGE))]
    if not names or problems:
        sys.exit(f"{folder}: " + ("; ".join(problems) or "no executables"))
    print(f"{len(names) + inside} executables stripped, their sections on page boundaries"
          f" ({inside} inside {len(archives)} component archives)")


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    run_parser = commands.add_parser("run")
    run_parser.add_argument("--program", required=True)
    run_parser.add_argument("--out", required=True)
    run_parser.add_argument("--wine", default="wine")
    run_parser.add_argument("--portraits", required=True)
    zip_parser = commands.add_parser("check-zip")
    zip_parser.add_argument("zip")
    zip_parser.add_argument("folder")
    executables_parser = commands.add_parser("check-executables")
    executables_parser.add_argument("folder")
    args = parser.parse_args()
    if args.command == "check-zip":
        check_zip(args.zip, args.folder)
        return
    if args.command == "check-executables":
        check_executables(args.folder)
        return
    try:
        run(args)
    except Failure:
        sys.exit(1)


if __name__ == "__main__":
    main()
