#!/usr/bin/env python3
"""Times two commands by turns, each started straight from here (no shell
between), and prints their median times and the median of the pair ratios.

    pairtime.py ROUNDS 'COMMAND A' 'COMMAND B'

A command is words as a shell splits them, with leading NAME=VALUE settings
and '<FILE' / '>FILE' redirections; standard input is /dev/null and standard
output and error go to /dev/null unless redirected. The time runs from the
spawn to the end of the wait, so it holds the process's start, its run and
its exit, and none of a shell's.
"""
import os
import shlex
import statistics
import sys
import time


def parse(line):
    env = dict(os.environ)
    words = shlex.split(line)
    while words and "=" in words[0] and not words[0].startswith("="):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    stdin, stdout, argv = os.devnull, os.devnull, []
    for word in words:
        if word.startswith("<"):
            stdin = word[1:]
        elif word.startswith(">"):
            stdout = word[1:]
        else:
            argv.append(word)
    return argv, env, stdin, stdout


def run(command):
    argv, env, stdin, stdout = command
    start = time.perf_counter_ns()
    fd_in = os.open(stdin, os.O_RDONLY)
    fd_out = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    fd_err = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, fd_in, 0), (os.POSIX_SPAWN_DUP2, fd_out, 1),
               (os.POSIX_SPAWN_DUP2, fd_err, 2)]
    pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions)
    os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    for fd in (fd_in, fd_out, fd_err):
        os.close(fd)
    return elapsed


def main():
    rounds = int(sys.argv[1])
    a, b = parse(sys.argv[2]), parse(sys.argv[3])
    times_a, times_b, ratios = [], [], []
    for _ in range(rounds):
        ta = run(a)
        tb = run(b)
        times_a.append(ta)
        times_b.append(tb)
        ratios.append(ta / tb)
    print("A %8.2f ms   B %8.2f ms   A/B %.4f" %
          (statistics.median(times_a) / 1e6, statistics.median(times_b) / 1e6,
           statistics.median(ratios)))


main()
