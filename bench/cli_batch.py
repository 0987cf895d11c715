#!/usr/bin/env python3
"""A batch of six 1920 x 1080 pictures transformed to TIFF spectra, by
ondelle-cli and by a plain numpy + OpenCV + tifffile script doing the same
work (read, three centred fft2 scaled by 1/sqrt(WH), write complex64), timed
in the same run. Usage: cli_batch.py PATH/TO/ondelle-cli"""
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np
import tifffile

WIDTH, HEIGHT, COUNT = 1920, 1080, 6
ROUNDS = 3  # best of


def make_pictures(folder):
    # Smooth gradients with some noise, like photographs: PNG decoding costs
    # what it costs on real pictures.
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    names = []
    for i in range(COUNT):
        planes = [((x // (3 + i) + y // (5 + c) + 40 * c) % 256) for c in range(3)]
        picture = np.dstack(planes).astype(np.int32) + rng.integers(0, 6, (HEIGHT, WIDTH, 3))
        name = os.path.join(folder, "picture%d.png" % i)
        cv2.imwrite(name, np.clip(picture, 0, 255).astype(np.uint8))
        names.append(name)
    return names


def reference(names, out):
    os.makedirs(out, exist_ok=True)
    for name in names:
        bgr = cv2.imread(name, cv2.IMREAD_COLOR)
        h, w = bgr.shape[:2]
        scale = 1.0 / np.sqrt(w * h)
        channels = [np.fft.fftshift(np.fft.fft2(bgr[:, :, c].astype(np.float64))) * scale
                    for c in (2, 1, 0)]
        spectrum = np.stack(channels).astype(np.complex64)
        stem = os.path.splitext(os.path.basename(name))[0]
        tifffile.imwrite(os.path.join(out, stem + ".tif"), spectrum)


def best_time(run):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    cli = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="ondelle-bench-") as folder:
        names = make_pictures(folder)
        out = os.path.join(folder, "out")

        def run_cli(*extra):
            subprocess.run([cli, "forward", *names, "-d", out, "-q", *extra], check=True)

        t_ref = best_time(lambda: reference(names, out + "-ref"))
        t_cli = best_time(run_cli)
        t_cli1 = best_time(lambda: run_cli("-j", "1"))
    print("== cli_batch: forward of %d pictures of %d x %d to TIFF (best of %d)"
          % (COUNT, WIDTH, HEIGHT, ROUNDS))
    print("numpy + OpenCV + tifffile script:  %7.3f s" % t_ref)
    print("ondelle-cli (one job per core):    %7.3f s   %.2fx faster" % (t_cli, t_ref / t_cli))
    print("ondelle-cli -j 1:                  %7.3f s   %.2fx faster" % (t_cli1, t_ref / t_cli1))


if __name__ == "__main__":
    main()
