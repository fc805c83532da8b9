#!/usr/bin/env python3
"""Breaks nx640-host --json reports in each way the report's JSON Schema ties
its fields together, and checks that the schema refuses every broken copy
(and takes each report as it came).

usage: broken_reports.py SCHEMA REPORT...

A way of breaking needs a report that has what it breaks (a successful pass,
a failed call); each must find one among the reports given.
"""
import copy
import json
import sys

import jsonschema


def passes(report):
    return [p for module in report["modules"] for p in module["passes"] if "skipped" not in p]


def first(report, wanted):
    return next((p for p in passes(report) if wanted(p)), None)


def closing_message_of_a_successful_pass_taken_away(report):
    found = first(report, lambda p: p["successful"])
    if found is None:
        return False
    found["closingMessage"] = 3 if found["pass"] == "analyze" else 5
    return True


def successful_pass_without_a_closing_message(report):
    found = first(report, lambda p: p["successful"])
    if found is None:
        return False
    found["closingMessage"] = None
    return True


def unsuccessful_pass_with_the_closing_message_of_success(report):
    found = first(report, lambda p: not p["successful"])
    if found is None:
        return False
    found["closingMessage"] = 2 if found["pass"] == "analyze" else 4
    return True


def failed_call_on_a_successful_pass(report):
    failed = first(report, lambda p: p["failedCall"] is not None)
    found = first(report, lambda p: p["successful"])
    if failed is None or found is None:
        return False
    found["failedCall"] = copy.deepcopy(failed["failedCall"])
    return True


def report_successful_with_an_unsuccessful_pass(report):
    unsuccessful = any(not p["successful"] for m in report["modules"] for p in m["passes"])
    if not unsuccessful:
        return False
    report["successful"] = True
    return True


def report_unsuccessful_with_every_pass_successful(report):
    if not report["modules"] or not all(
            p["successful"] for m in report["modules"] for p in m["passes"]):
        return False
    report["successful"] = False
    return True


BREAKS = [
    closing_message_of_a_successful_pass_taken_away,
    successful_pass_without_a_closing_message,
    unsuccessful_pass_with_the_closing_message_of_success,
    failed_call_on_a_successful_pass,
    report_successful_with_an_unsuccessful_pass,
    report_unsuccessful_with_every_pass_successful,
]


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        validator = jsonschema.Draft7Validator(json.load(file))
    failures = []
    applied = set()
    for path in arguments[1:]:
        with open(path, encoding="utf-8") as file:
            report = json.load(file)
        for error in validator.iter_errors(report):
            failures.append(f"{path} as it came: {error.message}")
        for brk in BREAKS:
            broken = copy.deepcopy(report)
            if not brk(broken):
                continue
            applied.add(brk.__name__)
            if validator.is_valid(broken):
                failures.append(f"{path} with {brk.__name__.replace('_', ' ')}: taken")
    for brk in BREAKS:
        if brk.__name__ not in applied:
            failures.append(f"no report to break with {brk.__name__.replace('_', ' ')}")
    for failure in failures:
        print("broken_reports: " + failure, file=sys.stderr)
    if failures:
        return 1
    print(f"broken_reports: {len(BREAKS)} ways of breaking refused")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
