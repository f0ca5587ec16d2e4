#!/usr/bin/env python3
"""Prints the folder-level include graph of src/ and fails when folders include each other in a cycle.

A folder is the first two levels below src/ (core/modbus, gui/pages, ...); an edge A -> B means a
file in A includes a header of B. Usage: include_cycles.py [SRC_DIR] (default: src beside scripts/).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    parts = path.split("/")
    if len(parts) < 3:
        return None  # files at the top (src/main.cpp, src/core/app_version.h) belong to no folder
    return parts[0] + "/" + parts[1]


def graph(src):
    edges = {}
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            here = folder_of(os.path.relpath(full, src).replace(os.sep, "/"))
            if here is None:
                continue
            edges.setdefault(here, set())
            with open(full, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    there = folder_of(m.group(1))
                    if there and there != here and os.path.exists(os.path.join(src, m.group(1))):
                        edges[here].add(there)
    return edges


def find_cycle(edges):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    edges = graph(os.path.normpath(src))
    for node in sorted(edges):
        print(f"{node} -> {', '.join(sorted(edges[node])) or '(nothing)'}")
    cycle = find_cycle(edges)
    if cycle:
        print("include cycle between folders: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    print("no include cycle between folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
