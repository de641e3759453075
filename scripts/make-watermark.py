#!/usr/bin/env python3
"""Writes resources/capture/watermark.png, the capture view's watermark:
the word MIRVEL in white block letters on a see-through dark badge."""
import struct
import sys
import zlib

FONT = {  # 5 by 7 block letters, top row first
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}
WORD, SCALE, PAD, GAP = "MIRVEL", 4, 8, 1
W = PAD * 2 + (len(WORD) * (5 + GAP) - GAP) * SCALE
H = PAD * 2 + 7 * SCALE
BADGE, INK = (20, 20, 20, 110), (255, 255, 255, 230)


def pixel(x, y):
    cx, cy = x - PAD, y - PAD
    if 0 <= cy < 7 * SCALE and cx >= 0:
        col, row = cx // SCALE, cy // SCALE
        letter, dot = divmod(col, 5 + GAP)
        if letter < len(WORD) and dot < 5 and FONT[WORD[letter]][row][dot] == "1":
            return INK
    # Rounded corners of radius PAD.
    rx = min(x, W - 1 - x)
    ry = min(y, H - 1 - y)
    if rx < PAD and ry < PAD and (PAD - rx) ** 2 + (PAD - ry) ** 2 > PAD * PAD:
        return (0, 0, 0, 0)
    return BADGE


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(sys.argv[1] if len(sys.argv) > 1 else "resources/capture/watermark.png", "wb") as f:
    f.write(png)
