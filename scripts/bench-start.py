#!/usr/bin/env python3
"""Times what the user waits for, in paired runs (see bench-start.sh):

  start-up   Lumidor.exe started to its main window shown (mapped and painted
             with its layout) against an empty Win32 window of the same size;
  preview    with a portrait open and the engine component installed, the
             click on the first specification tile (一寸) to the result on
             screen (and to the result file in the work folder), against the
             same three engine steps run as bare processes on the same photo;
             the clock starts as the button is released, which is when the
             click acts: the button is held for 0.1 s before, as a hand holds
             it, and the pressed look is drawn meanwhile;
  engines    matting plus crop of the photo against the floor, one plain JPEG
             decode and encode of it (libjpeg-turbo's defaults) as a process.

Each run measures every pair back to back; the figures are min, median and
max over the runs. Peak memory is each process's peak working set (the Wine
process's peak resident set). Window events come from the X server (map and
XDamage), input goes through XTest, as a user's would; engine processes are
seen through the kernel's process events (when run as root).
"""
import argparse
import ctypes
import glob
import os
import re
import select
import shutil
import signal
import statistics
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import driver  # noqa: E402  (the end-to-end test's screen helpers)

BLUE = (0x33, 0x88, 0xFF)  # the save button: painted once the layout is drawn
MAIN_MIN = (900, 600)  # the main window and the empty one are 986 x 676
CREATE, DESTROY, UNMAP, MAP, CONFIGURE = 16, 17, 18, 19, 22
SUBSTRUCTURE_NOTIFY = 1 << 19
HOLD = 0.1  # seconds a hand holds the button down in a click
DAMAGE_REPORT_NON_EMPTY = 3
Z_PIXMAP = 2


class Failure(Exception):
    pass


