# Turns a PNG as rsvg-convert writes it (RGB or RGBA, 8 bits a channel, not interlaced) into the
# 24-bit BMP that the installer's pages take, its transparent parts on white.
# Usage: python3 bmp.py in.png out.bmp
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
at, idat = 8, b""
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at : at + 8])
    body = data[at + 8 : at + 8 + n]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        if depth != 8 or colour not in (2, 6) or interlace:
            sys.exit("bmp.py: only 8-bit RGB or RGBA PNG without interlacing")
        size = 4 if colour == 6 else 3
    elif kind == b"IDAT":
        idat += body
    at += 12 + n
raw = zlib.decompress(idat)
stride = width * size
rows, prev = [], bytearray(stride)
for y in range(height):
    kind = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - size] if x >= size else 0
        b = prev[x]
        c = prev[x - size] if x >= size else 0
        if kind == 1:
            line[x] = (line[x] + a) & 255
        elif kind == 2:
            line[x] = (line[x] + b) & 255
        elif kind == 3:
            line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line

pad = (4 - width * 3 % 4) % 4
pixels = bytearray()
for line in reversed(rows):  # a BMP stores its bottom row first
    for x in range(width):
        r, g, b, alpha = (line[x * size : x * size + size] + b"\xff")[:4]
        pixels += bytes(255 - (255 - v) * alpha // 255 for v in (b, g, r))
    pixels += b"\0" * pad
header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open(sys.argv[2], "wb") as out:
    out.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)))
    out.write(header + pixels)
