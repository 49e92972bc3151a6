"""A desktop for the window tests: an X server of its own (Xvfb), a window
manager (openbox), and the user's hands (xdotool). The program under test
runs in it as it would on a real desktop; what its status line says is read
from its "kestrelle.status" log lines, and what it wrote from the disk.

Nothing here waits for a time to pass: every wait is for an event (a line
said, a window shown, a process ended), given up after a generous bound so
that a test can fail but never hang."""

import os
import queue
import struct
import shutil
import subprocess
import threading
import time

PATIENCE = 60.0  # seconds before a wait for an event gives up


def run(command, **options):
    """A tool's run, given up after PATIENCE: some of xdotool's calls
    (search --sync, windowactivate --sync) wait for an event without end."""
    try:
        return subprocess.run(command, capture_output=True, timeout=PATIENCE, **options)
    except subprocess.TimeoutExpired:
        raise AssertionError("gave up waiting for " + " ".join(command)) from None


class Missing(Exception):
    """A tool the desktop needs is not installed."""


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise Missing(" and ".join(missing) + " not installed")


class Desktop:
    def __init__(self, folder):
        need("Xvfb", "openbox", "xdotool", "xprop", "xwd")
        self.folder = folder
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        # Qt makes /tmp/runtime-$USER, which stays, where no runtime folder is
        # given.
        if "XDG_RUNTIME_DIR" not in self.env:
            runtime = os.path.join(folder, "runtime")
            os.mkdir(runtime, 0o700)
            self.env["XDG_RUNTIME_DIR"] = runtime
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # openbox sets _NET_SUPPORTING_WM_CHECK once it manages the screen.
        self.until(lambda: self.manager_ready(), "openbox to manage the screen")

    def manager_ready(self):
        if self.manager.poll() is not None:
            raise AssertionError("openbox ended at once (status %s; the X server %s): %s" % (
                self.manager.returncode,
                "runs" if self.server.poll() is None else "ended, status %s" % self.server.returncode,
                self.manager.stderr.read().decode()))
        return b"_NET_SUPPORTING_WM_CHECK" in self.root_properties()

    def root_properties(self):
        return run(["xprop", "-root"], env=self.env).stdout

    def until(self, condition, what, patience=PATIENCE):
        deadline = time.monotonic() + patience
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("gave up waiting for " + what)
            time.sleep(0.05)

    def xdotool(self, *args):
        return run(["xdotool", *args], env=self.env, check=True, text=True).stdout

    def close(self):
        for process in (self.manager, self.server):
            if process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class Program:
    """The window program on the desktop, with its status lines."""

    def __init__(self, desktop, command, env=None):
        self.desktop = desktop
        environment = dict(desktop.env, QT_LOGGING_RULES="kestrelle.status.info=true",
                           QT_MESSAGE_PATTERN="%{category}: %{message}",
                           SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=os.path.join(desktop.folder, "played.raw"))
        # Under the sanitizers: what the desktop's libraries leak is theirs.
        environment["LSAN_OPTIONS"] = ":".join(filter(None, [
            os.environ.get("LSAN_OPTIONS"),
            "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp"),
        ]))
        environment.update(env or {})
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.said = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.window = desktop.xdotool("search", "--sync", "--onlyvisible", "--name",
                                      "Kestrelle for Windows 1.5").split()[0]
        desktop.xdotool("windowactivate", "--sync", self.window)

    def _read(self):
        for line in self.process.stderr:
            self.lines.put(line.rstrip("\n"))

    def status(self, starts, patience=PATIENCE):
        """Waits for the status line to say something that starts with
        `starts`, and gives the whole of it."""
        deadline = time.monotonic() + patience
        prefix = "kestrelle.status: "
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the status never said %r; it said %r" % (starts, self.said))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line.startswith(prefix):
                self.said.append(line[len(prefix):])
                if self.said[-1].startswith(starts):
                    return self.said[-1]

    def keys(self, *keys):
        self.desktop.xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

    def type(self, text):
        self.desktop.xdotool("type", "--delay", "10", text)

    def geometry(self):
        """The window's inner position and size on the screen."""
        out = self.desktop.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=") for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def pixels(self):
        """The window's pixels as they are shown now: (width, height, rows of
        (r, g, b)), read from xwd's dump (a plain header and raw pixels)."""
        dump = run(["xwd", "-id", self.window, "-silent"], env=self.desktop.env, check=True).stdout
        fields = struct.unpack(">25I", dump[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line, colours = (
            fields[7], fields[11], fields[12], fields[19])
        if bits_per_pixel != 32:
            raise AssertionError("xwd gave %d bits a pixel, not 32" % bits_per_pixel)
        start = header_size + colours * 12
        rows = []
        for y in range(height):
            line = dump[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
            if byte_order == 0:  # least significant first: B, G, R, X
                rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
            else:
                rows.append([(line[i + 1], line[i + 2], line[i + 3])
                             for i in range(0, len(line), 4)])
        return width, height, rows

    def click(self, x, y, *modifiers):
        """A left click at `x`, `y` in the window, with keys held."""
        self.desktop.xdotool("mousemove", "--window", self.window, str(x), str(y))
        for key in modifiers:
            self.desktop.xdotool("keydown", key)
        self.desktop.xdotool("click", "1")
        for key in modifiers:
            self.desktop.xdotool("keyup", key)

    def drag(self, start, end, steps=8):
        """Presses the left button at `start`, moves to `end` and lets go."""
        self.desktop.xdotool("mousemove", "--window", self.window, str(start[0]), str(start[1]))
        self.desktop.xdotool("mousedown", "1")
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.desktop.xdotool("mousemove", "--window", self.window, str(x), str(y))
        self.desktop.xdotool("mouseup", "1")

    def screenshot(self, path):
        if shutil.which("import") is not None:
            subprocess.run(["import", "-window", "root", path], env=self.desktop.env, check=True)

    def ended(self, patience=PATIENCE):
        """The exit status once the program has ended."""
        try:
            return self.process.wait(patience)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(PATIENCE)
        self.process.stderr.close()
