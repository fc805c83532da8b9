#!/usr/bin/env python3
"""nx640-host diff over pairs of configurations and reports.

    diff_cases.py --host HOST --module MODULE --altered-module MODULE
                  --schema DIFF_SCHEMA --examples DIR [--emulator WINE] [--case LABEL]

Each case makes its two sides from examples/default.json (small edits of it)
or from reports that run --json wrote, runs diff as text and as --json, and
checks the exit status, the text, and the JSON against the diff's schema and
against what the case expects to have changed. --altered-module is a build
of the component whose drive records differ in one byte.
"""

import argparse
import copy
import json
import pathlib
import subprocess
import sys
import tempfile

import jsonschema


def unit(config, name):
    for module in config["modules"]:
        for channel in module["channels"]:
            if channel["name"] == name:
                return channel
            for sub in channel.get("units", []):
                if sub["name"] == name:
                    return sub
    raise KeyError(name)


def channel_of(config, name):
    for module in config["modules"]:
        for channel in module["channels"]:
            if any(sub["name"] == name for sub in channel.get("units", [])):
                return channel
    raise KeyError(name)


# Edits of the default configuration, each returning the edited copy.
def set_parameter(name, index, value):
    def edit(config):
        unit(config, name)["parameters"][index] = value
    return edit


def remove_unit(name):
    def edit(config):
        channel = channel_of(config, name)
        channel["units"] = [u for u in channel["units"] if u["name"] != name]
    return edit


def rename_unit(name, new_name):
    def edit(config):
        unit(config, name)["name"] = new_name
    return edit


def move_unit(name, to_channel):
    def edit(config):
        moved = unit(config, name)
        remove_unit(name)(config)
        unit(config, to_channel)["units"].append(moved)
    return edit


def add_channel_after(name, new_name):
    def edit(config):
        channels = config["modules"][0]["channels"]
        at = next(i for i, c in enumerate(channels) if c["name"] == name)
        spare = copy.deepcopy(unit(config, "Spare drive channel"))
        spare["name"] = new_name
        channels.insert(at + 1, spare)
    return edit


def set_channel_kind(name, kind):
    def edit(config):
        unit(config, name)["definitions"][0]["value"] = kind
    return edit


def add_fault(fault):
    def edit(config):
        config.setdefault("faults", []).append(fault)
    return edit


def copies_of_module(*suffixes):
    """The first module and copies of it whose every unit name has a suffix."""
    def renamed(unit, suffix):
        unit["name"] += suffix
        for child in unit.get("channels", []) + unit.get("units", []):
            renamed(child, suffix)
        return unit

    def edit(config):
        first = config["modules"][0]
        config["modules"] += [renamed(copy.deepcopy(first), s) for s in suffixes]
    return edit


def reverse_modules(config):
    config["modules"].reverse()


class Sides:
    """Makes the files of a case in a temporary folder."""

    def __init__(self, folder, host, module, default):
        self.folder = pathlib.Path(folder)
        self.host = host
        self.module = module
        self.default = default
        self.count = 0

    def config(self, *edits):
        config = copy.deepcopy(self.default)
        for edit in edits:
            edit(config)
        self.count += 1
        path = self.folder / f"side{self.count}.json"
        path.write_text(json.dumps(config, indent=2), encoding="utf-8")
        return str(path)

    def stdin_config(self, *edits):
        return ("-", self.config(*edits))

    def stdin_report(self, *edits):
        return ("-", self.report(*edits))

    def report(self, *edits, version=None):
        config = self.config(*edits)
        done = subprocess.run(self.host + ["run", "--json", "--module", self.module, config],
                              capture_output=True, check=False)
        assert done.returncode in (0, 1), done.stderr
        report = json.loads(done.stdout)
        if version is not None:
            report["formatVersion"] = version
        path = config.replace(".json", ".report.json")
        pathlib.Path(path).write_text(json.dumps(report, indent=2), encoding="utf-8")
        return path


def changed_units(diff):
    return {(u["unit"], u["change"]) for m in diff["modules"] for u in m["units"]}


