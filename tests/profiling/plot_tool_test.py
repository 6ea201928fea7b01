#!/usr/bin/python3
"""The profile plot tool: --help, a PNG from the scripted profile, a clear refusal of other files."""

import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = sys.argv.pop(1)
PROFILE = sys.argv.pop(1)


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120)


class PlotTool(unittest.TestCase):
    def test_help(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("usage: qarnix_profile_plot", result.stdout)

    def test_png_from_profile(self):
        with tempfile.TemporaryDirectory() as directory:
            output = Path(directory) / "profile.png"
            result = run(PROFILE, "-o", str(output))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("3 frames", result.stdout)
            data = output.read_bytes()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            width, height = struct.unpack(">II", data[16:24])
            self.assertEqual((width, height), (1000, 700))
            import matplotlib.image
            pixels = matplotlib.image.imread(str(output))
            self.assertGreater(len({tuple(p) for p in pixels.reshape(-1, pixels.shape[2])[::97]}), 4)

    def test_refuses_what_is_not_a_profile(self):
        with tempfile.TemporaryDirectory() as directory:
            cases = {"empty.csv": "", "other.csv": "a,b,c\n1,2,3\n",
                     "short.csv": Path(PROFILE).read_text().splitlines()[0] + "\n1,2\n"}
            for name, text in cases.items():
                path = Path(directory) / name
                path.write_text(text)
                result = run(str(path), "-o", str(Path(directory) / "x.png"))
                self.assertEqual(result.returncode, 1, name)
                self.assertIn("qarnix_profile_plot:", result.stderr)
                self.assertFalse((Path(directory) / "x.png").exists())


if __name__ == "__main__":
    unittest.main()
