#!/usr/bin/env python3
"""Opens a diagnostics bundle with Python's own zip reader and checks it.

Usage: check_bundle.py ZIP [--members NAME,NAME,...] [--forbid FILE ...] [--missing TEXT ...]
       [--same MEMBER=FILE ...] [--contains MEMBER=TEXT ...] [--first NAME]
--members   the exact set of member names
--first     the name of the first member
--forbid    files whose bytes must appear in no member (private keys); "PRIVATE KEY" never may
--missing   text that missing.txt must hold
--same      a member whose bytes must equal the file's
--contains  MEMBER=TEXT: the member must hold the text
Prints what differs and exits 1; exits 0 when all holds.
"""
import argparse
import base64
import sys
import zipfile


def key_forms(data):
    """The file's bytes, and for a PEM file also the DER it encodes."""
    forms = [data.strip()]
    if b"-----BEGIN" in data:
        body = b"".join(line for line in data.splitlines() if not line.startswith(b"-----"))
        forms.append(base64.b64decode(body))
    return forms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("--members")
    parser.add_argument("--forbid", nargs="*", default=[])
    parser.add_argument("--missing", nargs="*", default=[])
    parser.add_argument("--same", nargs="*", default=[])
    parser.add_argument("--contains", nargs="*", default=[])
    parser.add_argument("--first")
    args = parser.parse_args()
    problems = []
    with zipfile.ZipFile(args.zip) as bundle:
        broken = bundle.testzip()
        if broken:
            problems.append(f"member {broken} fails its check")
        names = bundle.namelist()
        contents = {name: bundle.read(name) for name in names}
    if args.first is not None and (not names or names[0] != args.first):
        problems.append(f"the first member is {names[:1]}, expected {args.first}")
    if len(set(names)) != len(names):
        problems.append(f"repeated member names: {names}")
    if args.members is not None:
        wanted = set(args.members.split(","))
        if set(names) != wanted:
            problems.append(f"members {sorted(names)}, expected {sorted(wanted)}")
    forbidden = [(b"PRIVATE KEY", "PRIVATE KEY")]
    for path in args.forbid:
        with open(path, "rb") as f:
            for form in key_forms(f.read()):
                forbidden.append((form, path))
    for name, data in contents.items():
        for needle, what in forbidden:
            if needle and needle in data:
                problems.append(f"{name} holds {what}")
    missing = contents.get("missing.txt", b"").decode("utf-8", "replace")
    for text in args.missing:
        if text not in missing:
            problems.append(f"missing.txt lacks {text!r}: {missing!r}")
    for pair in args.same:
        member, _, path = pair.partition("=")
        with open(path, "rb") as f:
            if contents.get(member) != f.read():
                problems.append(f"{member} differs from {path}")
    for pair in args.contains:
        member, _, text = pair.partition("=")
        if member not in contents:
            problems.append(f"no member {member}")
        elif text.encode("utf-8") not in contents[member]:
            problems.append(f"{member} lacks {text!r}: {contents.get(member)!r}")
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
