#!/usr/bin/env python3
"""Random runs of the built programs: random files (raw pictures and
palettes of any length, LBM files, mutated ones, odd names, folders,
links, FIFOs), random command lines and keys, and random signals at random
moments. Meant for a sanitizer build (scripts/sanitize.sh builds one).

    fuzz/drive_programs.py BUILD_DIR [--minutes N] [--seed S] [--keep DIR]

Each run is checked for: a sanitizer report, a crash or a status other than
0 and 1, a hang, a control byte on the output (which is no terminal here),
a temporary file left behind by a run that could still run code (anything
but SIGKILL), a FIFO replaced by a file, and, for picture + palette writes,
a new picture beside an old palette or the reverse. Findings are kept in
the --keep folder with what is needed to repeat them.
"""

import argparse
import json
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "lbm")

SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGKILL,
           signal.SIGTSTP]


def randomname(rng, stem=None):
    stem = stem or rng.choice(["pic", "PIC", "Pic", "hero.idle", "a", "out", "art.v2",
                               "x" * rng.randint(60, 250), "bild\u00e4", "sp ace",
                               "ctl\x1b[2J", "bel\x07", "tab\t"])
    ext = rng.choice([".raw", ".RAW", ".pal", ".PAL", ".lbm", ".LBM", "", ".bin", ".Raw",
                      ".lbm.raw", "."])
    return stem + ext


def lbmfixtures():
    try:
        return sorted(f for f in os.listdir(FIXTURES) if f.upper().endswith(".LBM"))
    except OSError:
        return []


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 20)):
        if not data:
            break
        choice = rng.random()
        at = rng.randrange(len(data))
        if choice < 0.6:
            data[at] = rng.randrange(256)
        elif choice < 0.8:
            del data[at:at + rng.randint(1, 64)]
        else:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
    return bytes(data)


