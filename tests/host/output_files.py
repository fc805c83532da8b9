#!/usr/bin/env python3
"""Runs nx640-host with its outputs (--save, --html, standard output) on one
file and on each other, and checks what is refused, what is written, and that
nothing is lost.

    output_files.py --host HOST --module MODULE --config CONFIG [--emulator WINE]

Standard output is a regular file that already holds earlier lines (opened to
append, as `>> log` does), a pipe, or /dev/null. An output that is the same
regular file as standard output, as the other output, or (the page) as the
configuration is refused with status 2, naming both, and every file stays as
it was; a device or pipe behind /dev/stdout is written in place. With
--emulator (the Windows build under Wine) the cases that need POSIX paths
(/dev/stdout, /dev/null, symbolic links) do not apply and are listed as such,
and a file as standard output is opened by Wine's cmd (`>>`): Wine gives a
handle inherited from a Linux process no volume serial number, so it could
never match a path's.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

EARLIER = b"earlier lines of the log\n"

# label | standard output | options ({config}, {out}, {page}, {link}) |
# status | parts of stderr | what each file holds afterwards | POSIX only
CASES = [
    ("save_dev_stdout_into_a_file", "file", ["--save", "/dev/stdout"], 2,
     ["--save /dev/stdout", "{out}"], {"out": "earlier"}, True),
    ("save_dev_stdout_into_a_pipe", "pipe", ["--save", "/dev/stdout"], 0,
     [], {"stdout": "report+saved"}, True),
    ("save_dev_stdout_into_dev_null", "null", ["--save", "/dev/stdout"], 0,
     [], {}, True),
    # The page goes out as the passes run, the report (a small one, held in
    # standard output's buffer) at the end.
    ("html_dev_stdout_into_a_pipe", "pipe", ["--html", "/dev/stdout"], 0,
     [], {"stdout": "page+report"}, True),
    ("save_on_standard_outputs_file", "file", ["--save", "{out}"], 2,
     ["--save {out}", "standard output"], {"out": "earlier"}, False),
    ("html_on_standard_outputs_file", "file", ["--html", "{out}"], 2,
     ["--html {out}", "standard output"], {"out": "earlier"}, False),
    ("save_and_html_on_one_file", "file", ["--save", "{page}", "--html", "{page}"], 2,
     ["--html {page}", "--save {page}"], {"page": "old", "out": "earlier"}, False),
    ("save_and_html_on_one_new_file", "file", ["--save", "{new}", "--html", "{new}"], 2,
     ["--html {new}", "--save {new}"], {"new": "absent", "out": "earlier"}, False),
    ("save_and_html_on_one_file_through_a_link", "file",
     ["--save", "{link}", "--html", "{page}"], 2,
     ["--html {page}", "--save {link}"], {"page": "old", "out": "earlier"}, True),
    ("save_and_html_both_on_dev_null", "file", ["--save", "/dev/null", "--html", "/dev/null"], 0,
     [], {"out": "earlier+report"}, True),
    ("html_on_the_configuration", "file", ["--html", "{config}"], 2,
     ["--html {config}", "configuration {config}"], {"config": "config", "out": "earlier"},
     False),
    ("html_on_the_configuration_through_a_link", "file", ["--html", "{configlink}"], 2,
     ["--html {configlink}", "configuration {config}"], {"config": "config", "out": "earlier"},
     True),
    ("save_on_the_configuration", "file", ["--save", "{config}"], 0,
     [], {"config": "saved", "out": "earlier+report"}, False),
    ("save_and_html_apart", "pipe", ["--save", "{new}", "--html", "{page}"], 0,
     [], {"new": "saved", "page": "page", "stdout": "report"}, False),
]


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def appending_through_cmd(emulator, command, out):
    """command under Wine's cmd with its standard output appended to out."""
    line = " ".join([windows_path(command[1])] + command[2:]) + " >> " + windows_path(out)
    return subprocess.run([emulator, "cmd", "/c", line], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)


def run(command, stdout, stdin=subprocess.DEVNULL):
    return subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--config", required=True, type=pathlib.Path)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    host = ([args.emulator] if args.emulator else []) + [args.host, "run", "--module", args.module]
    with tempfile.TemporaryDirectory(prefix="nx640-outputs-") as work:
        return check(args, host, pathlib.Path(work))


def check(args, host, work):
    original = args.config.read_bytes()
    # What each output holds when written alone.
    reference = {"config": original, "old": b"the old page\n"}
    config = work / "reference.json"
    config.write_bytes(original)
    result = run(host + [str(config)], subprocess.PIPE)
    reference["report"] = result.stdout
    run(host + ["--save", str(work / "saved.json"), str(config)], subprocess.DEVNULL)
    reference["saved"] = (work / "saved.json").read_bytes()
    run(host + ["--html", str(work / "page.html"), str(config)], subprocess.DEVNULL)
    reference["page"] = (work / "page.html").read_bytes()
    reference["earlier"] = EARLIER

    failures = []
    for label, stdout, options, status, errors, holds, posix_only in CASES:
        if posix_only and args.emulator:
            print(f"output_files: {label}: does not apply under Wine (POSIX paths)")
            continue
        case = work / label
        case.mkdir()
        files = {"config": case / "plant.json", "out": case / "out.txt",
                 "page": case / "page.html", "new": case / "new.html",
                 "link": case / "link.html", "configlink": case / "link.json"}
        files["config"].write_bytes(original)
        files["page"].write_bytes(reference["old"])
        files["out"].write_bytes(EARLIER)
        if not args.emulator:
            os.symlink("page.html", files["link"])
            os.symlink("plant.json", files["configlink"])
        names = {key: str(path) for key, path in files.items()}
        command = host + [option.format(**names) for option in options] + [names["config"]]
        if stdout == "file" and args.emulator:
            result = appending_through_cmd(args.emulator, command, files["out"])
        elif stdout == "file":
            with open(files["out"], "ab") as out:
                result = run(command, out)
        else:
            result = run(command, subprocess.PIPE if stdout == "pipe" else subprocess.DEVNULL)
        err = result.stderr.decode("utf-8", "replace")
        if result.returncode != status:
            failures.append(f"{label}: exit status {result.returncode}, wanted {status}: {err}")
        for part in errors:
            if part.format(**names) not in err:
                failures.append(f"{label}: stderr lacks {part.format(**names)!r}: {err}")
        if status == 2 and err.count("\n") != 1:
            failures.append(f"{label}: wanted one message on stderr, got {err!r}")
        for key, wanted in holds.items():
            if key == "stdout":
                got = result.stdout
            elif not files[key].exists():
                got = None
            else:
                got = files[key].read_bytes()
            want = None if wanted == "absent" else b"".join(
                reference[part] for part in wanted.split("+"))
            if got != want:
                failures.append(f"{label}: {key} holds {summary(got)}, wanted {wanted}")
        leftovers = [p.name for p in case.iterdir() if ".tmp-" in p.name]
        if leftovers:
            failures.append(f"{label}: temporary files left: {leftovers}")
    for failure in failures:
        print("output_files: " + failure, file=sys.stderr)
    if failures:
        return 1
    print(f"output_files: {len(CASES)} cases checked")
    return 0


def summary(content):
    if content is None:
        return "nothing (no file)"
    return f"{len(content)} bytes starting {content[:60]!r}"


if __name__ == "__main__":
    sys.exit(main())
