// The dashboard page: one event stream from the server (status, history, sample, record,
// notice) drives every panel; the three controls post to the server with this run's token.
"use strict";

const LAST_INDEX = 5999;
const WINDOW_SECONDS = 0.002; // one sample per 2 ms window of the firmware's timer
const PERIOD_TICKS = 48000; // timer 0's period: the PWM period
const RECORD_RUNNING = 1;
const REDRAW_SECONDS = 0.1;

const token = new URLSearchParams(location.search).get("token");
const $ = (id) => document.getElementById(id);

let span = 60;
let latest = null;
let status = null;
let streamDown = false;
const records = new Map();

function lineChart(canvas, xTitle, xTick) {
    return new Chart(canvas, {
        type: "line",
        data: { datasets: [{ data: [], borderColor: "#2563c9", borderWidth: 1.5,
                             pointRadius: 0, tension: 0, spanGaps: false }] },
        options: {
            animation: false, parsing: false, normalized: true, maintainAspectRatio: false,
            plugins: { legend: { display: false }, tooltip: { enabled: false } },
            scales: {
                x: { type: "linear", title: { display: true, text: xTitle },
                     ticks: { callback: xTick } },
                y: { beginAtZero: true, title: { display: true, text: "rate y" } },
            },
        },
    });
}

const liveChart = lineChart($("live-chart"), "seconds before now",
                             (value) => (value - nowSeconds()).toFixed(0));
$("record-select").hidden = true;
const recordChart = lineChart($("record-chart"), "time since the record's first sample (s)",
                              (value) => value);

function nowSeconds() {
    return latest ? latest.time : Date.now() / 1000;
}

// --- the duty a compare value gives ----------------------------------------------------------

function dutyText(z) {
    const compare = z % 65536; // only the low 16 bits reach the timer
    if (compare >= PERIOD_TICKS) return "never matches: no PWM edge";
    return (100 * compare / PERIOD_TICKS).toFixed(2) + " %";
}

// --- the panels --------------------------------------------------------------------------------

function showStatus() {
    $("openocd").textContent = status.openocd + (status.connected ? "" : " (not connected)");
    $("target-name").textContent = status.target || "\u2013";
    const state = $("target-state");
    state.textContent = status.state;
    state.className = "state " + status.state;
    $("image").textContent = status.image;
    $("variables").textContent = Object.entries(status.variables)
        .map(([name, v]) => `${name} @ 0x${v.address.toString(16)} (${v.size} B)`).join(", ");
    showBanner();
}

function showBanner() {
    const banner = $("banner");
    let text = "";
    if (streamDown) text = "The dashboard's server is not answering; reconnecting\u2026";
    else if (status && !status.connected) text = `OpenOCD at ${status.openocd} is gone: ${status.message}`;
    else if (status && status.state === "gone") text = `The target is gone: ${status.message}`;
    banner.textContent = text;
    banner.hidden = text === "";
}

function showSample(sample) {
    $("rate").textContent = sample.y === null ? "not a number" : sample.y.toFixed(2);
    const recording = sample.t === RECORD_RUNNING;
    $("record-state").textContent = recording ? "recording" : "idle";
    $("fill").value = sample.o;
    $("fill-text").textContent = sample.o;
    $("elapsed").textContent = `${(sample.o * WINDOW_SECONDS).toFixed(3)} s of ` +
        `${(LAST_INDEX * WINDOW_SECONDS).toFixed(3)} s`;
    $("record-start").disabled = recording || !token;
    $("record-end").disabled = !recording || !token;
    $("z-now").textContent = sample.z;
    $("z-now-duty").textContent = dutyText(sample.z);
}

function addRecord(record) {
    records.set(record.number, record);
    const option = document.createElement("option");
    option.value = record.number;
    option.textContent = `record ${record.number}, complete at ` +
        new Date(record.finished * 1000).toLocaleTimeString();
    const select = $("record-select");
    select.appendChild(option);
    // The server keeps the last few; so does the page.
    while (select.options.length > 5) {
        records.delete(Number(select.options[0].value));
        select.remove(0);
    }
    select.value = record.number;
    showRecord(record.number);
}

