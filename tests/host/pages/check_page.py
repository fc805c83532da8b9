#!/usr/bin/env python3
"""Opens nx640-host's HTML page in headless Chromium and checks what it shows.

The host is run twice on one configuration: once for the JSON report, once
for the page. Chromium is driven over the DevTools protocol on a pipe (file
descriptors 3 and 4, messages ended by NUL), which needs nothing beyond
Python's standard library. The rendered page must hold every unit of the
configuration in its tree and every message of the JSON report, each message
linking to its unit's card; every unit that got an error or a warning and no
other is marked; the summary counts agree with the report; the filters hide
what they should; there is no console message of level error, no exception,
no request for anything but the page itself, and no element that the page's
own markup does not use (so a name that is markup stayed text).

    check_page.py --host HOST --module MODULE --config CONFIG
                  [--copies N] [--screenshot PNG]

Its files (the report, the page, Chromium's profile) go in a temporary folder
of its own, removed when it ends.

--copies N runs a configuration of N copies of the file's modules (names
suffixed), so that most modules are written folded and made when unfolded.

It prints how long the page took to open (from the request to its load
event): a measurement, not a check. --open-only checks only what the page
shows when it has opened (the summary above the modules, with the report's
counts, and every module, those with errors or warnings marked) and unfolds
nothing, for timing the page of a plant of thousands of modules.

The page's own text right after every name must read left to right, however
the name is written (a right-to-left override in it stays in it), and the
page must be no wider than its window, however long a name is.
"""

import argparse
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"

# Every element the page's own markup makes.
PAGE_ELEMENTS = {
    "html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "h3", "h4",
    "p", "form", "label", "input", "select", "option", "main", "details", "summary", "span",
    "div", "nav", "ul", "ol", "li", "a", "section", "table", "tbody", "tr", "th", "td", "code",
    "dl", "dt", "dd", "script", "bdi",
}

# Runs in a page: the texts right after the names that selector picks whose
# first character shows right of their last, each with the start of its name
# (a right-to-left override in a name, not isolated, turns them around).
TURNED_AFTER = r"""
const turnedAfter = selector => {
  const turned = [];
  for (const name of document.querySelectorAll(selector)) {
    for (let own = name.nextElementSibling; own !== null; own = own.nextElementSibling) {
      const t = own.firstChild;
      if (t === null || t.nodeType !== Node.TEXT_NODE || t.length < 2) continue;
      const range = document.createRange();
      range.setStart(t, 0);
      range.setEnd(t, 1);
      const first = range.getBoundingClientRect();
      range.setStart(t, t.length - 1);
      range.setEnd(t, t.length);
      const last = range.getBoundingClientRect();
      if (first.width === 0 || Math.abs(first.top - last.top) > 1) continue;
      if (!(first.left < last.left)) turned.push(t.data + " after " + name.textContent.slice(0, 40));
    }
  }
  return turned;
};
"""

# Runs in the page: unfolds every module (so that folded ones are made),
# then describes what the page shows.
COLLECT = r"""
(async () => {
""" + TURNED_AFTER + r"""  const modules = [...document.querySelectorAll("details.module")];
  const initiallyFolded = modules.filter(m => !m.open).length;
  const lazyBefore = document.querySelectorAll("script.lazy").length;
  for (const m of modules) m.open = true;
  await new Promise(resolve => setTimeout(resolve, 0));
  const text = e => e === null ? null : e.textContent;
  const cardOf = a => {
    const target = document.getElementById(a.getAttribute("href").slice(1));
    return target === null ? null : text(target.querySelector(".unit-name"));
  };
  // The page's own text right after each name, in the same line: its first
  // character must show left of its last (a right-to-left override in the
  // name, not isolated, would turn it around).
  const turned = turnedAfter(".unit-name, .unit-link, .module-name");
  const root = document.documentElement;
  return {
    initiallyFolded, lazyBefore, turned,
    overflow: root.scrollWidth - root.clientWidth,
    lazyAfter: document.querySelectorAll("script.lazy").length,
    elements: [...new Set([...document.querySelectorAll("*")].map(e => e.localName))],
    pageScripts: document.querySelectorAll("script:not(.lazy)").length,
    injected: window.injected === undefined ? null : String(window.injected),
    summaryFirst: document.body.firstElementChild.nextElementSibling !== null &&
        document.getElementById("summary").getBoundingClientRect().top <
        document.getElementById("modules").getBoundingClientRect().top,
    counts: Object.fromEntries([...document.querySelectorAll("#summary .counts div")].map(
        d => [text(d.querySelector("dt")), Number(text(d.querySelector("dd")))])),
    modules: modules.map(m => ({
      id: m.id,
      name: text(m.querySelector(".module-name")),
      hasError: m.classList.contains("has-error"),
      tree: [...m.querySelectorAll(".tree-unit")].map(li => ({
        name: text(li.querySelector(":scope > .unit-link")),
        card: cardOf(li.querySelector(":scope > .unit-link")),
        error: text(li.querySelector(":scope > .mark.error")),
        warning: text(li.querySelector(":scope > .mark.warning")),
      })),
      passes: [...m.querySelectorAll(".pass-run")].map(p => ({
        pass: text(p.querySelector("h3")),
        messages: [...p.querySelectorAll(".msg")].map(li => ({
          severity: text(li.querySelector(".sev")),
          unit: text(li.querySelector(".unit-link")),
          card: cardOf(li.querySelector(".unit-link")),
          number: text(li.querySelector(".num")),
          text: text(li.querySelector(".text")),
        })),
      })),
    })),
  };
})()
"""

