#!/usr/bin/python3
"""Drives Windows programs under Wine the way a person does: real pointer and key events
on the X display (xdotool), photographs of the screen (ImageMagick's import), and the
exit codes of every Windows process the driven program starts.

Expects the environment of scripts/winenv.sh: DISPLAY (Xvfb) and WINEPREFIX (a running
wineserver). Wine is $WINELOADER or /usr/lib/wine/wine64.

Exit codes: Wine starts each new Windows process by a double fork, so a process started
by the driven program (a relocated copy of itself, the launcher) is re-parented to the
nearest sub-reaper. The driver makes itself one, so it can wait for those processes too
and read their exit codes; it reaps every child itself (never through Popen.wait).

Placements come from skin/skin.json: "size": [x, y, w, h] relative to the window, a
negative x or y counted from the right or bottom edge.
"""
import ctypes
import json
import os
import re
import signal
import struct
import subprocess
import time

# Command line of the uninstaller's relocated copy: a new folder with a random name.
RELOCATED_COPY = r"\\PintoraGC\.[0-9A-Fa-f]{16}\\unins000\.exe"

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"  # not another convert on PATH
PR_SET_CHILD_SUBREAPER = 36


class DriveError(Exception):
    """A step that did not happen as expected; the message says which."""


def wine_loader():
    return os.environ.get("WINELOADER") or "/usr/lib/wine/wine64"


def windows_path(unix_path):
    """The Wine path of a Linux file (drive Z:)."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def prefix_path(win_path):
    """The Linux path of a path on the prefix's drive C:."""
    if not re.match(r"^[cC]:\\", win_path):
        raise ValueError("not on drive C: " + win_path)
    rest = win_path[3:].replace("\\", "/")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", rest)


def wait_until(predicate, timeout, interval=0.2):
    """Calls predicate until it returns something true; returns it, or None at the time-out."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


# ---- skin placements -----------------------------------------------------------------


class Skin:
    def __init__(self, path=None):
        with open(path or os.path.join(ROOT, "skin", "skin.json"), encoding="utf-8") as f:
            self.cfg = json.load(f)["cfg"]

    def placement(self, key):
        """[x, y, w, h] of a skin path such as "MainWindow/InStall"."""
        node = self.cfg
        for part in key.split("/"):
            node = node[part]
        return list(node["size"])

    def rect(self, key, width, height):
        """(left, top, w, h) of the control inside a window of that size."""
        x, y, w, h = self.placement(key)
        return (width + x if x < 0 else x, height + y if y < 0 else y, w, h)


# ---- screen images -------------------------------------------------------------------


class Image:
    """An RGB capture of the screen (or a part of it)."""

    def __init__(self, width, height, data, left=0, top=0):
        self.width, self.height, self.data = width, height, data
        self.left, self.top = left, top  # screen position of pixel (0, 0)

    @staticmethod
    def from_ppm(blob):
        # P6 header: magic, width, height, maximum value, each followed by white space.
        fields, pos = [], 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not blob[pos:pos + 1].isspace():
                pos += 1
            fields.append(blob[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise DriveError("unexpected screen capture format")
        width, height = int(fields[1]), int(fields[2])
        data = blob[pos + 1:pos + 1 + width * height * 3]
        return Image(width, height, data)

    def pixel(self, x, y):
        """RGB at screen coordinates."""
        i = ((y - self.top) * self.width + (x - self.left)) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, width, height):
        rows = []
        for y in range(top - self.top, top - self.top + height):
            start = (y * self.width + left - self.left) * 3
            rows.append(self.data[start:start + width * 3])
        return Image(width, height, b"".join(rows), left, top)

    def ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data

    def save(self, path):
        subprocess.run([CONVERT, "ppm:-", "png:" + path], input=self.ppm(), check=True)
        return path

    def differs(self, other, threshold=0):
        """How many pixels differ by more than threshold in some channel."""
        a, b = self.data, other.data
        if len(a) != len(b):
            return max(len(a), len(b)) // 3
        count = 0
        for i in range(0, len(a), 3):
            if (abs(a[i] - b[i]) > threshold or abs(a[i + 1] - b[i + 1]) > threshold
                    or abs(a[i + 2] - b[i + 2]) > threshold):
                count += 1
        return count

    def changed_columns(self, other):
        """Screen x of every column where the two images differ."""
        cols = set()
        for i in range(0, min(len(self.data), len(other.data)), 3):
            if self.data[i:i + 3] != other.data[i:i + 3]:
                cols.add(self.left + (i // 3) % self.width)
        return sorted(cols)


# ---- windows -------------------------------------------------------------------------


class Window:
    def __init__(self, wid, x, y, width, height, title=""):
        self.id, self.x, self.y, self.width, self.height, self.title = wid, x, y, width, height, title

    @property
    def size(self):
        return (self.width, self.height)

    def __repr__(self):
        return "window %s %dx%d at (%d, %d)%s" % (self.id, self.width, self.height, self.x, self.y,
                                                  ' "%s"' % self.title if self.title else "")


def _xdotool(*args, check=True):
    r = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise DriveError("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()))
    return r.stdout


def window_info(wid):
    """The window's geometry and title now, or None when it is gone or not mapped."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(wid)], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    g = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    state = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True).stdout
    if "IsViewable" not in state:
        return None
    title = subprocess.run(["xdotool", "getwindowname", str(wid)], capture_output=True, text=True).stdout.strip()
    return Window(wid, int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]), title)