class X:
    """The X server seen through Xlib (ctypes): top-level windows being
    created, mapped and painted, screen pixels, and XTest input."""

    def __init__(self):
        self.lib = lib = ctypes.CDLL("libX11.so.6")
        self.damage = ctypes.CDLL("libXdamage.so.1")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        vp, ul = ctypes.c_void_p, ctypes.c_ulong
        lib.XOpenDisplay.restype = vp
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ul
        lib.XDefaultRootWindow.argtypes = [vp]
        lib.XSelectInput.argtypes = [vp, ul, ctypes.c_long]
        lib.XNextEvent.argtypes = [vp, vp]
        lib.XPending.argtypes = [vp]
        lib.XConnectionNumber.argtypes = [vp]
        lib.XFlush.argtypes = [vp]
        lib.XSync.argtypes = [vp, ctypes.c_int]
        lib.XGetImage.restype = vp
        lib.XGetImage.argtypes = [vp, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                  ul, ctypes.c_int]
        lib.XFree.argtypes = [vp]
        lib.XSetErrorHandler.argtypes = [vp]
        self.damage.XDamageQueryExtension.argtypes = [vp, ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.restype = ul
        self.damage.XDamageCreate.argtypes = [vp, ul, ctypes.c_int]
        self.damage.XDamageSubtract.argtypes = [vp, ul, ul, ul]
        self.xtest.XTestFakeButtonEvent.argtypes = [vp, ctypes.c_uint, ctypes.c_int, ul]
        # Windows vanish while we look at them: Xlib's default handler would exit.
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, vp, vp)(lambda d, e: 0)
        lib.XSetErrorHandler(ctypes.cast(self._ignore, vp))
        self.dpy = lib.XOpenDisplay(None)
        if not self.dpy:
            raise Failure("cannot open the X display")
        self.root = lib.XDefaultRootWindow(self.dpy)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(error)):
            raise Failure("the X server has no DAMAGE extension")
        self.damage_event = base.value
        lib.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY)
        lib.XSync(self.dpy, 0)
        self.fd = lib.XConnectionNumber(self.dpy)
        self.buffer = (ctypes.c_long * 24)()
        self.geometry = {}  # top-level window -> (x, y, width, height)
        self.mapped = set()

    def events(self, timeout):
        """(time, kind, window) of the events that arrive within timeout seconds;
        kind is "map", "unmap", "paint", or "idle" after 5 ms without events.
        Every new top-level window is watched for painting from its creation,
        so no paint is missed."""
        lib = self.lib
        end = time.monotonic() + timeout
        while True:
            if not lib.XPending(self.dpy):
                left = end - time.monotonic()
                if left <= 0:
                    return
                select.select([self.fd], [], [], min(left, 0.005))
                if not lib.XPending(self.dpy):
                    yield time.monotonic(), "idle", 0
                    continue
            lib.XNextEvent(self.dpy, self.buffer)
            now = time.monotonic()
            raw = bytes(self.buffer)
            kind = int.from_bytes(raw[0:4], "little")
            window = int.from_bytes(raw[40:48], "little")
            if kind in (CREATE, CONFIGURE):
                self.geometry[window] = tuple(
                    int.from_bytes(raw[at:at + 4], "little", signed=True) for at in (48, 52, 56, 60))
                if kind == CREATE:
                    self.damage.XDamageCreate(self.dpy, window, DAMAGE_REPORT_NON_EMPTY)
            elif kind == MAP:
                self.mapped.add(window)
                yield now, "map", window
            elif kind in (UNMAP, DESTROY):
                if window in self.mapped:
                    self.mapped.discard(window)
                    yield now, "unmap", window
            elif kind == self.damage_event:
                damage = window  # a damage event holds the drawable, then the damage
                self.damage.XDamageSubtract(self.dpy, damage, 0, 0)
                yield now, "paint", int.from_bytes(raw[32:40], "little")

    def pump(self):
        """Takes in the events that have arrived, so `mapped` is current."""
        for _ in self.events(0):
            pass

    def big(self, window):
        _, _, w, h = self.geometry.get(window, (0, 0, 0, 0))
        return w >= MAIN_MIN[0] and h >= MAIN_MIN[1]

    def others(self, window):
        """Whether a window other than `window` is shown (a dialog, a tooltip)."""
        return any(w != window and self.geometry.get(w, (0, 0, 0, 0))[2] > 1 for w in self.mapped)

    def window(self, window):
        """The window as the end-to-end driver describes it."""
        x, y, w, h = self.geometry[window]
        return argparse.Namespace(id=str(window), x=x, y=y, w=w, h=h)

    def pixels(self, x, y, w, h):
        """BGRX bytes of a screen area."""
        image = self.lib.XGetImage(self.dpy, self.root, x, y, w, h, ctypes.c_ulong(-1).value,
                                   Z_PIXMAP)
        if not image:
            return b""
        data = ctypes.c_void_p.from_address(image + 16).value
        stride = ctypes.c_int.from_address(image + 44).value
        out = ctypes.string_at(data, stride * h)
        self.lib.XFree(data)
        self.lib.XFree(image)
        return out

    def button(self, down):
        """The left button pressed or released where the pointer is."""
        self.xtest.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.lib.XFlush(self.dpy)


def blue_count(bgrx):
    b, g, r = BLUE[2], BLUE[1], BLUE[0]
    count = 0
    for i in range(0, len(bgrx), 16):  # every fourth pixel
        if abs(bgrx[i] - b) < 8 and abs(bgrx[i + 1] - g) < 8 and abs(bgrx[i + 2] - r) < 8:
            count += 1
    return count