# Runs in the page as it opened: what it shows without unfolding anything.
OPENED = r"""
(() => {
  const shown = e => e !== null && e.getClientRects().length > 0;
  const text = e => e === null ? null : e.textContent;
  const summary = document.getElementById("summary");
  return {
    summaryShown: shown(summary) &&
        summary.getBoundingClientRect().top <
        document.getElementById("modules").getBoundingClientRect().top,
    counts: Object.fromEntries([...document.querySelectorAll("#summary .counts div")].map(
        d => [text(d.querySelector("dt")), Number(text(d.querySelector("dd")))])),
    problemLinks: document.querySelectorAll("#summary .problems a").length,
    modules: [...document.querySelectorAll("details.module")].map(m => ({
      name: text(m.querySelector(".module-name")),
      shown: shown(m.querySelector("summary")),
      error: shown(m.querySelector("summary > .mark.error")),
      warning: shown(m.querySelector("summary > .mark.warning")),
    })),
  };
})()
"""

# Runs in the page: what each filter leaves shown.
FILTERS = r"""
(async () => {
  const shown = e => e.getClientRects().length > 0;
  const settle = () => new Promise(resolve => setTimeout(resolve, 0));
  const modules = [...document.querySelectorAll("details.module")];
  const checkbox = document.getElementById("errors-only");
  checkbox.click();
  await settle();
  const errorsOnly = {
    modules: modules.filter(shown).map(m => m.classList.contains("has-error")),
    units: [...document.querySelectorAll(".unit")].filter(shown)
        .map(u => u.classList.contains("has-error")),
    rows: [...document.querySelectorAll(".tree-unit")].filter(shown)
        .map(r => r.classList.contains("error-below")),
    messages: [...document.querySelectorAll(".msg")].filter(shown)
        .map(m => m.classList.contains("error")),
  };
  checkbox.click();
  await settle();
  const select = document.getElementById("module-filter");
  const last = modules[modules.length - 1];
  // The choices come when the filter is first used, and only then.
  const optionsBeforeUse = select.options.length;
  for (let use = 0; use < 2; ++use) {
    select.focus();
    select.blur();
  }
  select.focus();
  select.value = last.id;
  select.dispatchEvent(new Event("change"));
  await settle();
  const oneModule = {
    optionsBeforeUse,
    options: select.options.length,
    shown: modules.filter(shown).map(m => m.id),
    open: last.open,
    wanted: last.id,
  };
  select.value = "";
  select.dispatchEvent(new Event("change"));
  await settle();
  return {errorsOnly, oneModule, allShownAgain: modules.every(shown)};
})()
"""


