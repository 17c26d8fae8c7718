// The processes of a dashboard test: the real board behind its JTAG port, the real OpenOCD with
// the monitor configuration, pulsetach-monitor --web, and Debian's chromium driven by
// playwright-core; a Tcl client of OpenOCD's own that reads the variables independently of the
// dashboard. Every port is a free one; every process is killed, by its own id, when the test
// ends; every wait has a safety limit far above a normal run.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const LIMIT_MS = 60000;
const TCL_TERMINATOR = "\x1a";

export function setting(name) {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set (the tests run through CTest)`);
    return value;
}

const running = new Set();
process.on("exit", () => {
    for (const child of running) child.kill("SIGKILL");
});

// A child process whose standard output and error are kept as they come.
export class Child {
    constructor(argv, name) {
        this.name = name;
        this.output = "";
        this.exited = new Promise((resolve) => {
            this.process = spawn(argv[0], argv.slice(1), { stdio: ["ignore", "pipe", "pipe"] });
            running.add(this.process);
            this.process.on("exit", (code, signal) => {
                running.delete(this.process);
                resolve({ code, signal });
            });
        });
        for (const stream of [this.process.stdout, this.process.stderr]) {
            stream.setEncoding("utf8");
            stream.on("data", (text) => { this.output += text; });
        }
    }

    // The first match of `pattern` in what it printed, waiting for it.
    async printed(pattern) {
        let ended = false;
        this.exited.then(() => { ended = true; });
        return until(() => {
            const match = this.output.match(pattern);
            if (!match && ended) throw new Error(`${this.name} ended:\n${this.output}`);
            return match;
        }, `${this.name} to print ${pattern}`);
    }

    async stop(signal = "SIGTERM") {
        if (this.process.exitCode === null && this.process.signalCode === null) {
            this.process.kill(signal);
        }
        return { ...(await this.exited), output: this.output };
    }
}

// The value of `check()` once it is truthy, asked every 50 ms; an error after the limit.
export async function until(check, what, limitMs = LIMIT_MS) {
    const deadline = Date.now() + limitMs;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

export function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// name -> address of the image's data symbols, as the toolchain's nm reads them.
export function symbols() {
    const out = execFileSync(setting("ARM_NM"), [setting("PULSETACH_ELF")], { encoding: "utf8" });
    const found = {};
    for (const line of out.split("\n")) {
        const [address, kind, name] = line.trim().split(/\s+/);
        if (name && /^[bBdD]$/.test(kind)) found[name] = parseInt(address, 16);
    }
    return found;
}

// One connection to OpenOCD's Tcl port, connected once OpenOCD listens.
export class Tcl {
    static async connect(port) {
        const socket = await until(() => new Promise((resolve) => {
            const s = net.connect(port, "127.0.0.1", () => resolve(s));
            s.on("error", () => resolve(null));
        }), `OpenOCD's Tcl port ${port}`);
        return new Tcl(socket);
    }

    constructor(socket) {
        this.socket = socket;
        this.pending = "";
        this.waiting = [];
        socket.setEncoding("utf8");
        socket.on("data", (text) => {
            this.pending += text;
            let end;
            while ((end = this.pending.indexOf(TCL_TERMINATOR)) >= 0) {
                const reply = this.pending.slice(0, end);
                this.pending = this.pending.slice(end + 1);
                this.waiting.shift().resolve(reply);
            }
        });
        socket.on("close", () => {
            for (const w of this.waiting.splice(0)) w.reject(new Error("OpenOCD closed the Tcl port"));
        });
    }

    evaluate(command) {
        return new Promise((resolve, reject) => {
            this.waiting.push({ resolve, reject });
            this.socket.write(command + TCL_TERMINATOR);
        });
    }

    async read(address, bits) {
        return parseInt(await this.evaluate(`read_memory 0x${address.toString(16)} ${bits} 1`), 0);
    }

    async readFloat(address) {
        const view = new DataView(new ArrayBuffer(4));
        view.setUint32(0, await this.read(address, 32), true);
        return view.getFloat32(0, true);
    }

    close() {
        this.socket.destroy();
    }
}

// `pulseboard --jtag 0 ARGS... ELF`, with the port it printed.
export async function startBoard(args) {
    const board = new Child([setting("PULSEBOARD"), "--jtag", "0", ...args,
                             setting("PULSETACH_ELF")], "the board");
    board.port = Number((await board.printed(/jtag: remote_bitbang on 127\.0\.0\.1:(\d+)/))[1]);
    return board;
}

// OpenOCD on the board's port with the monitor configuration, serving Tcl on `tclPort`.
export async function startOpenOcd(boardPort, tclPort, log) {
    const openocd = new Child([setting("OPENOCD"), "-c", `set PULSEBOARD_PORT ${boardPort}`,
                               "-f", setting("PULSEBOARD_MONITOR_CFG"),
                               "-c", "gdb_port disabled", "-c", "telnet_port disabled",
                               "-c", `tcl_port ${tclPort}`, "-l", log, "-c", "init"], "OpenOCD");
    (await Tcl.connect(tclPort)).close();
    return openocd;
}

// pulsetach-monitor --web on a free port, with the URL it printed.
export async function startDashboard(tclPort) {
    const dashboard = new Child([setting("PULSETACH_MONITOR"), "--web", "127.0.0.1:0", "--port",
                                 String(tclPort), setting("PULSETACH_ELF")], "the dashboard");
    dashboard.url = (await dashboard.printed(/the dashboard is at (http:\/\/\S+)/))[1];
    return dashboard;
}

// The flags that keep chromium off the network: it tries to reach its vendor's services at
// every start otherwise. Playwright adds --no-sandbox itself.
const CHROMIUM_FLAGS = ["--disable-gpu", "--disable-quic", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync"];

export function openBrowser() {
    return chromium.launch({ executablePath: setting("CHROMIUM"), args: CHROMIUM_FLAGS });
}

// A new folder for one test's files, removed when the test ends.
export function workFolder() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "dashboard-test-"));
    process.on("exit", () => fs.rmSync(folder, { recursive: true, force: true }));
    return folder;
}

export function screenshotPath(name) {
    const folder = setting("SCREENSHOT_DIR");
    fs.mkdirSync(folder, { recursive: true });
    return path.join(folder, `${name}.png`);
}

// The rate the firmware gives for a window with `edges` rising edges, in single precision.
export function rateOf(edges) {
    return Math.fround(Math.fround(edges >> 1) * 1875 / 128);
}
