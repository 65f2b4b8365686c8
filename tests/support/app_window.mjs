// The real app under X for the node tests: starting it with a home of its own, finding and closing
// its window, keys and pointer through xdotool, and pictures of the window. Every wait polls for a
// condition; its deadline only bounds a hang and names what never came.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The app under test, from CORVENA_APP (set by CTest). */
export const APP = process.env.CORVENA_APP;

/** Why the real app cannot be tested here (no app, no display), or null. */
export function appSkipReason() {
    if (!APP) return 'CORVENA_APP is not set';
    try {
        accessSync(APP, constants.X_OK);
    } catch {
        return `${APP} is not an executable`;
    }
    if (!process.env.DISPLAY) return 'no X display (run under scripts/with-display.sh)';
    return null;
}

/** Polls `check` until it gives a truthy value, and gives that value. */
export async function waitFor(check, what, { timeout = 90000, interval = 100 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) assert.fail(`no ${what} within ${timeout / 1000} s`);
        await sleep(interval);
    }
}

/** xdotool's output, trimmed. Runs without blocking, so that servers in this process keep answering. */
export async function xdotool(...args) {
    return (await run('xdotool', args, { encoding: 'utf8' })).stdout.trim();
}

/** Visible windows of the process `pid` titled `name` (a regular expression). */
export async function windowsNamed(pid, name) {
    try {
        const ids = await xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${name}$`);
        return ids.split('\n').filter(Boolean);
    } catch {
        return []; // xdotool exits 1 when nothing matches
    }
}

async function windowManagerRuns() {
    try {
        const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' });
        return /window id/.test(stdout);
    } catch {
        return false;
    }
}

const running = new Set();
process.on('exit', () => {
    for (const app of running) app.kill('SIGKILL');
});

/** A new temporary home; `remove()` deletes it with all the app wrote there. */
export function temporaryHome(prefix) {
    const path = mkdtempSync(join(tmpdir(), prefix));
    return { path, remove: () => rmSync(path, { recursive: true, force: true }) };
}

/**
 * Starts the app with its XDG folders below `home` and waits for its main window (the window
 * manager's too: closing and activating go through it). Gives {app, id}; `app.stderrText()` is
 * what the app wrote to stderr so far.
 */
export async function startApp(home) {
    await waitFor(windowManagerRuns, 'window manager on the display');
    const env = {
        ...process.env,
        HOME: home,
        XDG_DATA_HOME: join(home, 'data'),
        XDG_CONFIG_HOME: join(home, 'config'),
        XDG_CACHE_HOME: join(home, 'cache'),
    };
    const app = spawn(APP, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    // An app left running by a failed test must not keep this process alive; it goes with it.
    app.unref();
    app.stderr.unref();
    running.add(app);
    let stderr = '';
    app.stderr.on('data', (chunk) => { stderr += chunk; });
    app.exited = new Promise((done) => app.on('exit', (code, signal) => {
        running.delete(app);
        done({ code, signal });
    }));
    app.stderrText = () => stderr;
    const [id] = await waitFor(async () => {
        if (app.exitCode !== null || app.signalCode !== null) assert.fail(`the app ended early: ${stderr}`);
        const ids = await windowsNamed(app.pid, 'Corvena');
        return ids.length ? ids : null;
    }, 'main window');
    return { app, id };
}

/** Closes the window with the window manager's close key, as a user would; the app must end with 0. */
export async function closeApp({ app, id }) {
    await keys(id, 'alt+F4');
    let timer;
    const ended = await Promise.race([app.exited, new Promise((late) => { timer = setTimeout(late, 90000, null); })]);
    clearTimeout(timer);
    if (!ended) {
        app.kill('SIGKILL');
        assert.fail(`the app did not end within 90 s of its window's closing: ${app.stderrText()}`);
    }
    assert.deepEqual(ended, { code: 0, signal: null }, `the app ends normally: ${app.stderrText()}`);
}

/** Activates the window and presses the keys (xdotool names) one after the other. */
export async function keys(id, ...names) {
    await xdotool('windowactivate', '--sync', id);
    await xdotool('key', '--clearmodifiers', ...names);
}

/** Types `text` into the focused window. */
export async function type(text) {
    await xdotool('type', '--delay', '15', text);
}

async function windowHeight(id) {
    return Number(/Geometry: \d+x(\d+)/.exec(await xdotool('getwindowgeometry', id))[1]);
}

/** Moves the pointer to `x` pixels from the window's left edge and `fromBottom` from its bottom. */
export async function pointAt(id, { x, fromBottom }) {
    await xdotool('mousemove', '--window', id, String(x), String((await windowHeight(id)) - fromBottom));
}