function showRecord(number) {
    const record = records.get(number);
    $("record-none").hidden = record !== undefined;
    $("record-select").hidden = record === undefined;
    $("record-csv").hidden = record === undefined;
    if (!record) return;
    $("record-csv").href = `/records/${record.number}.csv`;
    $("record-note").textContent = record.note;
    recordChart.data.datasets[0].data = record.samples.map(
        (rate, k) => ({ x: Number((k * WINDOW_SECONDS).toFixed(3)), y: rate }));
    recordChart.options.scales.x.min = 0;
    recordChart.options.scales.x.max = (record.samples.length - 1) * WINDOW_SECONDS;
    recordChart.update();
}

function redrawLive() {
    const now = nowSeconds();
    const points = liveChart.data.datasets[0].data;
    while (points.length && points[0].x < now - span) points.shift();
    liveChart.options.scales.x.min = now - span;
    liveChart.options.scales.x.max = now;
    liveChart.update();
}

// --- the event stream ----------------------------------------------------------------------------

const stream = new EventSource("/events");
stream.addEventListener("open", () => { streamDown = false; showBanner(); });
stream.addEventListener("error", () => { streamDown = true; showBanner(); });
stream.addEventListener("status", (e) => { status = JSON.parse(e.data); showStatus(); });
stream.addEventListener("history", (e) => {
    const history = JSON.parse(e.data);
    span = history.span;
    liveChart.data.datasets[0].data = history.samples.map(([x, y]) => ({ x, y }));
});
let zTouched = false;
stream.addEventListener("sample", (e) => {
    latest = JSON.parse(e.data);
    if (!zTouched) { // the controls start from the firmware's own z
        $("z-value").value = latest.z;
        $("z-slider").value = Math.min(latest.z, PERIOD_TICKS);
        pickZ(latest.z);
    }
    const points = liveChart.data.datasets[0].data;
    if (!points.length || points[points.length - 1].x < latest.time) { // history has the latest
        points.push({ x: latest.time, y: latest.y });
    }
    showSample(latest);
});
stream.addEventListener("record", (e) => addRecord(JSON.parse(e.data)));
stream.addEventListener("notice", (e) => say(JSON.parse(e.data).text, false));
setInterval(redrawLive, REDRAW_SECONDS * 1000);

// --- the controls ----------------------------------------------------------------------------------

function say(text, refused) {
    $("message").textContent = text;
    $("message").className = refused ? "refused" : "";
}

async function post(path, body) {
    const response = await fetch(path, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Pulsetach-Token": token || "" },
        body: JSON.stringify(body || {}),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(answer.error || response.statusText);
    return answer;
}

async function act(what, path, body) {
    try {
        const answer = await post(path, body);
        say(what + (answer.z !== undefined ? `: z = ${answer.z}` : ""), false);
    } catch (error) {
        say(`${what} refused: ${error.message}`, true);
    }
}

function pickZ(value) {
    $("z-duty").textContent = dutyText(value);
}

$("z-slider").addEventListener("input", () => {
    zTouched = true;
    $("z-value").value = $("z-slider").value;
    pickZ(Number($("z-slider").value));
});
$("z-slider").addEventListener("change", () =>
    act("z written", "/api/z", { value: Number($("z-slider").value) }));
$("z-value").addEventListener("input", () => {
    zTouched = true;
    const value = Number($("z-value").value);
    $("z-slider").value = Math.min(value, PERIOD_TICKS);
    pickZ(value);
});
$("z-set").addEventListener("click", () => {
    const value = Number($("z-value").value);
    if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
        say("z is a whole number from 0 to 4294967295", true);
        return;
    }
    act("z written", "/api/z", { value });
});
$("record-start").addEventListener("click", () => act("record started", "/api/record/start"));
$("record-end").addEventListener("click", () => act("record ended", "/api/record/end"));
$("record-select").addEventListener("change", () => showRecord(Number($("record-select").value)));
if (!token) {
    $("z-set").disabled = $("z-slider").disabled = $("z-value").disabled = true;
    say("read-only: the controls need the URL with its token that pulsetach-monitor printed", true);
}