def the_unit(diff, name):
    found = [u for m in diff["modules"] for u in m["units"] if u["unit"] == name]
    assert len(found) == 1, f"{name}: {len(found)} entries"
    return found[0]


def fields(diff, name):
    return {f["field"]: (f["old"], f["new"])
            for r in the_unit(diff, name)["records"] for f in r["fields"]}


# label | old side | new side | options | exit status | lines the text must hold | check of the JSON
# A side is ("config", edits...) or ("report", edits...), or either of them
# on standard input ("stdin_config", "stdin_report"); the module options
# name which build each side runs through. With --html - the lines are those
# of the page, which must be the page --html FILE writes.
def cases():
    conveyor_fixed_old = "10 00 00 01 00 0a 00 64 01 00 c8 00 00 00 03 e8"
    conveyor_fixed_new = "10 00 00 01 00 0b 00 64 01 00 c8 00 00 00 03 e8"

    def identical(diff):
        assert diff["same"] and diff["modules"] == [], diff
        assert diff["unchangedUnits"] == 11 and diff["unchangedModules"] == 1

    def drive_parameter(diff):
        assert changed_units(diff) == {("Conveyor 1", "changed")}
        (record,) = the_unit(diff, "Conveyor 1")["records"]
        assert record["record"] == "compiled data" and record["pass"] == "compile"
        assert record["oldBytes"] != record["newBytes"]
        assert fields(diff, "Conveyor 1") == {
            "fixed block": (conveyor_fixed_old, conveyor_fixed_new)}, fields(diff, "Conveyor 1")
        assert diff["unchangedUnits"] == 10

    def dataset(diff):
        assert changed_units(diff) == {("Conveyor 1", "changed")}
        got = fields(diff, "Conveyor 1")
        assert got["dataset ids"] == ("11 12", "14 12"), got
        assert got["high priority"] == ("0x01  dataset 0", "0x00  no dataset"), got
        assert set(got) == {"dataset ids", "high priority"}, got

    def added_removed(diff):
        assert changed_units(diff) == {("Fan 1", "removed"), ("Fan 2", "added")}, diff
        added = the_unit(diff, "Fan 2")
        assert [r["old"] for r in added["records"]] == [None]
        assert added["records"][0]["new"] == "drive record, 25 bytes"
        assert {m["change"] for m in added["marks"]} == {"added"}
        assert diff["unchangedUnits"] == 10

    def moved(diff):
        fan = the_unit(diff, "Fan 1")
        assert fan["moved"] == {"old": {"channel": "Drive channel 1", "position": 2},
                                "new": {"channel": "Drive channel 2", "position": 2}}, fan
        assert changed_units(diff) == {("Fan 1", "changed")}, changed_units(diff)

    def added_channel(diff):
        # The channel and its one message are new; no unit of another channel
        # gets other records: positions count within a channel.
        assert changed_units(diff) == {("Spare channel 2", "added")}, changed_units(diff)
        spare = the_unit(diff, "Spare channel 2")
        assert [(m["pass"], m["number"]) for m in spare["messages"]] == [
            ("analyze", "0"), ("compile", "0")], spare
        assert diff["unchangedUnits"] == 11

    def new_message(diff):
        pump = the_unit(diff, "Pump 1")
        assert [(m["change"], m["severity"], m["number"]) for m in pump["messages"]] == [
            ("added", "error", "8")], pump
        assert pump["messages"][0]["text"].startswith("Not used Dataset has been set to High")

    def ignored_message(diff):
        # The record changes still count; the message is not listed.
        pump = the_unit(diff, "Pump 1")
        assert pump["messages"] == [] and pump["records"], pump

    def fault(diff):
        pump = the_unit(diff, "Pump 1")
        assert fields(diff, "Pump 1")["outcome"] == (None, "status 5, returned 0: not stored")
        (compile_pass,) = diff["modules"][0]["passes"]
        assert compile_pass["pass"] == "compile"
        assert compile_pass["old"].startswith("successful")
        assert compile_pass["new"].startswith("unsuccessful"), compile_pass
        assert pump["change"] == "changed"

    def failed_pass(diff):
        passes = {p["pass"]: p for p in diff["modules"][0]["passes"]}
        assert passes["analyze"]["new"].startswith("unsuccessful: closing message 3"), passes
        assert passes["compile"]["new"].startswith("skipped"), passes
        # Every record of the compilation is gone.
        conveyor = the_unit(diff, "Conveyor 1")
        assert all(r["new"] is None for r in conveyor["records"]), conveyor

    def only_data_failed_pass(diff):
        assert diff["modules"][0]["passes"] == []
        assert all(not u["marks"] and not u["messages"]
                   for m in diff["modules"] for u in m["units"])
        assert the_unit(diff, "Conveyor 1")["records"]

    def report_against_config(diff):
        assert diff["old"]["kind"] == "report" and diff["new"]["kind"] == "configuration"
        drive_parameter(diff)

    def same_report_and_config(diff):
        assert diff["same"], diff
        assert diff["old"]["kind"] == "report"

    def report_on_standard_input(diff):
        assert diff["old"] == {"source": "-", "kind": "report", "plugin": diff["new"]["plugin"]}
        drive_parameter(diff)

    def moved_on_standard_input(diff):
        assert diff["old"]["source"] == "-" and diff["old"]["kind"] == "configuration"
        moved(diff)

    def other_module_order(diff):
        # The change is found in its module wherever that module stands;
        # modules come in the new side's order, then those only in the old.
        assert [(m["module"], m["change"]) for m in diff["modules"]] == [
            ("NX640 Rack 1 z", "added"), ("NX640 Rack 1 x", "changed"),
            ("NX640 Rack 1 y", "removed")], diff
        added, changed, removed = diff["modules"]
        assert [(u["unit"], u["change"]) for u in changed["units"]] == [
            ("Conveyor 1 x", "changed")], changed
        assert {u["change"] for u in added["units"]} == {"added"}, added
        assert {u["change"] for u in removed["units"]} == {"removed"}, removed
        assert diff["unchangedModules"] == 1 and diff["unchangedUnits"] == 21, diff

    def altered_build(diff):
        drives = {"Conveyor 1", "Conveyor 1 ext", "Fan 1", "Pump 1", "Pump 1 ext"}
        assert {u for u, _ in changed_units(diff)} == drives, changed_units(diff)
        for name in drives:
            (record,) = the_unit(diff, name)["records"]
            old, new = record["oldBytes"].split(), record["newBytes"].split()
            differing = [i for i in range(len(old)) if old[i] != new[i]]
            assert len(old) == len(new) and len(differing) == 1, (name, old, new)
            assert set(fields(diff, name)) == {"usage 1"}, fields(diff, name)

    conveyor = set_parameter("Conveyor 1", 3, "00 0b 00 64")
    fault_on_pump = add_fault({"operation": "SetCompiledData", "unit": "Pump 1", "call": 1,
                               "status": 5, "returns": 0})
    odd_channel = set_channel_kind("Drive channel 2", 2)
    unused_high = set_parameter("Pump 1", 8, "23 00 01")
    three = copies_of_module(" x", " y")
    three_turned = [copies_of_module(" x", " z"), reverse_modules,
                    set_parameter("Conveyor 1 x", 3, "00 0b 00 64")]
    return [
        ("identical", ("config",), ("config",), [], 0,
         ["same: 11 units in 1 module unchanged"], identical),
        ("drive_parameter", ("config",), ("config", conveyor), [], 1,
         ["  unit Conveyor 1  sub-unit",
          f"      fixed block    {conveyor_fixed_old} \u2192 {conveyor_fixed_new}",
          "  10 units unchanged"], drive_parameter),
        ("dataset_id_and_mask", ("config",), ("config", set_parameter("Conveyor 1", 6, "14 01 00")),
         [], 1, ["      dataset ids    11 12 \u2192 14 12",
                 "      high priority  0x01  dataset 0 \u2192 0x00  no dataset"], dataset),
        ("added_and_removed_unit", ("config",), ("config", rename_unit("Fan 1", "Fan 2")), [], 1,
         ["  unit Fan 2  sub-unit  only in NEW", "  unit Fan 1  sub-unit  only in OLD",
          "    compiled data    compile  (none) \u2192 drive record, 25 bytes"], added_removed),
        ("moved_unit", ("config",), ("config", move_unit("Fan 1", "Drive channel 2")), [], 1,
         ["    moved            Drive channel 1, position 2 \u2192 Drive channel 2, position 2"],
         moved),
        ("added_channel", ("config",), ("config", add_channel_after("Drive channel 1", "Spare channel 2")),
         [], 1, ["  unit Spare channel 2  only in NEW",
                 "differ: 1 unit changed in 1 module; 11 units and 0 modules unchanged"],
         added_channel),
        ("new_message", ("config",), ("config", unused_high), [], 1,
         ["    message added    compile  error   #8 Not used Dataset has been set to High "
          "Priority! Check configuration of High Priority Dataset"], new_message),
        ("ignored_message", ("config",), ("config", unused_high), ["--ignore-messages"], 1,
         ["  unit Pump 1  sub-unit"], ignored_message),
        ("fault_on_one_side", ("config",), ("config", fault_on_pump), [], 1,
         ["      outcome        (none) \u2192 status 5, returned 0: not stored"], fault),
        ("pass_fails_on_one_side", ("config",), ("config", odd_channel), [], 1,
         ["  pass analyze       successful: closing message 2, result 0, returned 0x00000000 "
          "\u2192 unsuccessful: closing message 3, result 0, returned 0x00000000"], failed_pass),
        ("only_data", ("config",), ("config", odd_channel), ["--only-data"], 1,
         ["  unit Conveyor 1  sub-unit"], only_data_failed_pass),
        ("marks_and_messages_alone_with_only_data", ("config",), ("config", fault_on_pump),
         ["--only-data"], 1, ["      outcome        (none) \u2192 status 5, returned 0: not stored"],
         lambda diff: the_unit(diff, "Pump 1")),
        ("report_against_config", ("report",), ("config", conveyor), [], 1,
         ["      fixed block    " + conveyor_fixed_old + " \u2192 " + conveyor_fixed_new],
         report_against_config),
        ("same_report_and_config", ("report",), ("config",), [], 0,
         ["same: 11 units in 1 module unchanged"], same_report_and_config),
        ("report_on_standard_input", ("stdin_report",), ("config", conveyor), [], 1,
         ["OLD -  (report), plug-in: ZEL PhNX640RK 2010-05-14, 5.1.0003.0"],
         report_on_standard_input),
        ("moved_unit_on_standard_input", ("stdin_config",),
         ("config", move_unit("Fan 1", "Drive channel 2")), [], 1,
         ["    moved            Drive channel 1, position 2 \u2192 Drive channel 2, position 2"],
         moved_on_standard_input),
        ("modules_in_another_order", ("config", three), ("config", *three_turned), [], 1,
         ["module NX640 Rack 1 x", "module NX640 Rack 1 z  only in NEW",
          "module NX640 Rack 1 y  only in OLD"],
         other_module_order),
        ("report_against_config_in_another_order", ("report", three), ("config", *three_turned),
         [], 1, ["module NX640 Rack 1 x", "module NX640 Rack 1 y  only in OLD"], other_module_order),
        ("page_on_standard_output", ("config",), ("config", conveyor), ["--html", "-"], 1,
         ["<title>nx640-host diff</title>"], drive_parameter),
        ("altered_plugin_build", ("config",), ("config",), ["--altered"], 1,
         ["      usage 1        0x01  dataset 0 \u2192 0x00  no dataset"], altered_build),
    ]


