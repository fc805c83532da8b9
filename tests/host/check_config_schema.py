#!/usr/bin/env python3
"""Checks the configuration files' JSON Schema against nx640-host validate.

usage: check_config_schema.py --host HOST --schema SCHEMA --examples FOLDER
                              --bad FOLDER --corpus FOLDER

Every example (FOLDER/*.json) follows the schema and is valid. Every file of
the bad-input cases (--bad), of the fuzzing corpus (--corpus) and of the
cases below goes through both the schema and `HOST validate`: a file that the
schema refuses, validate must refuse too. The bad-input files are refused by
the schema as well, except those whose fault JSON Schema cannot say; each of
these is named in the schema's description. Exits 1 and lists what
disagreed, 0 when nothing did.
"""
import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

import jsonschema

# Bad-input files that the schema lets through, with the words of the
# schema's description that name their fault.
BEYOND_THE_SCHEMA = {
    "duplicate_unit_name": "a unit name used twice",
    "fault_unknown_unit": "a fault whose unit no unit is named",
    "definition_index_twice": "a definition index given twice",
    "field_given_twice": "a field given twice",
}

HEX_255 = " ".join(["ff"] * 255)
HEX_256 = " ".join(["ff"] * 256)


def config(unit="", root=""):
    """A file of one module named M, with more fields of the module and of the root."""
    return '{"modules": [{"name": "M"%s}]%s}' % (unit, root)


def definition(kind, value):
    return config(', "definitions": [{"index": 0, "kind": %s, "value": %s}]' % (kind, value))


def fault(fields):
    return config(root=', "faults": [{"operation": "SetUnitData"%s}]' % fields)


EVERY_FIELD_AT_ITS_LIMITS = json.dumps({
    "comment": "every field, each at the end of its range",
    "modules": [{
        "name": "M",
        "comment": "",
        "position": 65535,
        "location": "\t00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0E 0F ",
        "status": {"kind0": "0xFFFF", "kind1": 65535},
        "definitions": [
            {"index": 0, "kind": 0, "value": 255},
            {"index": 1, "kind": 1, "value": 4294967295, "comment": "c"},
            {"index": 2147483647, "kind": 3, "value": ""},
        ],
        "parameters": [None, "", HEX_255, "0aff\t10"],
        "unitData": [0, 4294967295],
        "compiledData": "0a ff",
        "channels": [{
            "name": "C", "position": 0, "status": {"kind0": "0x0"},
            "units": [{"name": "U", "status": {"kind1": 0}, "parameters": ["00"]}],
        }],
    }],
    "faults": [
        {"operation": "GetUnitStatus"},
        {"operation": "SetCompiledData", "unit": "U", "call": 4294967295,
         "status": -2147483648, "returns": 2147483647, "comment": "c"},
    ],
})

# label | file | schema takes it | validate takes it (None: not checked here)
CASES = [
    ("every_field_at_its_limits", EVERY_FIELD_AT_ITS_LIMITS, True, True),
    ("position_above_65535", config(', "position": 65536'), False, False),
    ("location_of_17_bytes", config(', "location": "%s"' % " ".join(["00"] * 17)), False, False),
    ("hex_digit_pair_split_by_a_blank", config(', "parameters": ["0 a"]'), False, False),
    ("hex_string_ending_in_a_line_feed", config(', "parameters": ["0a\\n"]'), False, False),
    ("parameter_of_256_bytes_with_blanks", config(', "parameters": ["%s"]' % HEX_256), False, False),
    ("parameter_a_number", config(', "parameters": [10]'), False, False),
    ("word_0x_without_digits", config(', "status": {"kind0": "0x"}'), False, False),
    ("word_string_without_0x", config(', "status": {"kind0": "12"}'), False, False),
    ("word_negative", config(', "status": {"kind1": -1}'), False, False),
    ("status_with_a_comment", config(', "status": {"comment": "c"}'), False, False),
    ("unit_data_above_32_bits", config(', "unitData": [4294967296]'), False, False),
    ("compiled_data_odd_digits", config(', "compiledData": "abc"'), False, False),
    ("definition_kind_1_above_32_bits", definition(1, 4294967296), False, False),
    ("definition_kind_1_a_string", definition(1, '"01"'), False, False),
    ("definition_kind_3_a_number", definition(3, 1), False, False),
    ("definition_kind_true", definition("true", 1), False, False),
    ("definition_index_negative",
     config(', "definitions": [{"index": -1, "kind": 1, "value": 1}]'), False, False),
    ("definition_without_value", config(', "definitions": [{"index": 0, "kind": 1}]'), False, False),
    ("definition_without_kind", config(', "definitions": [{"index": 0, "value": 1}]'), False, False),
    ("unit_without_a_name", '{"modules": [{"comment": "c"}]}', False, False),
    ("empty_name", '{"modules": [{"name": ""}]}', False, False),
    ("sub_unit_with_units",
     config(', "channels": [{"name": "C", "units": [{"name": "U", "units": []}]}]'), False, False),
    ("module_with_units", config(', "units": []'), False, False),
    ("modules_missing", '{"comment": "c"}', False, False),
    ("faults_not_an_array", config(root=', "faults": {}'), False, False),
    ("fault_without_operation", config(root=', "faults": [{"call": 1}]'), False, False),
    ("fault_call_above_32_bits", fault(', "call": 4294967296'), False, False),
    ("fault_status_above_int32", fault(', "status": 2147483648'), False, False),
    ("fault_returns_below_int32", fault(', "returns": -2147483649'), False, False),
    ("fault_unit_empty", fault(', "unit": ""'), False, False),
    ("fault_unknown_field", fault(', "unti": "M"'), False, False),
    ("schema_not_a_string", config(root=', "$schema": 1'), False, False),
    # What JSON Schema cannot say, as the schema's description lists it.
    ("integer_with_a_fraction", config(', "position": 1.0'), True, False),
    ("integer_with_an_exponent", config(', "position": 1e2'), True, False),
    ("lone_surrogate_in_a_name", '{"modules": [{"name": "\\ud800"}]}', True, False),
    # A file may name its schema; whether validate takes the field is the
    # reader's business, not this schema's.
    ("schema_named", config(root=', "$schema": "../docs/config.schema.json"'), True, None),
]


