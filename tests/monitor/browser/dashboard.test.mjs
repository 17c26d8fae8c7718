// The dashboard end to end: the real board, the real OpenOCD, pulsetach-monitor --web and a real
// browser. One case per run, named on the command line; each leaves a screenshot of the page in
// SCREENSHOT_DIR for a person to look at, whether it passed or not.
//   node dashboard.test.mjs CASE
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { rateOf, screenshotPath, startBoard, startDashboard, startOpenOcd, symbols, Tcl, until,
         openBrowser, freePort, workFolder } from "./rig.mjs";

const LAST_INDEX = 5999;
const addresses = symbols();

// The board with `boardArgs` (or those that `boardArgs(folder)` gives), OpenOCD, the dashboard and one page on it; `body(rig)`; then a
// screenshot and every process stopped.
async function withRig(name, boardArgs, body) {
    const folder = workFolder();
    const board = await startBoard(typeof boardArgs === "function" ? boardArgs(folder) : boardArgs);
    const tclPort = await freePort();
    const rig = { folder, board, tclPort, log: path.join(folder, "openocd.log") };
    rig.openocd = await startOpenOcd(board.port, tclPort, rig.log);
    rig.tcl = await Tcl.connect(tclPort);
    rig.dashboard = await startDashboard(tclPort);
    rig.browser = await openBrowser();
    rig.context = await rig.browser.newContext({ viewport: { width: 1400, height: 1000 },
                                                 acceptDownloads: true });
    rig.page = await rig.context.newPage();
    rig.page.on("pageerror", (error) => { rig.pageError = error; });
    await rig.page.goto(rig.dashboard.url);
    try {
        await body(rig);
        assert.equal(rig.pageError, undefined, "the page threw");
    } finally {
        await rig.page.screenshot({ path: screenshotPath(name), fullPage: true });
        await rig.browser.close();
        rig.tcl.close();
        await rig.dashboard.stop();
        await rig.openocd.stop();
        rig.stopped = await board.stop();
    }
    return rig;
}

const text = (page, selector) => page.locator(selector).textContent();

// The same write as the page's own, with headers of the caller's choice: status and answer.
function post(url, route, headers, body) {
    const target = new URL(route, url);
    return new Promise((resolve, reject) => {
        const request = http.request(target, {
            method: "POST", headers: { "Content-Length": Buffer.byteLength(body), ...headers },
        }, (response) => {
            let answer = "";
            response.setEncoding("utf8");
            response.on("data", (chunk) => { answer += chunk; });
            response.on("end", () => resolve({ status: response.statusCode, answer }));
        });
        request.on("error", reject);
        request.end(body);
    });
}

