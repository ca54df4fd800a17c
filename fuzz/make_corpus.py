#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into corpus/READER/: small LBM files
of every kind the reader knows (PBM and ILBM, packed and plain, short
palettes, odd chunks); small PNG, PCX, BMP and GIF files of every kind their
readers know, written by netpbm, ImageMagick and ffmpeg and by hand; and
palette files of each kind. corpus/pngcrc/ (the PNG target that mends CRCs)
holds the PNG seeds and PNGs with every ancillary chunk libpng reads."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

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


def small_ppm(path, w, h, colours):
    # At most `colours` colours: k picks one of them.
    data = bytes(((x * 7 + y * 13) % colours * m + c * 50) & 0xFF
                 for y in range(h) for x in range(w) for c, m in enumerate((255 // max(colours - 1, 1), 37, 91)))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + data)


def tool(args, src=None, dst=None):
    with open(src, "rb") if src else open(os.devnull, "rb") as i, open(dst, "wb") as o:
        subprocess.run(args, stdin=i, stdout=o, stderr=subprocess.DEVNULL, check=True)


def bmp(w, h, bpp, rows, table, compression=0, topdown=False, info=40):
    """rows: the pixel bytes as stored (already padded and in file order)."""
    header = struct.pack("<IiiHHIIiiII", info, w, -h if topdown else h, 1, bpp, compression,
                         len(rows), 2835, 2835, len(table) // 4, 0)
    header += bytes(info - 40)
    offset = 14 + info + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + header + table + rows


# A clear corner: a tRNS chunk in a palette PNG, a transparent index in a GIF.
CLEARCORNER = ["-alpha", "set", "-channel", "A", "-fx", "i<8&&j<4?0:1", "+channel"]


def peerseeds(corpus):
    tmp = tempfile.mkdtemp()
    out = lambda reader, name: os.path.join(corpus, reader, name)
    for reader in ("png", "pcx", "bmp", "gif", "palette"):
        os.makedirs(os.path.join(corpus, reader), exist_ok=True)
    im = "convert-im6.q16"
    for colours, w, h in [(2, 33, 9), (16, 40, 25), (200, 48, 30)]:
        ppm = os.path.join(tmp, f"c{colours}.ppm")
        small_ppm(ppm, w, h, colours)
        tool(["pnmtopng"], ppm, out("png", f"pnmtopng-{colours}.png"))
        tool(["ppmtopcx"], ppm, out("pcx", f"ppmtopcx-{colours}.pcx"))
        tool(["ppmtopcx", "-8bit"], ppm, out("pcx", f"ppmtopcx8-{colours}.pcx"))
        tool(["ppmtobmp"], ppm, out("bmp", f"ppmtobmp-{colours}.bmp"))
        tool(["ppmtogif"], ppm, out("gif", f"ppmtogif-{colours}.gif"))
        for name, args in [("im-interlaced.png", ["-interlace", "PNG", "PNG8:"]),
                           ("im-grey2.png", ["-colorspace", "gray", "-depth", "2", "PNG:"]),
                           ("im-rgba16.png", ["-alpha", "on", "-depth", "16", "PNG64:"]),
                           ("im-interlaced.gif", ["-interlace", "GIF", "GIF:"]),
                           ("im-trns.png", [*CLEARCORNER, "PNG8:"]),
                           ("im-transparent.gif", [*CLEARCORNER, "GIF:"]),
                           ("im-rle.bmp", ["-colors", "200", "-compress", "RLE", "BMP3:"]),
                           ("im-v5.bmp", ["BMP:"]), ("im-32.bmp", ["-alpha", "on", "BMP:"]),
                           ("im-16.bmp", ["-define", "bmp:subtype=RGB565", "BMP:"]),
                           ("im.pcx", ["PCX:"])]:
            kind = name.rsplit(".", 1)[1]
            subprocess.run([im, ppm, *args[:-1], args[-1] + out(kind, f"{colours}-{name}")],
                           check=True, stderr=subprocess.DEVNULL)
        tool(["ffmpeg", "-loglevel", "error", "-i", ppm, "-pix_fmt", "pal8", "-f", "gif", "-"],
             None, out("gif", f"ffmpeg-{colours}.gif"))
    # RLE4, top-down and core-header BMPs, which the peers do not write.
    table = bytes(c for i in range(16) for c in (i * 16, 255 - i * 16, i * 5, 0))
    rle4 = bytes([6, 0x12, 0, 3, 0x34, 0x50, 0, 2, 1, 1, 4, 0x77, 0, 0, 8, 0xAB, 0, 1])
    with open(out("bmp", "rle4.bmp"), "wb") as f:
        f.write(bmp(12, 4, 4, rle4, table, compression=2))
    rows = bytes((x + y) % 16 * 0x11 for y in range(5) for x in range(8))
    with open(out("bmp", "topdown4.bmp"), "wb") as f:
        f.write(bmp(16, 5, 4, rows, table, topdown=True))
    core = struct.pack("<IHHHH", 12, 8, 2, 1, 8)
    table3 = bytes(c for i in range(256) for c in (i, i // 2, 255 - i))
    pixels = bytes(range(16))
    with open(out("bmp", "core8.bmp"), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 26 + 768 + 16, 0, 0, 26 + 768) + core + table3 + pixels)
    # Palette files of each kind.
    colours = [(i, 255 - i, (i * 7) & 0xFF) for i in range(256)]
    lines = "".join(f"{r:3d} {g:3d} {b:3d}\tIndex {i}\n" for i, (r, g, b) in enumerate(colours[:20]))
    seeds = {
        "gimp.gpl": ("GIMP Palette\nName: seed\nColumns: 4\n#\n" + lines).encode(),
        "jasc.pal": ("JASC-PAL\r\n0100\r\n16\r\n" +
                     "".join(f"{r} {g} {b}\r\n" for r, g, b in colours[:16])).encode(),
        "riff.pal": b"RIFF" + struct.pack("<I", 4 + 8 + 4 + 64) + b"PAL data" +
                    struct.pack("<IHH", 4 + 64, 0x300, 16) +
                    bytes(c for r, g, b in colours[:16] for c in (r, g, b, 0)),
        "act.act": bytes(c for t in colours for c in t) + struct.pack(">HH", 200, 0xFFFF),
        "six.pal": bytes(c >> 2 for t in colours for c in t),
        "eight.pal": bytes(c for t in colours for c in t),
        "short.pal": bytes([1, 2, 3, 0x80, 0x80, 0x80, 63]),
    }
    for name, data in seeds.items():
        with open(out("palette", name), "wb") as f:
            f.write(data)
    shutil.rmtree(tmp)


def pngchunk(cid, data):
    return struct.pack(">I", len(data)) + cid + data + struct.pack(">I", zlib.crc32(cid + data))


def png(w, h, depth, colour, rows, *extra, interlace=0, idats=1):
    """rows: the filtered scanlines (filter byte first); extra: chunks before IDAT."""
    ihdr = pngchunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))
    data = zlib.compress(b"".join(rows), 9)
    step = (len(data) + idats - 1) // idats
    idat = b"".join(pngchunk(b"IDAT", data[i:i + step]) for i in range(0, len(data), step))
    return b"\x89PNG\r\n\x1a\n" + ihdr + b"".join(extra) + idat + pngchunk(b"IEND", b"")


def adam7rows4(w, h):
    """The scanlines of a 4-bit picture of index (x + y) % 16, in Adam7's seven passes."""
    rows = []
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
                           (1, 0, 2, 2), (0, 1, 1, 2)):
        for y in range(y0, h, dy):
            pixels = [(x + y) % 16 for x in range(x0, w, dx)]
            if not pixels:
                continue
            pixels += [0] * (len(pixels) % 2)
            rows.append(b"\0" + bytes(pixels[i] << 4 | pixels[i + 1] for i in range(0, len(pixels), 2)))
    return rows


def pngcrcseeds(corpus):
    folder = os.path.join(corpus, "pngcrc")
    os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(os.path.join(corpus, "png"))):
        shutil.copy(os.path.join(corpus, "png", name), os.path.join(folder, name))
    w, h = 24, 10
    ancillary = [pngchunk(b"gAMA", struct.pack(">I", 45455)),
                 pngchunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000,
                                               15000, 6000)),
                 pngchunk(b"sBIT", b"\x04\x04\x04"),
                 pngchunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)),
                 pngchunk(b"tIME", struct.pack(">HBBBBB", 2000, 1, 2, 3, 4, 5)),
                 pngchunk(b"tEXt", b"Comment\0seed"),
                 pngchunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"a compressed seed")),
                 pngchunk(b"iTXt", b"Comment\0\0\0en\0\0an international seed"),
                 pngchunk(b"oFFs", struct.pack(">iiB", 3, 4, 0))]
    plte = pngchunk(b"PLTE", bytes(c for i in range(16) for c in (i * 16, 255 - i * 16, i * 5)))
    rows4 = [b"\0" + bytes(((x + y) % 16) << 4 | ((x + y + 1) % 16) for x in range(w // 2))
             for y in range(h)]
    seeds = {
        "palette4-ancillary.png": png(w, h, 4, 3, rows4, *ancillary, plte,
                                      pngchunk(b"tRNS", bytes(range(0, 256, 32))),
                                      pngchunk(b"bKGD", b"\x03"),
                                      pngchunk(b"hIST", bytes(32)),
                                      pngchunk(b"sPLT", b"seed\0\x08" + bytes(6 * 4))),
        "palette4-interlaced-idats.png": png(w, h, 4, 3, adam7rows4(w, h), plte, interlace=1,
                                             idats=3),
        "rgb8-srgb-trns.png": png(w, h, 8, 2, [b"\1" + bytes((x * 9 + c * 40 + y) & 0xFF
                                                            for x in range(w) for c in range(3))
                                               for y in range(h)],
                                  pngchunk(b"sRGB", b"\0"), pngchunk(b"tRNS", bytes(6)),
                                  pngchunk(b"bKGD", bytes(6))),
        "grey16-trns.png": png(w, h, 16, 0, [b"\2" + bytes((x * 11 + y) & 0xFF for x in range(2 * w))
                                             for y in range(h)],
                               pngchunk(b"tRNS", b"\x12\x34"), pngchunk(b"sBIT", b"\x0c")),
        "greyalpha8.png": png(w, h, 8, 4, [b"\3" + bytes((x * 5 + y) & 0xFF for x in range(2 * w))
                                           for y in range(h)]),
        "rgba16-paeth.png": png(w, h, 16, 6, [b"\4" + bytes((x * 3 + y) & 0xFF for x in range(8 * w))
                                              for y in range(h)]),
        "grey1.png": png(w, h, 1, 0, [b"\0" + bytes([0xA5 ^ y, 0x3C, 0xFF]) for y in range(h)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def hexactseeds(corpus):
    colours = [(i, 255 - i, (i * 7) & 0xFF) for i in range(256)]
    table = bytes(c for t in colours for c in t)
    seeds = {
        "hex": {
            "lospec.hex": "".join(f"{r:02x}{g:02x}{b:02x}\n" for r, g, b in colours[:16]).encode(),
            "crlf-hash.hex": "".join(f"#{r:02X}{g:02X}{b:02X}\r\n" for r, g, b in colours[:5]).encode(),
            "bom-blank.hex": b"\xef\xbb\xbf ff0000\n\n\t00ff00 \n0000ff",
            "full.hex": "".join(f"{r:02x}{g:02x}{b:02x}\n" for r, g, b in colours).encode(),
        },
        "act": {
            "plain.act": table,
            "counted.act": table[:48] + bytes(720) + struct.pack(">HH", 16, 0xFFFF),
            "transparent.act": table + struct.pack(">HH", 256, 3),
            "zero-count.act": table + struct.pack(">HH", 0, 0xFFFF),
        },
    }
    for reader, files in seeds.items():
        os.makedirs(os.path.join(corpus, reader), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(corpus, reader, name), "wb") as f:
                f.write(data)


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    folder = os.path.join(corpus, "lbm")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name + ".lbm"), "wb") as f:
            f.write(data)
    peerseeds(corpus)
    pngcrcseeds(corpus)
    hexactseeds(corpus)


if __name__ == "__main__":
    main()
