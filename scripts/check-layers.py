#!/usr/bin/env python3
"""Checks that every #include in src/ runs from a folder to one below it.

The folders stand in layers, the lowest first; a unit may include its own
folder and any folder of a lower layer. The picture conversions live at their
fixed path in fileio/ but are built into the platform library, so they count
as platform units. Prints each include that runs upward and exits 1 if any.
"""
import pathlib
import re
import sys

LAYERS = [
    ["base"],
    ["model"],
    ["fft", "color"],
    ["fileio"],
    ["stats"],
    ["workspace"],
    ["platform"],
    ["ui", "cli"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
# Units whose layer is not their folder's: the library they are built into.
BUILT_INTO = {"fileio/picturetools.h": "platform", "fileio/picturetools.cpp": "platform"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"')


def main(root):
    src = pathlib.Path(root) / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        unit = path.relative_to(src).as_posix()
        folder = BUILT_INTO.get(unit, unit.split("/")[0])
        if folder not in RANK:
            faults.append(f"{unit}: the folder {folder}/ has no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if target not in RANK or RANK[target] >= RANK[folder]:
                faults.append(f"{unit}:{number}: {folder}/ includes {target}/, which is not below it")
    for fault in faults:
        print(fault)
    print(f"layers: {len(faults)} upward includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
