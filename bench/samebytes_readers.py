#!/usr/bin/env python3
"""Runs two builds of the three programs on the same command lines about
reading and writing (every reader's notes and refusals: the fixtures, the
fuzz seeds, cut and empty files, raw pictures of odd sizes, palettes of
every kind, standard input, views) and compares what they print, their
status and every file they leave: a change that must keep behaviour as it
was is checked against the build before it.
  bench/samebytes_readers.py REPOSITORY OLD_BUILD NEW_BUILD"""
import hashlib, os, shutil, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

root = os.path.realpath(sys.argv[1])  # repository with fixtures/ and fuzz/
old, new = os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])  # build folders
work = tempfile.mkdtemp(prefix="pui-cmp-")
inputs = os.path.join(work, "inputs")
os.makedirs(inputs)

def put(name, data):
    with open(os.path.join(inputs, name), "wb") as f:
        f.write(data)
    return name

def read(path):
    with open(path, "rb") as f:
        return f.read()

sources = []   # names in inputs/ of picture sources
palettes = []  # names in inputs/ of palette files
ext = {"bmp": "BMP", "gif": "GIF", "lbm": "LBM", "pcx": "PCX", "png": "PNG", "pngcrc": "PNG"}
for d in ["formats", "lbm", "truecolor"]:
    for f in sorted(os.listdir(os.path.join(root, "fixtures", d))):
        p = os.path.join(root, "fixtures", d, f)
        if os.path.isfile(p) and not f.endswith((".txt", ".md", ".py")):
            sources.append(put(f"{d}_{f}", read(p)))
for reader, e in ext.items():
    for i, f in enumerate(sorted(os.listdir(os.path.join(root, "fuzz/corpus", reader)))):
        data = read(os.path.join(root, "fuzz/corpus", reader, f))
        sources.append(put(f"c_{reader}{i}.{e}", data))
        # the same bytes under another name: the content decides
        sources.append(put(f"c_{reader}{i}_named.raw", data))
        sources.append(put(f"c_{reader}{i}_as.GIF" if e != "GIF" else f"c_{reader}{i}_as.PNG", data))