# label | the two sides | what the refusal says
def refusals(sides):
    other_version = "a report of format version 2; this nx640-host reads reports of format version 1"

    def cut_report():
        path = pathlib.Path(sides.report())
        text = path.read_bytes()
        path.write_bytes(text[:len(text) // 2])
        return str(path)

    def folder():
        path = sides.folder / "a folder"
        path.mkdir(exist_ok=True)
        return str(path)

    return [
        ("other_format_version", lambda: (sides.report(version=2), sides.config()), other_version),
        ("other_format_version_on_standard_input",
         lambda: (("-", sides.report(version=2)), sides.config()), other_version),
        ("report_not_json", lambda: (sides.config(), cut_report()),
         ".report.json: not a report that run --json wrote (no modules, or not JSON)"),
        ("folder", lambda: (folder(), sides.config()), "this is a folder, not a configuration file"),
    ]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--host", "--module", "--altered-module", "--schema", "--examples"):
        parser.add_argument(option, required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--case")
    args = parser.parse_args()
    host = ([args.emulator] if args.emulator else []) + [args.host]
    default = json.loads(pathlib.Path(args.examples, "default.json").read_text(encoding="utf-8"))
    schema = json.loads(pathlib.Path(args.schema).read_text(encoding="utf-8"))
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    failures = []
    with tempfile.TemporaryDirectory(prefix="nx640-diff-") as folder:
        sides = Sides(folder, host, args.module, default)
        for label, old, new, options, status, lines, check in cases():
            if args.case and label != args.case:
                continue
            files = [getattr(sides, kind)(*edits) for kind, *edits in (old, new)]
            stdin = b""
            for at, side in enumerate(files):
                if isinstance(side, tuple):
                    files[at], stdin = side[0], pathlib.Path(side[1]).read_bytes()
            modules = ["--module", args.module]
            options = list(options)
            if "--altered" in options:
                options.remove("--altered")
                modules = ["--module-old", args.module, "--module-new", args.altered_module]
            page = "--html" in options and options[options.index("--html") + 1] == "-"
            command = host + ["diff"] + modules + options + files
            try:
                text = subprocess.run(command, input=stdin, capture_output=True, check=False)
                assert text.returncode == status, (
                    f"text: exit status {text.returncode}, expected {status}\n"
                    f"{text.stderr.decode()}")
                shown = text.stdout.decode("utf-8").splitlines()
                for line in lines:
                    assert line in shown, f"text lacks the line {line!r}:\n" + "\n".join(shown)
                if page:
                    # The page on standard output is the page of a file.
                    written = pathlib.Path(folder, label + ".html")
                    at = command.index("-", command.index("--html"))
                    to_file = command[:at] + [str(written)] + command[at + 1:]
                    done = subprocess.run(to_file, input=stdin, capture_output=True, check=False)
                    assert done.returncode == status, f"--html FILE: exit {done.returncode}"
                    assert written.read_bytes() == text.stdout, "--html - is not the page"
                    at = command.index("--html")
                    command = command[:at] + command[at + 2:]
                done = subprocess.run(command + ["--json"], input=stdin, capture_output=True,
                                      check=False)
                assert done.returncode == status, f"--json: exit status {done.returncode}"
                diff = json.loads(done.stdout)
                problems = [f"{list(e.absolute_path)}: {e.message}"
                            for e in validator.iter_errors(diff)]
                assert not problems, "the JSON does not follow the schema:\n" + "\n".join(problems)
                assert diff["same"] == (status == 0)
                check(diff)
                print(f"ok      {label}")
            except AssertionError as error:
                failures.append(label)
                print(f"FAILED  {label}: {error}")
        for label, make, message in refusals(sides):
            if args.case and label != args.case:
                continue
            # Refused with the reason and exit status 2, before anything is printed.
            files = list(make())
            stdin = b""
            for at, side in enumerate(files):
                if isinstance(side, tuple):
                    files[at], stdin = side[0], pathlib.Path(side[1]).read_bytes()
            done = subprocess.run(host + ["diff", "--module", args.module] + files, input=stdin,
                                  capture_output=True, check=False)
            said = done.stderr.decode()
            if done.returncode != 2 or message not in said or done.stdout:
                failures.append(label)
                print(f"FAILED  {label}: {done.returncode} {said!r}")
            else:
                print(f"ok      {label}")
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
