#!/usr/bin/python3
"""Reads a TIFF stack written by vorquill-grab with Pillow (Debian's python3-pil), a reader of
its own, and compares every page with the picture of the same frame from another run.

usage: check_tiff_stack.py STACK.tif PICTURE_PATTERN FRAMES   (PICTURE_PATTERN holds one {})
"""
import sys

import numpy
from PIL import Image, ImageSequence


def main():
    stack, pattern, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with Image.open(stack) as tiff:
        pages = [numpy.array(page) for page in ImageSequence.Iterator(tiff)]
        mode = tiff.mode
    if len(pages) != frames:
        sys.exit(f"{stack}: {len(pages)} pages, expected {frames}")
    for n, page in enumerate(pages):
        with Image.open(pattern.format(n)) as picture:
            expected = numpy.array(picture)
        if page.shape != expected.shape or not numpy.array_equal(page.astype(numpy.int64),
                                                                 expected.astype(numpy.int64)):
            sys.exit(f"{stack}: page {n} ({mode}, {page.shape}) differs from {pattern.format(n)}")
    print(f"{stack}: {frames} pages ({mode}) match")


if __name__ == "__main__":
    main()
