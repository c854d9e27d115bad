#!/usr/bin/env python3
"""Generate a JSON Lines document and the same records as one JSON array.

Usage: make_lines.py OUTDIR [RECORDS]   (default 10,000,000: about 1 GB each)

Outputs into OUTDIR:
  records.jsonl  one compact record per line, LF line ends
  records.json   the same records as one array, one record a line after "[" and ","

A record is a log line of five nodes: {"id":...,"level":...,"user":...,"msg":...}.
Deterministic (fixed seed).
"""
import os
import random
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "generated"
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
LEVELS = ["debug", "info", "info", "info", "warn", "error"]
WORDS = ["cache", "miss", "request", "served", "in", "ms", "user", "login", "failed",
         "retry", "naïve", "café", "日本語", "\\\"quoted\\\"", "timeout", "upstream"]


def records(rng):
    for i in range(COUNT):
        msg = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 10)))
        yield '{"id":%d,"level":"%s","user":"u%d","msg":"%s"}' % (
            10_000_000_000 + i * 7, rng.choice(LEVELS), rng.randrange(100_000), msg)


def write(path, head, separator, tail):
    rng = random.Random(20261217)
    with open(path, "w", encoding="utf-8") as f:
        f.write(head)
        batch = []
        first = True
        for record in records(rng):
            batch.append(record)
            if len(batch) == 100_000:
                f.write(("" if first else separator) + separator.join(batch))
                first = False
                batch = []
        if batch:
            f.write(("" if first else separator) + separator.join(batch))
        f.write(tail)
    print("%s: %d bytes, %d records" % (path, os.path.getsize(path), COUNT))


def main():
    os.makedirs(OUT, exist_ok=True)
    write(os.path.join(OUT, "records.jsonl"), "", "\n", "\n")
    write(os.path.join(OUT, "records.json"), "[\n", ",\n", "\n]\n")


if __name__ == "__main__":
    main()
