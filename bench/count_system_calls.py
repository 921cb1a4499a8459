#!/usr/bin/env python3
"""The system calls of keys at the command menu, counted with strace.

Usage: bench/count_system_calls.py [GAME] [KEYS]

A local call of GAME (build/sabrewake unless given) in a scratch game
directory: a first call enrols a player, who is then given $100,000 on
board; a second call, under strace -f, goes to the menu, waits, types KEYS
(default "gb1\\r", one gun bought) a key every 0.3 s, waits, and quits.
Prints the system calls made from the first of the keys until 0.6 s after
the last (the trade's answer and the next menu), by name, and the files
they looked at. Compare with KEYS "z", which changes nothing.
"""
import collections
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
game = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "sabrewake")
keys = sys.argv[2].encode().decode("unicode_escape") if len(sys.argv) > 2 else "gb1\r"

directory = tempfile.mkdtemp(prefix="sabr-syscalls-")
window = []


def drop_file():
    lines = ["Test BBS", "Sysop", "Person", "COM0", "38400 BAUD,N,8,1", "", "John", "Smith", "Springfield", "0",
             "100", "60"]
    with open(os.path.join(directory, "DORINFO1.DEF"), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def real48(value):
    mantissa, exponent = math.frexp(value)  # value = mantissa * 2^exponent, 0.5 <= mantissa < 1
    fraction = round((mantissa * 2 - 1) * (1 << 39))
    return bytes([exponent - 1 + 129]) + fraction.to_bytes(5, "little")


def play(script, trace=None):
    command = [game] if not trace else ["strace", "-f", "-ttt", "-o", trace, game]
    call = subprocess.Popen(command, cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin", "TZ": "UTC", "LANG": "C"})
    for key, wait in script:
        time.sleep(wait)
        if key is None:
            window.append(time.time())
            continue
        try:
            call.stdin.write(key.encode("latin-1"))
            call.stdin.flush()
        except BrokenPipeError:
            pass
    time.sleep(0.5)
    try:
        call.stdin.close()
    except BrokenPipeError:
        pass
    call.wait(timeout=20)


try:
    drop_file()
    play([("\r", 0.5), ("Fresh\r", 0.3), ("Ship\r", 0.3), ("n", 0.3), ("q", 0.3), ("n", 0.3), ("\r", 0.3)])
    users = os.path.join(directory, "SABR.usr")
    with open(users, "r+b") as f:
        f.seek(86)  # GoldOnBoard
        f.write(real48(100000.0))
    trace = os.path.join(directory, "trace")
    play([("\r", 0.5), ("n", 0.3), (None, 0.6)] + [(key, 0.3) for key in keys] +
         [(None, 0.6), ("q", 0.1), ("n", 0.3), ("\r", 0.3)], trace)
    calls = collections.Counter()
    files = collections.Counter()
    for line in open(trace):
        found = re.match(r"\d+\s+(\d+\.\d+)\s+(\w+)\((.*)", line)
        if not found or not window[0] <= float(found.group(1)) <= window[1]:
            continue
        calls[found.group(2)] += 1
        name = re.search(r'"([^"]*)"', found.group(3))
        if name and name.group(1):
            files[found.group(2) + " " + name.group(1)] += 1
    print(f"{sum(calls.values())} system calls for {keys!r}")
    for name, count in calls.most_common():
        print(f"  {count:4}  {name}")
    print("on the files:")
    for name, count in files.most_common():
        print(f"  {count:4}  {name}")
finally:
    shutil.rmtree(directory, ignore_errors=True)
