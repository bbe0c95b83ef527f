#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora from the tests' own data.

Every C++ string literal in tests/ (raw or escaped, adjacent pieces joined) that is a JSON
object or array seeds the JSON targets, together with the demo back end's seed files; HTTP
dates found in the tests seed the date parser; fuzz/corpus/<target>/ adds hand-written seeds
and fuzz/regressions/<target>/ every input that once made the target fail.

Usage: seed_corpus.py <repository root> <output folder> [--replay]
  Without --replay: one folder of seeds per target, for libFuzzer, and json.dict: the JSON
  targets' dictionary (fuzz/json.dict and every object key the seeds hold).
  With --replay: the seeds the tests hold are written once (json/, http_date/), and
  <target>.list names every input of that target, one absolute path a line, for the corpus
  replay test (tests/fuzz_replay); stamp is touched last.
"""
import hashlib
import json
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
replay = "--replay" in sys.argv[3:]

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
    path = folder / hashlib.sha1(data).hexdigest()
    # Unchanged seeds keep their files (and times), so a rerun rewrites only what changed.
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)
    return path.resolve()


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


def own_seeds(target):
    """The hand-written seeds and the kept failures of a target, in a stable order."""
    for folder in ("corpus", "regressions"):
        own = root / "fuzz" / folder / target
        if own.is_dir():
            yield from sorted(path for path in own.iterdir() if path.is_file())


def json_keys(value, keys):
    if isinstance(value, dict):
        for key, member in value.items():
            keys.add(key)
            json_keys(member, keys)
    elif isinstance(value, list):
        for member in value:
            json_keys(member, keys)


def dict_entry(text):
    """A libFuzzer dictionary entry: the bytes in double quotes, escaped."""
    escaped = ""
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in '"\\':
            escaped += "\\" + char
        elif 0x20 <= byte < 0x7F:
            escaped += char
        else:
            escaped += "\\x%02X" % byte
    return '"' + escaped + '"'


if replay:
    lists = {target: [] for target in ALL_TARGETS}
    for seed in sorted(json_seeds):
        path = write("json", seed)
        for target in JSON_TARGETS:
            lists[target].append(path)
    for seed in sorted(dates):
        lists["http_date"].append(write("http_date", seed))
    for target in ALL_TARGETS:
        lists[target].extend(path.resolve() for path in own_seeds(target))
        (out / (target + ".list")).write_text("".join(f"{path}\n" for path in lists[target]))
    # A literal that left the tests leaves the replay too.
    listed = {path for paths in lists.values() for path in paths}
    for folder in ("json", "http_date"):
        if (out / folder).is_dir():
            for path in (out / folder).iterdir():
                if path.resolve() not in listed:
                    path.unlink()
    (out / "stamp").write_text("")
else:
    for target in JSON_TARGETS:
        for seed in json_seeds:
            write(target, seed)
    for seed in dates:
        write("http_date", seed)
    for target in ALL_TARGETS:
        for seed in own_seeds(target):
            write(target, seed.read_bytes())
    # Every key the seeds hold: the fuzzer finds the members a reader looks at far sooner.
    keys = set()
    for seed in json_seeds:
        try:
            json_keys(json.loads(seed), keys)
        except ValueError:
            pass
    entries = (root / "fuzz" / "json.dict").read_text().splitlines()
    entries += [dict_entry(json.dumps(key)) for key in sorted(keys) if key]
    (out / "json.dict").write_text("\n".join(entries) + "\n")
print(f"seeds: {len(json_seeds)} JSON documents, {len(dates)} HTTP dates")
