#include "tools/host/report/html/report_page.h"

namespace host {

// The summary is written last, when its counts are known; the page is a
// column of flex items so that it shows first all the same. "Errors only"
// needs no script: the checkbox's state selects what is hidden.
// The summary's list of modules with findings may hold an entry per module;
// styling and laying out thousands of entries, each a list item with a link
// and its marks, took most of the time to open such a page. Entries out of
// view are skipped until they are scrolled to; their one-line size holds
// their place meanwhile.
const char kReportPageStyle[] =
    R"css(:root { --error: #b3261e; --warning: #a15c00; --ok: #1d6b35; --line: #d5d9e0;
  --muted: #5b6270; --paper: #ffffff; --ground: #f4f6f9; }
* { box-sizing: border-box; }
body { margin: 0; padding: 1rem 1.5rem 3rem; font: 14px/1.45 system-ui, sans-serif; color: #1c2028;
  background: var(--ground); display: flex; flex-direction: column; gap: 0.75rem; }
.page-head { order: -3; display: flex; align-items: baseline; gap: 1rem; flex-wrap: wrap; }
.page-head h1 { margin: 0; font-size: 1.4rem; }
.plugin { margin: 0; color: var(--muted); }
#summary { order: -2; background: var(--paper); border: 1px solid var(--line); border-radius: 6px;
  padding: 0.75rem 1rem; }
#summary h2 { margin: 0 0 0.5rem; font-size: 1.1rem; }
#summary h3 { margin: 0.75rem 0 0.25rem; font-size: 0.95rem; }
.counts { display: flex; flex-wrap: wrap; gap: 0.5rem; margin: 0; }
.counts div { border: 1px solid var(--line); border-radius: 4px; padding: 0.25rem 0.6rem; }
.counts dt { font-size: 0.8rem; color: var(--muted); }
.counts dd { margin: 0; font-size: 1.15rem; font-weight: 600; }
.problems { margin: 0; padding-left: 1.2rem; columns: 3 16rem; }
.problems > li { content-visibility: auto; contain-intrinsic-size: auto 1.45em; }
.filters { order: -1; display: flex; gap: 1.5rem; align-items: center; }
#config-warnings { order: -1; background: var(--paper); border: 1px solid var(--line);
  border-left: 4px solid var(--warning); border-radius: 6px; padding: 0.75rem 1rem; }
#config-warnings h2 { margin: 0 0 0.5rem; font-size: 1.1rem; }
#config-warnings ul { margin: 0; padding-left: 1.2rem; }
#config-warnings li { overflow-wrap: anywhere; }
.overall { margin: 0 0 0.5rem; font-weight: 600; }
.ok { color: var(--ok); }
.bad { color: var(--error); }
.quiet { color: var(--muted); margin: 0.25rem 0; }
details.module { background: var(--paper); border: 1px solid var(--line); border-radius: 6px; }
details.module.has-warning { border-left: 4px solid var(--warning); }
details.module.has-error { border-left: 4px solid var(--error); }
details.module > summary { cursor: pointer; padding: 0.5rem 0.75rem; font-weight: 600; }
.module-name { font-size: 1.05rem; }
.pass-badge { font-weight: 400; font-size: 0.85rem; border-radius: 3px; padding: 0 0.4rem;
  margin-left: 0.4rem; border: 1px solid currentColor; }
.module-body { display: grid; grid-template-columns: minmax(14rem, 22rem) 1fr; gap: 1rem;
  padding: 0 0.75rem 0.75rem; border-top: 1px solid var(--line); }
.tree { position: sticky; top: 0; align-self: start; max-height: 100vh; overflow: auto;
  padding-top: 0.5rem; }
