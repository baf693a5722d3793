// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabPage.h"

namespace {

// The whole lab page, served as it stands. Its script opens an EventSource on /api/v1/live and
// redraws the page from each message, a JSON object whose pcs and machines arrays render() reads.
// The browser's EventSource reconnects by itself after an error, and the header shows the lost
// link until onopen fires again. Machines are grouped by their pc field, in the order each PC
// first appears. A group with no entry in pcs is drawn under its id as online, and one marked
// offline is greyed. With no machine at all, the "No machine has been heard of yet" note comes
// back.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>Cyclora lab</title>
<style>
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; margin: 0; background: #f4f5f7; color: #1d2430; }
header { background: #24425e; color: #fff; padding: 0.6rem 1rem; display: flex; justify-content: space-between; align-items: baseline; flex-wrap: wrap; gap: 0.5rem; }
header h1 { font-size: 1.2rem; margin: 0; }
header a { color: #fff; }
header nav { display: flex; gap: 1rem; align-items: baseline; }
#link { font-size: 0.85rem; }
#link.lost { color: #ffb3b3; }
main { padding: 0.5rem 1rem 2rem; }
section.pc { margin-top: 1rem; }
section.pc.offline { opacity: 0.45; filter: grayscale(1); }
section.pc h2 { font-size: 1rem; margin: 0 0 0.5rem; }
section.pc h2 .state { font-weight: normal; font-size: 0.85rem; margin-left: 0.5rem; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(17rem, 1fr)); gap: 0.75rem; }
.card { background: #fff; border: 1px solid #cfd6df; border-radius: 6px; padding: 0.6rem 0.8rem; }
.card.fault { border: 2px solid #c62828; }
.card h3 { font-size: 1rem; margin: 0 0 0.2rem; overflow-wrap: anywhere; }
.card .protocol { color: #4a5668; font-size: 0.9rem; overflow-wrap: anywhere; }
.card .status { font-weight: bold; margin: 0.3rem 0; }
.card .faulttext { color: #c62828; font-weight: bold; }
.card dl { display: grid; grid-template-columns: auto 1fr; gap: 0.1rem 0.6rem; margin: 0.3rem 0; font-size: 0.9rem; }
.card dt { color: #4a5668; }
.card dd { margin: 0; }
.bar { height: 0.5rem; background: #e3e7ec; border-radius: 3px; overflow: hidden; }
.bar span { display: block; height: 100%; background: #2e7d32; }
.empty { color: #4a5668; margin-top: 2rem; }
</style>
</head>
<body>
<header><h1>Cyclora lab</h1><nav><span id="link">connecting…</span><a href="/runs">Runs</a></nav></header>
<main id="lab"><p class="empty">No machine has been heard of yet.</p></main>
<script>
"use strict";
// Everything from the wire is put on screen with textContent: names are user input.
function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}
function duration(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  return (h > 0 ? h + ":" + String(m).padStart(2, "0") : String(m)) + ":" + String(r).padStart(2, "0");
}
function clockTime(date, timeZone) {
  const options = { hour: "2-digit", minute: "2-digit" };
  try {
    if (timeZone) return date.toLocaleTimeString([], Object.assign({ timeZone: timeZone }, options));
  } catch (error) {
    // An unknown zone name: the browser's own clock instead.
  }
  return date.toLocaleTimeString([], options);
}
function temperature(value) {
  return (Number(value) || 0).toFixed(1) + " °C";
}
function card(machine, pc) {
  const faulty = machine.error && machine.error !== "NO_ERROR";
  const node = element("div", faulty ? "card fault" : "card");
  node.appendChild(element("h3", "", machine.name || machine.machine));
  node.appendChild(element("div", "protocol", machine.protocol));
  node.appendChild(element("div", "status", machine.attached ? machine.status : "UNPLUGGED"));
  if (faulty) node.appendChild(element("div", "faulttext", machine.fault || machine.error));
  const list = element("dl");
  const row = (label, value) => { list.appendChild(element("dt", "", label)); list.appendChild(element("dd", "", value)); };
  row("Step, cycle", machine.step + ", " + machine.cycle);
  row("Block", temperature(machine.block_temp));
  row("Lid", temperature(machine.lid_temp));
  row("Elapsed", duration(machine.run_time));
  row("Remaining", duration(machine.remaining_time));
  if (machine.status === "RUNNING" && machine.time) {
    const end = new Date(Date.parse(machine.time) + 1000 * (Number(machine.remaining_time) || 0));
    if (!isNaN(end.getTime())) row("Expected end", clockTime(end, pc.time_zone));
  }
  node.appendChild(list);
  const bar = element("div", "bar");
  const done = element("span");
  done.style.width = Math.min(100, Math.max(0, Number(machine.progress) || 0)) + "%";
  bar.appendChild(done);
  node.appendChild(bar);
  return node;
}
function render(lab) {
  const main = document.getElementById("lab");
  const pcs = new Map((lab.pcs || []).map(pc => [pc.pc, pc]));
  const groups = new Map();
  for (const machine of lab.machines || []) {
    if (!groups.has(machine.pc)) groups.set(machine.pc, []);
    groups.get(machine.pc).push(machine);
  }
  const sections = [];
  for (const [id, machines] of groups) {
    const pc = pcs.get(id) || { pc: id, online: true };
    const section = element("section", pc.online ? "pc" : "pc offline");
    const title = element("h2", "", pc.name || id);
    title.appendChild(element("span", "state", pc.online ? "online" : "offline"));
    section.appendChild(title);
    const cards = element("div", "cards");
    for (const machine of machines) cards.appendChild(card(machine, pc));
    section.appendChild(cards);
    sections.push(section);
  }
  if (sections.length === 0) sections.push(element("p", "empty", "No machine has been heard of yet."));
  main.replaceChildren(...sections);
}
const link = document.getElementById("link");
const events = new EventSource("/api/v1/live");
events.onopen = () => { link.textContent = "live"; link.className = ""; };
events.onerror = () => { link.textContent = "connection lost, trying again…"; link.className = "lost"; };
events.onmessage = message => render(JSON.parse(message.data));
</script>
</body>
</html>
)html";

} // namespace

// Each card marks a fault when error is set and is not "NO_ERROR", and shows UNPLUGGED for a
// machine that is not attached, whatever its status. duration() drops fractions and negatives and
// shows hours only when there are some: 3725 seconds give "1:02:05", and 65 give "1:05". The
// expected end is shown only while RUNNING: the state's time plus its remaining seconds, as a
// clock time in the PC's time zone, or in the browser's own zone when that is missing or unknown.
QByteArray LabPage::html()
{
    // The same bytes come back on every call: nothing is put into the page here, and live data
    // reaches it only through the event stream. A card is titled with the machine's name, or its
    // key when it has none. Temperatures show one decimal, with 0.0 for a missing value, and the
    // progress bar's width is clamped to 0 to 100%.
    return QByteArray(kPage);
}
