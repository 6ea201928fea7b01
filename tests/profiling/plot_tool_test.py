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

    def test_leaves_out_series_nobody_stamped(self):
        # The runtime's columns written as 0 in every frame: not recorded, not a time of 0 ms.
        lines = Path(PROFILE).read_text().splitlines()
        header = [field.strip() for field in lines[0].split(",")]
        unstamped = [header.index("Runtime Sample (ms)"), header.index("Runtime Complete (ms)")]
        rows = []
        for line in lines[1:]:
            fields = line.split(",")
            for column in unstamped:
                fields[column] = "0.000"
            rows.append(",".join(fields))
        with tempfile.TemporaryDirectory() as directory:
            profile = Path(directory) / "unstamped.csv"
            profile.write_text("\n".join([lines[0], *rows]) + "\n")
            result = run(str(profile), "-o", str(Path(directory) / "x.png"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("not recorded, left out: runtime sample, runtime complete", result.stdout)
            result = run(PROFILE, "-o", str(Path(directory) / "y.png"))
            self.assertNotIn("not recorded", result.stdout)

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
