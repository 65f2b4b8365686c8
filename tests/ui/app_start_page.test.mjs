// The start page inside the real app, under X: the first start offers the setup screen, the typed
// address opens the school, a restart goes straight there and fetches the school's logo.
// The app comes from CORVENA_APP (set by CTest); without it, or without a display, the test skips.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';
import { waitFor } from './harness.mjs';

const APP = process.env.CORVENA_APP;
const SHOTS = process.env.UI_APP_SCREENSHOTS; // a folder to keep screenshots in, if set

function skipReason() {
    if (!APP) return 'CORVENA_APP is not set';
    try {
        accessSync(APP, constants.X_OK);
    } catch {
        return `${APP} is not an executable`;
    }
    if (!process.env.DISPLAY) return 'no X display (run under scripts/with-display.sh)';
    return null;
}
const skip = skipReason();

let school, home;

before(async () => {
    if (skip) return;
    school = await startFakeSchool({ quiet: true });
    home = mkdtempSync(join(tmpdir(), 'ui-app-'));
});

after(async () => {
    await school?.close();
    if (home) rmSync(home, { recursive: true, force: true });
});

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/** Visible windows of the process `pid` titled `name`. */
function windowsNamed(pid, name) {
    try {
        return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${name}$`)
            .split('\n').filter(Boolean);
    } catch {
        return []; // xdotool exits 1 when nothing matches
    }
}

/** Starts the app with its own XDG folders; gives the process and its window id. */
async function startApp() {
    const env = {
        ...process.env,
        HOME: home,
        XDG_DATA_HOME: join(home, 'data'),
        XDG_CONFIG_HOME: join(home, 'config'),
        XDG_CACHE_HOME: join(home, 'cache'),
    };
    const app = spawn(APP, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    app.stderr.on('data', (chunk) => { stderr += chunk; });
    app.exited = new Promise((done) => app.on('exit', (code, signal) => done({ code, signal })));
    app.stderrText = () => stderr;
    const [id] = await waitFor(() => {
        if (app.exitCode !== null) throw new Error(`the app ended early: ${stderr}`);
        const ids = windowsNamed(app.pid, 'Corvena');
        return ids.length ? ids : null;
    }, { timeout: 30000, interval: 200, what: 'the main window' });
    return { app, id };
}

async function closeApp({ app, id }) {
    // the window manager's close key asks the window to close, as a user would
    xdotool('windowactivate', '--sync', id);
    xdotool('key', '--clearmodifiers', 'alt+F4');
    const timer = setTimeout(() => app.kill('SIGTERM'), 10000);
    const { code } = await app.exited;
    clearTimeout(timer);
    assert.equal(code, 0, `the app ends normally: ${app.stderrText()}`);
}

function screenshot(name) {
    if (SHOTS) execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)]);
}

/** How many pixels of the window are within `tolerance` of each colour, by name, and in all. */
function countColours(id, colours, tolerance = 14) {
    const ppm = execFileSync('import', ['-window', id, '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20 });
    const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 64).toString('latin1'));
    assert.ok(header, 'a binary PPM picture of the window');
    const counts = Object.fromEntries(Object.keys(colours).map((k) => [k, 0]));
    counts.all = Number(header[1]) * Number(header[2]);
    for (let i = header[0].length; i + 2 < ppm.length; i += 3) {
        for (const [name, [r, g, b]] of Object.entries(colours)) {
            if (Math.abs(ppm[i] - r) <= tolerance && Math.abs(ppm[i + 1] - g) <= tolerance
                && Math.abs(ppm[i + 2] - b) <= tolerance) counts[name]++;
        }
    }
    return counts;
}

// The brand colour fills the setup screen's "Save and open" bar (some 14000 pixels); no other
// screen of a first start shows half as much. The fake school's logo is an orange disc.
// The fake school's pages are plain white.
const COLOURS = { brand: [0x1e, 0x2a, 0x78], schoolLogo: [230, 120, 20], white: [255, 255, 255] };
const SETUP_BRAND_PIXELS = 10000;

const paths = () => school.requests.map((r) => r.path);

test('first start, setup, restart', { skip: skip ?? false }, async () => {
    // first start: nothing saved, so the setup screen and no request at all
    let run = await startApp();
    const first = await waitFor(() => {
        const counts = countColours(run.id, COLOURS);
        return counts.brand > SETUP_BRAND_PIXELS ? counts : null;
    }, { timeout: 60000, interval: 500, what: 'the setup screen' });
    screenshot('1-setup');
    assert.equal(first.schoolLogo, 0);
    assert.deepEqual(paths(), []);

    // keyboard alone: the first field is the school-network address; Enter saves and opens
    xdotool('windowactivate', '--sync', run.id);
    xdotool('key', '--clearmodifiers', 'Tab');
    xdotool('type', '--delay', '15', school.http);
    xdotool('key', '--clearmodifiers', 'Return');
    await waitFor(() => paths().includes('/'), { timeout: 30000, what: 'the school page' });
    assert.deepEqual(paths().filter((p) => p !== '/pwa/icon-192.png'), ['/accounts/login/', '/']);
    await waitFor(() => {
        const counts = countColours(run.id, COLOURS, 2);
        return counts.white > counts.all * 0.9;
    }, { timeout: 30000, interval: 500, what: 'the school page in the window' });
    assert.deepEqual(windowsNamed(run.app.pid, 'Corvena'), [run.id], 'the title stays the product name');
    screenshot('2-school');
    await closeApp(run);

    // restart: straight to the school, asking for the school's logo on the way
    school.requests.length = 0;
    run = await startApp();
    await waitFor(() => paths().includes('/'), { timeout: 30000, what: 'the school page after a restart' });
    const seen = paths();
    assert.ok(seen.includes('/pwa/icon-192.png'), `the school logo was asked for: ${seen}`);
    assert.ok(seen.indexOf('/accounts/login/') < seen.indexOf('/'), `probe first: ${seen}`);
    await closeApp(run);

    // a school too slow for the 2500 ms probe: the failure block, under the school's own logo
    school.setMode({ mode: 'slow', delay: 4000 });
    try {
        run = await startApp();
        await waitFor(() => countColours(run.id, COLOURS).schoolLogo > 1000,
            { timeout: 30000, interval: 500, what: "the school's logo" });
        screenshot('3-school-logo');
        await closeApp(run);
    } finally {
        school.setMode({ mode: 'normal' });
    }
});
