#!/usr/bin/env python3
"""Fails when a file of the widget library outside src/app/theme/ writes a colour as a literal:
an ARGB number, a "#rrggbb" or rgb()/rgba() inside a string, or a QColor / qRgb built from numbers.
Screens name a role of AppColors or a tone of theme/app_tones.h instead, so that a colour means
one thing in one place. Named Qt colours (Qt::white, Qt::transparent) are not literals.

Usage: tools/check_colours.py [repository root]
"""
import os
import re
import sys

CHECKED = "src/app"
EXEMPT = "src/app/theme"

HEX_NUMBER = re.compile(r"\b0[xX][0-9A-Fa-f]{8}\b")
# "#abc", "#aabbcc", "#aabbccdd", not an object-name selector such as "#add-item".
HEX_IN_STRING = re.compile(r"#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})(?![\w-])")
CSS_FUNCTION = re.compile(r"\brgba?\(\s*\d")
NUMERIC_COLOUR = re.compile(r"\b(?:QColor|QColor::fromRgb|QColor::fromRgbF|QColor::fromHsv|qRgb|qRgba)\(\s*[\d.]+\s*,")
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def strip_comments(text):
    # Keeps line numbers: comments become blanks, strings stay as they are.
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            m = STRING.match(text, i)
            if m:
                out.append(m.group(0))
                i = m.end()
                continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def problems(path, text):
    for number, line in enumerate(strip_comments(text).splitlines(), 1):
        found = HEX_NUMBER.findall(line) + NUMERIC_COLOUR.findall(line)
        for literal in STRING.findall(line):
            found += HEX_IN_STRING.findall(literal) + CSS_FUNCTION.findall(literal)
        for literal in found:
            yield f"{path}:{number}: colour literal {literal.strip()!r}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    failures = []
    for folder, _, files in os.walk(os.path.join(root, CHECKED)):
        relative_folder = os.path.relpath(folder, root)
        if relative_folder == EXEMPT or relative_folder.startswith(EXEMPT + os.sep):
            continue
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(relative_folder, name)
            with open(os.path.join(root, path), encoding="utf-8") as f:
                failures += problems(path, f.read())
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} colour literal(s) outside {EXEMPT}/: name a role of AppColors or a tone in "
              f"{EXEMPT}/app_tones.h instead.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
