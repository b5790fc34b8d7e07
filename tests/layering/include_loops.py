#!/usr/bin/env python3
"""Fails when the units outside the copier's folders include their way back to themselves.

A unit is a header and its source file; an edge is an #include "..." of another unit.
The copier's own folders include one another as their parts name them, so they are left out.
"""
import os
import re
import sys

COPIER = {"shell", "settings", "machine", "copy"}


def units(source_root):
    graph = {}
    for folder, _, names in os.walk(source_root):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            unit = os.path.splitext(os.path.relpath(path, source_root))[0]
            if unit.split(os.sep)[0] in COPIER:
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                included = re.findall(r'#include "([^"]+)"', text.read())
            graph.setdefault(unit, set()).update(os.path.splitext(i)[0] for i in included)
    for unit in graph:
        graph[unit] = {i for i in graph[unit] if i != unit and i in graph}
    return graph


def first_loop(graph):
    state = {}
    for start in graph:
        if start in state:
            continue
        path, stack = [], [(start, iter(sorted(graph[start])))]
        state[start] = "open"
        path.append(start)
        while stack:
            unit, edges = stack[-1]
            nxt = next(edges, None)
            if nxt is None:
                state[unit] = "done"
                stack.pop()
                path.pop()
            elif state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            elif nxt not in state:
                state[nxt] = "open"
                path.append(nxt)
                stack.append((nxt, iter(sorted(graph[nxt]))))
    return None


loop = first_loop(units(sys.argv[1]))
if loop:
    print("include loop: " + " -> ".join(loop))
    sys.exit(1)
print("no include loop outside the copier's folders")
