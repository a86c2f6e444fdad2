#!/usr/bin/env python3
# An xwd window dump (ZPixmap, 24 or 32 bits a pixel, true colour) as an RGB
# PNG, with the standard library only. Usage: xwd-to-png.py IN.xwd OUT.png
import struct
import sys
import zlib


def shift_of(mask):
    shift = 0
    while mask and not (mask >> shift) & 1:
        shift += 1
    return shift


def main(source, target):
    data = open(source, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    header_size, pixmap_format, width, height = header[0], header[2], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red, green, blue = header[14], header[15], header[16]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit('xwd-to-png: not a true-colour ZPixmap dump')
    offset = header_size + header[19] * 12
    size = bits_per_pixel // 8
    order = 'little' if byte_order == 0 else 'big'
    shifts = [shift_of(m) for m in (red, green, blue)]
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * size]
        row = bytearray([0])
        for x in range(width):
            pixel = int.from_bytes(line[x * size:(x + 1) * size], order)
            row += bytes(((pixel & m) >> s) & 0xFF for m, s in zip((red, green, blue), shifts))
        rows.append(bytes(row))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b'\x89PNG\r\n\x1a\n' +
           chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
    with open(target + '.part', 'wb') as out:
        out.write(png)
    import os
    os.replace(target + '.part', target)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: xwd-to-png.py IN.xwd OUT.png')
    main(sys.argv[1], sys.argv[2])
