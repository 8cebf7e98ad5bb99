#!/usr/bin/env python3
"""Compares the 32-bit float WAV files of two folders sample by sample: each
sample of OTHER must lie within TOLERANCE x max(1, |sample of REFERENCE|).
Prints the worst error of every file; exits 1 when one exceeds it, or when
the folders do not hold the same files of the same length.
Usage: compare_renders.py REFERENCE_DIR OTHER_DIR [TOLERANCE]"""
import array
import math
import pathlib
import struct
import sys

WAVE_FORMAT_IEEE_FLOAT = 3


def samples(path):
    data = path.read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, channels = 12, None
    while pos + 8 <= len(data):
        tag, size = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            kind, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if kind != WAVE_FORMAT_IEEE_FLOAT or bits != 32:
                sys.exit(f"{path}: not 32-bit float samples")
        elif tag == b"data" and channels:
            values = array.array("f", body)
            if sys.byteorder != "little":
                values.byteswap()
            return channels, values
        pos += 8 + size + (size & 1)
    sys.exit(f"{path}: no samples")


def main():
    reference_dir, other_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    tolerance = float(sys.argv[3]) if len(sys.argv) > 3 else 2e-5
    names = sorted(p.name for p in reference_dir.glob("*.wav"))
    if not names or names != sorted(p.name for p in other_dir.glob("*.wav")):
        sys.exit(f"{reference_dir} and {other_dir} do not hold the same WAV files")
    failed = False
    for name in names:
        reference, other = samples(reference_dir / name), samples(other_dir / name)
        if reference[0] != other[0] or len(reference[1]) != len(other[1]):
            print(f"FAIL {name}: {other[0]} channels, {len(other[1])} samples; "
                  f"expected {reference[0]}, {len(reference[1])}")
            failed = True
            continue
        worst, at = 0.0, 0
        for i, (r, o) in enumerate(zip(reference[1], other[1])):
            error = abs(o - r) / max(1.0, abs(r))
            if math.isnan(error):
                error = math.inf
            if error > worst:
                worst, at = error, i
        ok = worst <= tolerance
        failed |= not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {len(reference[1])} samples, worst error {worst:.3g} "
              f"(sample {at}), tolerance {tolerance:g}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
