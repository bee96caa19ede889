#!/usr/bin/env python3
"""Compares two folders of PNG frames, file by file, within a tolerance per channel.

    compare_frames.py REFERENCE_DIR CANDIDATE_DIR [--tolerance STEPS]

Every PNG in either folder must exist in both with the same size and layout, and every channel
sample may differ by at most STEPS 8-bit steps (default 1; a 16-bit sample's step is 257).
Prints one line per frame and a summary; exits 1 on any mismatch, 2 on a usage or file error.
Standard library only: PNG is decoded here with zlib.
"""
import argparse
import os
import struct
import sys
import zlib
from concurrent.futures import ProcessPoolExecutor

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type -> samples per pixel (no palettes)
LAYOUT = {0: "grey", 2: "RGB", 4: "grey+alpha", 6: "RGBA"}


class PngError(Exception):
    pass


def read_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise PngError(f"{path}: not a PNG file")
    at = len(SIGNATURE)
    header, idat = None, []
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise PngError(f"{path}: truncated chunk {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None or not idat:
        raise PngError(f"{path}: no image header or data")
    width, height, depth, colour, _, _, interlace = header
    if colour not in CHANNELS or depth not in (8, 16):
        raise PngError(f"{path}: colour type {colour} at {depth} bits is not handled")
    if interlace:
        raise PngError(f"{path}: interlaced images are not handled")
    return (width, height, depth, colour), zlib.decompress(b"".join(idat))


def unfilter(info, raw):
    """The image's samples as bytes (big-endian pairs at 16 bits), filters undone."""
    width, height, depth, colour = info
    bpp = CHANNELS[colour] * depth // 8
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data has the wrong length")
    out = bytearray(height * stride)
    prior = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prior))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prior[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prior[i]
                c = prior[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        elif kind != 0:
            raise PngError(f"unknown filter {kind} in row {y}")
        out[y * stride:(y + 1) * stride] = line
        prior = line
    return bytes(out)


def samples(info, pixels):
    if info[2] == 8:
        return pixels
    return struct.unpack(f">{len(pixels) // 2}H", pixels)


def compare(job):
    name, reference, candidate, tolerance = job
    try:
        info_a, raw_a = read_chunks(reference)
        info_b, raw_b = read_chunks(candidate)
    except (OSError, PngError, zlib.error) as e:
        return name, False, str(e)
    width, height, depth, colour = info_a
    if info_a != info_b:
        return name, False, (f"layout differs: {info_a[0]}x{info_a[1]} {LAYOUT[info_a[3]]}/{info_a[2]} "
                             f"vs {info_b[0]}x{info_b[1]} {LAYOUT[info_b[3]]}/{info_b[2]}")
    described = f"{width}x{height} {LAYOUT[colour]}/{depth}"
    if raw_a == raw_b:
        return name, True, f"{described}: identical"
    try:
        a = samples(info_a, unfilter(info_a, raw_a))
        b = samples(info_b, unfilter(info_b, raw_b))
    except PngError as e:
        return name, False, str(e)
    step = 1 if depth == 8 else 257
    limit = tolerance * step
    worst, over, differing = 0, 0, 0
    for x, y in zip(a, b):
        d = x - y if x > y else y - x
        if d:
            differing += 1
            if d > worst:
                worst = d
            if d > limit:
                over += 1
    worst_steps = worst / step
    text = (f"{described}: {differing} of {len(a)} samples differ, at most {worst_steps:.2f} 8-bit steps"
            + (f"; {over} beyond {tolerance}" if over else ""))
    return name, over == 0, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("reference")
    parser.add_argument("candidate")
    parser.add_argument("--tolerance", type=int, default=1, help="8-bit steps allowed per channel")
    args = parser.parse_args()
    try:
        ref = {f for f in os.listdir(args.reference) if f.lower().endswith(".png")}
        cand = {f for f in os.listdir(args.candidate) if f.lower().endswith(".png")}
    except OSError as e:
        print(f"compare_frames: {e}", file=sys.stderr)
        return 2
    failed = 0
    for missing, where in ((ref - cand, args.candidate), (cand - ref, args.reference)):
        for name in sorted(missing):
            print(f"MISSING {name}: not in {where}")
            failed += 1
    common = sorted(ref & cand)
    if not common and not failed:
        print("compare_frames: no frames to compare", file=sys.stderr)
        return 2
    jobs = [(n, os.path.join(args.reference, n), os.path.join(args.candidate, n), args.tolerance) for n in common]
    with ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        for name, ok, text in pool.map(compare, jobs):
            print(f"{'ok  ' if ok else 'FAIL'} {name}: {text}")
            failed += not ok
    print(f"{len(common) + len(ref ^ cand) - failed} frames match, {failed} differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
