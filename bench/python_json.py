#!/usr/bin/env python3
"""The same work with Python's json module, for comparison: load and dump the data bank, and
(with --history) load the whole history, add a snapshot and dump it again."""

import json
import pathlib
import resource
import statistics
import sys
import time

folder = pathlib.Path(sys.argv[1])
bank_file = folder / "data_bank_施肥.txt"
history_file = folder / "data_bank_施肥备份.txt"


def median(fn, n=5):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


bank = None


def load():
    global bank
    with open(bank_file, encoding="utf-8") as f:
        bank = json.load(f)


def dump():
    with open(folder / "python-dump.txt", "w", encoding="utf-8") as f:
        json.dump(bank, f)


print(f"python json.load  data bank   {median(load) * 1000:9.1f} ms")
print(f"python json.dump  data bank   {median(dump) * 1000:9.1f} ms")
(folder / "python-dump.txt").unlink()
if "--history" in sys.argv:
    def backup():
        with open(history_file, encoding="utf-8") as f:
            history = json.load(f)
        history["2099-01-01T00:00:00"] = bank
        with open(folder / "python-history.txt", "w", encoding="utf-8") as f:
            json.dump(history, f)

    print(f"python backup (load+dump history) {median(backup, 1) * 1000:9.1f} ms")
    (folder / "python-history.txt").unlink()
else:
    print("python backup (load+dump history): skipped, pass --python-history (needs several GB)")
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"python peak memory            {peak:9.1f} MB")
