"""Runs the example script headless and checks the picture it writes."""

import os
import subprocess
import sys

script, png = sys.argv[1], sys.argv[2]
if os.path.exists(png):
    os.remove(png)
env = dict(os.environ, MPLBACKEND="Agg")
env.pop("DISPLAY", None)
subprocess.run([sys.executable, script, png], check=True, env=env)

import matplotlib.image

with open(png, "rb") as f:
    assert f.read(8) == b"\x89PNG\r\n\x1a\n", "not a PNG file"
image = matplotlib.image.imread(png)
assert image.shape[0] > 500 and image.shape[1] > 500, image.shape
# Both colours of the diverging map appear: positive and negative coefficients.
red = (image[..., 0] > 0.6) & (image[..., 2] < 0.3)
blue = (image[..., 2] > 0.6) & (image[..., 0] < 0.3)
assert red.sum() > 1000 and blue.sum() > 1000
print("example: ok,", png)
