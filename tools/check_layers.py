#!/usr/bin/env python3
"""Fails when a source file of the console includes a file from a higher layer, or when the
top folders include one another in a circle. ARCHITECTURE.md ("Layers") explains the table.

Usage: tools/check_layers.py [repository root]
"""
import os
import re
import sys

# Lowest first. A file may include its own folder and any folder listed before it.
# (library folder, top folder; "" is the library folder itself)
LAYERS = [
    ("src/engine", ""),
    ("src/core", ""),
    ("src/core", "platform"),
    ("src/core", "utils"),
    ("src/core", "models"),
    ("src/core", "api"),
    ("src/core", "services"),
    ("src/core", "screen_models"),
    ("src/app", "theme"),
    ("src/app", "navigation"),
    ("src/app", "widgets"),
    ("src/app", "screens"),
    ("src/app", "app"),
    ("src/app", ""),
]

# Folders that stay out of includes below their floor even where the order allows them.
FORBIDDEN = {
    # The theme is told its settings; it reads no service and calls no endpoint.
    ("src/app", "theme"): {("src/core", "services"), ("src/core", "api"), ("src/core", "screen_models")},
}

# Where quoted includes are looked up after the including file's own folder.
INCLUDE_ROOTS = ["src/core", "src/app", "src"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(path):
    """(library, top folder) of a repository-relative path, or None outside the layers."""
    for library in ("src/core", "src/app", "src/engine"):
        if path.startswith(library + "/"):
            rest = path[len(library) + 1:]
            if library == "src/engine":
                return (library, "")
            return (library, rest.split("/")[0] if "/" in rest else "")
    return None


def name(layer):
    library, folder = layer
    return library + ("/" + folder if folder else "")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rank = {layer: i for i, layer in enumerate(LAYERS)}
    # Every file under src/, so an include is resolved without touching the disk again.
    known = set()
    for folder, _, files in os.walk(os.path.join(root, "src")):
        known.update(os.path.join(folder, file) for file in files)
    problems = []
    edges = {}
    for library in ("src/core", "src/app"):
        for folder, _, files in os.walk(os.path.join(root, library)):
            for file in sorted(files):
                if not file.endswith((".cpp", ".h")):
                    continue
                full = os.path.join(folder, file)
                source = os.path.relpath(full, root)
                here = layer_of(source)
                if here not in rank:
                    problems.append(f"{source}: folder {name(here)} is not in the layer table (tools/check_layers.py)")
                    continue
                with open(full, encoding="utf-8") as handle:
                    text = handle.read()
                for line, include in ((text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
                    candidates = [os.path.join(folder, include)] + [os.path.join(root, r, include) for r in INCLUDE_ROOTS]
                    target = next((c for c in map(os.path.normpath, candidates) if c in known), None)
                    if target is None:
                        continue  # generated (moc) files
                    there = layer_of(os.path.relpath(target, root))
                    if there is None or there == here:
                        continue
                    edges.setdefault(here, set()).add(there)
                    if there not in rank:
                        continue
                    if rank[there] > rank[here]:
                        problems.append(f"{source}:{line}: includes \"{include}\" from {name(there)}, "
                                        f"a layer above {name(here)}")
                    elif there in FORBIDDEN.get(here, ()):
                        problems.append(f"{source}:{line}: {name(here)} may not include {name(there)} (\"{include}\")")

    # A circle needs an upward edge, so the order above already rules it out; this names it
    # anyway, should the table ever be loosened.
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                cycle = path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt]
                problems.append("include circle: " + " -> ".join(name(n) for n in cycle))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])

    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