class Browser:
    """Chromium with its DevTools protocol on a pipe."""

    def __init__(self, profile):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        flags = [
            "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=1280,1000",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to start its sandbox as root

        def pipe_fds():
            # The protocol's fixed descriptors: 3 from us, 4 to us.
            high_in = os.dup(to_browser_read)
            high_out = os.dup(from_browser_write)
            os.dup2(high_in, 3)
            os.dup2(high_out, 4)

        self._process = subprocess.Popen(
            [CHROMIUM, *flags, "about:blank"], preexec_fn=pipe_fds, close_fds=False,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed the protocol pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            if "method" in reply:
                self.events.append(reply)

    def wait_for(self, method):
        for event in self.events:
            if event["method"] == method:
                return event
        while True:
            event = self._read_message()
            if "method" in event:
                self.events.append(event)
                if event["method"] == method:
                    return event

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {
            "expression": expression, "awaitPromise": True, "returnByValue": True}, session)
        if "exceptionDetails" in result:
            raise RuntimeError(f"page script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self._process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()


def units_of(config):
    names = []

    def walk(unit, children_key):
        names.append(unit["name"])
        for child in unit.get(children_key, []):
            walk(child, "units")

    for module in config["modules"]:
        walk(module, "channels")
    return names


def copied(config, copies):
    """The configuration's modules copies times, every name suffixed."""

    def rename(unit, suffix, children_key):
        unit = dict(unit)
        unit["name"] += suffix
        if children_key in unit:
            unit[children_key] = [rename(c, suffix, "units") for c in unit[children_key]]
        return unit

    out = dict(config)
    out["modules"] = [rename(m, f" #{k}", "channels")
                      for k in range(copies) for m in config["modules"]]
    out.pop("faults", None)
    return out


class Checker:
    def __init__(self):
        self.failures = []

    def equal(self, what, got, wanted):
        if got != wanted:
            self.failures.append(f"{what}: got {got!r}, wanted {wanted!r}")

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)


def plural(count, one, many):
    return f"{count} {one if count == 1 else many}"


def check_page(page, report, config, checker):
    checker.equal("elements the page's markup does not use",
                  sorted(set(page["elements"]) - PAGE_ELEMENTS), [])
    checker.equal("scripts that run", page["pageScripts"], 1)
    checker.equal("what injected markup set", page["injected"], None)
    checker.true("the summary shows above the modules", page["summaryFirst"])
    checker.equal("folded modules not yet made after unfolding", page["lazyAfter"], 0)
    checker.equal("the page's own text turned around after a name", page["turned"], [])
    checker.equal("pixels the page is wider than its window", page["overflow"], 0)

    tree_names = [row["name"] for m in page["modules"] for row in m["tree"]]
    checker.equal("units in the tree", sorted(tree_names), sorted(units_of(config)))
    for module in page["modules"]:
        for row in module["tree"]:
            checker.equal(f"card the tree row {row['name']!r} links to", row["card"], row["name"])

    checker.equal("modules", [m["name"] for m in page["modules"]],
                  [m["module"] for m in report["modules"]])
    counts = {"error": 0, "warning": 0, "info": 0}
    passes = {True: 0, False: 0}
    written = refused = 0
    for shown, module in zip(page["modules"], report["modules"]):
        errors, warnings = {}, {}
        wanted_passes = []
        for run in module["passes"]:
            passes[run.get("successful") is True and "skipped" not in run] += 1
            messages = []
            for event in run.get("events", []):
                if event.get("stored") is False:
                    refused += 1
                elif event["event"] in ("unit data", "compiled data"):
                    written += 1
                if event["event"] != "message":
                    continue
                severity = event["severity"]
                counts[severity] = counts.get(severity, 0) + 1
                tally = {"error": errors, "warning": warnings}.get(severity)
                if tally is not None:
                    tally[event["unit"]] = tally.get(event["unit"], 0) + 1
                number = event["number"]
                messages.append({
                    "severity": severity, "unit": event["unit"], "card": event["unit"],
                    "number": "#" + (number if isinstance(number, str) else json.dumps(number)),
                    "text": event["text"]})
            wanted_passes.append({"pass": run["pass"], "messages": messages})
        checker.equal(f"passes and messages of {module['module']!r}", shown["passes"],
                      wanted_passes)
        checker.equal(f"module {module['module']!r} marked with errors", shown["hasError"],
                      bool(errors))
        for row in shown["tree"]:
            name = row["name"]
            wanted_error = plural(errors[name], "error", "errors") if name in errors else None
            wanted_warning = (plural(warnings[name], "warning", "warnings")
                              if name in warnings else None)
            checker.equal(f"error mark of {name!r}", row["error"], wanted_error)
            checker.equal(f"warning mark of {name!r}", row["warning"], wanted_warning)
    checker.equal("summary", page["counts"], {
        "modules": len(report["modules"]),
        "passes closed successfully": passes[True],
        "passes closed unsuccessfully": passes[False],
        "error messages": counts["error"],
        "warning messages": counts["warning"],
        "info messages": counts["info"],
        "records written": written,
        "host writes refused": refused,
    })


def check_opened(opened, report, checker):
    """What the page shows as it opened: the summary, and every module with
    the marks of its findings."""
    checker.true("the summary shows above the modules on opening", opened["summaryShown"])
    checker.equal("modules shown on opening",
                  [(m["name"], m["shown"]) for m in opened["modules"]],
                  [(m["module"], True) for m in report["modules"]])
    findings = 0
    for shown, module in zip(opened["modules"], report["modules"]):
        severities = {e.get("severity") for run in module["passes"]
                      for e in run.get("events", []) if e["event"] == "message"}
        findings += bool(severities & {"error", "warning"})
        checker.equal(f"marks of {module['module']!r} on opening",
                      (shown["error"], shown["warning"]),
                      ("error" in severities, "warning" in severities))
    checker.equal("modules with errors or warnings the summary links to",
                  opened["problemLinks"], findings)
    checker.equal("modules the summary counts", opened["counts"].get("modules"),
                  len(report["modules"]))


def check_filters(filters, module_count, any_errors, checker):
    errors_only = filters["errorsOnly"]
    for kind in ("modules", "units", "rows", "messages"):
        checker.true(f"errors only shows {kind} without errors", all(errors_only[kind]))
    checker.equal("errors only shows units with errors", any(errors_only["units"]), any_errors)
    one = filters["oneModule"]
    checker.equal("module filter choices before it is used", one["optionsBeforeUse"], 1)
    checker.equal("module filter choices", one["options"], module_count + 1)
    checker.equal("modules the module filter shows", one["shown"], [one["wanted"]])
    checker.true("the module filter unfolds its module", one["open"])
    checker.true("all modules shown again", filters["allShownAgain"])


def run_host(host, module, config_file, options, output):
    with open(output, "wb") as out:
        status = subprocess.run([host, "run", *options, "--module", module, str(config_file)],
                                stdout=out, check=False).returncode
    if status not in (0, 1):
        raise RuntimeError(f"nx640-host run {' '.join(options)} exited with {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--config", required=True, type=pathlib.Path)
    parser.add_argument("--copies", type=int, default=0)
    parser.add_argument("--screenshot", type=pathlib.Path)
    parser.add_argument("--open-only", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="nx640-page-") as work:
        return check(args, pathlib.Path(work))


def check(args, work):
    config_file = args.config
    config = json.loads(config_file.read_text(encoding="utf-8"))
    if args.copies:
        config = copied(config, args.copies)
        config_file = work / "copies.json"
        config_file.write_text(json.dumps(config, indent=1), encoding="utf-8")
    report_file = work / "report.json"
    page_file = (work / "page.html").resolve()
    run_host(args.host, args.module, config_file, ["--json"], report_file)
    run_host(args.host, args.module, config_file, ["--html", str(page_file)], os.devnull)
    report = json.loads(report_file.read_text(encoding="utf-8"))

    profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
    browser = Browser(profile)
    checker = Checker()
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.call(domain + ".enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride", {
            "width": 1280, "height": 1000, "deviceScaleFactor": 1, "mobile": False}, session)
        url = page_file.as_uri()
        started = time.monotonic()
        browser.call("Page.navigate", {"url": url}, session)
        browser.wait_for("Page.loadEventFired")
        opened = browser.evaluate(session, OPENED)
        seconds = time.monotonic() - started
        print(f"check_page: {page_file.stat().st_size / 1e6:.1f} MB page "
              f"({report_file.stat().st_size / 1e6:.1f} MB JSON report) opened in "
              f"{seconds:.2f} s")
        if args.screenshot:
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, session)
            args.screenshot.write_bytes(base64.b64decode(shot["data"]))
        if not args.open_only:
            page = browser.evaluate(session, COLLECT)
            filters = browser.evaluate(session, FILTERS)
        # Anything the page logs or asks for while it is handled arrives with
        # the calls; one more round trip collects what is still under way.
        browser.evaluate(session, "new Promise(resolve => setTimeout(resolve, 100))")
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)

    check_opened(opened, report, checker)
    if args.open_only:
        return finish(browser, url, checker, f"check_page: {len(opened['modules'])} modules "
                      "shown on opening")
    check_page(page, report, config, checker)
    any_errors = page["counts"].get("error messages", 0) > 0
    check_filters(filters, len(report["modules"]), any_errors, checker)
    if args.copies:
        checker.true("modules past the first sixteen are folded",
                     page["initiallyFolded"] == max(0, len(report["modules"]) - 16)
                     and page["lazyBefore"] == page["initiallyFolded"])
    messages = sum(len(p["messages"]) for m in page["modules"] for p in m["passes"])
    return finish(browser, url, checker, f"check_page: {len(page['modules'])} modules, "
                  f"{len(units_of(config))} units, {messages} messages checked")


def finish(browser, url, checker, done):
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
    requests = [e for e in browser.events if e["method"] == "Network.requestWillBeSent"]
    checker.equal("requests for the page itself", len(requests), 1)

    for failure in checker.failures:
        print("check_page: " + failure, file=sys.stderr)
    if checker.failures:
        return 1
    print(done)
    return 0


if __name__ == "__main__":
    sys.exit(main())
