#!/usr/bin/env python3
"""Checks that nx640-host writes standard error and standard output in whole
lines, one write(2) holding one or more lines and never part of one, so that
runs that share a log interleave only between lines.

    whole_lines.py --host HOST --module MODULE --config CONFIG

Both streams are the ends of SOCK_SEQPACKET sockets, which keep the bounds of
every write: each read returns exactly what one write wrote. The
configuration's modules are copied until the report is several times the
host's 64 KiB buffer and every copy warns, so that standard error carries
many messages and standard output fills its buffer in the middle of lines.
"""

import argparse
import json
import pathlib
import socket
import subprocess
import sys
import tempfile
import threading

COPIES = 250


def records(sock, out):
    while True:
        record = sock.recv(1 << 20)
        if not record:
            return
        out.append(record)


def renamed(unit, suffix, children_key):
    """unit and all below it with suffix on every name (names are unique)."""
    unit = dict(unit, name=unit["name"] + suffix)
    if children_key in unit:
        unit[children_key] = [renamed(c, suffix, "units") for c in unit[children_key]]
    return unit


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--config", required=True, type=pathlib.Path)
    args = parser.parse_args()
    config = json.loads(args.config.read_text(encoding="utf-8"))
    config["modules"] = [renamed(m, f" #{k}", "channels")
                         for k in range(COPIES) for m in config["modules"]]
    config.pop("faults", None)
    failures = []
    with tempfile.TemporaryDirectory(prefix="nx640-lines-") as work:
        plant = pathlib.Path(work) / "plant.json"
        plant.write_text(json.dumps(config), encoding="utf-8")
        for command in (["validate"], ["run", "--module", args.module],
                        ["run", "--json", "--module", args.module]):
            streams = {}
            ends = {}
            for name in ("stdout", "stderr"):
                ends[name] = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                streams[name] = []
            readers = [threading.Thread(target=records, args=(ends[n][0], streams[n]))
                       for n in streams]
            for reader in readers:
                reader.start()
            status = subprocess.run([args.host, *command, str(plant)],
                                    stdin=subprocess.DEVNULL, stdout=ends["stdout"][1],
                                    stderr=ends["stderr"][1], check=False).returncode
            for name in streams:
                ends[name][1].close()
            for reader in readers:
                reader.join()
            label = " ".join(command[:2] if command[1:2] == ["--json"] else command[:1])
            if status not in (0, 1):
                failures.append(f"{label}: exit status {status}")
            for name, written in streams.items():
                torn = [r for r in written if not r.endswith(b"\n")]
                if torn:
                    failures.append(f"{label}: {len(torn)} of {len(written)} writes to {name} "
                                    f"end inside a line, the first {torn[0][-60:]!r}")
            lines = b"".join(streams["stderr"]).count(b"\n")
            if lines < COPIES:
                failures.append(f"{label}: {lines} lines on stderr, wanted a warning per copy")
            if sum(map(len, streams["stdout"])) < 4 * 64 * 1024 and command[0] == "run":
                failures.append(f"{label}: the report is too small to fill the buffer")
    for failure in failures:
        print("whole_lines: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
