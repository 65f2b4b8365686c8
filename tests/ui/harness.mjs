// Shared pieces of the start page's browser tests: a loopback server for ui/, Chromium, a fake
// command bridge that records calls, a guard that keeps every request on loopback, a paused page
// clock, a record of what the page has started, and polling.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { pageIdle } from '../support/page_idle.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const UI_DIR = join(ROOT, 'ui');
export const KEY = 'school-addresses';
export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium';

export const CORVENA = Object.freeze({
    key: 'corvena',
    name: 'Corvena',
    internet_default: '',
    internet_example: 'https://school.example/s/your-school/',
    lan_example: 'https://192.168.1.10',
    color: '#1e2a78',
});

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.png': 'image/png',
};

/** Serves ui/ on loopback; "/" is the start page and "/__blank" an empty page of the same origin. */
export async function startStatic(dir = UI_DIR) {
    const server = http.createServer((req, res) => {
        const path = new URL(req.url, 'http://x').pathname;
        if (path === '/__blank') {
            res.writeHead(200, { 'Content-Type': TYPES['.html'] });
            return res.end('<!doctype html><title>blank</title>');
        }
        const name = path === '/' ? 'index.html' : path.slice(1);
        const file = join(dir, name);
        if (name.includes('/') || name.startsWith('.') || !existsSync(file)) {
            res.writeHead(404);
            return res.end();
        }
        res.writeHead(200, {
            'Content-Type': TYPES[extname(name)] ?? 'application/octet-stream',
            'Cache-Control': 'no-store',
        });
        res.end(readFileSync(file));
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    return {
        origin: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
    };
}

/** Launches Debian's Chromium; `env` lets the look tests give it a font configuration of its own. */
export function launch(env) {
    return chromium.launch({
        executablePath: CHROMIUM,
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--no-first-run'],
        env: env ? { ...process.env, ...env } : undefined,
    });
}

/**
 * A font configuration holding only the faces of fonts-dejavu-core, so that text renders alike on
 * every machine whatever else is installed. Gives the environment for Chromium and a cleanup.
 */
export function privateFontConfig() {
    const dir = mkdtempSync(join(tmpdir(), 'ui-fonts-'));
    const fonts = join(dir, 'fonts');
    const source = '/usr/share/fonts/truetype/dejavu';
    mkdirSync(fonts);
    for (const face of ['DejaVuSans.ttf', 'DejaVuSans-Bold.ttf', 'DejaVuSansMono.ttf', 'DejaVuSansMono-Bold.ttf']) {
        if (!existsSync(join(source, face))) throw new Error(`missing ${source}/${face}: run scripts/setup.sh test`);
        symlinkSync(join(source, face), join(fonts, face));
    }
    writeFileSync(join(dir, 'fonts.conf'), `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>${fonts}</dir>
  <cachedir>${join(dir, 'cache')}</cachedir>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>system-ui</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <match target="pattern"><edit name="family" mode="append_last"><string>DejaVu Sans</string></edit></match>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
`);
    return {
        env: { FONTCONFIG_FILE: join(dir, 'fonts.conf') },
        cleanup: () => rmSync(dir, { recursive: true, force: true }),
    };
}

function isLoopback(url) {
    return ['127.0.0.1', '[::1]', 'localhost'].includes(url.hostname);
}

/**
 * One browser context with the start page in one tab, reused across cases because a new tab is slow.
 *   create(browser, { origin, bridge = true, viewport, reducedMotion })
 *     bridge false: the page finds no bridge object at all (for the whole context)
 *   The page's clock is Playwright's fake clock, paused before the first page loads: no page timer
 *   (probe limits, the logo's limit) fires unless the test runs `context.clock`, so what is on
 *   screen never depends on how busy the machine is. Its time goes on across the context's pages.
 *   open({ query = '', stored, bridge })
 *     stored: undefined leaves nothing under "school-addresses"; a string is stored as it is, an
 *             object as its JSON
 *     bridge: (name, args) => value answering each call (throw a string to fail); defaults to a
 *             bridge whose `product` answers CORVENA
 * `calls` (the bridge calls) and `blocked` (the non-loopback requests that the guard refused) are
 * cleared by each open.
 */
export class StartPage {
    static async create(browser, options) {
        const self = new StartPage();
        self.origin = options.origin;
        self.context = await browser.newContext({
            viewport: options.viewport ?? { width: 1280, height: 820 },
            reducedMotion: options.reducedMotion ?? 'no-preference',
        });
        self.calls = [];
        self.blocked = [];
        await self.context.addInitScript(recordStarts);
        self.bridge = defaultBridge(CORVENA);
        await self.context.route((url) => !isLoopback(url), (route) => {
            self.blocked.push(route.request().url());
            return route.abort('addressunreachable');
        });
        if (options.bridge !== false) {
            await self.context.exposeBinding('__testBridgeCall', async (_source, name, args) => {
                self.calls.push({ name, args });
                try {
                    return { ok: true, value: await self.bridge(name, args) };
                } catch (error) {
                    return { ok: false, error: typeof error === 'string' ? error : String(error?.message ?? error) };
                }
            });
            await self.context.addInitScript(() => {
                window.__DESK_BRIDGE = {
                    core: {
                        invoke: (name, args) => {
                            const reply = window.__testBridgeCall(name, args)
                                .then((r) => (r.ok ? r.value : Promise.reject(r.error)));
                            window.__testStarted.track(window.__testStarted.invokes, { name }, reply);
                            return reply;
                        },
                    },
                };
            });
        }
        self.page = await self.context.newPage();
        await self.context.clock.install({ time: 0 });
        await self.context.clock.pauseAt(1000);
        return self;
    }

    /**
     * What the page has started so far, in order, once its queued work has run: its fetches
     * ({ url, aborted, ended }) and its bridge calls ({ name, ended }). `ended` turns true once the
     * page has run its own reactions to the outcome.
     */
    async started() {
        await pageIdle(this.page);
        return this.page.evaluate(() => ({
            fetches: window.__testStarted.fetches.map((f) => ({ url: f.url, aborted: Boolean(f.signal?.aborted), ended: f.ended })),
            invokes: window.__testStarted.invokes.map((i) => ({ ...i })),
        }));
    }

    async open({ query = '', stored, bridge } = {}) {
        this.bridge = bridge ?? defaultBridge(CORVENA);
        await this.page.goto(`${this.origin}/__blank`);
        await this.page.evaluate(([key, text]) => {
            localStorage.clear();
            if (text !== null) localStorage.setItem(key, text);
        }, [KEY, stored === undefined ? null : typeof stored === 'string' ? stored : JSON.stringify(stored)]);
        this.calls.length = 0;
        this.blocked.length = 0;
        await this.page.goto(`${this.origin}/index.html${query}`);
        return this.page;
    }

    /** The text stored under "school-addresses" at the start page's origin, or null. */
    async storedText() {
        const state = await this.context.storageState();
        const entry = state.origins.find((o) => o.origin === this.origin)?.localStorage.find((i) => i.name === KEY);
        return entry ? entry.value : null;
    }

    async stored() {
        const text = await this.storedText();
        return text === null ? null : JSON.parse(text);
    }

    close() {
        return this.context.close();
    }
}

// Runs in the page before its own scripts: keeps each fetch and bridge call that the page starts.
// The entry's own reaction is registered before the page's, so once `ended` is true the page has
// handled the outcome too (its reactions follow in the same run of promise jobs).
function recordStarts() {
    const started = {
        fetches: [],
        invokes: [],
        track(list, entry, promise) {
            entry.ended = false;
            list.push(entry);
            const end = () => { entry.ended = true; };
            promise.then(end, end);
        },
    };
    Object.defineProperty(window, '__testStarted', { value: started });
    const fetch = window.fetch;
    window.fetch = function (input, init) {
        const promise = fetch.apply(this, arguments);
        started.track(started.fetches, { url: String(input instanceof Request ? input.url : input), signal: init?.signal }, promise);
        return promise;
    };
}

export { pageIdle };

export function defaultBridge(product) {
    return async (name) => {
        if (name === 'product') return product;
        throw `Command ${name} not found`;
    };
}

/** Polls fn until it gives a truthy value, and gives that value; fails after `timeout` ms. */
export async function waitFor(fn, { timeout = 15000, interval = 20, what = 'condition' } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await fn();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((done) => setTimeout(done, interval));
    }
}

/** Which of the three screens are visible, by id. */
export function visibleScreens(page) {
    return page.evaluate(() => ['connect', 'setup', 'role'].filter((id) => !document.getElementById(id).hidden));
}

/** Waits until the start page has run its start-up (the title is set from the product record). */
export async function settled(page, name = 'Corvena') {
    await page.waitForFunction((n) => document.title === n, name);
}