# cut files of every format
for f in ["formats_astronaut.pnmtopng.png", "formats_astronaut.im.gif", "formats_astronaut.im.pcx",
          "formats_astronaut.ffmpeg.bmp", "lbm_astronaut.grafx2-pbm.LBM",
          "lbm_astronaut16.ppmtoilbm-map-rle.LBM"]:
    if not os.path.exists(os.path.join(inputs, f)):
        continue
    data = read(os.path.join(inputs, f))
    base, e = f.rsplit(".", 1)
    for n in [0, 1, 7, 8, 12, 13, 30, 54, 100, 128, 500, len(data) // 2, len(data) - 1]:
        sources.append(put(f"cut{n}_{base}.{e}", data[:n]))
for e in ["LBM", "PNG", "PCX", "BMP", "GIF", "RAW", "lbm"]:
    sources.append(put(f"empty.{e}", b""))
# raw pictures of odd sizes, with palettes
pal = read(os.path.join(root, "fixtures/pics/astronaut.PAL"))
pic = read(os.path.join(root, "fixtures/pics/astronaut.RAW"))
for n in [1, 319, 320, 321, 40000, 64000, 64001, 128000, 320 * 8192, 320 * 8192 + 1]:
    data = (pic * (n // len(pic) + 1))[:n]
    sources.append(put(f"raw{n}.RAW", data))
    put(f"raw{n}.PAL", pal)
sources.append(put("nopal.RAW", pic))
put("GAME.PAL", read(os.path.join(root, "fixtures/pics/astronaut64.PAL")))
for f in sorted(os.listdir(os.path.join(root, "fixtures/pics"))):
    data = read(os.path.join(root, "fixtures/pics", f))
    put(f"pics_{f}", data)
    if f.endswith(".PAL"):
        palettes.append(f"pics_{f}")
    elif f.endswith(".RAW"):
        sources.append(f"pics_{f}")
for reader, e in {"act": "act", "hex": "hex", "palette": "pal"}.items():
    for i, f in enumerate(sorted(os.listdir(os.path.join(root, "fuzz/corpus", reader)))):
        data = read(os.path.join(root, "fuzz/corpus", reader, f))
        palettes.append(put(f"p_{reader}{i}.{e}", data))
        palettes.append(put(f"p_{reader}{i}_gpl.gpl", data))
for n in [0, 1, 5, 767, 768, 769, 772, 773]:
    palettes.append(put(f"len{n}.PAL", (pal * 2)[:n]))
palettes.append(put("eight.PAL", bytes((i * 7) % 256 for i in range(768))))
palettes.append(put("hexlines.PAL", b"ff0000\n00ff00\n#0000ff\n"))
palettes += [s for s in sources if s.startswith(("formats_", "truecolor_", "cut", "c_png0", "c_bmp1"))]

cases = []  # (program, args, stdin)
for s in sources:
    for args in [[s, "/?"], [s, "/RAW"], [s, "/PNG", "OUT"], [s, "/LBM", "OUT"], [s, "/LBMU", "OUT"],
                 [s, "GAME.PAL", "/F", "OUT.BMP"], [s, "/O"], [s, "/K:3", "/GIF", "OUT"],
                 [s, "/GPL", "OUTP"], [s, "OUT.PAL", "/S"]]:
        cases.append(("morva", args, None))
    for args in [[s, "OUT", "-16", "-16"], [s, "OUT.C", "-8", "-8", "-U"], [s, "-Y"]]:
        cases.append(("nivar", args, None))
    cases.append(("nivarp", [s, "OUT", "-32", "-8"], None))
for p in palettes:
    cases.append(("morva", ["nopal.RAW", p, "/?"], None))
    cases.append(("morva", [p, "/?"], None))
    cases.append(("morva", ["formats_astronaut.pnmtopng.png", p, "/FD", "OUT.PNG"], None))
    cases.append(("nivar", ["nopal.RAW", p, "-16", "-16", "-B"], None))
    cases.append(("nivar", ["nopal.RAW", p], None))
for s in ["formats_astronaut.pnmtopng.png", "c_gif1.GIF", "cut13_formats_astronaut.im.gif", "raw320.RAW",
          "empty.PNG", "lbm_astronaut.grafx2-pbm.LBM"]:
    cases.append(("nivar", ["-", "OUT", "-16", "-16"], s))
    cases.append(("nivar", ["-", "-", "-16", "-16"], s))
long = "a" * 300 + ".png"
for args in [[long, "/O"], ["formats_astronaut.pnmtopng.png", "/PNG", long], ["missing.png", "/O"],
             ["raw64000.RAW", "/O", "OUT.JPG"], ["raw64000.RAW", "/PNG", "OUT.GPL"], ["raw64000.RAW", "/O", "OUT.ACO"],
             ["raw64000.RAW", "missing.pal", "/F"],
             ["formats_astronaut.pnmtopng.png", "formats_astronaut.im.gif", "OUT.PAL", "/S:16-255"],
             ["formats_astronaut.pnmtopng.png", "formats_astronaut.im.gif", "/CA"]]:
    cases.append(("morva", args, None))
for s in sources[::7]:
    cases.append(("nivar", [s, "NOYES"], None))
    cases.append(("nivar", [s, "-16", "-16", "-B", "NOYES"], None))
    cases.append(("morva", [s, "NOYES"], None))
    cases.append(("nivar", [s, "OUT", "-16", "-16", "NOYES"], None))
cases.append(("nivar", [long, "OUT", "-16", "-16"], None))
cases.append(("nivar", ["missing.png", "OUT", "-16", "-16"], None))

def snapshot(d):
    out = {}
    for dirpath, _, files in os.walk(d):
        for f in files:
            p = os.path.join(dirpath, f)
            rel = os.path.relpath(p, d)
            if os.path.islink(p):
                out[rel] = "link"
            else:
                out[rel] = hashlib.sha1(read(p)).hexdigest()
    return out

def runone(i):
    prog, args, stdin = cases[i]
    results = []
    for build in (old, new):
        d = os.path.join(work, f"case{i}_{'old' if build == old else 'new'}")
        os.makedirs(d)
        needed = set(a for a in args if os.path.exists(os.path.join(inputs, a)))
        for a in list(needed):
            if a.endswith(".RAW"):
                needed.add(a[:-4] + ".PAL")
        needed.add("GAME.PAL")
        for a in needed:
            if os.path.exists(os.path.join(inputs, a)):
                shutil.copy(os.path.join(inputs, a), d)
        before = snapshot(d)
        binary = os.path.join(build, "morva/morva" if prog == "morva" else "nivar/" + prog)
        env = dict(os.environ, VGA13H_DISPLAY="none")
        inp = read(os.path.join(inputs, stdin)) if stdin else b"yyyyyyyy"
        extra = ["/Y"] if prog == "morva" else ["-Y"]
        if "NOYES" in cases[i][1]:
            args = [a for a in cases[i][1] if a != "NOYES"]
            extra = []
        try:
            p = subprocess.run([binary] + args + extra, cwd=d, input=inp, capture_output=True,
                               timeout=120, env=env)
            r = (p.returncode, p.stdout, p.stderr, snapshot(d))
        except subprocess.TimeoutExpired:
            r = ("timeout", b"", b"", {})
        shutil.rmtree(d)
        results.append(r)
    return i, results[0] == results[1], results

import collections
kinds = collections.Counter()
def classify(r):
    text = (r[1] + r[2]).decode("utf-8", "replace")
    for pat in ["read as one", "true-color picture", "Decoding", "Encoding", "is not a valid", "Can't read palette file",
                "Can't read", "Not enough memory", "too long", "of a palette file", "not written", "its palette is read",
                "Couldn't open palette", "Couldn't open file", "is not found", "Standard input holds", "complete.",
                "Can't create target file", "rrggbb lines", "8-bit components", "Replace?", "has no color in use"]:
        if pat in text:
            kinds[pat] += 1
    kinds["status %s" % r[0]] += 1
same = differ = 0
with ThreadPoolExecutor(max_workers=6) as ex:
    for i, ok, results in ex.map(runone, range(len(cases))):
        classify(results[1])
        if ok:
            same += 1
        else:
            differ += 1
            print("DIFFER:", cases[i])
            for k, name in enumerate(["status", "stdout", "stderr", "files"]):
                if results[0][k] != results[1][k]:
                    print("  ", name, "old:", repr(results[0][k])[:300])
                    print("  ", name, "new:", repr(results[1][k])[:300])
for k, v in sorted(kinds.items()):
    print(f"{v:6d}  {k}")
print(f"{same} same, {differ} differ, of {len(cases)} command lines")
shutil.rmtree(work)