def difference(one, two):
    """Mean absolute difference of two equally sized BGRX grabs (sampled)."""
    if len(one) != len(two) or not one:
        return 255
    step = 4 * 7
    total = sum(abs(one[i] - two[i]) + abs(one[i + 1] - two[i + 1]) + abs(one[i + 2] - two[i + 2])
                for i in range(0, len(one) - 3, step))
    return total / (3 * (len(one) // step))


class ProcessEvents:
    """Start and end times of processes, from the kernel's process events
    (netlink connector; needs root): the engine runs of the program."""

    FORK, EXEC, EXIT = 1, 2, 0x80000000

    def __init__(self):
        self.events = []  # (monotonic seconds, kind, pid, parent pid)
        self.sock = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, 11)  # NETLINK_CONNECTOR
        self.sock.bind((os.getpid(), 1))  # CN_IDX_PROC
        listen = struct.pack("=IIIIHHI", 1, 1, 0, 0, 4, 0, 1)  # PROC_CN_MCAST_LISTEN
        self.sock.send(struct.pack("=IHHII", 16 + len(listen), 3, 0, 0, os.getpid()) + listen)
        threading.Thread(target=self.listen, daemon=True).start()

    def listen(self):
        while True:
            data = self.sock.recv(4096)
            what, _, stamp = struct.unpack_from("=IIQ", data, 36)  # stamp: CLOCK_MONOTONIC ns
            if what == self.FORK:
                _, parent, pid, tgid = struct.unpack_from("=IIII", data, 52)
                if pid == tgid:
                    self.events.append((stamp / 1e9, "start", pid, parent))
            elif what == self.EXIT:
                pid, tgid = struct.unpack_from("=II", data, 52)
                if pid == tgid:
                    self.events.append((stamp / 1e9, "end", pid, 0))

    def children(self, parent, since):
        """[(start, end)] of the processes started by `parent` after `since`.
        Wine starts a program through an intermediate process that ends at
        once: the program is the grandchild."""
        parents, runs = {}, {}
        for stamp, kind, pid, ppid in list(self.events):
            if kind == "start" and stamp >= since:
                parents[pid] = ppid
                if parents.get(ppid) == parent:
                    runs[pid] = [stamp, None]
            elif kind == "end" and pid in runs:
                runs[pid][1] = stamp
        return sorted(tuple(run) for run in runs.values())


class Process:
    """A Windows program under Wine. Its peak memory is its peak resident set
    (VmHWM, what Windows calls the peak working set): read from /proc before a
    running program is stopped, or written by a program that ends by itself
    into the stats file that LUMIDOR_ENGINE_TEST=stats= names."""

    def __init__(self, argv, cwd=None, env=None, stats=None):
        self.stats = stats
        if stats:
            env = dict(env or os.environ, LUMIDOR_ENGINE_TEST="stats=" + driver.windows_path(stats))
            if os.path.exists(stats):
                os.remove(stats)
        self.begin = time.monotonic()
        self.popen = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.seconds = self.work = self.peak_mb = self.cpu = None

    def wait(self, kill=False):
        if kill:
            self.peak_mb = self.resident_peak()
            try:
                os.kill(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _, status, usage = os.wait4(self.popen.pid, 0)
        self.popen.returncode = os.waitstatus_to_exitcode(status)
        self.seconds = time.monotonic() - self.begin
        self.cpu = usage.ru_utime + usage.ru_stime
        if self.stats:
            with open(self.stats) as stats:
                ms, kb = stats.read().split()[-2:]
            self.work, self.peak_mb = int(ms) / 1000, int(kb) / 1024
        return self

    def resident_peak(self):
        with open(f"/proc/{self.popen.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0


class Bench:
    def __init__(self, args):
        self.args = args
        self.x = X()
        self.display = os.environ["DISPLAY"]
        self.program = os.path.abspath(args.program)
        self.exe = os.path.join(self.program, "Lumidor.exe")
        self.work = os.path.abspath(args.work)
        self.photo = os.path.abspath(args.photo)
        prefix = os.environ["WINEPREFIX"]
        self.workdir = next(iter(glob.glob(os.path.join(prefix, "drive_c/users/*/Temp"))), None)
        if not self.workdir:
            raise Failure("no Temp folder in the Wine prefix")
        self.workdir = os.path.join(self.workdir, "morvane_VEMO")
        self.results = {}
        try:
            self.procs = ProcessEvents()
        except OSError:  # not root: no breakdown of the click's road
            self.procs = None

    def record(self, name, value):
        self.results.setdefault(name, []).append(value)

    # Start-up ---------------------------------------------------------------

    def wait_window(self, process, layout, timeout=60):
        """Seconds from the start of `process` to its big window mapped and
        painted (with the layout's save button when `layout`); the window."""
        window = None
        for now, kind, target in self.x.events(timeout):
            if kind == "map" and window is None and self.x.big(target):
                window = target
            elif kind == "idle" and process.popen.poll() is not None:
                break
            elif kind == "paint" and target == window:
                if not layout or self.layout_drawn(window):
                    return now - process.begin, window
        raise Failure(f"no window from {os.path.basename(process.popen.args[-1])}")

    def layout_drawn(self, window):
        x, y, w, h = self.x.geometry[window]
        return blue_count(self.x.pixels(x + w // 2, y + h // 2, w // 2, h // 2)) > 200

    def startup_pair(self):
        empty = Process([self.args.wine, self.args.empty], cwd=self.work)
        seconds, _ = self.wait_window(empty, layout=False)
        time.sleep(self.args.settle)
        empty.wait(kill=True)
        self.record("start empty", seconds)
        self.record("start empty cpu", empty.cpu)
        self.record("start empty peak", empty.peak_mb)

        program = Process([self.args.wine, self.exe], cwd=self.program)
        seconds, _ = self.wait_window(program, layout=True)
        time.sleep(self.args.settle)
        program.wait(kill=True)
        self.record("start program", seconds)
        self.record("start program cpu", program.cpu)
        self.record("start program peak", program.peak_mb)

    # Click to preview -------------------------------------------------------

    def clear_step_outputs(self):
        """Every work file but the imported photos, so each step runs again."""
        for path in glob.glob(os.path.join(self.workdir, "*")):
            if not re.fullmatch(r"[0-9a-f]{32}\.jpg", os.path.basename(path)):
                os.remove(path)

    def open_program(self, env=None):
        """The program started with the photo, shown and settled."""
        process = Process([self.args.wine, self.exe, "-i", driver.windows_path(self.photo)],
                          cwd=self.program, env=env)
        _, window = self.wait_window(process, layout=True)
        main = driver.MainWindow(self.display, self.x.window(window))

        def shown():
            self.x.pump()
            if self.x.others(window):
                return None
            first = main.preview()
            time.sleep(0.5)
            second = main.preview()
            photo = driver.shown_photo(first)
            return first.tobytes() == second.tobytes() and min(photo.size) >= 50

        driver.wait_for("the photo", shown, 60)
        return process, window, main

    def preview_area(self, main):
        w = main.window
        l, t = 40, 140
        r, b = main.save[0] - 60, main.save[1] - 20
        return w.x + l, w.y + t, r - l, b - t

    def click_tile(self, process, window, main):
        """Seconds from the click on the first tile to the result file and to
        the result shown in the preview; where the time went, when the
        process events are known."""
        area = self.preview_area(main)
        before = self.x.pixels(*area)
        x, y = main.tile_centre(0)
        driver.xdo("mousemove", "--sync", main.window.x + x, main.window.y + y)
        time.sleep(0.3)  # hover drawn before the clock starts
        self.x.button(down=True)
        time.sleep(HOLD)
        self.x.pump()
        begin = time.monotonic()
        self.x.button(down=False)
        filed = shown = None
        pattern = os.path.join(self.workdir, "*_bgc_*.jpg")
        last_check = 0
        for now, kind, target in self.x.events(120):
            if self.args.trace and kind in ("map", "unmap") and target != window:
                print(f"    {(now - begin) * 1000:6.0f} ms {kind} {self.x.geometry.get(target)}")
            if filed is None and glob.glob(pattern):
                filed = now - begin
            if filed is None:
                continue
            if self.x.others(window) or (kind == "idle" and now - last_check < 0.02):
                continue
            last_check = now
            if difference(before, self.x.pixels(*area)) > 12:
                shown = now - begin
                break
        if shown is None:
            raise Failure("the result was not shown")
        self.record("click to file", filed)
        self.record("click to preview", shown)
        if not self.procs:
            return
        time.sleep(0.1)  # the last exit event
        runs = [(start - begin, end - begin)
                for start, end in self.procs.children(process.popen.pid, begin) if end]
        if len(runs) != 3:
            return
        self.record("road: click to the first engine", runs[0][0])
        for (start, end), task in zip(runs, ("human_matting", "crop3", "add_background")):
            self.record(f"road: {task} process", end - start)
        self.record("road: between the engines", runs[1][0] - runs[0][1] + runs[2][0] - runs[1][1])
        self.record("road: last engine to the preview", shown - runs[2][1])
        if self.args.trace:
            steps = ", ".join(f"engine {a * 1000:.0f}-{b * 1000:.0f}" for a, b in runs)
            print(f"  click at 0: {steps}, file {filed * 1000:.0f}, shown {shown * 1000:.0f} ms")

    def engine_commands(self, log):
        """The inference engine's command lines as the program ran them."""
        lines = [line.strip() for line in open(log, encoding="utf-8", errors="replace")]
        steps = {}
        for line in lines:
            words = re.findall(r'"([^"]*)"|(\S+)', line)
            argv = [a or b for a, b in words]
            if "-t" in argv:
                steps[argv[argv.index("-t") + 1]] = argv
        missing = {"human_matting", "crop3", "add_background"} - steps.keys()
        if missing:
            raise Failure(f"the program ran no {', '.join(sorted(missing))}")
        return steps

    def bare_steps(self, steps, photo):
        """The three engine steps as processes on the photo, in a folder of their own."""
        folder = os.path.join(self.work, "bare")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        files = {"photo": photo}
        chain = (("human_matting", "photo", "hm.png"), ("crop3", "hm.png", "crop.png"),
                 ("add_background", "crop.png", "bg.jpg"))
        total = 0
        for task, source, target in chain:
            argv = list(steps[task])
            exe = self.unix_path(argv[0])
            argv[argv.index("-i") + 1] = driver.windows_path(files[source])
            files[target] = os.path.join(folder, target)
            argv[argv.index("-o") + 1] = driver.windows_path(files[target])
            step = Process([self.loader(exe), exe] + argv[1:], cwd=folder,
                           stats=os.path.join(folder, "stats.txt")).wait()
            if step.popen.returncode != 0 or not os.path.isfile(files[target]):
                raise Failure(f"the bare {task} step failed")
            self.record(f"step {task}", step.seconds)
            self.record(f"work {task}", step.work)
            self.record(f"step {task} peak", step.peak_mb)
            total += step.seconds
        self.record("steps", total)
        for kind in ("step", "work"):
            self.record(f"{kind} matting+crop", self.results[f"{kind} human_matting"][-1] +
                        self.results[f"{kind} crop3"][-1])

    def loader(self, exe):
        """Wine's loader for the executable's bitness, as the program's own
        start of it picks one: a 64-bit engine started from the 32-bit
        loader would run as that loader's child."""
        with open(exe, "rb") as image:
            header = image.read(4096)
        pe = int.from_bytes(header[0x3C:0x40], "little")
        machine = int.from_bytes(header[pe + 4:pe + 6], "little")
        return self.args.wine64 if machine == 0x8664 else self.args.wine

    def unix_path(self, windows):
        if windows[:2].upper() == "Z:":
            return windows[2:].replace("\\", "/")
        drive = os.path.join(os.environ["WINEPREFIX"], "drive_" + windows[0].lower())
        return os.path.join(drive, windows[3:].replace("\\", "/"))

    def floor(self, photo):
        out = os.path.join(self.work, "floor.jpg")
        step = Process([self.args.wine, self.args.floor, driver.windows_path(photo),
                        driver.windows_path(out)], cwd=self.work,
                       stats=os.path.join(self.work, "stats.txt")).wait()
        if step.popen.returncode != 0 or not os.path.isfile(out):
            raise Failure("the floor program failed")
        self.record("step floor", step.seconds)
        self.record("work floor", step.work)
        self.record("floor peak", step.peak_mb)

    def warm_up(self):
        """One session that installs the engine component through its set-up
        dialog and logs the engine command lines; nothing of it is timed."""
        log = os.path.join(self.work, "engines.log")
        env = dict(os.environ, LUMIDOR_ENGINE_TEST="log=" + driver.windows_path(log))
        process, window, main = self.open_program(env)
        main.click(*main.tile_centre(0))

        def done():
            self.x.pump()
            return glob.glob(os.path.join(self.workdir, "*_bgc_*.jpg")) and not self.x.others(window)

        driver.wait_for("the first result", done, 180)
        time.sleep(1)
        process.wait(kill=True)
        imported = [p for p in glob.glob(os.path.join(self.workdir, "*.jpg"))
                    if re.fullmatch(r"[0-9a-f]{32}\.jpg", os.path.basename(p))]
        if len(imported) != 1:
            raise Failure("no imported photo in the work folder")
        return self.engine_commands(log), imported[0]

    def preview_pair(self, steps, imported):
        self.clear_step_outputs()
        process, window, main = self.open_program()
        self.click_tile(process, window, main)
        process.wait(kill=True)
        self.record("preview program peak", process.peak_mb)
        self.bare_steps(steps, imported)

    # ------------------------------------------------------------------------

    def run(self):
        steps, imported = self.warm_up()
        for run in range(self.args.runs):
            self.startup_pair()
            self.preview_pair(steps, imported)
            self.floor(self.photo)
            print(f"run {run + 1}: start {self.results['start program'][-1]:.3f} s "
                  f"(empty {self.results['start empty'][-1]:.3f}), preview "
                  f"{self.results['click to preview'][-1]:.3f} s (steps "
                  f"{self.results['steps'][-1]:.3f}), matting+crop "
                  f"{self.results['work matting+crop'][-1]:.3f} s (floor "
                  f"{self.results['work floor'][-1]:.3f})",
                  flush=True)
        self.report()

    def report(self):
        r = self.results

        def row(label, name, unit="s", scale=1):
            values = sorted(v * scale for v in r[name])
            print(f"  {label:<34} {values[0]:8.3f} {statistics.median(values):8.3f} "
                  f"{values[-1]:8.3f} {unit}")

        def ratio(label, a, b, target=None):
            values = sorted(x / y for x, y in zip(r[a], r[b]))
            median = statistics.median(values)
            verdict = ""
            if target:
                verdict = f"  ({'meets' if median <= target else 'misses'} <= {target})"
            print(f"  {label:<34} {values[0]:8.2f} {median:8.2f} {values[-1]:8.2f} x{verdict}")

        print(f"\n{self.args.arch}, {self.args.runs} paired runs; load average before "
              f"{self.args.load}, after {' '.join(open('/proc/loadavg').read().split()[:3])}")
        print(f"  {'':<34} {'min':>8} {'median':>8} {'max':>8}")
        print("start-up to the main window")
        row("Lumidor.exe", "start program")
        row("empty window", "start empty")
        ratio("ratio (paired runs)", "start program", "start empty")
        medians = (statistics.median(r["start program"]) / statistics.median(r["start empty"]))
        print(f"  {'ratio of the medians':<34} {'':8} {medians:8.2f} {'':8} x  "
              f"({'meets' if medians <= 1.5 else 'misses'} <= 1.5)")
        row("CPU Lumidor.exe", "start program cpu")
        row("CPU empty window", "start empty cpu")
        print("click on 一寸 to the preview (photo " + os.path.basename(self.photo) + ")")
        row("click to result file", "click to file")
        row("click to result shown", "click to preview")
        row("bare steps (matting, crop, background)", "steps")
        for task in ("human_matting", "crop3", "add_background"):
            row("  " + task, "step " + task)
        ratio("ratio", "click to preview", "steps", 1.25)
        if "road: between the engines" in r:
            print("  where the click's time goes (engine processes as the program ran them)")
            for name in ("click to the first engine", "human_matting process", "crop3 process",
                         "add_background process", "between the engines",
                         "last engine to the preview"):
                row("  " + name, "road: " + name)
        print("engines, work inside the process (as the engines measure it)")
        row("matting + crop", "work matting+crop")
        row("floor (JPEG decode + encode)", "work floor")
        ratio("ratio", "work matting+crop", "work floor")
        print("engines, as processes (with Wine's process start)")
        row("matting + crop", "step matting+crop")
        row("floor (JPEG decode + encode)", "step floor")
        ratio("ratio", "step matting+crop", "step floor")
        print("peak memory (resident)")
        row("Lumidor.exe after start-up", "start program peak", "MB")
        row("Lumidor.exe after a preview", "preview program peak", "MB")
        row("empty window", "start empty peak", "MB")
        for task in ("human_matting", "crop3", "add_background"):
            row(task, f"step {task} peak", "MB")
        row("floor", "floor peak", "MB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wine64", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--empty", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--photo", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=1.0)
    parser.add_argument("--load", default="")
    parser.add_argument("--trace", action="store_true", help="print each click's timeline")
    args = parser.parse_args()
    try:
        Bench(args).run()
    except (Failure, driver.Failure) as failure:
        sys.exit(f"bench-start: {failure}")


if __name__ == "__main__":
    main()