def _root_window():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    m = re.search(r"Window id: (0x[0-9a-f]+)", out)
    return int(m.group(1), 16) if m else None


def visible_windows(pid=None):
    """Mapped top-level windows (the root excluded), of one Linux process when pid is given."""
    root = _root_window()
    args = ["search", "--onlyvisible"]
    if pid is not None:
        args += ["--pid", pid]
    # One call for every window's geometry; titles only for the few windows found.
    out = _xdotool(*(args + ["--name", "", "getwindowgeometry", "--shell", "%@"]), check=False)
    windows = []
    for block in re.findall(r"WINDOW=\d+\s+X=-?\d+\s+Y=-?\d+\s+WIDTH=\d+\s+HEIGHT=\d+", out):
        g = dict(item.split("=", 1) for item in block.split())
        if int(g["WINDOW"]) == root:
            continue
        title = subprocess.run(["xdotool", "getwindowname", g["WINDOW"]], capture_output=True,
                               text=True).stdout.strip()
        windows.append(Window(g["WINDOW"], int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]), title))
    return windows


# ---- the prefix's registry ------------------------------------------------------------


def reg(*args):
    """Runs Wine's reg.exe; returns (exit code, output)."""
    r = subprocess.run([wine_loader(), "reg"] + list(args), capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    return r.returncode, r.stdout


def reg_value(key, name):
    """(type, data text) of a registry value, or None when it cannot be read."""
    code, out = reg("query", key, "/v", name)
    if code != 0:
        return None
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
            return parts[1], parts[2] if len(parts) > 2 else ""
    return None


def reg_key_exists(key):
    return reg("query", key)[0] == 0


def reg_delete_key(key):
    reg("delete", key, "/f")


CONNECTIONS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"


class ProxySetting:
    """Points the prefix user's connection settings at an HTTP proxy (a fixed proxy in
    "DefaultConnectionSettings", the way the browser settings store it); restore() puts the
    previous value back, or removes the value when there was none."""

    def __init__(self, host_port):
        self.saved = reg_value(CONNECTIONS, "DefaultConnectionSettings")
        proxy = host_port.encode()
        # Version, counter, flags (direct | fixed proxy), proxy, bypass list, script address.
        blob = (struct.pack("<IIII", 0x46, 1, 3, len(proxy)) + proxy + struct.pack("<II", 0, 0) + b"\0" * 32)
        code, _ = reg("add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
                      blob.hex(), "/f")
        if code != 0:
            raise DriveError("cannot write the proxy setting")

    def restore(self):
        if self.saved:
            reg("add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", self.saved[0], "/d",
                self.saved[1], "/f")
        else:
            reg("delete", CONNECTIONS, "/v", "DefaultConnectionSettings", "/f")


# ---- the driver ----------------------------------------------------------------------


class Driver:
    """Starts programs under Wine, acts on their windows, photographs, reads exit codes."""

    def __init__(self, shots_dir=None, log=None):
        for var in ("DISPLAY", "WINEPREFIX"):
            if not os.environ.get(var):
                raise DriveError("%s is not set: source scripts/winenv.sh first" % var)
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise DriveError("cannot become a sub-reaper: errno %d" % ctypes.get_errno())
        self.skin = Skin()
        self.shots_dir = shots_dir
        if shots_dir:
            os.makedirs(shots_dir, exist_ok=True)
        self.shot_count = 0
        self.exit_codes = {}  # Linux pid -> exit code of every reaped child
        self.names = {}  # Linux pid -> command line seen while it ran
        self.started = []
        self.log = log or (lambda text: print(text, flush=True))

    # -- processes --

    def start(self, program, *args):
        """Starts a Windows program (a Linux path or a Windows path) under Wine; returns its pid."""
        target = windows_path(program) if program.startswith("/") else program
        out = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "drive-setup-wine.log"), "ab")
        proc = subprocess.Popen([wine_loader(), target] + list(args), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out, start_new_session=False)
        out.close()
        self.started.append(proc.pid)
        self.names[proc.pid] = target
        self.log("started %s (pid %d)" % (target, proc.pid))
        return proc.pid

    def reap(self):
        """Collects the exit codes of every child that has ended, and notes the live ones."""
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                break
            self.exit_codes[pid] = (os.WEXITSTATUS(status) if os.WIFEXITED(status)
                                    else -os.WTERMSIG(status))
        for pid in self.children():
            if pid not in self.names:
                self.names[pid] = self.command_line(pid)

    def children(self):
        """Live (not yet reaped) children of this process, re-parented ones included."""
        me, found = os.getpid(), []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry, "rb") as f:
                    stat = f.read()
            except OSError:
                continue
            fields = stat[stat.rfind(b")") + 2:].split()
            if int(fields[1]) == me and fields[0] != b"Z":
                found.append(int(entry))
        return found

    @staticmethod
    def command_line(pid):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                return f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
        except OSError:
            return ""

    def find_process(self, pattern, exclude=(), timeout=0):
        """A live child whose command line matches the pattern (for example a relocated copy)."""
        rx = re.compile(pattern, re.I)

        def look():
            self.reap()
            for pid in self.children():
                if pid not in exclude and rx.search(self.command_line(pid)):
                    return pid
            return None
        return wait_until(look, timeout)

    def wait_exit(self, pid, timeout):
        """The process's exit code, or None when it still runs at the time-out."""
        def done():
            self.reap()
            return pid in self.exit_codes
        if not wait_until(done, timeout, 0.1):
            return None
        return self.exit_codes[pid]

    def running(self, pid):
        self.reap()
        return pid not in self.exit_codes and os.path.exists("/proc/%d" % pid)

    def kill(self, pid):
        """Ends one process we started or adopted (by its id), and reaps it."""
        if self.running(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wait_exit(pid, 10)

    def kill_all(self):
        """Ends the Windows programs this driver started or adopted, one by one by id."""
        self.reap()
        for pid in self.children():
            if re.search(r"\.exe\b", self.command_line(pid), re.I) and not re.search(
                    r"\\windows\\system32\\", self.command_line(pid), re.I):
                self.kill(pid)

    # -- windows --

    def window(self, size=None, title=None, pid=None, timeout=30, what=None):
        """Waits for a mapped window of that size (w, h) and/or title; returns it."""
        def look():
            for w in visible_windows(pid):
                if size and w.size != tuple(size):
                    continue
                if title is not None and w.title != title:
                    continue
                return w
            return None
        found = wait_until(look, timeout, 0.3)
        if not found:
            seen = ", ".join(map(repr, visible_windows(pid))) or "none"
            raise DriveError("%s did not appear within %d s (visible: %s)" % (
                what or "window %s %s" % (title or "", size or ""), timeout, seen))
        return found

    def has_window(self, size=None, title=None, pid=None):
        for w in visible_windows(pid):
            if (not size or w.size == tuple(size)) and (title is None or w.title == title):
                return w
        return None

    def wait_gone(self, window, timeout=30, what=None):
        """Waits until the window is unmapped, destroyed or no longer of its size."""
        def gone():
            now = window_info(window.id)
            return now is None or now.size != window.size
        if not wait_until(gone, timeout, 0.3):
            raise DriveError("%s is still shown after %d s" % (what or repr(window), timeout))

    def refresh(self, window):
        now = window_info(window.id)
        if now is None:
            raise DriveError("%r is gone" % window)
        return now

    def point(self, window, key, dx=None, dy=None):
        """Screen point of a skin control in the window (its centre unless dx/dy are given)."""
        left, top, w, h = self.skin.rect(key, window.width, window.height)
        return (window.x + left + (w // 2 if dx is None else dx), window.y + top + (h // 2 if dy is None else dy))

    def click(self, window, key=None, at=None, dx=None, dy=None, double=False):
        """Clicks a skin control of the window, or a point `at` relative to the window."""
        if key:
            x, y = self.point(window, key, dx, dy)
        else:
            x, y = window.x + at[0], window.y + at[1]
        _xdotool("mousemove", "--sync", x, y)
        time.sleep(0.15)
        if double:
            _xdotool("click", "--repeat", 2, "--delay", 80, 1)
        else:
            _xdotool("click", 1)
        time.sleep(0.3)
        return (x, y)

    def drag(self, start, end, steps=6):
        """Presses the left button at one screen point, moves in steps to another, releases."""
        _xdotool("mousemove", "--sync", *start)
        time.sleep(0.1)
        _xdotool("mousedown", 1)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            _xdotool("mousemove", "--sync", x, y)
            time.sleep(0.05)
        time.sleep(0.1)
        _xdotool("mouseup", 1)
        time.sleep(0.3)

    def key(self, *keys, repeat=1):
        """Real key events (X key names: Home, End, Left, BackSpace, Delete, alt+F4...)."""
        _xdotool("key", "--delay", 80, *(list(keys) * repeat))
        time.sleep(0.2)

    def type(self, text):
        _xdotool("type", "--delay", 80, text)
        time.sleep(0.3)

    def close_window(self, window):
        """Asks a window to close the way a user does: focus and Alt+F4."""
        _xdotool("windowfocus", "--sync", window.id, check=False)
        time.sleep(0.3)
        self.key("alt+F4")

    def move_window(self, window, x, y):
        _xdotool("windowmove", "--sync", window.id, x, y, check=False)
        time.sleep(0.5)
        return self.refresh(window)

    # -- pictures --

    def grab(self, window=None):
        """The screen now (or the window's part of it) as an Image."""
        blob = subprocess.run([IMPORT, "-display", os.environ["DISPLAY"], "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        image = Image.from_ppm(blob)
        if window:
            image = image.crop(window.x, window.y, window.width, window.height)
        return image

    def settle(self, rect, timeout=20):
        """Waits until a screen area stops changing apart from a blinking caret (at most one
        column differs between grabs 0.3 s apart, twice in a row)."""
        x, y, w, h = rect
        previous, calm = self.grab().crop(x, y, w, h), 0
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            time.sleep(0.3)
            now = self.grab().crop(x, y, w, h)
            calm = calm + 1 if len(previous.changed_columns(now)) <= 1 else 0
            if calm >= 2:
                return now
            previous = now
        raise DriveError("the area %r keeps changing" % (rect,))

    def caret_x(self, rect, timeout=10):
        """Screen x of a blinking text caret inside a screen area: the one column that changes
        between grabs while nothing else does."""
        x, y, w, h = rect
        end = time.monotonic() + timeout
        previous = self.grab().crop(x, y, w, h)
        while time.monotonic() < end:
            time.sleep(0.15)
            now = self.grab().crop(x, y, w, h)
            cols = previous.changed_columns(now)
            if len(cols) == 1:
                return cols[0]
            previous = now
        raise DriveError("no blinking caret found in %r" % (rect,))

    def shot(self, name, window=None):
        """Photographs the screen into the shots folder as NN-name.png (and the window alone
        as NN-name-window.png when given); returns the screen image."""
        image = self.grab()
        if self.shots_dir:
            self.shot_count += 1
            base = os.path.join(self.shots_dir, "%02d-%s" % (self.shot_count, name))
            image.save(base + ".png")
            if window:
                image.crop(window.x, window.y, window.width, window.height).save(base + "-window.png")
            self.log("photographed %s" % (base + ".png"))
        return image


# ---- the main job's walkthrough ----------------------------------------------------------

PRODUCT_TITLE = "Sorvu手游模拟器"


def walkthrough(installer, shots_dir, servers=None, stat_host=None):
    """Installs with the installer's windows, starts and closes the game center from the
    success window, then uninstalls through the uninstaller's windows and sends the
    feedback form; photographs each step. Returns the list of failed steps."""
    dr = Driver(shots_dir=shots_dir)
    failed = []

    def step(ok, what):
        dr.log(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            failed.append(what)
        return ok

    proxy = None
    try:
        pid = dr.start(installer)
        main = dr.window((610, 430), title="Nexsetup", pid=pid, timeout=90, what="the install options window")
        dr.shot("options", main)
        dr.click(main, "MainWindow/ButtonOption")
        main = dr.window((610, 630), title="Nexsetup", pid=pid, timeout=15, what="the expanded options")
        dr.shot("options-expanded", main)
        dr.click(main, "MainWindow/InStall")
        progress = dr.window((610, 430), title="", pid=pid, timeout=30, what="the progress window")
        dr.shot("progress", progress)

        def success_window():
            return next((x for x in visible_windows(pid)
                         if x.size == (610, 430) and x.title == "" and x.id != progress.id), None)
        success = wait_until(success_window, 120, 0.5)
        if not success:
            raise DriveError("the success window did not appear")
        time.sleep(0.5)
        dr.shot("success", success)
        dr.click(success, "MainWindow/InStall")  # 立即体验
        launcher_window = dr.window(title=PRODUCT_TITLE, timeout=60, what="the game center's window")
        step(dr.wait_exit(pid, 60) == 0, "setup exits with code 0 after 立即体验")
        launcher = dr.find_process(r"\\zembraGC\.exe", timeout=10)
        time.sleep(2)
        dr.shot("launcher", launcher_window)
        dr.close_window(launcher_window)
        code = dr.wait_exit(launcher, 30) if launcher else None
        if code is None and launcher:
            dr.kill(launcher)
        step(code == 0, "the game center's window closes (exit code %s)" % code)

        value = reg_value(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\PintoraGC", "UninstallString")
        if not step(value is not None, "the install is registered for uninstalling"):
            raise DriveError("no uninstall registration")
        uninstaller = value[1]
        step(os.path.isfile(prefix_path(uninstaller)), "%s exists" % uninstaller)

        if servers:
            with open(os.path.join(servers, "server.port")) as f:
                proxy = ProxySetting("127.0.0.1:" + f.read().strip())
        # The installed uninstaller asks first; once confirmed it hands the work to its copy.
        first = dr.start(uninstaller)
        confirm = dr.window((656, 304), title="Nexsetup", pid=first, timeout=60, what="the uninstall confirmation")
        dr.shot("uninstall-confirm", confirm)
        step(dr.find_process(RELOCATED_COPY, exclude=(first,)) is None, "no copy runs before the confirmation")
        dr.click(confirm, "UninstallWindow/ButtonOK")
        copy = dr.find_process(RELOCATED_COPY, exclude=(first,), timeout=30)
        if not copy:
            raise DriveError("the uninstaller's copy in %TEMP%\\PintoraGC did not start")
        step("/confirmed=00" in dr.command_line(copy), "the copy carries the confirmed choices: %s" %
             dr.command_line(copy))
        step(dr.wait_exit(first, 60) == 0, "the uninstaller exits 0 after starting its copy")
        # The progress window has the confirmation's size; the confirmation alone its title.
        step(not dr.has_window((656, 304), title="Nexsetup", pid=copy), "the copy does not ask again")
        finished = dr.window((656, 460), pid=copy, timeout=120, what="the uninstall finished window")
        form = dr.window((642, 240), pid=copy, timeout=15, what="the feedback form")
        time.sleep(1)
        image = dr.shot("uninstall-finished", finished)
        step((form.x, form.y) == (finished.x + 7, finished.y + 160), "the feedback form is glued to the window")
        fl, ft, fw, fh = dr.skin.rect("FloatWnd/Check1", *form.size)
        area = image.crop(form.x + fl + 22, form.y + ft, fw - 22, fh).data
        dark = sum(1 for i in range(0, len(area), 3) if sum(area[i:i + 3]) < 300)
        step(dark > 20, "the feedback form's reasons can be seen (not covered by the finished window)")
        dr.click(form, "FloatWnd/Check2", dx=8)
        dr.click(form, "FloatWnd/Check5", dx=8)
        dr.click(form, "FloatWnd/EditBox4")
        time.sleep(0.5)
        dr.type("slow start")
        dr.click(form, at=(form.width - 30, form.height - 15))
        time.sleep(0.5)
        dr.shot("uninstall-feedback", finished)
        log_lines = 0
        if servers:
            with open(os.path.join(servers, "requests.log"), encoding="utf-8") as f:
                log_lines = len(f.readlines())
        dr.click(finished, "UninstalledWindow/ButtonOK")  # 完成
        step(dr.wait_exit(copy, 60) == 0, "the uninstaller exits 0 after 完成")
        step(not os.path.exists(os.path.dirname(prefix_path(uninstaller))), "the install folder is gone")
        if servers:
            with open(os.path.join(servers, "requests.log"), encoding="utf-8") as f:
                sent = [json.loads(line) for line in f.readlines()[log_lines:] if line.strip()]
            feedback = [r["target"] for r in sent if "/clt_v2_fb?" in r.get("target", "")
                        and (not stat_host or stat_host in r["target"])]
            step(len(feedback) == 1, "the feedback reached the statistics service: %s" % feedback)
    except DriveError as e:
        step(False, str(e))
        dr.shot("stopped")
    finally:
        if proxy:
            proxy.restore()
        dr.kill_all()
    return failed


def main():
    import argparse
    ap = argparse.ArgumentParser(description="Walk through install and uninstall as a user would.")
    ap.add_argument("--installer", required=True, help="the packed gcsetup.exe (Linux path)")
    ap.add_argument("--shots", required=True, help="folder for the photographs")
    ap.add_argument("--servers", help="state folder of tools/testserver/ctl.sh (loopback statistics)")
    ap.add_argument("--stat-host", help="the statistics host the build reports to")
    args = ap.parse_args()
    failed = walkthrough(args.installer, args.shots, args.servers, args.stat_host)
    if failed:
        print("drive_setup: %d step(s) failed: %s" % (len(failed), "; ".join(failed)), flush=True)
        return 1
    print("drive_setup: every step passed; photographs in %s" % args.shots, flush=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
