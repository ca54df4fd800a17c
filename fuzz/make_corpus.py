#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: small LBM files of every kind the
reader knows (PBM and ILBM, packed and plain, short palettes, odd chunks)."""
import os
import struct
import sys

W, H = 320, 200


def chunk(cid, data, size=None):
    body = cid + struct.pack(">I", len(data) if size is None else size) + data
    return body + (b"\0" if len(data) % 2 else b"")


def bmhd(planes, compression, size=20):
    fields = struct.pack(">HHhhBBBBHBBhh", W, H, 0, 0, planes, 0, compression, 0, 0, 10, 11, W, H)
    return chunk(b"BMHD", fields[:size], size)


def form(kind, *chunks):
    data = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(data)) + data


def cmap(entries):
    return chunk(b"CMAP", bytes((i * 37 + c * 91) & 0xFF for i in range(entries) for c in range(3)))


def pack(row):
    out, i = bytearray(), 0
    while i < len(row):
        n = 1
        while i + n < len(row) and n < 128 and row[i + n] == row[i]:
            n += 1
        if n > 1:
            out += bytes([(257 - n) & 0xFF, row[i]])
        else:
            while i + n < len(row) and n < 128 and row[i + n] != row[i + n - 1]:
                n += 1
            out += bytes([n - 1]) + bytes(row[i:i + n])
        i += n
    return bytes(out)


def pixel(x, y):
    return (x // 40 + y // 25 * 8) & 0xFF


def pbmrows():
    return [bytes(pixel(x, y) for x in range(W)) for y in range(H)]


def planerows(planes):
    rows = []
    for y in range(H):
        for k in range(planes):
            bits = [(pixel(x, y) >> k) & 1 for x in range(W)]
            rows.append(bytes(sum(bits[8 * j + b] << (7 - b) for b in range(8)) for j in range(W // 8)))
    return rows


def seeds():
    packed = b"".join(pack(r) for r in pbmrows())
    plain = b"".join(pbmrows())
    yield "pbm-rle", form(b"PBM ", bmhd(8, 1), cmap(256), chunk(b"BODY", packed))
    yield "pbm-plain-cut", form(b"PBM ", bmhd(8, 0), cmap(256), chunk(b"BODY", plain))[:3000]
    yield "pbm-thumbnail", form(b"PBM ", bmhd(8, 1), cmap(256), chunk(b"TINY", b"\1\2\3"),
                                chunk(b"BODY", packed))
    yield "pbm-short-cmap", form(b"PBM ", bmhd(8, 1), cmap(5), chunk(b"BODY", packed))
    yield "pbm-cmap-empty", form(b"PBM ", bmhd(8, 1), cmap(0), chunk(b"BODY", packed))
    yield "pbm-bmhd10", form(b"PBM ", bmhd(8, 1, 10), cmap(256), chunk(b"BODY", packed))
    yield "pbm-codes", form(b"PBM ", bmhd(8, 1), cmap(4), chunk(b"BODY", b"\x80\x00\x07\xff\x05\x81\xaa\x7f"))
    yield "pbm-huge-sizes", form(b"PBM ", bmhd(8, 1), chunk(b"CMAP", b"\x10" * 6, 0xFFFFFFFF),
                                 chunk(b"BODY", packed[:500], 0xFFFFFFFF))
    for planes in (1, 4, 8):
        rows = planerows(planes)
        camg = chunk(b"CAMG", b"\0\0\0\0")
        yield f"ilbm{planes}-rle", form(b"ILBM", bmhd(planes, 1), camg, cmap(1 << planes),
                                        chunk(b"BODY", b"".join(pack(r) for r in rows)))
    yield "ilbm8-plain-cut", form(b"ILBM", bmhd(8, 0), cmap(256), chunk(b"BODY", b"".join(planerows(8))))[:3000]
    yield "ilbm-planes0", form(b"ILBM", bmhd(0, 1), cmap(2), chunk(b"BODY", b"\x81\x00"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name + ".lbm"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
