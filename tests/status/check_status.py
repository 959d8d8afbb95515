#!/usr/bin/env python3
"""Reads what "/Status /Json" printed with Python's own JSON parser and holds it to the README.

Usage: check_status.py README FILE [FIELD=VALUE ...]
The README's field table ("| field | type | null when | meaning |") says every field, its type
(number, text, true/false, list, object) and when it may be null ("never": not at all). Every
documented field must be present with its type, every field present must be documented, and the
named fields must have the values. FIELD is a dotted path ("service.state_text"), VALUE a JSON
literal (4, true, "Running", null). Prints what differs and exits 1; exits 0 when all holds.
"""
import json
import sys

TYPES = {
    "number": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "text": lambda v: isinstance(v, str),
    "true/false": lambda v: isinstance(v, bool),
    "list": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
}


def read_table(readme):
    """{field: (type, nullable)} from the README's field table."""
    fields = {}
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = None
    for i, line in enumerate(lines):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[:3] == ["field", "type", "null when"]:
            start = i + 2  # past the header and its rule
            break
    if start is None:
        raise SystemExit(f"{readme}: no field table")
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        name, kind, null_when = cells[0].strip("`"), cells[1], cells[2]
        if kind not in TYPES:
            raise SystemExit(f"{readme}: {name} has the unknown type {kind!r}")
        fields[name] = (kind, null_when != "never")
    return fields


def walk(value, path, out):
    """Every field path in the document; list elements as "list[].field"."""
    if isinstance(value, dict):
        for key, item in value.items():
            child = f"{path}.{key}" if path else key
            out[child] = out.get(child, []) + [item]
            walk(item, child, out)
    elif isinstance(value, list):
        for item in value:
            if isinstance(item, dict):
                walk(item, path + "[]", out)


def lookup(obj, path):
    for part in path.split("."):
        if not isinstance(obj, dict) or part not in obj:
            raise KeyError(path)
        obj = obj[part]
    return obj


def main():
    fields = read_table(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        text = f.read()
    report = json.loads(text)  # one object and nothing else, or this raises
    present = {}
    walk(report, "", present)
    problems = []
    for path, (kind, nullable) in fields.items():
        if path not in present:
            # Fields of list elements are there only when the list has elements.
            if "[]" not in path:
                problems.append(f"{path}: missing")
            continue
        for value in present[path]:
            if value is None:
                if not nullable:
                    problems.append(f"{path}: null, which the README says it never is")
            elif not TYPES[kind](value):
                problems.append(f"{path}: {value!r} is not of the type {kind}")
    for path in present:
        if path not in fields:
            problems.append(f"{path}: not in the README's table")
    for expectation in sys.argv[3:]:
        path, _, literal = expectation.partition("=")
        wanted = json.loads(literal)
        try:
            value = lookup(report, path)
        except KeyError:
            problems.append(f"{path}: missing")
            continue
        if value != wanted or type(value) is not type(wanted):
            problems.append(f"{path}: {value!r}, expected {wanted!r}")
    if problems:
        print("\n".join(problems))
        print(text)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
