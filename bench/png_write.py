#!/usr/bin/env python3
"""A 4000 x 3000 RGB picture written as PNG by cv2.imwrite (default settings)
and by Ondelle's writer (bench/png_bench, all threads, each level), timed in
the same run with the sizes of the files; then `ondelle-cli render` of the
picture's spectrum to PNG. Elapsed times are the best of a few rounds.
Usage: png_write.py BUILD_FOLDER"""
import json
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

WIDTH, HEIGHT = 4000, 3000
ROUNDS = 5


def make_picture(name):
    # Smooth gradients with some noise, as cli_batch.py makes its pictures.
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    planes = [((x // 3 + y // (5 + c) + 40 * c) % 256) for c in range(3)]
    picture = np.dstack(planes).astype(np.int32) + rng.integers(0, 6, (HEIGHT, WIDTH, 3))
    picture = np.clip(picture, 0, 255).astype(np.uint8)
    cv2.imwrite(name, picture)
    return picture


def best(run):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    build = sys.argv[1]
    cli = os.path.join(build, "src", "cli", "ondelle-cli")
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "picture.bmp")
        picture = make_picture(source)
        out = os.path.join(folder, "opencv.png")
        cv_time = best(lambda: cv2.imwrite(out, picture))
        cv_size = os.path.getsize(out)
        print("cv2.imwrite          %7.3f s  %10d bytes" % (cv_time, cv_size))
        env = dict(os.environ, ONDELLE_BENCH_PICTURE=source)
        result = subprocess.run(
            [os.path.join(build, "bench", "png_bench"), "--benchmark_format=json",
             "--benchmark_filter=threads:0", "--benchmark_repetitions=%d" % ROUNDS,
             "--benchmark_report_aggregates_only=true"],
            env=env, check=True, capture_output=True, text=True)
        for run in json.loads(result.stdout)["benchmarks"]:
            if run.get("aggregate_name") != "median":
                continue
            seconds = run["real_time"] / 1000.0
            size = run["file_bytes"]
            print("%-20s %7.3f s  %10d bytes   %.2f x faster, %+.1f %% size" %
                  (run["run_name"].split("/")[1], seconds, size, cv_time / seconds,
                   100.0 * (size / cv_size - 1)))
        spectrum = os.path.join(folder, "spectrum.tif")
        subprocess.run([cli, "forward", source, "-o", spectrum, "-q"], check=True)
        rendered = os.path.join(folder, "spectrum.png")
        render = best(lambda: subprocess.run([cli, "render", spectrum, "-o", rendered, "-q"],
                                             check=True))
        shown = cv2.imread(rendered, cv2.IMREAD_COLOR)
        out = os.path.join(folder, "spectrum-opencv.png")
        cv_time = best(lambda: cv2.imwrite(out, shown))
        print("ondelle-cli render   %7.3f s  (12 MP spectrum to .png, whole command)" % render)
        print("  its PNG            %10d bytes; cv2.imwrite of it %10d bytes in %.3f s" %
              (os.path.getsize(rendered), os.path.getsize(out), cv_time))
    print("cores %d, load average %.1f %.1f %.1f" % ((os.cpu_count(),) + os.getloadavg()))


if __name__ == "__main__":
    main()