/**
 * Points at `point` until `check(picture)` holds, and gives that picture. The pointer moves by a
 * pixel each round: content that turns up under a pointer at rest may not learn that it is hovered.
 */
export async function hoverUntil(id, point, check, what) {
    let nudge = 0;
    return waitFor(async () => {
        await pointAt(id, { x: point.x + nudge, fromBottom: point.fromBottom });
        nudge ^= 1;
        const picture = await grab(id);
        return check(picture) ? picture : null;
    }, what);
}

/** Saves a picture of the whole screen as `name`.png in `folder`, when a folder is given. */
export async function screenshot(folder, name) {
    if (folder) await run('import', ['-window', 'root', join(folder, `${name}.png`)]);
}

/** A picture of the window: its size and its RGB bytes, row by row from the top. */
export async function grab(id) {
    const { stdout: ppm } = await run('import', ['-window', id, '-depth', '8', 'ppm:-'],
        { encoding: 'buffer', maxBuffer: 64 << 20 });
    const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 64).toString('latin1'));
    assert.ok(header, 'a binary PPM picture of the window');
    const width = Number(header[1]), height = Number(header[2]);
    return { width, height, rgb: ppm.subarray(header[0].length, header[0].length + width * height * 3) };
}

/** The pixel indexes of `region` ({left, bottom, width, height}, from the bottom-left corner; all by default). */
function* pixelsOf(picture, region) {
    const area = region ?? { left: 0, bottom: 0, width: picture.width, height: picture.height };
    for (let y = picture.height - area.bottom - area.height; y < picture.height - area.bottom; y++) {
        for (let x = area.left; x < area.left + area.width; x++) yield (y * picture.width + x) * 3;
    }
}

/**
 * Counts, for each named probe {colour: [r, g, b], tolerance, region}, the pixels of its region
 * within `tolerance` of its colour in every channel.
 */
export function countPixels(picture, probes) {
    const { rgb } = picture;
    const counts = {};
    for (const [name, { colour: [r, g, b], tolerance, region }] of Object.entries(probes)) {
        let n = 0;
        for (const i of pixelsOf(picture, region)) {
            if (Math.abs(rgb[i] - r) <= tolerance && Math.abs(rgb[i + 1] - g) <= tolerance
                && Math.abs(rgb[i + 2] - b) <= tolerance) n++;
        }
        counts[name] = n;
    }
    return counts;
}

/** The largest difference, in any channel, between two pixels of `region`: small where it is one flat colour. */
export function spread(picture, region) {
    const low = [255, 255, 255], high = [0, 0, 0];
    for (const i of pixelsOf(picture, region)) {
        for (let c = 0; c < 3; c++) {
            low[c] = Math.min(low[c], picture.rgb[i + c]);
            high[c] = Math.max(high[c], picture.rgb[i + c]);
        }
    }
    return Math.max(...high.map((h, c) => h - low[c]));
}

/** Waits until a picture of the window satisfies `check`, and gives that picture. */
export async function waitForPicture(id, check, what) {
    return waitFor(async () => {
        const picture = await grab(id);
        return check(picture) ? picture : null;
    }, what);
}

// The start page as the window shows it. Its brand colour fills the setup screen's "Save and open"
// bar (some 14000 pixels); no other screen shows half as much. The connecting screen has no text;
// the failure block's heading is its only dark text (some 1600 pixels).
export const BRAND = [0x1e, 0x2a, 0x78];
const SETUP_BRAND_PIXELS = 10000;
const START_PAGE_PROBES = {
    brand: { colour: BRAND, tolerance: 14 },
    text: { colour: [0x1b, 0x23, 0x33], tolerance: 40 },
};
const FAILURE_TEXT_PIXELS = 800;

export function showsSetupScreen(picture) {
    return countPixels(picture, START_PAGE_PROBES).brand > SETUP_BRAND_PIXELS;
}

/** The connecting screen with its failure block ("Cannot open the system right now", "Try again"). */
export function showsFailureBlock(picture) {
    const { brand, text } = countPixels(picture, START_PAGE_PROBES);
    return brand <= SETUP_BRAND_PIXELS && text > FAILURE_TEXT_PIXELS;
}

/** Waits until the window shows the start page's setup screen; gives that picture. */
export function waitForSetupScreen(id) {
    return waitForPicture(id, showsSetupScreen, 'setup screen in the window');
}

/**
 * Once the setup screen shows: replaces the school-network address (its first field) with
 * `address` and saves with Enter, by keyboard alone.
 */
export async function saveSchoolNetworkAddress(id, address) {
    await waitForSetupScreen(id);
    await keys(id, 'Tab', 'ctrl+a');
    await type(address);
    await keys(id, 'Return');
}
