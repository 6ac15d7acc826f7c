// The Grevik console: reads the server's read-only API every 2 seconds and shows its tables.
// Every text that came from a workstation goes into the page as text (textContent), never as
// markup.
"use strict";

const REFRESH_MS = 2000;
const PAGE_ROWS = 50;
const TIMELINE_ROWS = 30;
const ENDLESS_LIFETIME = 4294967295;

// An element with attributes and children; strings become text nodes.
function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) node.setAttribute(name, value);
  for (const child of children) {
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

const SVG_NS = "http://www.w3.org/2000/svg";
function svg(tag, attrs, text) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attrs || {})) node.setAttribute(name, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

// One colour per holder, stable across refreshes.
function holderColour(clientId) {
  return `hsl(${Math.round((clientId * 137.508) % 360)}, 62%, 56%)`;
}

function dateText(value) {
  return value ? value.replace("T", " ") : "";
}

// "14.12" or "14.12.2026" of a time in milliseconds, local.
function dayText(ms, withYear) {
  const day = new Date(ms);
  const text = `${String(day.getDate()).padStart(2, "0")}.${String(day.getMonth() + 1).padStart(2, "0")}`;
  return withYear ? `${text}.${day.getFullYear()}` : text;
}

function uptimeText(seconds) {
  const d = Math.floor(seconds / 86400);
  const h = Math.floor((seconds % 86400) / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  if (d > 0) return `${d}d ${h}h ${m}m`;
  if (h > 0) return `${h}h ${m}m`;
  return `${m}m ${seconds % 60}s`;
}

function pager(onMove) {
  const prev = el("button", { type: "button", title: "Previous page" }, "‹");
  const next = el("button", { type: "button", title: "Next page" }, "›");
  const label = el("span");
  prev.addEventListener("click", () => onMove(-1));
  next.addEventListener("click", () => onMove(1));
  const node = el("div", { class: "pager" }, prev, label, next);
  return {
    node,
    show(page, pages, total, noun) {
      label.textContent = pages > 1 ? `page ${page + 1} of ${pages} · ${total} ${noun}` : `${total} ${noun}`;
      prev.disabled = page === 0;
      next.disabled = page >= pages - 1;
    },
  };
}

// A table with sorting (click a heading), filtering (type in the box) and pages.
class DataTable {
  constructor(section, columns, noun, onFiltered) {
    this.columns = columns;
    this.noun = noun;
    this.onFiltered = onFiltered || (() => {});
    this.rows = [];
    this.sortKey = null;
    this.desc = false;
    this.page = 0;
    this.filter = el("input", { class: "filter", type: "search", placeholder: "Filter…" });
    this.filter.addEventListener("input", () => {
      this.page = 0;
      this.render();
    });
    this.pager = pager((step) => {
      this.page += step;
      this.render();
    });
    this.head = el("tr");
    for (const column of columns) {
      const attributes = column.num ? { class: "num" } : {};
      if (column.hint) attributes.title = column.hint;
      const th = el("th", attributes, column.title);
      th.addEventListener("click", () => {
        this.desc = this.sortKey === column.key ? !this.desc : false;
        this.sortKey = column.key;
        this.render();
      });
      column.th = th;
      this.head.append(th);
    }
    this.body = el("tbody");
    this.empty = el("div", { class: "empty" });
    section.append(
      el("div", { class: "panel-head" }, el("h2", {}, section.dataset.title), this.filter),
      el("div", { class: "table-wrap" }, el("table", {}, el("thead", {}, this.head), this.body)),
      this.empty,
      el("div", { class: "table-foot" }, this.pager.node));
  }

  cellText(column, row) {
    const value = column.text ? column.text(row) : row[column.key];
    return value === null || value === undefined ? "" : String(value);
  }

  update(rows) {
    this.rows = rows;
    this.render();
  }

  // The rows that pass the filter, sorted.
  visibleRows() {
    const words = this.filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    let rows = this.rows;
    if (words.length) {
      rows = rows.filter((row) => {
        const text = this.columns.map((c) => this.cellText(c, row)).join(" ").toLowerCase();
        return words.every((word) => text.includes(word));
      });
    }
    const column = this.columns.find((c) => c.key === this.sortKey);
    if (column) {
      const sign = this.desc ? -1 : 1;
      const value = (row) => (column.num ? Number(row[column.key]) : this.cellText(column, row));
      rows = [...rows].sort((a, b) => {
        const x = value(a);
        const y = value(b);
        return sign * (column.num ? x - y : x.localeCompare(y));
      });
    }
    return rows;
  }

  render() {
    const rows = this.visibleRows();
    this.onFiltered(rows);
    const pages = Math.max(1, Math.ceil(rows.length / PAGE_ROWS));
    this.page = Math.min(Math.max(this.page, 0), pages - 1);
    const shown = rows.slice(this.page * PAGE_ROWS, (this.page + 1) * PAGE_ROWS);
    const fragment = document.createDocumentFragment();
    for (const row of shown) {
      const tr = el("tr");
      for (const column of this.columns) {
        const td = el("td", column.num ? { class: "num" } : {});
        if (column.swatch) td.append(el("span", { class: "swatch", style: `background:${column.swatch(row)}` }));
        td.append(this.cellText(column, row));
        tr.append(td);
      }
      fragment.append(tr);
    }
    this.body.replaceChildren(fragment);
    for (const column of this.columns) {
      column.th.classList.toggle("sorted", column.key === this.sortKey);
      column.th.classList.toggle("desc", column.key === this.sortKey && this.desc);
    }
    this.empty.textContent = rows.length ? "" : this.rows.length ? "No rows match the filter." : `No ${this.noun}.`;
    this.pager.show(this.page, pages, rows.length, this.noun);
  }
}

const holderColumns = [
  { key: "client_id", title: "Holder", num: true, swatch: (r) => holderColour(r.client_id) },
  { key: "comp_name", title: "Computer" },
  { key: "login", title: "User" },
];

const clients = new DataTable(document.getElementById("clients"), [
  { key: "id", title: "ID", num: true, swatch: (r) => holderColour(r.id) },
  { key: "comp_name", title: "Computer" },
  { key: "login", title: "User" },
  { key: "obj_name", title: "Object" },
  { key: "project", title: "Project", num: true },
  { key: "module", title: "Modules", text: (r) => r.module.join(",") },
  { key: "peer_ip", title: "Address", text: (r) => `${r.peer_ip}:${r.peer_port}` },
  { key: "reg_date", title: "Registered", text: (r) => dateText(r.reg_date) },
  { key: "last_time", title: "Last command", text: (r) => dateText(r.last_time) },
  { key: "last_alive_time", title: "Last keep-alive", text: (r) => dateText(r.last_alive_time) },
  { key: "module_version", title: "Version" },
], "workstations");

const lifeTime = (r) => (r.auto_delete ? (r.life_time === ENDLESS_LIFETIME ? "∞" : `${r.life_time} s`) : "");

const locks = new DataTable(document.getElementById("locks"), [
  { key: "id", title: "ID", num: true },
  { key: "schema", title: "Schema", num: true },
  // The names grevikctl shows too; the README lists the other spellings of these two fields.
  { key: "ref1", title: "REF1", num: true, hint: "LOCK's GroupScheduleID; GroupID in the window" },
  { key: "ref2", title: "REF2", num: true, hint: "LOCK's RoomScheduleID; ClaimID in the window" },
  ...holderColumns,
  { key: "reg_date", title: "Taken", text: (r) => dateText(r.reg_date) },
  { key: "upd_date", title: "Refreshed", text: (r) => dateText(r.upd_date) },
  { key: "life_time", title: "Life time", num: true, text: lifeTime },
  { key: "session_id", title: "Session" },
], "record locks");

const timeline = { rows: [], page: 0 };
timeline.pager = pager((step) => {
  timeline.page += step;
  drawTimeline();
});
document.getElementById("timeline-pager").append(timeline.pager.node);

const locks2 = new DataTable(document.getElementById("locks2"), [
  { key: "id", title: "ID", num: true },
  { key: "schema", title: "Schema", num: true },
  { key: "int1", title: "Int1", num: true },
  { key: "int2", title: "Int2", num: true },
  { key: "date1", title: "From", text: (r) => dateText(r.date1) },
  { key: "date2", title: "To", text: (r) => dateText(r.date2) },
  ...holderColumns,
  { key: "param_str", title: "ParamStr" },
], "interval locks", (rows) => {
  timeline.rows = rows;
  drawTimeline();
});

const subscriptions = new DataTable(document.getElementById("subscriptions"), [
  { key: "form", title: "Form" },
  { key: "id", title: "ID", num: true },
  { key: "client_id", title: "Client", num: true, swatch: (r) => holderColour(r.client_id) },
  { key: "kind", title: "Kind", num: true },
  { key: "waiting", title: "Waiting", num: true },
  { key: "created", title: "Created", text: (r) => dateText(r.created) },
  { key: "param_str", title: "ParamStr" },
], "subscriptions");

// The interval locks that pass the table's filter: one row per object (schema, Int1, Int2),
// one bar per lock from Date1 to Date2, the holder's computer and user on hover.
function drawTimeline() {
  const host = document.getElementById("timeline");
  const note = document.getElementById("timeline-note");
  const objects = new Map();
  for (const lock of timeline.rows) {
    const from = Date.parse(lock.date1);
    const to = Date.parse(lock.date2);
    if (Number.isNaN(from) || Number.isNaN(to)) continue;
    const key = `${lock.schema}|${lock.int1}|${lock.int2}`;
    if (!objects.has(key)) objects.set(key, { schema: lock.schema, int1: lock.int1, int2: lock.int2, bars: [] });
    objects.get(key).bars.push({ lock, from, to: Math.max(from, to) });
  }
  const rows = [...objects.values()].sort((a, b) => a.schema - b.schema || a.int1 - b.int1 || a.int2 - b.int2);
  const pages = Math.max(1, Math.ceil(rows.length / TIMELINE_ROWS));
  timeline.page = Math.min(Math.max(timeline.page, 0), pages - 1);
  timeline.pager.show(timeline.page, pages, rows.length, "objects");
  const shown = rows.slice(timeline.page * TIMELINE_ROWS, (timeline.page + 1) * TIMELINE_ROWS);
  if (!shown.length) {
    note.textContent = "";
    host.replaceChildren(el("div", { class: "empty" }, "No interval locks."));
    return;
  }
  let start = Infinity;
  let end = -Infinity;
  for (const row of shown) {
    for (const bar of row.bars) {
      start = Math.min(start, bar.from);
      end = Math.max(end, bar.to);
    }
  }
  const DAY = 86400000;
  // Whole local days around the bars.
  const first = new Date(start);
  first.setHours(0, 0, 0, 0);
  start = first.getTime();
  const last = new Date(end);
  if (last.getTime() !== new Date(end).setHours(0, 0, 0, 0) || end === start) last.setHours(24, 0, 0, 0);
  end = last.getTime();
  note.textContent = `${dayText(start, true)} – ${dayText(end, true)}`;

  const labelWidth = 170;
  const rowHeight = 26;
  const axisHeight = 24;
  const width = Math.max(600, host.clientWidth || 900);
  const plot = width - labelWidth - 12;
  const x = (t) => labelWidth + ((t - start) / (end - start)) * plot;
  const height = axisHeight + shown.length * rowHeight + 6;
  const picture = svg("svg", { width, height, viewBox: `0 0 ${width} ${height}`, role: "img" });

  shown.forEach((row, i) => {
    const y = axisHeight + i * rowHeight;
    if (i % 2 === 0) picture.append(svg("rect", { class: "band", x: 0, y, width, height: rowHeight }));
    const label = row.int2 ? `${row.int1} / ${row.int2}` : `${row.int1}`;
    picture.append(svg("text", { class: "row-label", x: 8, y: y + 17 }, `Schema ${row.schema} · ${label}`));
  });
  const days = (end - start) / DAY;
  const step = Math.max(1, Math.ceil(days / Math.max(2, Math.floor(plot / 90))));
  for (let t = start; t <= end + 1; t += step * DAY) {
    const at = x(t);
    picture.append(svg("line", { class: "grid", x1: at, x2: at, y1: axisHeight - 4, y2: height }));
    if (at + 36 < width) picture.append(svg("text", { class: "axis", x: at + 3, y: 14 }, dayText(t, false)));
  }
  const now = Date.now();
  if (now >= start && now <= end) {
    picture.append(svg("line", { class: "today", x1: x(now), x2: x(now), y1: axisHeight - 4, y2: height }));
  }
  shown.forEach((row, i) => {
    const y = axisHeight + i * rowHeight + 5;
    for (const bar of row.bars) {
      const left = x(bar.from);
      const rect = svg("rect", {
        class: "bar",
        "data-lock": bar.lock.id,
        x: left,
        y,
        width: Math.max(3, x(bar.to) - left),
        height: rowHeight - 10,
        rx: 3,
        fill: holderColour(bar.lock.client_id),
      });
      rect.append(svg("title", {}, `${bar.lock.comp_name} · ${bar.lock.login}\nlock ${bar.lock.id}: ` +
        `${dateText(bar.lock.date1)} – ${dateText(bar.lock.date2)}`));
      picture.append(rect);
    }
  });
  host.replaceChildren(picture);
}

function showStatus(status) {
  document.getElementById("version").textContent = `${status.version} · up ${uptimeText(status.uptime_seconds)}`;
  const counts = [
    [status.clients, "workstations"],
    [status.record_locks, "record locks"],
    [status.interval_locks, "interval locks"],
    [status.subscriptions + status.broadcast_subscriptions, "subscriptions"],
    [status.queued_changes + status.queued_broadcast_changes, "queued changes"],
  ];
  document.getElementById("counts").replaceChildren(
    ...counts.map(([n, noun]) => el("span", { class: "count" }, el("b", {}, n), noun)));
}

function showState(ok, text) {
  document.getElementById("state-dot").className = ok ? "dot ok" : "dot down";
  document.getElementById("state").textContent = text;
}

async function getJson(path) {
  const reply = await fetch(path, { cache: "no-store" });
  if (!reply.ok) throw new Error(`${path}: ${reply.status}`);
  return reply.json();
}

async function refresh() {
  try {
    const [status, clientList, lockList, lock2List, subscriptionList] = await Promise.all(
      ["status", "clients", "locks", "locks2", "subscriptions"].map((name) => getJson(`api/${name}/`)));
    showStatus(status);
    clients.update(clientList.clients);
    locks.update(lockList.locks);
    locks2.update(lock2List.locks2);
    subscriptions.update([
      ...subscriptionList.subscriptions.map((s) => ({ ...s, form: "targeted" })),
      ...subscriptionList.broadcast_subscriptions.map((s) => ({ ...s, form: "broadcast" })),
    ]);
    showState(true, `updated ${new Date().toLocaleTimeString()}`);
  } catch (error) {
    showState(false, `no answer (${error.message})`);
  }
  setTimeout(refresh, REFRESH_MS);
}

refresh();