const cases = {
    // The connection panel, and two tabs fed by the one poll loop: the same polls, to the
    // millisecond of their time stamps.
    async shows_the_target_running() {
        await withRig("shows_the_target_running", [], async ({ page, context, tclPort }) => {
            await until(async () => (await text(page, "#target-state")) === "running",
                        "the target to show running");
            assert.equal(await text(page, "#target-name"), "pulseboard.mem");
            assert.equal(await text(page, "#openocd"), `127.0.0.1:${tclPort}`);
            assert.equal(await text(page, "#image"), path.resolve(process.env.PULSETACH_ELF));
            const variables = await text(page, "#variables");
            for (const name of ["y", "t", "o", "i", "z"]) {
                assert.ok(variables.includes(`${name} @ 0x${addresses[name].toString(16)} `),
                          `${name} in ${variables}`);
            }
            assert.equal(await page.locator("#banner").isHidden(), true);

            const second = await context.newPage();
            await second.goto(page.url());
            const times = (p) => p.evaluate(
                () => Chart.getChart("live-chart").data.datasets[0].data.map((point) => point.x));
            const seen = await until(async () => {
                const [first, other] = [await times(page), await times(second)];
                return other.length > 0 && first.length > 0 &&
                    first[first.length - 1] > other[0] && [first, other];
            }, "both tabs to have polls");
            const later = await until(async () => {
                const other = await times(second);
                return other[other.length - 1] > seen[0][seen[0].length - 1] && other;
            }, "the second tab to move on");
            const shared = seen[0].filter((x) => x >= later[0]);
            assert.ok(shared.length > 0);
            assert.deepEqual(shared, later.filter((x) => x >= later[0] && x <= shared.at(-1)));
        });
    },

    // Plateaus of 5, 10, 15, 10 and 5 kHz: the page shows each rate the firmware computes, the
    // same y that a read through OpenOCD gives at that moment, in the ramp's order.
    async rate_follows_a_pulse_ramp() {
        const profile = "0:5000,3:5000,3.001:10000,6:10000,6.001:15000,9:15000,9.001:10000," +
                        "12:10000,12.001:5000";
        await withRig("rate_follows_a_pulse_ramp", ["--pulse-profile", profile],
                      async ({ page, tcl }) => {
            for (const edges of [10, 20, 30, 20, 10]) {
                const shown = rateOf(edges).toFixed(2);
                await until(async () => (await text(page, "#rate")) === shown,
                            `the page to show ${shown}`);
                assert.equal((await tcl.readFloat(addresses.y)).toFixed(2), shown);
            }
            const top = await page.evaluate(() => Math.max(
                ...Chart.getChart("live-chart").data.datasets[0].data.map((point) => point.y)));
            assert.equal(top, rateOf(30));
        });
    },

    // The power-up record fills: the bar and the count move, and stay behind what OpenOCD reads.
    async fill_bar_moves() {
        await withRig("fill_bar_moves", [], async ({ page, tcl }) => {
            const fill = () => page.locator("#fill").evaluate((bar) => bar.value);
            const first = await until(fill, "the fill bar to start");
            const moved = await until(async () => {
                const now = await fill();
                return now >= first + 250 && now;
            }, "the fill bar to move");
            assert.ok(moved <= await tcl.read(addresses.o, 32));
            assert.equal(await text(page, "#record-state"), "recording");
            const o = Number(await text(page, "#fill-text"));
            assert.ok(o >= moved);
            assert.match(await text(page, "#elapsed"), /^\d+\.\d{3} s of 11\.998 s$/);
        });
    },

    // The number with its button, then the slider: each reaches z in the firmware.
    async setting_z_reaches_the_firmware() {
        await withRig("setting_z_reaches_the_firmware", [], async ({ page, tcl }) => {
            await until(async () => (await text(page, "#z-now")) === "0", "z to show");
            await page.fill("#z-value", "24000");
            assert.equal(await text(page, "#z-duty"), "50.00 %");
            await page.click("#z-set");
            await until(async () => (await tcl.read(addresses.z, 32)) === 24000, "z = 24000");
            await until(async () => (await text(page, "#z-now-duty")) === "50.00 %",
                        "the page to show the firmware's z");
            await page.fill("#z-slider", "12000");
            await until(async () => (await tcl.read(addresses.z, 32)) === 12000, "z = 12000");
            assert.equal(await page.inputValue("#z-value"), "12000");
            await until(async () => (await text(page, "#z-now")) === "12000", "12000 shown");
            assert.equal(await text(page, "#z-now-duty"), "25.00 %");
        });
    },

    // "end the record" writes o = 5999: the next period step ends it (t = 0, o = 0). "start a
    // record" writes t = 1 while idle: the next step stores sample 1 and counts on.
    async start_and_end_follow_the_record_machine() {
        await withRig("start_and_end_follow_the_record_machine", [], async ({ page, tcl }) => {
            const machine = async () => [await tcl.read(addresses.t, 8),
                                         await tcl.read(addresses.o, 32)];
            await until(async () => (await text(page, "#record-state")) === "recording",
                        "the power-up record");
            await page.click("#record-end");
            await until(async () => (await machine()).join() === "0,0", "t = 0, o = 0");
            await until(async () => (await text(page, "#record-state")) === "idle", "idle");
            assert.equal(await page.locator("#record-end").isDisabled(), true);
            const [, o] = await machine();
            assert.equal(o, 0, "idle stays idle");

            await page.click("#record-start");
            const started = await until(async () => {
                const [t, o] = await machine();
                return t === 1 && o > 0 && o;
            }, "a record to start");
            await until(async () => (await tcl.read(addresses.o, 32)) > started, "o to count");
            await until(async () => (await text(page, "#record-state")) === "recording",
                        "recording shown");
            // A second start while one runs is refused, and changes nothing.
            const refused = await page.evaluate(async () => {
                const token = new URLSearchParams(location.search).get("token");
                const response = await fetch("/api/record/start", {
                    method: "POST", headers: { "X-Pulsetach-Token": token } });
                return response.status;
            });
            assert.equal(refused, 409);
            assert.equal(await tcl.read(addresses.t, 8), 1);

            await page.click("#record-end");
            await until(async () => (await machine()).join() === "0,0", "the record to end");
            await until(async () => (await text(page, "#record-state")) === "idle", "idle again");
        });
    },

    // The power-up record over a ramp: when it completes, the page charts all 5999 samples and
    // its CSV download holds what the board itself records.
    async completed_record_matches_the_boards_own() {
        let downloaded;
        const boardArgs = (folder) => ["--pulse-profile", "0:0,3:20000,9:20000,12:0",
                                       "--csv", path.join(folder, "board.csv")];
        const rig = await withRig("completed_record_matches_the_boards_own", boardArgs,
                                  async ({ page, folder }) => {
            await page.locator("#record-csv").waitFor({ state: "visible", timeout: 60000 });
            const points = await page.evaluate(() => {
                const data = Chart.getChart("record-chart").data.datasets[0].data;
                return { count: data.length, first: data[0].x, last: data.at(-1).x };
            });
            assert.deepEqual(points, { count: LAST_INDEX, first: 0, last: 11.996 });
            const [download] = await Promise.all([page.waitForEvent("download"),
                                                  page.click("#record-csv")]);
            downloaded = path.join(folder, "record.csv");
            await download.saveAs(downloaded);
            downloaded = fs.readFileSync(downloaded, "utf8");
        });
        assert.equal(rig.stopped.code, 0, rig.stopped.output);
        const own = fs.readFileSync(path.join(rig.folder, "board.csv"), "utf8").trim().split("\n");
        const read = downloaded.trim().split("\n");
        assert.equal(read[0], "index,time_s,rate");
        assert.equal(read.length, own.length);
        assert.equal(read.length, LAST_INDEX + 1);
        const start = Number(own[1].split(",")[1]);
        for (let k = 1; k < own.length; ++k) {
            const [index, time, rate] = own[k].split(",");
            const [readIndex, readTime, readRate] = read[k].split(",");
            assert.equal(readIndex, index, `row ${k}`);
            assert.equal(readRate, rate, `row ${k}`);
            // The dashboard counts time from the record's first sample; the board, from reset.
            assert.ok(Math.abs(Number(readTime) - (Number(time) - start)) < 1.5e-6, `row ${k}`);
        }
    },

    // OpenOCD killed: the banner says so and the target shows gone; OpenOCD back on its port:
    // the banner goes and the polls come again.
    async banner_when_openocd_goes_and_data_when_it_returns() {
        await withRig("banner_when_openocd_goes_and_data_when_it_returns", [], async (rig) => {
            const { page } = rig;
            await until(async () => (await text(page, "#target-state")) === "running", "running");
            rig.tcl.close();
            await rig.openocd.stop("SIGKILL");
            await page.locator("#banner").waitFor({ state: "visible", timeout: 60000 });
            assert.match(await text(page, "#banner"),
                         new RegExp(`^OpenOCD at 127\\.0\\.0\\.1:${rig.tclPort} is gone`));
            assert.equal(await text(page, "#target-state"), "gone");
            await page.screenshot({ path: screenshotPath("banner_while_openocd_is_gone"),
                                    fullPage: true });
            const before = Number(await text(page, "#fill-text"));

            rig.openocd = await startOpenOcd(rig.board.port, rig.tclPort, rig.log + ".2");
            rig.tcl = await Tcl.connect(rig.tclPort);
            await page.locator("#banner").waitFor({ state: "hidden", timeout: 60000 });
            await until(async () => (await text(page, "#target-state")) === "running",
                        "running again");
            await until(async () => Number(await text(page, "#fill-text")) > before,
                        "the fill to move on");
        });
    },

    // Writes without this run's token, from another site's page, or to another host name are
    // refused and leave z alone; the same write with the token from no foreign page is taken.
    async foreign_writes_are_refused() {
        await withRig("foreign_writes_are_refused", [], async ({ page, tcl, dashboard, browser }) => {
            const url = new URL(dashboard.url);
            const token = url.searchParams.get("token");
            const json = { "Content-Type": "application/json" };
            const cases = [
                ["no token", { ...json }],
                ["a wrong token", { ...json, "X-Pulsetach-Token": token + "x" }],
                ["another site's Origin",
                 { ...json, "X-Pulsetach-Token": token, Origin: "http://127.0.0.1:1" }],
                ["another host name (DNS rebinding)",
                 { ...json, "X-Pulsetach-Token": token, Host: `rebind.example:${url.port}` }],
            ];
            for (const [what, headers] of cases) {
                const { status } = await post(url, "/api/z", headers, '{"value": 1234}');
                assert.equal(status, 403, what);
            }

            // A real page of another origin in the same browser posts to the dashboard.
            const foreign = http.createServer((request, response) => {
                response.setHeader("Content-Type", "text/html");
                response.end(`<script>fetch(${JSON.stringify(new URL("/api/z", url).href)},
                    { method: "POST", mode: "no-cors", body: '{"value": 4321}',
                      headers: { "Content-Type": "text/plain" } })
                    .finally(() => { document.title = "sent"; });</script>`);
            });
            await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
            const other = await browser.newPage();
            await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
            await until(async () => (await other.title()) === "sent", "the foreign page's post");
            foreign.close();
            await until(async () => (await text(page, "#z-now")) === "0", "z shown");
            assert.equal(await tcl.read(addresses.z, 32), 0);

            const { status, answer } = await post(url, "/api/z",
                                                  { ...json, "X-Pulsetach-Token": token },
                                                  '{"value": 1234}');
            assert.equal(status, 200, answer);
            assert.equal(await tcl.read(addresses.z, 32), 1234);
            await until(async () => (await text(page, "#z-now")) === "1234", "1234 shown");
        });
    },
};

const name = process.argv[2];
if (!cases[name]) {
    console.error(`usage: node dashboard.test.mjs CASE\ncases: ${Object.keys(cases).join(" ")}`);
    process.exit(2);
}
try {
    await cases[name]();
    console.log(`${name}: passed`);
    process.exit(0);
} catch (error) {
    console.error(`${name}: failed\n`, error);
    process.exit(1);
}
