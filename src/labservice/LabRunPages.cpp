// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabRunPages.h"

namespace {

// The head of every page of the run history, up to the page's title.
constexpr char kHeadStart[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>)html";

// The rest of the head shared by every run-history page: styles and the header with links back to
// the machines and the runs. Below a 40rem width the runs table stops being a table. Each row
// becomes a block, the column heads are hidden, and each cell shows its own heading from its
// data-label attribute through ::before; this is why the runs script sets that attribute on every
// cell it makes. The .outcome-* classes match the outcome names the scripts know.
constexpr char kHeadEnd[] = R"html(</title>
<style>
*, *::before, *::after { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; margin: 0; background: #f4f5f7; color: #1d2430; }
header { background: #24425e; color: #fff; padding: 0.6rem 1rem; display: flex; justify-content: space-between; align-items: baseline; flex-wrap: wrap; gap: 0.5rem; }
header h1 { font-size: 1.2rem; margin: 0; }
header a { color: #fff; }
header nav a { margin-left: 1rem; font-size: 0.95rem; }
main { padding: 0.5rem 1rem 2rem; max-width: 75rem; }
h2 { font-size: 1.1rem; margin: 1rem 0 0.5rem; overflow-wrap: anywhere; }
a { color: #1f5f99; }
.note { color: #4a5668; }
.problem { color: #c62828; font-weight: bold; }
form.filters { display: flex; flex-wrap: wrap; gap: 0.5rem 0.75rem; align-items: flex-end; margin: 0.75rem 0; }
form.filters label { display: flex; flex-direction: column; font-size: 0.85rem; color: #4a5668; }
form.filters input, form.filters select { font: inherit; padding: 0.25rem 0.35rem; min-width: 9rem; }
form.filters button { font: inherit; padding: 0.3rem 0.9rem; }
table.runs { border-collapse: collapse; width: 100%; background: #fff; border: 1px solid #cfd6df; }
table.runs th, table.runs td { text-align: left; padding: 0.4rem 0.6rem; border-bottom: 1px solid #e3e7ec; overflow-wrap: break-word; }
table.runs td.name { overflow-wrap: anywhere; }
table.runs th, table.runs td.fixed { white-space: nowrap; }
table.runs th { background: #e9edf2; font-size: 0.85rem; }
.outcome-complete { color: #2e7d32; }
.outcome-running { color: #1565c0; font-weight: bold; }
.outcome-stopped, .outcome-reset, .outcome-replaced, .outcome-interrupted { color: #8a5a00; }
.pager { display: flex; gap: 1rem; align-items: baseline; margin: 0.75rem 0; flex-wrap: wrap; }
dl.facts { display: grid; grid-template-columns: auto 1fr; gap: 0.2rem 0.8rem; background: #fff; border: 1px solid #cfd6df; border-radius: 6px; padding: 0.6rem 0.8rem; margin: 0; }
dl.facts dt { color: #4a5668; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
.plot { position: relative; height: 24rem; background: #fff; border: 1px solid #cfd6df; border-radius: 6px; padding: 0.5rem; margin-top: 0.75rem; }
ul.faults { color: #c62828; padding-left: 1.2rem; }
ul.downloads { padding-left: 1.2rem; }
ul.downloads li { margin: 0.2rem 0; }
@media (max-width: 40rem) {
  table.runs thead { display: none; }
  table.runs, table.runs tbody, table.runs tr, table.runs td { display: block; }
  table.runs tr { border-bottom: 2px solid #cfd6df; padding: 0.3rem 0; }
  table.runs td, table.runs td.fixed { border: none; padding: 0.1rem 0.6rem; white-space: normal; overflow-wrap: anywhere; }
  table.runs td::before { content: attr(data-label) ": "; color: #4a5668; }
  .plot { height: 18rem; }
  form.filters label, form.filters input, form.filters select { width: 100%; min-width: 0; }
}
</style>
</head>
<body>
<header><h1><a href="/">Cyclora lab</a></h1><nav><a href="/">Machines</a><a href="/runs">Runs</a></nav></header>
)html";

// page() puts this after every body, so a body must close whatever it opens itself. The two script
// bodies end on an opening script tag that their scripts close.
constexpr char kPageEnd[] = "</body>\n</html>\n";

// Helpers that both pages' scripts share.
constexpr char kCommonScript[] = R"js(
"use strict";
// Everything from the wire is put on screen with textContent: names are user input.
function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}
function clockText(seconds) {
  const s = Math.max(0, Math.round(Number(seconds) || 0));
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  return h + ":" + String(m).padStart(2, "0") + ":" + String(r).padStart(2, "0");
}
function localTime(text) {
  if (!text) return "";
  const date = new Date(text);
  if (isNaN(date.getTime())) return "";
  return date.toLocaleString([], { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit" });
}
const knownOutcomes = ["running", "complete", "stopped", "reset", "replaced", "interrupted"];
function outcomeNode(tag, outcome) {
  return element(tag, knownOutcomes.includes(outcome) ? "outcome-" + outcome : "", outcome);
}
function runDuration(run) {
  if (!run.started_at || !run.ended_at) return run.outcome === "running" ? "running" : "";
  return clockText((Date.parse(run.ended_at) - Date.parse(run.started_at)) / 1000);
}
async function readJson(url) {
  const reply = await fetch(url, { headers: { Accept: "application/json" } });
  let body = {};
  try { body = await reply.json(); } catch (error) { body = {}; }
  if (!reply.ok) throw new Error(body.error || ("the lab service answered " + reply.status));
  return body;
}
)js";

// The runs list's markup, ending on an open script element that kCommonScript and kRunsScript
// fill. The form's field names are the ones the script's kFilters lists and looks up through
// form.elements, so renaming one here means renaming it there. The table starts hidden, and the
// summary says the runs are being read, until load() has an answer. The datalist gets its options
// from /api/v1/pcs.
constexpr char kRunsBody[] = R"html(<main>
<h2>Runs</h2>
<form class="filters" id="filters">
<label>PC<input name="pc" list="pcs" autocomplete="off"></label>
<datalist id="pcs"></datalist>
<label>Machine<input name="machine" autocomplete="off"></label>
<label>Protocol<input name="protocol" autocomplete="off"></label>
<label>Outcome<select name="outcome">
<option value="">any</option><option>running</option><option>complete</option><option>stopped</option>
<option>reset</option><option>replaced</option><option>interrupted</option></select></label>
<label>Began on (UTC)<input name="date" type="date"></label>
<button type="submit">Show</button>
</form>
<p id="summary" class="note">Reading the runs…</p>
<table class="runs" id="runs" hidden>
<thead><tr><th>Began</th><th>Machine</th><th>Protocol</th><th>Outcome</th><th>Took</th><th>PC</th></tr></thead>
<tbody></tbody>
</table>
<div class="pager" id="pager"></div>
</main>
<script>)html";

// Fills the form from the address, then asks /api/v1/runs for one page of 50 with the same
// filters. The page number falls back to 1 for anything that is not a positive integer: "abc" and
// "0" give 1 through the || fallback, and "-3" through Math.max. With 120 matching runs there are
// ceil(120 / 50) = 3 pages. Asking for page 5 shows no rows, says "There is no page 5: 120 runs
// match." and links Newer to page min(4, 3) = 3. A failed read of the PCs only leaves ids in place
// of names.
constexpr char kRunsScript[] = R"js(
const kPageSize = 50;
const kFilters = ["pc", "machine", "protocol", "outcome", "date"];
const form = document.getElementById("filters");
const query = new URLSearchParams(location.search);
for (const name of kFilters) {
  const value = query.get(name);
  if (value) form.elements[name].value = value;
}
const page = Math.max(1, parseInt(query.get("page") || "1", 10) || 1);
function pageAddress(number) {
  const next = new URLSearchParams();
  for (const name of kFilters) {
    const value = form.elements[name].value.trim();
    if (value) next.set(name, value);
  }
  if (number > 1) next.set("page", String(number));
  const text = next.toString();
  return "/runs" + (text ? "?" + text : "");
}
form.addEventListener("submit", event => {
  event.preventDefault();
  location.assign(pageAddress(1));
});
function row(run, pcNames) {
  const line = element("tr");
  const cell = (label, node) => { node.dataset.label = label; line.appendChild(node); return node; };
  const began = cell("Began", element("td", "fixed"));
  const link = element("a", "", localTime(run.started_at) || run.run);
  link.href = "/runs/" + encodeURIComponent(run.run) + "?pc=" + encodeURIComponent(run.pc);
  began.appendChild(link);
  cell("Machine", element("td", "name", run.machine_name || run.machine));
  cell("Protocol", element("td", "name", run.protocol_name));
  cell("Outcome", outcomeNode("td", run.outcome)).classList.add("fixed");
  cell("Took", element("td", "fixed", runDuration(run)));
  cell("PC", element("td", "name", pcNames.get(run.pc) || run.pc));
  return line;
}
async function load() {
  const summary = document.getElementById("summary");
  const api = new URLSearchParams();
  for (const name of kFilters) {
    const value = form.elements[name].value.trim();
    if (value) api.set(name, value);
  }
  api.set("page", String(page));
  api.set("per_page", String(kPageSize));
  let answer, pcs = [];
  try {
    answer = await readJson("/api/v1/runs?" + api.toString());
  } catch (error) {
    summary.className = "problem";
    summary.textContent = "The runs cannot be read: " + error.message;
    return;
  }
  try { pcs = (await readJson("/api/v1/pcs")).pcs || []; } catch (error) { pcs = []; }
  const pcNames = new Map();
  const choices = document.getElementById("pcs");
  for (const pc of pcs) {
    if (pc.name) pcNames.set(pc.pc, pc.name);
    const choice = document.createElement("option");
    choice.value = pc.pc;
    choice.label = pc.name || pc.pc;
    choices.appendChild(choice);
  }
  const runs = answer.runs || [];
  const total = Number(answer.total) || 0;
  const pages = Math.max(1, Math.ceil(total / kPageSize));
  const table = document.getElementById("runs");
  table.tBodies[0].replaceChildren(...runs.map(run => row(run, pcNames)));
  table.hidden = runs.length === 0;
  if (total === 0) summary.textContent = "No run matches.";
  else if (runs.length === 0) summary.textContent = "There is no page " + page + ": " + total + " runs match.";
  else summary.textContent = total + (total === 1 ? " run" : " runs") + ", newest first";
  const pager = document.getElementById("pager");
  pager.replaceChildren();
  if (pages > 1 || page > 1) {
    if (page > 1) {
      const back = element("a", "", "← Newer");
      back.href = pageAddress(Math.min(page - 1, pages));
      pager.appendChild(back);
    }
    pager.appendChild(element("span", "note", "Page " + page + " of " + pages));
    if (page < pages) {
      const on = element("a", "", "Older →");
      on.href = pageAddress(page + 1);
      pager.appendChild(on);
    }
  }
}
load();
</script>
)js";

// The run page's markup, again ending on an open script element. /chart.js is loaded before that
// script; if it does not arrive, Chart stays undefined and draw() shows a problem instead of a
// plot. The canvas fills the .plot box, whose height the styles fix, because the chart is made
// with maintainAspectRatio off.
constexpr char kRunBody[] = R"html(<main>
<h2 id="title">Run</h2>
<p id="problem" class="problem" hidden></p>
<dl class="facts" id="facts"></dl>
<div class="plot"><canvas id="plot" aria-label="Block, lid and probe temperatures against run time" role="img"></canvas></div>
<ul class="faults" id="faults"></ul>
<h2>Downloads</h2>
<ul class="downloads" id="downloads"></ul>
</main>
<script src="/chart.js"></script>
<script>)html";

// The run's id is the third piece of the path split on "/": "/runs/abc" gives "", "runs", "abc",
// so the id is at index 2. The ?pc= choice, if any, is passed on to every API and download
// address. faultSpans() groups equal errors in a row: errors NO_ERROR, X, X, NO_ERROR, X at run
// times 0, 10, 20, 30, 40 give two spans of X, 10 to 20 and 40 to 40. timeTicks() takes the first
// step that covers the span in at most one step per 90 pixels, never fewer than 2. A 600-pixel
// axis allows 6 steps, so a 3600-second run gets a tick every 600 seconds.
constexpr char kRunScript[] = R"js(
const runId = decodeURIComponent(location.pathname.split("/")[2] || "");
const pcChoice = new URLSearchParams(location.search).get("pc");
const pcQuery = pcChoice ? "?pc=" + encodeURIComponent(pcChoice) : "";
const pageBase = "/runs/" + encodeURIComponent(runId);
const apiBase = "/api/v1/runs/" + encodeURIComponent(runId);
function problem(text) {
  const node = document.getElementById("problem");
  node.textContent = text;
  node.hidden = false;
}
function errorWords(error) {
  const words = String(error).toLowerCase().replace(/_/g, " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}
// Where each fault lies on the run's time: from the first state that carries it to the last one in a row.
function faultSpans(states) {
  const spans = [];
  let open = null;
  for (const state of states) {
    const error = state.error || "NO_ERROR";
    if (open && open.error === error) {
      open.end = state.run_time;
      continue;
    }
    open = null;
    if (error !== "NO_ERROR") {
      open = { error: error, name: errorWords(error), start: state.run_time, end: state.run_time };
      spans.push(open);
    }
  }
  return spans;
}
// Marks each fault on the time axis: a red line where it first shows, a pale band while it lasts, and its name.
const faultMarks = {
  id: "faultMarks",
  afterDatasetsDraw(chart, args, options) {
    const spans = options.spans || [];
    const area = chart.chartArea;
    const x = chart.scales.x;
    const context = chart.ctx;
    context.save();
    context.beginPath();
    context.rect(area.left, area.top, area.right - area.left, area.bottom - area.top);
    context.clip();
    spans.forEach((span, index) => {
      const start = x.getPixelForValue(span.start);
      const end = x.getPixelForValue(span.end);
      context.fillStyle = "rgba(198, 40, 40, 0.12)";
      context.fillRect(start, area.top, Math.max(0, end - start), area.bottom - area.top);
      context.strokeStyle = "#c62828";
      context.lineWidth = 2;
      context.beginPath();
      context.moveTo(start, area.top);
      context.lineTo(start, area.bottom);
      context.stroke();
      context.fillStyle = "#c62828";
      context.font = "bold 12px sans-serif";
      context.textBaseline = "top";
      // A name that would run past the plot's right edge goes on the line's left.
      const fits = start + 4 + context.measureText(span.name).width <= area.right;
      context.textAlign = fits ? "left" : "right";
      context.fillText(span.name, fits ? start + 4 : start - 4, area.top + 4 + (index % 3) * 15);
    });
    context.restore();
  }
};
function fact(list, label, value) {
  list.appendChild(element("dt", "", label));
  const entry = element("dd", "", value);
  list.appendChild(entry);
  return entry;
}
function download(list, text, address) {
  const item = element("li");
  const link = element("a", "", text);
  link.href = address;
  link.setAttribute("download", "");
  item.appendChild(link);
  list.appendChild(item);
}
// Ticks of the time axis fall on whole seconds, minutes or hours, as many as the axis has room for.
const kTickSteps = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
const kTickRoomPixels = 90;
function timeTicks(axis) {
  const most = Math.max(2, Math.floor(axis.width / kTickRoomPixels));
  const span = axis.max - axis.min;
  const step = kTickSteps.find(seconds => span / seconds <= most) || Math.ceil(span / most / 86400) * 86400;
  const ticks = [];
  for (let value = Math.ceil(axis.min / step) * step; value <= axis.max; value += step) ticks.push({ value: value });
  axis.ticks = ticks;
}
const kSeries = [["Block", "block_temp", "#1565c0"], ["Lid", "lid_temp", "#ef6c00"], ["Probe", "probe_temp", "#2e7d32"]];
// A run still going on is read again this often, so that its plot grows as it goes.
const kOpenRunRefreshMs = 10000;
let chart = null;
function draw(states, spans) {
  if (typeof Chart === "undefined") {
    problem("The plot cannot be drawn: the lab service cannot serve Chart.js.");
    return;
  }
  const points = key => states.map(state => ({ x: state.run_time, y: state[key] }));
  const lastTime = states.reduce((last, state) => Math.max(last, Number(state.run_time) || 0), 1);
  if (chart) {
    kSeries.forEach(([, key], index) => { chart.data.datasets[index].data = points(key); });
    chart.options.scales.x.max = lastTime;
    chart.options.plugins.faultMarks.spans = spans;
    chart.update("none");
    return;
  }
  chart = new Chart(document.getElementById("plot"), {
    type: "line",
    data: { datasets: kSeries.map(([label, key, colour]) => ({
      label: label,
      data: points(key),
      borderColor: colour,
      backgroundColor: colour,
      borderWidth: 1.5,
      pointRadius: 0,
    })) },
    options: {
      animation: false,
      parsing: false,
      normalized: true,
      responsive: true,
      maintainAspectRatio: false,
      interaction: { mode: "nearest", axis: "x", intersect: false },
      scales: {
        x: { type: "linear", min: 0, max: lastTime, title: { display: true, text: "Run time (h:mm:ss)" },
             afterBuildTicks: timeTicks, ticks: { callback: value => clockText(value), maxRotation: 0 } },
        y: { title: { display: true, text: "Temperature (°C)" } },
      },
      plugins: {
        decimation: { enabled: true, algorithm: "min-max" },
        faultMarks: { spans: spans },
        tooltip: { callbacks: { title: items => items.length ? clockText(items[0].parsed.x) : "" } },
      },
    },
    plugins: [faultMarks],
  });
}
async function pcName(run) {
  try {
    const pc = ((await readJson("/api/v1/pcs")).pcs || []).find(known => known.pc === run.pc);
    if (pc && pc.name) return pc.name;
  } catch (error) {
    // The PC's id stands in for its name.
  }
  return run.pc;
}
function showFacts(run, states, pc) {
  const machine = run.machine_name || run.machine;
  document.title = machine + ", " + (run.protocol_name || "run") + " – Cyclora lab";
  document.getElementById("title").textContent = machine + (run.protocol_name ? ": " + run.protocol_name : "");
  const facts = document.getElementById("facts");
  facts.replaceChildren();
  fact(facts, "PC", pc);
  fact(facts, "Machine", run.machine_name ? run.machine_name + " (" + run.machine + ")" : run.machine);
  fact(facts, "Protocol", run.protocol_name);
  fact(facts, "Began", localTime(run.started_at));
  fact(facts, "Ended", run.ended_at ? localTime(run.ended_at) : "not yet");
  fact(facts, "Outcome", "").appendChild(outcomeNode("span", run.outcome));
  fact(facts, "Took", runDuration(run));
  fact(facts, "States", states.length + " of " + run.state_count);
}
function showDownloads(run) {
  const downloads = document.getElementById("downloads");
  downloads.replaceChildren();
  download(downloads, "Data (CSV, as the desktop's Save Data)", pageBase + "/data.csv" + pcQuery);
  download(downloads, "States (CSV)", apiBase + "/states.csv" + pcQuery);
  download(downloads, "States (JSON)", apiBase + "/states.json" + pcQuery);
  if (run.protocol) download(downloads, "Protocol (library file)", pageBase + "/protocol" + pcQuery);
  else downloads.appendChild(element("li", "note", "The protocol has not reached the lab yet."));
}
async function load() {
  let run, states;
  try {
    [run, states] = await Promise.all([readJson(apiBase + pcQuery),
                                       readJson(apiBase + "/states.json" + pcQuery).then(answer => answer.states || [])]);
  } catch (error) {
    problem("The run cannot be read: " + error.message);
    if (chart) setTimeout(load, kOpenRunRefreshMs);
    return;
  }
  document.getElementById("problem").hidden = true;
  showFacts(run, states, await pcName(run));
  const spans = faultSpans(states);
  document.getElementById("faults").replaceChildren(
    ...spans.map(span => element("li", "", span.name + " at " + clockText(span.start))));
  if (states.length === 0) problem("No state of this run has reached the lab yet.");
  draw(states, spans);
  showDownloads(run);
  if (run.outcome === "running") setTimeout(load, kOpenRunRefreshMs);
}
load();
</script>
)js";

// %1 is the only marker. missingRunHtml() fills it with the run's id, HTML-escaped, so the id
// appears as text inside the code element.
constexpr char kMissingBody[] = R"html(<main>
<h2>No such run</h2>
<p>The lab holds no run <code>%1</code>.</p>
<p><a href="/runs">Every run of the lab</a></p>
</main>
)html";

// Fixed text with no marker, so nothing from the request or the database reaches this page.
constexpr char kUnavailableBody[] = R"html(<main>
<h2>The run history cannot be read</h2>
<p class="problem">The lab service cannot read its database just now. Try again shortly; the service's log says why.</p>
</main>
)html";

// The title goes in as it is, not escaped, so only fixed text may be passed; each caller here
// passes a string literal. The body is bytes already in their final form.
QByteArray page(const char *title, const QByteArray &body)
{
    // The pieces join in the order head, title, rest of head, body, end. Starting from a
    // QByteArray makes each + an append to a byte array, not arithmetic on char pointers.
    return QByteArray(kHeadStart) + title + kHeadEnd + body + kPageEnd;
}

} // namespace

// The same bytes on every call: the runs page carries no data of its own. Its script reads the
// filters and the page number from the browser's address, and everything else from the API.
QByteArray LabRunPages::runsHtml()
{
    // kCommonScript and kRunsScript go into the one script element opened at the end of kRunsBody,
    // so the shared helpers and the page's code share one scope. The "use strict" at the head of
    // kCommonScript covers both, and knownOutcomes, a const, exists before any row is made.
    // clockText(3725) gives "1:02:05"; clockText(59.6) rounds to 60 and gives "0:01:00".
    return page("Runs – Cyclora lab", QByteArray(kRunsBody) + kCommonScript + kRunsScript);
}

// Also fixed bytes: the run page learns its run from its own address. Its script reads the run and
// its states together. While the outcome is "running" it reads both again every 10 seconds and
// redraws the existing chart in place with update("none"). The x axis then ends at the latest run
// time, never below 1, so the axis keeps a width. After a failed read it tries again only once a
// chart has been drawn, so a run that never loaded is not asked for again.
QByteArray LabRunPages::runHtml()
{
    // The run page joins the same shared helpers to its own script. errorWords("ABC_DEF") gives
    // "Abc def". On the plot, fault names step down 15 pixels for each of three spans in turn, so
    // up to three neighbouring names do not share one line. A name that would pass the plot's
    // right edge is drawn to the left of its line.
    return page("Run – Cyclora lab", QByteArray(kRunBody) + kCommonScript + kRunScript);
}

// Answers for a run the lab does not hold. The id shown comes from the caller, which is why it is
// escaped before it goes in.
QByteArray LabRunPages::missingRunHtml(const QString &runUuid)
{
    // The body is read as UTF-8 so arg() works on text, and the id is escaped first: an id "<b>"
    // shows as &lt;b&gt;, that is, as text rather than markup.
    return page("No such run – Cyclora lab", QString::fromUtf8(kMissingBody).arg(runUuid.toHtmlEscaped()).toUtf8());
}

// For when the database cannot be read. Unlike the missing-run page, it says nothing about the
// request.
QByteArray LabRunPages::unavailableHtml()
{
    // Returns the same bytes on every call, with nothing in them that needs escaping.
    return page("Run history unavailable – Cyclora lab", kUnavailableBody);
}
