#!/usr/bin/env python3
"""Fails when a header under src/ includes, directly or through others, a
header that includes it back: each unit's header must stand on the ones
below it."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
includes = {}
for folder, _, files in os.walk(root):
    for name in files:
        if name.endswith(".h"):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as f:
                found = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
            includes[rel] = [h for h in found if os.path.exists(os.path.join(root, h))]


def reached(start):
    seen, todo = set(), list(includes.get(start, []))
    while todo:
        h = todo.pop()
        if h not in seen:
            seen.add(h)
            todo.extend(includes.get(h, []))
    return seen


cycles = sorted(h for h in includes if h in reached(h))
for h in cycles:
    print(f"{h} includes itself back through the headers it includes")
print(f"{len(includes)} headers, {len(cycles)} in an include cycle")
sys.exit(1 if cycles else 0)