class Checker:
    def __init__(self, host, schema):
        self.host = host
        self.validator = jsonschema.Draft7Validator(schema)
        self.problems = []

    def schema_takes(self, path):
        """Whether the schema takes the file; a file that is not JSON it does not."""
        try:
            document = json.loads(pathlib.Path(path).read_bytes().decode("utf-8"))
        except ValueError:
            return False
        return self.validator.is_valid(document)

    def validate_takes(self, path):
        result = subprocess.run([self.host, "validate", str(path)], capture_output=True,
                                check=False)
        if result.returncode not in (0, 2):
            self.fail(path, f"validate exited with {result.returncode}: {result.stderr!r}")
        return result.returncode == 0

    def fail(self, label, what):
        self.problems.append(f"{label}: {what}")

    def check(self, label, path, schema_expected=None, validate_expected=None):
        schema = self.schema_takes(path)
        validate = self.validate_takes(path)
        if not schema and validate:
            self.fail(label, "the schema refuses it, validate takes it")
        if schema_expected is not None and schema != schema_expected:
            self.fail(label, "the schema " + ("refuses" if schema_expected else "takes") + " it")
        if validate_expected is not None and validate != validate_expected:
            self.fail(label, "validate " + ("refuses" if validate_expected else "takes") + " it")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--host", "--schema", "--examples", "--bad", "--corpus"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()

    schema = json.loads(pathlib.Path(options.schema).read_text(encoding="utf-8"))
    jsonschema.Draft7Validator.check_schema(schema)
    checker = Checker(options.host, schema)

    examples = sorted(pathlib.Path(options.examples).glob("*.json"))
    bad = sorted(pathlib.Path(options.bad).glob("*.json"))
    corpus = sorted(pathlib.Path(options.corpus).glob("*"))
    for name, files in (("examples", examples), ("bad-input files", bad), ("corpus", corpus)):
        if not files:
            checker.fail(name, "none found")
    for path in examples:
        checker.check(f"example {path.name}", path, True, True)
    for path in bad:
        takes = path.stem in BEYOND_THE_SCHEMA
        checker.check(f"bad input {path.stem}", path, takes, False)
    for label, words in BEYOND_THE_SCHEMA.items():
        if words not in schema["description"]:
            checker.fail(label, f"the schema's description does not say \"{words}\"")
        if not (pathlib.Path(options.bad) / f"{label}.json").is_file():
            checker.fail(label, "no such bad-input file")
    for path in corpus:
        checker.check(f"corpus {path.name}", path)
    with tempfile.TemporaryDirectory() as folder:
        for label, text, schema_takes, validate_takes in CASES:
            path = pathlib.Path(folder) / f"{label}.json"
            path.write_text(text, encoding="utf-8")
            checker.check(label, path, schema_takes, validate_takes)

    for problem in checker.problems:
        print(problem, file=sys.stderr)
    print(f"{len(examples)} examples, {len(bad)} bad-input files, {len(corpus)} corpus files, "
          f"{len(CASES)} cases: {len(checker.problems)} problems")
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main())
