#!/usr/bin/env python3
"""Validates nx640-host --json reports against the report's JSON Schema.

usage: validate_report.py SCHEMA REPORT...

Exits 1 and lists the problems when a report does not follow the schema (or
the schema is not a valid draft-07 schema), 0 when every report does.
"""
import json
import sys

import jsonschema


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    problems = 0
    for path in arguments[1:]:
        with open(path, encoding="utf-8") as file:
            report = json.load(file)
        for error in sorted(validator.iter_errors(report), key=lambda e: list(e.absolute_path)):
            where = "".join(f"[{part!r}]" for part in error.absolute_path) or "(the report)"
            print(f"{path}: {where}: {error.message}", file=sys.stderr)
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
