#!/usr/bin/env python3
"""The window as a user meets it on a desktop: a real X server and window
manager, keys, clicks and drags from xdotool (desktop.py).

Usage: window_test.py KESTRELLE KESTRELLE_CLI. Ends with status 77 (skipped)
when Xvfb, openbox or xdotool is missing, saying which."""

import os
import struct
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


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrelle-window-")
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
        for i in range(40):
            sam(self.file("s%02d.sam" % i), 4 << 20)
        os.mkdir(self.file("out"))
        window = self.start(self.file("s*.sam"))
        window.keys("Tab", "Tab", "Tab", "Tab")  # to the Destination
        window.type(self.file("out") + "/")
        window.keys("Return")  # Convert, from any field
        self.desktop.until(lambda: os.listdir(self.file("out")), "the first file written")
        window.keys("alt+F4")

        self.assertEqual(window.ended(), 0)
        written = sorted(os.listdir(self.file("out")))
        self.assertTrue(0 < len(written) < 40, "the run went on after the window was closed")
        for name in written:  # whole files only
            self.assertEqual(os.path.getsize(os.path.join(self.file("out"), name)), 80 + (4 << 20))


def main():
    global KESTRELLE, KESTRELLE_CLI
    KESTRELLE, KESTRELLE_CLI = sys.argv[1], sys.argv[2]
    try:
        desktop.need("Xvfb", "openbox", "xdotool", "xprop")
    except desktop.Missing as missing:
        print("skipped: " + str(missing) + " (scripts/install-deps installs them)")
        return 77
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
