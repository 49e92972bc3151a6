#!/usr/bin/env python3
"""The window as a user meets it on a desktop: a real X server and window
manager, keys, clicks and drags from xdotool (desktop.py).

Usage: window_test.py KESTRELLE KESTRELLE_CLI. Ends with status 77 (skipped)
when Xvfb, openbox or xdotool is missing, saying which."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

KESTRELLE = KESTRELLE_CLI = None
SHOTS = os.environ.get("KESTRELLE_SHOTS")  # a folder for screenshots, when set

# From the Source field, the Tab key reaches Play after the type list, its
# Browse..., the rate box, the Destination, its list and Browse..., Convert.
TABS_TO_PLAY = 8


def sam(path, frames):
    """A .sam of `frames` signed bytes: a slow saw, so that it sounds."""
    with open(path, "wb") as out:
        out.write(bytes(((i * 3) % 256) ^ 0x80 for i in range(frames)))


def looped_smp(path, frames=30000, loop=(8000, 26000), square=False):
    """A 16-bit stereo ScreamTracker 3 sample with a loop: two tones, the
    left channel's samples and then the right's, signed. A `square` one
    crosses zero exactly every 100 frames, in both channels at once."""
    import math
    if square:
        left = [9000 if (i // 100) % 2 == 0 else -9000 for i in range(frames)]
        right = left
    else:
        left = [int(12000 * math.sin(2 * math.pi * 220 * i / 22050)) for i in range(frames)]
        right = [int(9000 * math.sin(2 * math.pi * 330 * i / 22050 + 1)) for i in range(frames)]
    header = bytearray(80)
    header[0] = 1
    header[1:8] = b"PAD.SMP"
    struct.pack_into("<III", header, 16, frames, loop[0], loop[1])
    header[28] = 64
    header[31] = 1 | 2 | 4  # loop, stereo, 16-bit
    struct.pack_into("<I", header, 32, 22050)
    header[48:56] = b"Warm pad"
    header[76:80] = b"SCRS"
    with open(path, "wb") as out:
        out.write(bytes(header) + struct.pack("<%dh" % (2 * frames), *(left + right)))


# The colour the strip draws its loop markers in.
MARKER = (20, 60, 200)


def markers(window):
    """The columns of the loop markers the strip shows, and the rows between
    which they run; nothing while the strip shows none."""
    width, height, rows = window.pixels()
    columns = {}
    for y in range(height):
        for x in range(width):
            if rows[y][x] == MARKER:
                columns.setdefault(x, []).append(y)
    lines = sorted(x for x, ys in columns.items() if len(ys) > 20)
    if len(lines) < 2:
        return None
    ys = columns[lines[0]]
    return lines[0], lines[-1], min(ys), max(ys)


def info(path):
    """What kestrelle-cli info says of `path`, field by field."""
    out = subprocess.run([KESTRELLE_CLI, "info", path], capture_output=True, text=True,
                         check=True).stdout
    fields = {}
    for line in out.splitlines()[1:]:
        name, _, value = line.strip().partition(":")
        fields[name] = value.strip()
    return fields


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrelle-window-")
        # Removed last, after the desktop and the programs, however the test
        # ends.
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.desktop = desktop.Desktop(self.folder)
        self.addCleanup(self.desktop.close)

    def start(self, *arguments):
        program = desktop.Program(self.desktop, [KESTRELLE, *arguments])
        self.addCleanup(program.kill)
        return program

    def shot(self, program, name):
        if SHOTS:
            program.screenshot(os.path.join(SHOTS, name + ".png"))

    def file(self, name):
        return os.path.join(self.folder, name)

    def test_closing_the_window_during_play_ends_the_program(self):
        sam(self.file("long.sam"), 22050 * 30)
        window = self.start(self.file("long.sam"))
        window.keys(*["Tab"] * TABS_TO_PLAY, "space")
        window.status("Playing long.sam at 11025 Hz")

        window.keys("alt+F4")

        self.assertEqual(window.ended(), 0, "the program ran on without its window")

    def test_closing_the_window_during_convert_stops_after_the_file_being_written(self):
        # Each file is fitted for ScreamTracker 3, resampled from 4 MiB to
        # 64,000 bytes: a run long enough to close the window in.
        for i in range(40):
            sam(self.file("s%02d.sam" % i), 4 << 20)
        os.mkdir(self.file("out"))
        window = self.start(self.file("s*.sam"))
        window.keys("Tab", "Tab", "Tab", "Tab")  # to the Destination
        window.type(self.file("out") + "/")
        # On past its list and Browse..., the four buttons and three boxes.
        window.keys(*["Tab"] * 10, "space", "Return")
        self.desktop.until(lambda: os.listdir(self.file("out")), "the first file written")
        window.keys("alt+F4")

        self.assertEqual(window.ended(), 0)
        written = sorted(os.listdir(self.file("out")))
        self.assertTrue(0 < len(written) < 40, "the run went on after the window was closed")
        sizes = {os.path.getsize(os.path.join(self.file("out"), name)) for name in written}
        self.assertEqual(sizes, {80 + 64000}, "every file written is whole")

    def strip_markers(self, window):
        found = []
        self.desktop.until(lambda: found.append(markers(window)) or found[-1],
                           "the strip to show the loop")
        return found[-1]

    def test_dragging_the_loop_end_moves_it_in_the_written_smp(self):
        looped_smp(self.file("pad.smp"))
        subprocess.run([KESTRELLE_CLI, "convert", self.file("pad.smp"), "-o", self.file("pad.wav")],
                       check=True)
        window = self.start(self.file("pad.wav"))
        begin, end, top, bottom = self.strip_markers(window)
        self.shot(window, "strip-looped-16-bit-stereo")
        middle = (top + bottom) // 2

        window.drag((end, middle), (end - (end - begin) // 3, middle))
        said = window.status("Loop 8000 to ")
        new_end = int(said.split()[3])
        self.assertLess(new_end, 26000)
        self.assertGreater(new_end, 8000)
        moved = self.strip_markers(window)
        self.assertLess(moved[1], end)
        self.shot(window, "strip-loop-end-dragged")

        window.keys("Tab", "Tab", "Tab", "Tab")  # to the Destination
        window.type(self.file("out.smp"))
        # On past its list and Browse..., the four buttons: Keep 16-bit/stereo.
        window.keys(*["Tab"] * 7, "space", "Return")
        window.status("1 file converted (16 bits and stereo kept)")
        written = info(self.file("out.smp"))
        self.assertEqual(written["flags"], "7 (loop, stereo, 16-bit)")
        self.assertEqual(written["loop begin"], "8000")
        self.assertEqual(written["loop end"], str(new_end))

    def test_shift_click_places_the_nearer_end_and_alt_keeps_the_frame_unsnapped(self):
        looped_smp(self.file("square.smp"), square=True)
        window = self.start(self.file("square.smp"))
        begin, end, top, bottom = self.strip_markers(window)
        middle = (top + bottom) // 2

        # Nearer the begin: the begin moves, to a zero crossing (a 100th frame).
        window.click(begin + 15, middle, "shift")
        said = window.status("Loop ")
        first, last = int(said.split()[1]), int(said.split()[3])
        self.assertEqual((last, first % 100), (26000, 0), said)
        self.assertGreater(first, 8000)

        # The end dragged with Alt held stays where the pointer let go; a
        # pixel is some 60 frames, so of two neighbours one is off the grid.
        for x in (end - 40, end - 41):
            window.desktop.xdotool("mousemove", "--window", window.window, str(end), str(middle))
            window.desktop.xdotool("mousedown", "1")
            window.desktop.xdotool("keydown", "alt")
            window.desktop.xdotool("mousemove", "--window", window.window, str(x), str(middle))
            window.desktop.xdotool("mouseup", "1")
            window.desktop.xdotool("keyup", "alt")
            said = window.status("Loop %d to " % first)
            unsnapped = int(said.split()[3])
            self.assertLess(unsnapped, 26000)
            if unsnapped % 100 != 0:
                break
            end = self.strip_markers(window)[1]
        self.assertNotEqual(unsnapped % 100, 0, said)


def main():
    global KESTRELLE, KESTRELLE_CLI
    KESTRELLE, KESTRELLE_CLI = sys.argv[1], sys.argv[2]
    try:
        desktop.need("Xvfb", "openbox", "xdotool", "xprop", "xwd")
    except desktop.Missing as missing:
        print("skipped: " + str(missing) + " (scripts/install-deps installs them)")
        return 77
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
