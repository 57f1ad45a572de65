#!/usr/bin/env python3
"""Writes a PNG's pixels as a 32-bit BMP with straight alpha (a version 5
header with BI_BITFIELDS masks, rows top first): the form in which the
toolkit reads skin artwork without starting the system's imaging component.

    png-to-bmp.py SOURCE.png TARGET.bmp

Takes 8-bit RGB and RGBA images without interlacing, which is what the
skins hold; anything else is refused with a message and exit code 1."""
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, compressed = 8, None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            compressed += chunk
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("only 8-bit RGB or RGBA without interlacing (depth %d, colour type %d, interlace %d)"
                         % (depth, colour, interlace))
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(compressed)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                guess = left + up - upper_left
                distances = (abs(guess - left), abs(guess - up), abs(guess - upper_left))
                nearest = left if distances[0] <= distances[1] and distances[0] <= distances[2] else (
                    up if distances[1] <= distances[2] else upper_left)
                line[i] = (line[i] + nearest) & 0xFF
            elif kind != 0:
                raise ValueError("unknown filter %d" % kind)
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def write_bmp(path, width, height, channels, rows):
    pixels = bytearray()
    for line in rows:
        for x in range(width):
            red, green, blue = line[x * channels:x * channels + 3]
            alpha = line[x * channels + 3] if channels == 4 else 255
            pixels += bytes((blue, green, red, alpha))
    header_bytes = 124
    offset = 14 + header_bytes
    info = struct.pack("<IiiHHIIiiII", header_bytes, width, -height, 1, 32, 3, len(pixels), 2835, 2835, 0, 0)
    info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    info += struct.pack("<I", 0x73524742)  # LCS_sRGB
    info += bytes(36 + 12)                 # end points and gammas: unused with sRGB
    info += struct.pack("<IIII", 4, 0, 0, 0)  # LCS_GM_IMAGES, no profile
    with open(path, "wb") as target:
        target.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        write_bmp(sys.argv[2], *read_png(sys.argv[1]))
    except (OSError, ValueError, zlib.error) as error:
        sys.stderr.write("png-to-bmp: %s: %s\n" % (sys.argv[1], error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
