// The in-page companion inside the real app, under X: the round button on a school page, its menu,
// Ctrl+Shift+H back to the start page, Ctrl+Alt+Shift+F9 to the setup screen, F5 on the start page.
// Keys go in through xdotool; where the window went is read from the fake school's request log and
// from the window's pixels. The app comes from CORVENA_APP (set by CTest); without it, or without
// a display, the test skips. INJECT_APP_SCREENSHOTS names a folder for the screenshots, if set.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';

const APP = process.env.CORVENA_APP;
const SHOTS = process.env.INJECT_APP_SCREENSHOTS;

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
    school = await startFakeSchool({ host: '127.0.0.1', quiet: true });
    home = mkdtempSync(join(tmpdir(), 'inject-app-'));
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
    await school?.close();
    if (home) rmSync(home, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(check, what, timeout = 30000) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
        await sleep(250);
    }
}

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

function windowsNamed(pid, name) {
    try {
        return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${name}$`)
            .split('\n').filter(Boolean);
    } catch {
        return []; // xdotool exits 1 when nothing matches
    }
}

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
    }, 'the main window');
    return { app, id };
}

async function closeApp({ app, id }) {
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

// Colours, and the regions of the window where they are counted, measured from its bottom-left
// corner: the button is 36px square, 14px in from the left and the bottom; the menu sits above it.
const ICON = [0x33, 0x41, 0x55]; // the icon's stroke, as drawn while the button is hovered
const MENU_TEXT = [0x1b, 0x23, 0x33];
const MENU_HINT = [0x5b, 0x64, 0x75];
const BRAND = [0x1e, 0x2a, 0x78]; // fills the setup screen's "Save and open" bar
const BUTTON_REGION = { left: 14, bottom: 14, width: 36, height: 36 };
const MENU_REGION = { left: 14, bottom: 58, width: 256, height: 110 };
const BUTTON_CENTRE = { x: 32, fromBottom: 32 };

/** Counts, per named [colour, region, tolerance], the window's pixels of that colour in that region. */
function countPixels(id, probes) {
    const ppm = execFileSync('import', ['-window', id, '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20 });
    const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 64).toString('latin1'));
    assert.ok(header, 'a binary PPM picture of the window');
    const [width, height] = [Number(header[1]), Number(header[2])];
    const counts = {};
    for (const [name, [[r, g, b], region, tolerance]] of Object.entries(probes)) {
        const area = region ?? { left: 0, bottom: 0, width, height };
        let n = 0;
        for (let y = height - area.bottom - area.height; y < height - area.bottom; y++) {
            for (let x = area.left; x < area.left + area.width; x++) {
                const i = header[0].length + (y * width + x) * 3;
                if (Math.abs(ppm[i] - r) <= tolerance && Math.abs(ppm[i + 1] - g) <= tolerance
                    && Math.abs(ppm[i + 2] - b) <= tolerance) n++;
            }
        }
        counts[name] = n;
    }
    return counts;
}

const PROBES = {
    icon: [ICON, BUTTON_REGION, 24],
    menuText: [MENU_TEXT, MENU_REGION, 40],
    menuHint: [MENU_HINT, MENU_REGION, 30],
    brand: [BRAND, null, 14],
};
const SETUP_BRAND_PIXELS = 10000;

function windowHeight(id) {
    return Number(/Geometry: \d+x(\d+)/.exec(xdotool('getwindowgeometry', id))[1]);
}

function pointAtButton(id) {
    xdotool('mousemove', '--window', id, String(BUTTON_CENTRE.x), String(windowHeight(id) - BUTTON_CENTRE.fromBottom));
}

const pathsSince = (from) => school.requests.slice(from).map((r) => r.path).filter((p) => p !== '/favicon.ico');
const probesSince = (from) => pathsSince(from).filter((p) => p === '/accounts/login/').length;

test('the companion in the app window', { skip: skip ?? false }, async () => {
    const run = await startApp();
    try {
        const { id } = run;
        // First start: the setup screen. Typing the school's address and Enter opens the school.
        await waitFor(() => countPixels(id, PROBES).brand > SETUP_BRAND_PIXELS, 'the setup screen', 60000);
        xdotool('windowactivate', '--sync', id);
        xdotool('key', '--clearmodifiers', 'Tab');
        xdotool('type', '--delay', '15', school.http);
        xdotool('key', '--clearmodifiers', 'Return');
        await waitFor(() => pathsSince(0).includes('/'), 'the school page');

        // The round button at the bottom left; a click opens its menu, a click elsewhere closes it.
        pointAtButton(id);
        await waitFor(() => countPixels(id, PROBES).icon > 10, 'the button at the bottom left');
        assert.equal(countPixels(id, PROBES).menuText, 0, 'the menu starts closed');
        xdotool('click', '1');
        await waitFor(() => {
            const counts = countPixels(id, PROBES);
            return counts.menuText > 20 && counts.menuHint > 20;
        }, 'the open menu');
        screenshot('school-page-menu-open');
        xdotool('mousemove', '--window', id, '640', '300', 'click', '1');
        await waitFor(() => countPixels(id, PROBES).menuText === 0, 'the menu to close');

        // Ctrl+Shift+H: the start page, which connects again, school network first.
        let mark = school.requests.length;
        xdotool('key', '--clearmodifiers', 'ctrl+shift+h');
        await waitFor(() => pathsSince(mark).includes('/'), 'the school page, opened afresh');
        const again = pathsSince(mark).filter((p) => p !== '/pwa/icon-192.png');
        assert.deepEqual(again, ['/accounts/login/', '/']);
        pointAtButton(id);
        await waitFor(() => countPixels(id, PROBES).icon > 10, 'the button on the school page again');

        // Ctrl+Alt+Shift+F9: the setup screen, without a probe.
        mark = school.requests.length;
        xdotool('key', '--clearmodifiers', 'ctrl+alt+shift+F9');
        await waitFor(() => countPixels(id, PROBES).brand > SETUP_BRAND_PIXELS, 'the setup screen');
        assert.equal(probesSince(mark), 0);

        // F5 on the start page: with the school silent the start page stays put, and every load of it
        // sends one probe. The reload sends the second; no button turns up at the bottom left.
        school.setMode({ mode: 'silent' });
        try {
            mark = school.requests.length;
            xdotool('key', '--clearmodifiers', 'ctrl+shift+h');
            await waitFor(() => probesSince(mark) === 1, 'the start page to probe');
            xdotool('key', '--clearmodifiers', 'F5');
            await waitFor(() => probesSince(mark) === 2, 'the reloaded start page to probe');
            pointAtButton(id);
            await sleep(1500);
            assert.equal(countPixels(id, PROBES).icon, 0, 'no button on the start page');
            screenshot('start-page-after-f5');
            assert.deepEqual(pathsSince(mark).filter((p) => p !== '/pwa/icon-192.png'),
                ['/accounts/login/', '/accounts/login/'], 'nothing but the two probes');
        } finally {
            school.setMode({ mode: 'normal' });
        }
    } finally {
        await closeApp(run);
    }
});
