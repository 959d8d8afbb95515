#!/usr/bin/env python3
"""Reads what "/Status /Json" printed with Python's own JSON parser and checks it.

Usage: check_status.py FILE [FIELD=VALUE ...]
FIELD is a dotted path ("service.state_text"), VALUE a JSON literal (4, true, "Running", null).
Every documented field must be present with its type; the named fields must have the values.
Prints what differs and exits 1; exits 0 when all holds.
"""
import json
import sys

# The documented fields and their types (None stands for JSON null).
STR, INT, BOOL, NULL, LIST = str, int, bool, type(None), list
FIELDS = {
    "status": (INT,), "status_text": (STR,), "reasons": (LIST,), "version": (STR,),
    "service.name": (STR,), "service.installed": (BOOL,), "service.read": (BOOL,),
    "service.state": (INT,), "service.state_text": (STR,), "service.start_type": (INT,),
    "service.start_type_text": (STR,), "service.process_id": (INT,),
    "service.error": (STR, NULL),
    "processes.read": (BOOL,), "processes.kernel": (INT, NULL), "processes.client": (INT, NULL),
    "processes.error": (STR, NULL),
    "feed.host": (STR,), "feed.port": (INT,), "feed.connected": (BOOL,),
    "feed.system.received": (BOOL,), "feed.system.package": (STR,),
    "feed.system.customer": (STR,), "feed.system.site": (STR,),
    "feed.system.system_id": (STR,), "feed.system.base_system": (STR,),
    "feed.system.startup_time": (STR,), "feed.system.certificate_serial": (STR,),
    "feed.applications": (LIST,), "feed.error": (STR, NULL),
    "web_server.read": (BOOL,), "web_server.port": (INT,), "web_server.https": (BOOL,),
    "web_server.redirect_http": (BOOL,), "web_server.local_only": (BOOL,),
    "web_server.host_name": (STR,), "web_server.error": (STR, NULL),
    "web_server.certificate.serial": (STR, NULL), "web_server.certificate.found": (BOOL,),
    "web_server.certificate.problem": (STR, NULL),
    "web_server.certificate.subject": (STR, NULL),
    "web_server.certificate.not_after": (STR, NULL),
    "web_server.certificate.days_left": (INT, NULL),
    "web_server.certificate.state": (STR, NULL),
}
APPLICATION = {"number": (INT,), "name": (STR,), "state": (STR, NULL),
               "shadowing_phase": (STR,)}


def lookup(obj, path):
    for part in path.split("."):
        if not isinstance(obj, dict) or part not in obj:
            raise KeyError(path)
        obj = obj[part]
    return obj


def typed(value, types):
    # bool is an int in Python; keep them apart.
    if isinstance(value, bool):
        return BOOL in types
    return isinstance(value, types)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    report = json.loads(text)  # one object and nothing else, or this raises
    problems = []
    for path, types in FIELDS.items():
        try:
            value = lookup(report, path)
        except KeyError:
            problems.append(f"{path}: missing")
            continue
        if not typed(value, types):
            problems.append(f"{path}: {value!r} has the wrong type")
    for app in report.get("feed", {}).get("applications", []):
        for key, types in APPLICATION.items():
            if key not in app or not typed(app[key], types):
                problems.append(f"application {app!r}: {key} missing or of the wrong type")
    for expectation in sys.argv[2:]:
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
