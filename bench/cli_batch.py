#!/usr/bin/env python3
"""A batch of six 1920 x 1080 pictures transformed to TIFF spectra, by
ondelle-cli and by a plain numpy + OpenCV + tifffile script doing the same
work (read, three centred fft2 scaled by 1/sqrt(WH), write complex64), timed
in the same run; then a batch of 24 such pictures by ondelle-cli with one job
per core, by the script, and by GNU parallel running one ondelle-cli per
picture as one would spread a batch over several machines (skipped with a
message when GNU parallel is not installed). Both the elapsed time and the processor time (all threads,
user and system) are reported: on a machine shared with other work the
elapsed times mostly measure the neighbours, the processor times do not.
Usage: cli_batch.py PATH/TO/ondelle-cli"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np
import tifffile

WIDTH, HEIGHT, COUNT = 1920, 1080, 6
BIG_COUNT = 24
ROUNDS = 3  # best of


def make_pictures(folder, count=COUNT):
    # Smooth gradients with some noise, like photographs: PNG decoding costs
    # what it costs on real pictures.
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(count):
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


def cpu_seconds():
    """Processor time of this process and of its finished children."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def best_time(run):
    """The best elapsed and the best processor time of a few rounds."""
    elapsed, cpu = [], []
    for _ in range(ROUNDS):
        start, start_cpu = time.perf_counter(), cpu_seconds()
        run()
        elapsed.append(time.perf_counter() - start)
        cpu.append(cpu_seconds() - start_cpu)
    return min(elapsed), min(cpu)


def print_rows(title, rows):
    print(title)
    print("%-36s %9s %9s %9s %9s" % ("", "elapsed", "faster", "cpu", "faster"))
    t_ref = rows[0][1]
    for label, (wall, cpu) in rows:
        print("%-36s %8.3fs %8.2fx %8.3fs %8.2fx"
              % (label, wall, t_ref[0] / wall, cpu, t_ref[1] / cpu))


def big_batch(cli, folder):
    """24 pictures: ondelle-cli -j on all cores, the script, GNU parallel."""
    cores = os.cpu_count() or 1
    names = make_pictures(os.path.join(folder, "big"), BIG_COUNT)
    out = os.path.join(folder, "big-out")
    rows = [("numpy + OpenCV + tifffile script", best_time(lambda: reference(names, out + "-ref")))]
    rows.append(("ondelle-cli -j %d" % cores, best_time(lambda: subprocess.run(
        [cli, "forward", *names, "-d", out, "-q", "-j", str(cores)], check=True))))
    parallel = shutil.which("parallel")
    if parallel:
        # As the README spreads a batch: one ondelle-cli per picture, as many
        # at once as GNU parallel's default (one per core).
        rows.append(("GNU parallel, one ondelle-cli each", best_time(lambda: subprocess.run(
            [parallel, "--will-cite", "-j", str(cores), cli, "forward", "{}", "-d", out + "-par",
             "-q", ":::", *names], check=True))))
    print_rows("== cli_batch: forward of %d pictures of %d x %d to TIFF on %d cores (best of %d)"
               % (BIG_COUNT, WIDTH, HEIGHT, cores, ROUNDS), rows)
    if not parallel:
        print("GNU parallel is not installed (Debian package parallel): its row is skipped")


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
        print_rows("== cli_batch: forward of %d pictures of %d x %d to TIFF (best of %d)"
                   % (COUNT, WIDTH, HEIGHT, ROUNDS),
                   (("numpy + OpenCV + tifffile script", t_ref),
                    ("ondelle-cli (one job per core)", t_cli),
                    ("ondelle-cli -j 1", t_cli1)))
        big_batch(cli, folder)


if __name__ == "__main__":
    main()
