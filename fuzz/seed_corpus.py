#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora from the tests' own data.

Every C++ string literal in tests/ (raw or escaped, adjacent pieces joined) that is a JSON
object or array seeds the JSON targets, together with the demo back end's seed files; HTTP
dates found in the tests seed the date parser; fuzz/corpus/<target>/ adds hand-written seeds.
Usage: seed_corpus.py <repository root> <output folder>
"""
import hashlib
import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])

JSON_TARGETS = ["json", "login_answer", "error_text", "order_readers", "marketplace_order",
                "menu_sync_page", "update_manifest", "inventory_records", "receipt_readers",
                "catalog_exports", "dashboard_offers", "settings_records",
                "engagement_records", "delivery_records"]
ALL_TARGETS = JSON_TARGETS + ["http_date", "loopback_request", "map_callback"]

literal = re.compile(r'R"([^()\s\\]{0,16})\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
between = re.compile(r'(?:\s|//[^\n]*\n|/\*.*?\*/)*\Z', re.S)
escapes = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", '"': '"', "\\": "\\", "'": "'"}


def unescape(text):
    return re.sub(r"\\(x[0-9a-fA-F]{2}|.)",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1).startswith("x")
                  else escapes.get(m.group(1), m.group(1)), text)


def literals(source):
    """Adjacent literals joined, as the compiler joins them."""
    joined, last_end = None, None
    for m in literal.finditer(source):
        piece = m.group(2) if m.group(2) is not None else unescape(m.group(3))
        if joined is not None and between.match(source[last_end:m.start()]):
            joined += piece
        else:
            if joined is not None:
                yield joined
            joined = piece
        last_end = m.end()
    if joined is not None:
        yield joined


def write(target, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


json_seeds, dates = set(), set()
for path in sorted((root / "tests").rglob("*.cpp")):
    for text in literals(path.read_text(encoding="utf-8", errors="replace")):
        stripped = text.strip()
        if stripped[:1] in "{[":
            try:
                json.loads(stripped)
            except ValueError:
                continue
            json_seeds.add(text.encode("utf-8"))
        elif re.search(r"\b(GMT|Mon|Tue|Wed|Thu|Fri|Sat|Sun)\b", text) and re.search(r"\d\d:\d\d:\d\d", text):
            dates.add(text.encode("utf-8"))
for path in sorted((root / "tools" / "demo_backend" / "seed").glob("*.json")):
    json_seeds.add(path.read_bytes())

for target in JSON_TARGETS:
    for seed in json_seeds:
        write(target, seed)
for seed in dates:
    write("http_date", seed)
for target in ALL_TARGETS:
    own = root / "fuzz" / "corpus" / target
    if own.is_dir():
        for seed in own.iterdir():
            write(target, seed.read_bytes())
print(f"seeds: {len(json_seeds)} JSON documents, {len(dates)} HTTP dates")