def makefiles(rng, work, lbms):
    """A folder of random inputs; returns the names made."""
    names = []
    for _ in range(rng.randint(1, 6)):
        name = randomname(rng)
        path = os.path.join(work, name)
        if os.path.lexists(path):
            continue  # writing into a FIFO made before would wait for a reader
        kind = rng.random()
        try:
            if kind < 0.35:
                size = rng.choice([64000, 64000, 64000, 0, 1, 320, 63999, 64001, 100000,
                                   rng.randint(0, 70000)])
                data = bytes(rng.randrange(256) for _ in range(min(size, 4096)))
                data = (data * (size // max(len(data), 1) + 1))[:size] if data else b""
                open(path, "wb").write(data)
            elif kind < 0.6:
                size = rng.choice([768, 768, 767, 769, 0, 300])
                data = bytes(rng.choice([rng.randrange(64), 0x80]) for _ in range(size))
                open(path, "wb").write(data)
            elif kind < 0.8 and lbms:
                data = open(os.path.join(FIXTURES, rng.choice(lbms)), "rb").read()
                if rng.random() < 0.5:
                    data = mutate(rng, data)
                open(path, "wb").write(data)
            elif kind < 0.87:
                os.mkdir(path)
            elif kind < 0.94:
                target = rng.choice(names) if names else "missing"
                os.symlink(target, path)
            else:
                os.mkfifo(path)
            names.append(name)
        except OSError:
            pass
    return names


def commandline(rng, names):
    program = rng.choice(["morva", "morva", "morva", "nivar", "nivarp"])
    files = names + [randomname(rng)]
    if program == "morva":
        switches = ["/O", "/OS", "/OSG", "/OSB", "/OP", "/OPM", "/M:0", "/M:17", "/M:255",
                    "/M:256", "/R:3", "/RG:1", "/RB:40", "/R:0", "/C", "/CC", "/CA", "/CCAM",
                    "/LBM", "/LBMU", "/RAW", "/?", "/U", "/UQ", "-o", "/x", "/M:", "/R:-1",
                    "--help", "--version", "-h", "/\x1b[?1049h"]
        most = 4
    else:
        switches = ["-16", "-8", "-32", "-1", "-320", "-200", "-0", "-321", "-5", "-V", "-v",
                    "-B", "-BV", "-bv", "-x", "/16", "--help", "--version", "-\x1b]2;x\x07"]
        most = 6
    args = []
    for _ in range(rng.randint(0, most)):
        args.append(rng.choice(files) if rng.random() < 0.45 else rng.choice(switches))
    if rng.random() < 0.1:
        args.append(rng.choice(files))  # one too many now and then
    return program, args


def keys(rng):
    return rng.choice([b"", b"y", b"yy", b"yyy", b"n", b"N", b"\x1b", b"x", b"y\n",
                       b"\x1b" * rng.randint(1, 5000), bytes(rng.randrange(256)
                                                           for _ in range(rng.randint(0, 64)))])


def snapshot(work):
    """Every entry with its kind and content, for before/after comparisons."""
    result = {}
    for name in os.listdir(work):
        path = os.path.join(work, name)
        st = os.lstat(path)
        if stat.S_ISREG(st.st_mode):
            result[name] = ("file", open(path, "rb").read())
        elif stat.S_ISFIFO(st.st_mode):
            result[name] = ("fifo", b"")
        elif stat.S_ISLNK(st.st_mode):
            result[name] = ("link", os.readlink(path).encode())
        else:
            result[name] = ("other", b"")
    return result


def istemporary(name, before):
    # ReplacingFile's temporaries: "." + target + "." + six characters.
    return name.startswith(".") and name not in before and len(name) > 8 and name[-7] == "."


class Driver:
    def __init__(self, build, keep, rng):
        build = os.path.abspath(build)
        self.bins = {"morva": os.path.join(build, "morva", "morva"),
                     "nivar": os.path.join(build, "nivar", "nivar"),
                     "nivarp": os.path.join(build, "nivar", "nivarp")}
        self.keep = keep
        self.rng = rng
        self.lbms = lbmfixtures()
        self.stats = {"runs": 0, "signalled": 0, "sigkill": 0, "pairruns": 0,
                      "pairkilled": 0, "pairmixed": 0, "pairmixedsigkill": 0,
                      "fifowaits": 0, "findings": 0, "status": {}}
        self.findings = []

    def finding(self, kind, work, record):
        self.stats["findings"] += 1
        folder = os.path.join(self.keep, "finding%04d" % self.stats["findings"])
        try:
            shutil.copytree(work, os.path.join(folder, "files"), symlinks=True,
                            ignore_dangling_symlinks=True)
        except shutil.Error:
            pass  # FIFOs are not copied; the rest is
        record = dict(record, kind=kind)
        with open(os.path.join(folder, "run.json"), "w") as f:
            json.dump(record, f, indent=1, default=repr)
        self.findings.append((kind, record.get("program"), record.get("args")))
        print("FINDING %s: %s %r" % (kind, record.get("program"), record.get("args")),
              flush=True)

    def execute(self, work, program, args, stdin, env, killat, sig):
        fifos = []
        for name in os.listdir(work):
            path = os.path.join(work, name)
            if stat.S_ISFIFO(os.lstat(path).st_mode):
                fifos.append(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
        # Keys from a file: a retried communicate() would not send them.
        keysfile = tempfile.TemporaryFile()
        keysfile.write(stdin)
        keysfile.seek(0)
        process = subprocess.Popen([self.bins[program]] + args, cwd=work, env=env,
                                   stdin=keysfile, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        keysfile.close()
        signalled = False
        try:
            if killat is not None:
                try:
                    out, err = process.communicate(timeout=killat)
                except subprocess.TimeoutExpired:
                    try:
                        os.kill(process.pid, sig)
                        signalled = True
                        if sig == signal.SIGTSTP:
                            time.sleep(0.01)
                            os.kill(process.pid, signal.SIGCONT)
                    except ProcessLookupError:
                        pass
                    out, err = process.communicate(timeout=20)
            else:
                out, err = process.communicate(timeout=10)
            hung = False
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            hung = True
        finally:
            for fd in fifos:
                try:
                    while os.read(fd, 65536):
                        pass
                except OSError:
                    pass
                os.close(fd)
        return process.returncode, out, err, hung, signalled

    def one(self, work):
        rng = self.rng
        pair = rng.random() < 0.25
        if pair:
            # A picture and palette written over old ones: both old or both new after.
            picture = bytes(rng.randrange(256) for _ in range(64000))
            palette = bytes(rng.randrange(64) for _ in range(768))
            open(os.path.join(work, "src.raw"), "wb").write(picture)
            open(os.path.join(work, "src.pal"), "wb").write(palette)
            open(os.path.join(work, "dst.raw"), "wb").write(b"old picture")
            open(os.path.join(work, "dst.pal"), "wb").write(b"old palette")
            program, args, stdin = "morva", ["src.raw", "/RAW", "dst.raw"], b"yy"
            names = ["src.raw", "dst.raw"]
        else:
            names = makefiles(rng, work, self.lbms)
            program, args = commandline(rng, names)
            stdin = keys(rng)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VGA13H_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["VGA13H_DISPLAY"] = rng.choice(["none"] * 8 + ["terminal", "bogus"])
        if rng.random() < 0.1:
            env["VGA13H_SNAPSHOT"] = os.path.join(work, "shots")
        env["ASAN_OPTIONS"] = "exitcode=99:detect_leaks=1:abort_on_error=0"
        env["UBSAN_OPTIONS"] = "exitcode=99:print_stacktrace=1"
        killat, sig = None, None
        if rng.random() < (0.7 if pair else 0.2):
            killat = rng.uniform(0, 0.08)
            sig = rng.choice(SIGNALS)
        before = snapshot(work)
        status, out, err, hung, signalled = self.execute(work, program, args, stdin, env,
                                                          killat, sig)
        self.stats["runs"] += 1
        self.stats["status"][str(status)] = self.stats["status"].get(str(status), 0) + 1
        if signalled:
            self.stats["signalled"] += 1
            if sig == signal.SIGKILL:
                self.stats["sigkill"] += 1
        record = {"program": program, "args": args, "stdin": stdin, "env":
                  {k: v for k, v in env.items() if k.startswith("VGA13H_")},
                  "signal": sig if signalled else None, "killat": killat, "status": status,
                  "out": out[-2000:], "err": err[-4000:]}
        text = err.decode("utf-8", "replace")
        if "Sanitizer" in text or "runtime error:" in text or status == 99:
            self.finding("sanitizer", work, record)
        elif hung and any(kind == "fifo" for kind, _ in before.values()):
            # A FIFO read as a source waits for a writer, as with any tool.
            self.stats["fifowaits"] += 1
        elif hung:
            self.finding("hang", work, record)
        elif status not in (0, 1) and not (signalled and status == -sig):
            self.finding("status %d" % status, work, record)
        if signalled and sig == signal.SIGTSTP and "Can't create target file" in text:
            # Stopped and continued, a write must go on as if nothing happened
            # (unless the target could not be written anyway: checked by rerunning).
            again = self.execute(work, program, args, stdin, env, None, None)
            if "Can't create target file" not in again[2].decode("utf-8", "replace"):
                self.finding("a stop broke a write", work, record)
        if b"\x1b" in out or b"\x07" in out or b"\x1b" in err or b"\x07" in err:
            self.finding("control byte on the output", work, record)
        after = snapshot(work)
        if not (signalled and sig == signal.SIGKILL):
            left = [n for n in after if istemporary(n, before)]
            if left:
                self.finding("temporary file left: %r" % left, work, record)
        for name, (kind, _) in before.items():
            if kind == "fifo" and after.get(name, ("gone",))[0] != "fifo":
                self.finding("FIFO %r replaced" % name, work, record)
        if pair:
            self.stats["pairruns"] += 1
            if signalled:
                self.stats["pairkilled"] += 1
            newpic = after.get("dst.raw", ("", b""))[1] == picture
            newpal = after.get("dst.pal", ("", b""))[1] == palette
            if newpic != newpal:
                if signalled and sig == signal.SIGKILL:
                    self.stats["pairmixedsigkill"] += 1
                else:
                    self.stats["pairmixed"] += 1
                    self.finding("picture and palette parted", work, record)

    def run(self, minutes):
        end = time.time() + minutes * 60
        last = time.time()
        while time.time() < end:
            work = tempfile.mkdtemp(prefix="drive-")
            try:
                self.one(work)
            finally:
                shutil.rmtree(work, ignore_errors=True)
            if time.time() - last > 60:
                last = time.time()
                print(json.dumps(self.stats), flush=True)
        print(json.dumps(self.stats), flush=True)
        return self.stats


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--minutes", type=float, default=1)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", default="drive-findings")
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    print("seed", seed, flush=True)
    os.makedirs(options.keep, exist_ok=True)
    stats = Driver(options.build, options.keep, random.Random(seed)).run(options.minutes)
    return 1 if stats["findings"] else 0


if __name__ == "__main__":
    sys.exit(main())