.tree ul { list-style: none; margin: 0; padding-left: 1rem; }
.tree > ul { padding-left: 0; }
.tree-unit { margin: 0.1rem 0; }
.kind, .pos, .meta, .pass-name { color: var(--muted); font-size: 0.8rem; font-weight: 400; }
.mark { font-size: 0.75rem; font-weight: 600; border-radius: 3px; padding: 0 0.35rem; color: #fff; }
.mark.error { background: var(--error); }
.mark.error::before { content: "\2716  "; }
.mark.warning { background: var(--warning); }
.mark.warning::before { content: "\26A0  "; }
.tree-unit.error-below:not(.has-error) > .unit-link { color: var(--error); }
.module-details { min-width: 0; }
.pass-run h3, .unit h3 { margin: 0.6rem 0 0.2rem; font-size: 1rem; }
.pass-run .result { margin: 0; }
.messages { margin: 0.25rem 0; padding-left: 1.4rem; }
.msg .sev { display: inline-block; min-width: 4.2rem; font-weight: 600; }
.msg.error .sev { color: var(--error); }
.msg.warning .sev { color: var(--warning); }
.msg.info .sev { color: var(--muted); }
.unit { border-top: 1px solid var(--line); padding: 0.25rem 0 0.5rem; scroll-margin-top: 0.5rem; }
.unit:target { background: #fff8d6; }
.unit.has-error h3 .unit-name { color: var(--error); }
.comment { margin: 0.2rem 0; font-style: italic; color: var(--muted); }
table { border-collapse: collapse; margin: 0.25rem 0; }
th, td { text-align: left; vertical-align: top; padding: 0.1rem 0.6rem 0.1rem 0; }
.marks th { font-size: 0.8rem; color: var(--muted); font-weight: 400; }
.fields th { font-weight: 400; color: var(--muted); white-space: nowrap; }
.record { margin: 0.4rem 0; }
.record h4 { margin: 0.3rem 0 0; font-size: 0.9rem; }
.refused, .outcome.refused { color: var(--error); }
code, .fields td { font-family: ui-monospace, monospace; font-size: 0.85rem; }
.hex { overflow-wrap: anywhere; }
bdi { overflow-wrap: anywhere; }
.trace code { font-size: 0.8rem; }
.filtered-out { display: none; }
body:has(#errors-only:checked) details.module:not(.has-error),
body:has(#errors-only:checked) .unit:not(.has-error),
body:has(#errors-only:checked) .tree-unit:not(.error-below),
body:has(#errors-only:checked) .msg:not(.error) { display: none; }
)css";

// While the page is read, the browser lays out what it has so far each time
// it pauses; with thousands of modules every such layout walks all the
// modules read so far, which makes the time to open grow with the square of
// their number. The modules and the summary (whose list of modules with
// findings may be as long) are therefore left out of the layout until the
// page's script, written after both, has been read: then they are laid out
// once.
const char kFoldedModulesStyle[] =
    "#modules:not(:has(~ #summary + script)), #summary:not(:has(+ script)) { display: none; }\n";

// Turns a folded module's content, written as the text of a script element
// that the browser does not run, into markup the first time the module is
// unfolded; opens a module that a link or the module filter leads to; fills
// the module filter when it is first used.
const char kReportPageScript[] = R"js((function () {
  "use strict";
  // A folded module's content with its repeats folded: "&~" DISTANCE "."
  // LENGTH ";" (base 36) copies LENGTH characters from DISTANCE characters
  // back in what is made so far; a copy may overlap what it makes.
  function unfoldRepeats(folded) {
    var made = "";
    var at = 0;
    for (;;) {
      var ref = folded.indexOf("&~", at);
      if (ref < 0) break;
      var dot = folded.indexOf(".", ref);
      var end = folded.indexOf(";", dot);
      made += folded.slice(at, ref);
      var from = made.length - parseInt(folded.slice(ref + 2, dot), 36);
      var length = parseInt(folded.slice(dot + 1, end), 36);
      while (length > 0) {
        var piece = made.slice(from, from + length);
        made += piece;
        from += piece.length;
        length -= piece.length;
      }
      at = end + 1;
    }
    return made + folded.slice(at);
  }
  function render(module) {
    var lazy = module.querySelector("script.lazy");
    if (lazy === null) return;
    var body = document.createElement("div");
    body.className = "module-body";
    body.innerHTML = unfoldRepeats(lazy.textContent);
    lazy.replaceWith(body);
  }
  function unfold(module) {
    if (!module.open) module.open = true;
    render(module);
  }
  function modules() {
    return Array.prototype.slice.call(document.querySelectorAll("details.module"));
  }
  // One listener for every module: "toggle" does not bubble, so it is
  // caught on its way down.
  document.addEventListener("toggle", function (event) {
    var module = event.target;
    if (module.matches("details.module") && module.open) render(module);
  }, true);
  function reveal() {
    var target = location.hash.length > 1 ? document.getElementById(location.hash.slice(1)) : null;
    if (target === null) return;
    var module = target.closest("details.module");
    if (module !== null) unfold(module);
    target.scrollIntoView();
  }
  window.addEventListener("hashchange", reveal);
  reveal();
  // The module filter gets its choices when it is first used: a choice per
  // module made as the page opens would be as many elements again to style
  // and lay out before anything shows.
  var select = document.getElementById("module-filter");
  function fill() {
    ["focus", "pointerdown", "keydown"].forEach(function (type) {
      select.removeEventListener(type, fill);
    });
    var options = document.createDocumentFragment();
    modules().forEach(function (module) {
      var option = document.createElement("option");
      option.value = module.id;
      option.textContent = module.dataset.name;
      options.appendChild(option);
    });
    select.appendChild(options);
  }
  ["focus", "pointerdown", "keydown"].forEach(function (type) {
    select.addEventListener(type, fill);
  });
  select.addEventListener("change", function () {
    modules().forEach(function (module) {
      module.classList.toggle("filtered-out", select.value !== "" && module.id !== select.value);
    });
    var chosen = select.value === "" ? null : document.getElementById(select.value);
    if (chosen !== null) unfold(chosen);
  });
  document.getElementById("module-filter-label").hidden = false;
})();
)js";

}  // namespace host
