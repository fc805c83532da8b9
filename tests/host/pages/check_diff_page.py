#!/usr/bin/env python3
"""Opens nx640-host diff's HTML page in headless Chromium and checks it.

    check_diff_page.py --host HOST --module MODULE --config CONFIG

The two sides are CONFIG and CONFIG with a changed record on every sub-unit
and one sub-unit renamed to markup. The page must list the same changed units
as diff --json, those with changed data first; highlight exactly the bytes
that differ; keep every name as text (no element or script of a name's) and
the page's own text after each name in order; fit its window; and its
filters must leave only the units they name. Nothing may be logged as an
error or requested but the page itself.
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_page import PAGE_ELEMENTS, TURNED_AFTER, Browser, Checker  # noqa: E402

MARKUP_NAME = '<script>window.injected = 1</script><img src=x onerror="window.injected = 2">'

COLLECT = r"""
(async () => {
""" + TURNED_AFTER + r"""  const text = e => e === null ? null : e.textContent;
  const turned = turnedAfter(".unit-name, .module-name");
  const marked = cell => [...cell.querySelectorAll(".hex")].flatMap(hex => {
    const bytes = [];
    let at = 0;
    for (const node of hex.childNodes) {
      for (const word of node.textContent.split(" ").filter(w => w !== "")) {
        if (node.nodeType === Node.ELEMENT_NODE) bytes.push(at);
        ++at;
      }
    }
    return bytes;
  });
  const units = [...document.querySelectorAll(".unit")].map(u => ({
    name: text(u.querySelector(".unit-name")),
    data: u.classList.contains("data-changed"),
    messages: u.classList.contains("messages-changed"),
    records: [...u.querySelectorAll(".record")].map(r => {
      const bytes = [...r.querySelectorAll("tr")].find(tr => text(tr.querySelector("th")) === "bytes");
      return {old: marked(bytes.querySelector(".old")), new: marked(bytes.querySelector(".new"))};
    }),
  }));
  const shown = e => e.getClientRects().length > 0;
  const settle = () => new Promise(resolve => setTimeout(resolve, 0));
  const filtered = {};
  for (const id of ["data-changed", "messages-changed"]) {
    const box = document.getElementById(id);
    box.click();
    await settle();
    filtered[id] = [...document.querySelectorAll(".unit")].filter(shown)
        .map(u => u.classList.contains(id));
    box.click();
    await settle();
  }
  const root = document.documentElement;
  return {
    turned, units, filtered,
    allShownAgain: [...document.querySelectorAll(".unit")].every(shown),
    overflow: root.scrollWidth - root.clientWidth,
    elements: [...new Set([...document.querySelectorAll("*")].map(e => e.localName))],
    scripts: document.querySelectorAll("script").length,
    injected: window.injected === undefined ? null : String(window.injected),
  };
})()
"""


def changed_sides(config):
    """The configuration with every sub-unit's last parameter's last byte
    changed, and its first sub-unit renamed to markup."""
    new = json.loads(json.dumps(config))
    first = True
    for module in new["modules"]:
        for channel in module["channels"]:
            for unit in channel.get("units", []):
                last = unit["parameters"][-1].split()
                last[-1] = f"{int(last[-1], 16) ^ 1:02x}"
                unit["parameters"][-1] = " ".join(last)
                if first:
                    unit["name"] = MARKUP_NAME
                    first = False
    return new


def differing(old, new):
    old, new = (old or "").split(), (new or "").split()
    return ([i for i, b in enumerate(old) if i >= len(new) or new[i] != b],
            [i for i, b in enumerate(new) if i >= len(old) or old[i] != b])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--config", required=True, type=pathlib.Path)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="nx640-diff-page-") as work:
        return check(args, pathlib.Path(work))


def check(args, work):
    config = json.loads(args.config.read_text(encoding="utf-8"))
    new_file = work / "new.json"
    new_file.write_text(json.dumps(changed_sides(config)), encoding="utf-8")
    page_file = (work / "page.html").resolve()
    command = [args.host, "diff", "--module", args.module, str(args.config), str(new_file)]
    done = subprocess.run(command + ["--json", "--html", str(page_file)], capture_output=True,
                          check=False)
    if done.returncode != 1:
        print(f"check_diff_page: diff exited with {done.returncode}: {done.stderr!r}")
        return 1
    diff = json.loads(done.stdout)

    profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
    browser = Browser(profile)
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.call(domain + ".enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride", {
            "width": 1280, "height": 1000, "deviceScaleFactor": 1, "mobile": False}, session)
        url = page_file.as_uri()
        browser.call("Page.navigate", {"url": url}, session)
        browser.wait_for("Page.loadEventFired")
        page = browser.evaluate(session, COLLECT)
        browser.evaluate(session, "new Promise(resolve => setTimeout(resolve, 100))")
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)

    checker = Checker()
    checker.equal("elements the page's markup does not use",
                  sorted(set(page["elements"]) - PAGE_ELEMENTS - {"mark"}), [])
    checker.equal("scripts on the page", page["scripts"], 0)
    checker.equal("what injected markup set", page["injected"], None)
    checker.equal("the page's own text turned around after a name", page["turned"], [])
    checker.equal("pixels the page is wider than its window", page["overflow"], 0)

    units = [u for m in diff["modules"] for u in m["units"]]
    wanted = sorted(units, key=lambda u: not u["records"])  # stable: data first
    checker.equal("units on the page", [u["name"] for u in page["units"]],
                  [u["unit"] for u in wanted])
    checker.true("the markup name shows as text",
                 any(u["name"] == MARKUP_NAME for u in page["units"]))
    checker.true("a changed record is on the page", any(u["records"] for u in page["units"]))
    for shown, unit in zip(page["units"], wanted):
        checker.equal(f"{unit['unit'][:40]!r}: data changed", shown["data"], bool(unit["records"]))
        checker.equal(f"{unit['unit'][:40]!r}: messages changed", shown["messages"],
                      bool(unit["messages"]))
        highlighted = [(r["old"], r["new"]) for r in shown["records"]]
        expected = [differing(r["oldBytes"], r["newBytes"]) for r in unit["records"]]
        checker.equal(f"{unit['unit'][:40]!r}: highlighted bytes", highlighted, [
            (list(old), list(new)) for old, new in expected])
    for box, kept in page["filtered"].items():
        checker.true(f"{box} shows only its units", all(kept))
        wanted_count = sum(1 for u in page["units"] if u[box.split("-")[0]])
        checker.equal(f"units {box} shows", len(kept), wanted_count)
    checker.true("every unit shows again once the filters are off", page["allShownAgain"])

    for event in browser.events:
        method, params = event["method"], event.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            checker.failures.append(f"console error: {params.get('args')}")
        elif method == "Runtime.exceptionThrown":
            checker.failures.append(f"exception: {params.get('exceptionDetails')}")
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            checker.failures.append(f"logged error: {params['entry'].get('text')}")
        elif method == "Network.requestWillBeSent" and params["request"]["url"] != url:
            checker.failures.append(f"request leaving the page: {params['request']['url']}")

    for failure in checker.failures:
        print("check_diff_page: " + failure, file=sys.stderr)
    if checker.failures:
        return 1
    print(f"check_diff_page: {len(page['units'])} units checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
