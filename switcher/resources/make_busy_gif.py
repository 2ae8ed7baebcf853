#!/usr/bin/env python3
"""Writes busy.gif: the switcher's 20 x 20 animated picture (resource 103), a
bar turning about the centre in eight frames, looped for ever."""
import math
import struct
import sys

SIZE = 20
FRAMES = 8
DELAY = 10  # hundredths of a second
PALETTE = [(0xF0, 0xF0, 0xF0), (0x1F, 0x4E, 0x8C), (0x8C, 0xA6, 0xC8), (0xFF, 0xFF, 0xFF)]


def frame(index):
    angle = math.pi * index / FRAMES
    dx, dy = math.cos(angle), math.sin(angle)
    c = (SIZE - 1) / 2.0
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            px, py = x - c, y - c
            along = px * dx + py * dy
            across = abs(-px * dy + py * dx)
            if abs(along) <= 8.0 and across <= 1.0:
                pixels.append(1)
            elif abs(along) <= 8.5 and across <= 1.8:
                pixels.append(2)
            else:
                pixels.append(0)
    return pixels


def lzw(pixels, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {(i,): i for i in range(clear)}
    next_code, width = end + 1, min_size + 1
    bits, nbits, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    run = (pixels[0],)
    for p in pixels[1:]:
        if run + (p,) in table:
            run = run + (p,)
            continue
        emit(table[run])
        if next_code < 4096:
            table[run + (p,)] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code, width = end + 1, min_size + 1
        run = (p,)
    emit(table[run])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif():
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", SIZE, SIZE, 0xF1, 0, 0)  # global table of 4 colours
    for r, g, b in PALETTE:
        out += bytes((r, g, b))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for i in range(FRAMES):
        out += b"\x21\xF9\x04" + struct.pack("<BHB", 0x04, DELAY, 0) + b"\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        out += b"\x02" + blocks(lzw(frame(i), 2))
    out += b"\x3B"
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "busy.gif", "wb") as f:
        f.write(gif())
