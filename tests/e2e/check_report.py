#!/usr/bin/python3
"""Checks reports against the report's JSON schema: `check_report.py SCHEMA REPORT...` says
what is wrong with each (exit 1), `check_report.py --names SCHEMA` lists every member the
schema names, one a line."""
import json
import sys

import jsonschema


def names(schema):
    found = set()
    def walk(node):
        if isinstance(node, dict):
            found.update(node.get("properties", {}).keys())
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)
    walk(schema)
    return sorted(found)


def main(args):
    if args[0] == "--names":
        with open(args[1]) as f:
            print("\n".join(names(json.load(f))))
        return 0
    with open(args[0]) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    failed = 0
    for path in args[1:]:
        with open(path) as f:
            for error in validator.iter_errors(json.load(f)):
                print(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
                failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
