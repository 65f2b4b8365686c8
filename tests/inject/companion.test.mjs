// The in-page companion in Chromium: injected at document creation behind the product marker, as the
// app does, into pages of the fake school server (127.0.0.1). A second fake server on ::1 stands in
// for the packaged origin, so the start page has a host name of its own.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';
import { pageIdle } from '../support/page_idle.mjs';

const COMPANION = readFileSync(new URL('../../inject/companion.js', import.meta.url), 'utf8');
const CHROMIUM = {
    executablePath: '/usr/lib/chromium/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run'],
};

/** The init script as the app builds it: product marker, then the companion with the origin filled in. */
function initScript(product, packagedOrigin) {
    return `window.__DESK_PRODUCT="${product}"` + COMPANION.replaceAll('__PACKAGED_ORIGIN__', packagedOrigin);
}

// The page's own key handler: registered by the page's first script on the window in the capture
// phase (the earliest a page can), it reports what it saw of each key other than a modifier to its
// server, synchronously so that the report is logged even when the page goes away at once, and
// stops the event from going further.
const KEY_SPY = `<script>
window.addEventListener('keydown', (e) => {
    if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) {
        const seen = { key: e.key, prevented: e.defaultPrevented, top: window === window.top };
        const xhr = new XMLHttpRequest();
        xhr.open('GET', '/__test/report?' + encodeURIComponent(JSON.stringify(seen)), false);
        xhr.send();
    }
    e.stopImmediatePropagation();
}, true);
document.addEventListener('DOMContentLoaded', () => {
    document.body.dataset.markAtReady = document.documentElement.getAttribute('data-desktop-app');
});
</script>`;

const html = (head, body) => `<!doctype html><html lang="en"><head><meta charset="utf-8">` +
    `<title>Test</title>${head}</head><body>${body}</body></html>`;

const TEST_PAGES = {
    '/__test/keys': html(KEY_SPY, '<h1 id="title">Keys</h1><input id="field"><p id="elsewhere">Text</p>'),
    // Framework-like rules that must not reshape the button or the menu.
    '/__test/styled': html(`<style>*{box-sizing:content-box}button{padding:6px 12px;margin:4px;
        border-radius:4px;background:#0d6efd}a{color:#00f;text-decoration:underline;padding:0}
        span{font-size:20px;color:red}svg{width:40px}</style>`,
    '<h1 id="title">Styled</h1>' + '<p>Line</p>'.repeat(80)),
    '/__test/frame': html('', '<h1 id="title">Outer</h1><iframe id="inner" src="/__test/keys?frame=1"></iframe>'),
    '/__test/same-ids': html('', '<div id="dv-desk-btn">page button</div><div id="dv-desk-menu">page menu</div>'),
    '/__test/own-menu-id': html('', '<h1 id="title">Own</h1><div id="dv-desk-menu">page menu</div>'),
    '/__test/body-replaced': html('', `<p>old</p><script>
        const body = document.createElement('body');
        body.innerHTML = '<p id="new-body">new</p>';
        document.documentElement.replaceChild(body, document.body);
    </script>`),
    '/__test/no-body.xhtml': {
        type: 'application/xhtml+xml',
        body: '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>x</title></head></html>',
    },
    '/__test/no-body.svg': {
        type: 'image/svg+xml',
        body: '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="40"/></svg>',
    },
};

const START_PAGE = html(KEY_SPY, '<h1 id="title">Start page</h1><input id="field">');

let browser, school, start;

before(async () => {
    school = await startFakeSchool({ host: '127.0.0.1', quiet: true, pages: TEST_PAGES });
    start = await startFakeSchool({ host: '::1', quiet: true, pages: { '/index.html': START_PAGE } });
    browser = await chromium.launch(CHROMIUM);
});

after(async () => {
    await browser?.close();
    await school?.close();
    await start?.close();
});

/** A page of a fresh context with the init script; `errors` collects the page's uncaught exceptions. */
async function openPage({ product = 'corvena', origin = start.http, viewport = { width: 1280, height: 820 },
    extraInit } = {}) {
    const context = await browser.newContext({ viewport });
    if (extraInit) await context.addInitScript({ content: extraInit });
    await context.addInitScript({ content: initScript(product, origin) });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    return { context, page, errors };
}

const requestsFor = (server, path) => server.requests.filter((r) => r.path === path).length;
const REPORT = '/__test/report?';
/** Pages requested since the log had `from` entries, without key reports and the browser's favicon requests. */
const pathsSince = (server, from) => server.requests.slice(from).map((r) => r.path)
    .filter((p) => p !== '/favicon.ico' && !p.startsWith(REPORT));
/** What the page's own key handler saw since the log had `from` entries. */
const keysSince = (from) => school.requests.slice(from).map((r) => r.path)
    .filter((p) => p.startsWith(REPORT)).map((p) => JSON.parse(decodeURIComponent(p.slice(REPORT.length))));

async function until(check, what, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
        if (await check()) return;
        if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

const buttonCount = (page) => page.evaluate(() => document.querySelectorAll('#dv-desk-btn').length);

describe('shortcuts', () => {
    // Each press happens on /__test/keys, reached from /__test/keys?from=1.
    const SHORTCUTS = [
        { keys: 'F5', key: 'F5', action: 'reload' },
        { keys: 'Control+Shift+F5', key: 'F5', action: 'reload' },
        { keys: 'Alt+ArrowLeft', key: 'ArrowLeft', action: 'back' },
        { keys: 'Control+Shift+Alt+ArrowLeft', key: 'ArrowLeft', action: 'back' },
        { keys: 'Control+Shift+H', key: 'H', action: 'start' },
        { keys: 'Control+Shift+h', key: 'h', action: 'start' },
        { keys: 'Control+Alt+Shift+H', key: 'H', action: 'start' },
        { keys: 'Control+Alt+Shift+F9', key: 'F9', action: 'setup' },
    ];

    for (const { keys, key, action } of SHORTCUTS) {
        test(`${keys} runs ${action} before the page's own capture handler`, async () => {
            const { context, page, errors } = await openPage();
            try {
                await page.goto(`${school.http}/__test/keys?from=1`);
                await page.goto(`${school.http}/__test/keys`);
                await page.focus('#field');
                const schoolBefore = school.requests.length;
                const loadsBefore = requestsFor(school, '/__test/keys');
                const startBefore = start.requests.length;
                const loaded = page.waitForEvent('load');
                await page.keyboard.press(keys);
                await loaded;

                assert.deepEqual(keysSince(schoolBefore), [{ key, prevented: true, top: true }]);
                if (action === 'reload') {
                    assert.equal(page.url(), `${school.http}/__test/keys`);
                    assert.equal(requestsFor(school, '/__test/keys'), loadsBefore + 1);
                } else if (action === 'back') {
                    assert.equal(page.url(), `${school.http}/__test/keys?from=1`);
                } else {
                    const path = action === 'setup' ? '/index.html?setup=1' : '/index.html';
                    assert.equal(page.url(), `${start.http}${path}`);
                    assert.deepEqual(pathsSince(start, startBefore), [path]);
                }
                assert.deepEqual(errors, []);
            } finally {
                await context.close();
            }
        });
    }

    test('other keys pass through to the page untouched', async () => {
        const { context, page, errors } = await openPage();
        try {
            await page.goto(`${school.http}/__test/keys?from=1`);
            await page.goto(`${school.http}/__test/keys`);
            // Every navigation that the page starts fires its navigate event: a reload or a new
            // address within the call that starts it, a step back in history before the page goes.
            await page.evaluate(() => {
                window.sentinel = 1;
                window.navigations = [];
                navigation.addEventListener('navigate', (e) => window.navigations.push(e.navigationType));
            });
            const loadsBefore = school.requests.length;
            await page.focus('#field');
            const OTHERS = [
                ['h', 'h'], ['Shift+H', 'H'], ['Control+h', 'h'], ['Alt+Shift+H', 'H'], ['ArrowLeft', 'ArrowLeft'],
                ['Control+ArrowLeft', 'ArrowLeft'], ['Alt+ArrowRight', 'ArrowRight'], ['F9', 'F9'],
                ['Control+Shift+F9', 'F9'], ['Control+Alt+F9', 'F9'], ['Alt+Shift+F9', 'F9'], ['F4', 'F4'],
            ];
            for (const [keys] of OTHERS) await page.keyboard.press(keys);
            await until(() => keysSince(loadsBefore).length === OTHERS.length, 'the page handler to see every key');
            await pageIdle(page);

            assert.deepEqual(keysSince(loadsBefore), OTHERS.map(([, key]) => ({ key, prevented: false, top: true })));
            assert.deepEqual(await page.evaluate(() => ({ sentinel: window.sentinel, navigations: window.navigations })),
                { sentinel: 1, navigations: [] }, 'the page stayed and started no navigation');
            assert.equal(page.url(), `${school.http}/__test/keys`);
            assert.deepEqual(pathsSince(school, loadsBefore), []);
            assert.equal(await page.inputValue('#field'), 'hH');
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });

    test('a frame gets nothing: no mark, no button, its keys are left alone', async () => {
        const { context, page, errors } = await openPage();
        try {
            await page.goto(`${school.http}/__test/frame`);
            const frame = page.frame({ url: /frame=1/ });
            await frame.waitForSelector('#field');
            assert.deepEqual(await frame.evaluate(() => ({
                product: window.__DESK_PRODUCT,
                mark: document.documentElement.getAttribute('data-desktop-app'),
                buttons: document.querySelectorAll('#dv-desk-btn').length,
                styles: document.querySelectorAll('style').length,
            })), { product: 'corvena', mark: null, buttons: 0, styles: 0 });
            assert.equal(await page.getAttribute('html', 'data-desktop-app'), '1');
            assert.equal(await buttonCount(page), 1);

            await frame.focus('#field');
            const before = school.requests.length;
            for (const keys of ['F5', 'Control+Shift+H', 'Control+Alt+Shift+F9', 'Alt+ArrowLeft']) {
                await page.keyboard.press(keys);
            }
            await until(() => keysSince(before).length === 4, 'the frame handler to see every key');
            assert.deepEqual(keysSince(before).map((s) => [s.prevented, s.top]), Array(4).fill([false, false]));
            assert.equal(page.url(), `${school.http}/__test/frame`);
            assert.deepEqual(pathsSince(school, before), []);
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });

    test('on the start page: shortcuts work, F5 reloads it, no button', async () => {
        const { context, page, errors } = await openPage();
        try {
            await page.goto(`${start.http}/index.html`);
            await page.waitForLoadState('load');
            assert.equal(await buttonCount(page), 0);

            for (const [keys, path] of [
                ['F5', '/index.html'],
                ['Control+Alt+Shift+F9', '/index.html?setup=1'],
                ['Control+Shift+H', '/index.html'],
            ]) {
                const before = start.requests.length;
                const loaded = page.waitForEvent('load');
                await page.keyboard.press(keys);
                await loaded;
                assert.equal(page.url(), `${start.http}${path}`, keys);
                assert.deepEqual(pathsSince(start, before), [path], keys);
                assert.equal(await buttonCount(page), 0, keys);
            }
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });
});

describe('button and menu', () => {
    const VARIANTS = [
        {
            product: 'corvena',
            entries: [['Back', 'Alt+Left', 'back'], ['Reload', 'F5', 'reload']],
        },
        {
            product: 'belmora',
            entries: [['Back', 'Alt+Left', 'back'], ['Reload', 'F5', 'reload'], ['Switch staff / customer', '', 'switch']],
        },
    ];

    const menuEntries = (page) => page.$$eval('#dv-desk-menu > a', (links) => links.map((a) => ({
        text: a.firstChild.textContent,
        hint: a.lastElementChild.textContent,
        back: a.hasAttribute('data-back'),
        reload: a.hasAttribute('data-reload'),
        href: a.getAttribute('href'),
    })));

    for (const { product, entries } of VARIANTS) {
        test(`${product}: the button, its menu and the menu's actions`, async () => {
            const { context, page, errors } = await openPage({ product });
            try {
                await page.goto(`${school.http}/__test/keys?from=1`);
                await page.goto(`${school.http}/__test/keys`);
                assert.deepEqual(await page.evaluate(() => {
                    const button = document.getElementById('dv-desk-btn');
                    const svg = button.querySelector('svg');
                    const path = svg.querySelector('path');
                    return {
                        lastInBody: document.body.lastElementChild === button,
                        styleLastInHead: document.head.lastElementChild.localName === 'style',
                        type: button.type, title: button.title, label: button.getAttribute('aria-label'),
                        viewBox: svg.getAttribute('viewBox'), fill: svg.getAttribute('fill'),
                        stroke: svg.getAttribute('stroke'), width: svg.getAttribute('stroke-width'),
                        cap: svg.getAttribute('stroke-linecap'), d: path.getAttribute('d'),
                        markAtReady: document.body.dataset.markAtReady,
                    };
                }), {
                    lastInBody: true, styleLastInHead: true,
                    type: 'button', title: 'Back and reload', label: 'Back and reload',
                    viewBox: '0 0 16 16', fill: 'none', stroke: '#334155', width: '1.6', cap: 'round',
                    d: 'M2 6.5a9 9 0 0 1 12 0M4.5 9a5.5 5.5 0 0 1 7 0M7 11.6a2 2 0 0 1 2 0',
                    markAtReady: '1',
                });
                assert.equal(await page.locator('#dv-desk-menu').count(), 0, 'closed at first');

                // Open by clicking the icon inside the button; close with the button.
                await page.click('#dv-desk-btn svg');
                assert.deepEqual(await menuEntries(page), entries.map(([text, hint, action]) => ({
                    text, hint, back: action === 'back', reload: action === 'reload',
                    href: action === 'switch' ? `${start.http}/index.html?role=1` : '#',
                })));
                assert.equal(await page.evaluate(() => document.body.lastElementChild.id), 'dv-desk-menu');
                await page.click('#dv-desk-btn');
                assert.equal(await page.locator('#dv-desk-menu').count(), 0, 'second click closes');

                // A click in the menu but on no entry keeps it; a click elsewhere closes it.
                await page.click('#dv-desk-btn');
                await page.click('#dv-desk-menu', { position: { x: 3, y: 3 } });
                assert.equal(await page.locator('#dv-desk-menu').count(), 1, 'click inside keeps it open');
                await page.click('#elsewhere');
                assert.equal(await page.locator('#dv-desk-menu').count(), 0, 'click elsewhere closes');

                // Reload, then Back, from the menu.
                const loads = requestsFor(school, '/__test/keys');
                await page.click('#dv-desk-btn');
                await Promise.all([page.waitForEvent('load'), page.click('#dv-desk-menu [data-reload]')]);
                assert.equal(page.url(), `${school.http}/__test/keys`);
                assert.equal(requestsFor(school, '/__test/keys'), loads + 1);
                await page.click('#dv-desk-btn');
                await Promise.all([page.waitForURL(`${school.http}/__test/keys?from=1`),
                    page.click('#dv-desk-menu [data-back]')]);

                if (product === 'belmora') {
                    await page.click('#dv-desk-btn');
                    await Promise.all([page.waitForURL(`${start.http}/index.html?role=1`),
                        page.click('#dv-desk-menu >> text=Switch staff / customer')]);
                    assert.equal(await buttonCount(page), 0, 'no button on the start page');
                }
                assert.deepEqual(errors, []);
            } finally {
                await context.close();
            }
        });
    }

    test('only pages on the packaged origin\'s host name go without the button', async () => {
        // Port 1 is never contacted: no shortcut is pressed here.
        const CASES = [
            { origin: start.http, page: `${start.http}/index.html`, buttons: 0 },
            { origin: start.http, page: `${school.http}/`, buttons: 1 },
            { origin: 'http://127.0.0.1:1', page: `${school.http}/`, buttons: 0 },
            { origin: 'desk://app', page: `${school.http}/`, buttons: 1 },
        ];
        for (const { origin, page: address, buttons } of CASES) {
            const { context, page, errors } = await openPage({ origin });
            try {
                await page.goto(address);
                assert.equal(await buttonCount(page), buttons, `${address} with packaged origin ${origin}`);
                assert.deepEqual(errors, []);
            } finally {
                await context.close();
            }
        }
    });

    test('look: sizes, colours and stacking hold against the page\'s own rules', async () => {
        const { context, page, errors } = await openPage();
        try {
            await page.goto(`${school.http}/__test/styled`);
            await page.click('#dv-desk-btn');
            await page.mouse.move(640, 10);
            await until(() => page.$eval('#dv-desk-btn', (b) => getComputedStyle(b).opacity === '0.55'), 'opacity .55');
            const look = await page.evaluate(() => {
                const pick = (el, names) => {
                    const style = getComputedStyle(el);
                    return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n)]));
                };
                const rect = (el) => {
                    const r = el.getBoundingClientRect();
                    return { left: r.left, bottom: innerHeight - r.bottom, width: r.width, height: r.height };
                };
                const button = document.getElementById('dv-desk-btn');
                const menu = document.getElementById('dv-desk-menu');
                const entry = menu.querySelector('a');
                const hint = entry.querySelector('span');
                return {
                    button: {
                        ...rect(button),
                        ...pick(button, ['position', 'z-index', 'border-radius', 'border', 'background-color',
                            'box-shadow', 'display', 'align-items', 'justify-content', 'cursor', 'opacity',
                            'transition']),
                    },
                    icon: { width: rect(button.querySelector('svg')).width, height: rect(button.querySelector('svg')).height },
                    menu: {
                        left: rect(menu).left, bottom: rect(menu).bottom, wide: rect(menu).width >= 230,
                        ...pick(menu, ['position', 'z-index', 'background-color', 'border', 'border-radius',
                            'box-shadow', 'padding', 'font-family', 'font-size', 'min-width']),
                    },
                    entry: pick(entry, ['display', 'justify-content', 'gap', 'padding', 'border-radius', 'color',
                        'text-decoration-line']),
                    hint: {
                        ...pick(hint, ['font-family', 'font-size', 'color']),
                        atRightEnd: entry.getBoundingClientRect().right - hint.getBoundingClientRect().right,
                    },
                };
            });
            assert.deepEqual(look, {
                button: {
                    left: 14, bottom: 14, width: 36, height: 36,
                    position: 'fixed', 'z-index': '2147483000', 'border-radius': '50%',
                    border: '1px solid rgba(15, 23, 42, 0.12)', 'background-color': 'rgba(255, 255, 255, 0.92)',
                    'box-shadow': 'rgba(15, 23, 42, 0.12) 0px 2px 10px 0px', display: 'flex',
                    'align-items': 'center', 'justify-content': 'center', cursor: 'pointer', opacity: '0.55',
                    transition: 'opacity 0.15s',
                },
                icon: { width: 18, height: 18 },
                menu: {
                    left: 14, bottom: 58, wide: true,
                    position: 'fixed', 'z-index': '2147483000', 'background-color': 'rgb(255, 255, 255)',
                    border: '1px solid rgb(223, 227, 234)', 'border-radius': '12px',
                    'box-shadow': 'rgba(15, 23, 42, 0.18) 0px 12px 30px 0px', padding: '6px',
                    'font-family': '"Segoe UI", system-ui, sans-serif', 'font-size': '14px', 'min-width': '230px',
                },
                entry: {
                    display: 'flex', 'justify-content': 'space-between', gap: '16px', padding: '9px 12px',
                    'border-radius': '8px', color: 'rgb(27, 35, 51)', 'text-decoration-line': 'none',
                },
                hint: { 'font-family': '"Segoe UI", sans-serif', 'font-size': '12px', color: 'rgb(91, 100, 117)', atRightEnd: 12 },
            });

            // Hover: the button turns opaque, an entry gets its background.
            await page.hover('#dv-desk-btn');
            await until(() => page.$eval('#dv-desk-btn', (b) => getComputedStyle(b).opacity === '1'), 'opacity 1');
            await page.hover('#dv-desk-menu [data-reload]');
            assert.equal(await page.$eval('#dv-desk-menu [data-reload]', (a) => getComputedStyle(a).backgroundColor),
                'rgb(244, 246, 250)');
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });

    test('narrow viewport lifts the button and menu; print hides them', async () => {
        const { context, page, errors } = await openPage();
        try {
            await page.goto(`${school.http}/__test/styled`);
            await page.click('#dv-desk-btn');
            const bottoms = () => page.evaluate(() => ['dv-desk-btn', 'dv-desk-menu'].map(
                (id) => innerHeight - document.getElementById(id).getBoundingClientRect().bottom));
            for (const [width, expected] of [[1280, [14, 58]], [992, [14, 58]], [991, [84, 128]], [380, [84, 128]]]) {
                await page.setViewportSize({ width, height: 700 });
                assert.deepEqual(await bottoms(), expected, `width ${width}`);
            }
            await page.emulateMedia({ media: 'print' });
            assert.deepEqual(await page.evaluate(() => ['dv-desk-btn', 'dv-desk-menu'].map(
                (id) => getComputedStyle(document.getElementById(id)).display)), ['none', 'none']);
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });
});

describe('pages that do their own thing', () => {
    test('a page with the same ids keeps its elements and gets no second button', async () => {
        const { context, page, errors } = await openPage();
        try {
            await page.goto(`${school.http}/__test/same-ids`);
            assert.deepEqual(await page.evaluate(() => ({
                buttons: [...document.querySelectorAll('#dv-desk-btn')].map((e) => e.outerHTML),
                styles: document.querySelectorAll('style').length,
                mark: document.documentElement.getAttribute('data-desktop-app'),
            })), { buttons: ['<div id="dv-desk-btn">page button</div>'], styles: 0, mark: '1' });

            // Only the menu id taken: the companion's menu opens and closes, the page's element stays.
            await page.goto(`${school.http}/__test/own-menu-id`);
            const menus = () => page.$$eval('#dv-desk-menu', (list) => list.map((e) => e.textContent));
            await page.click('#dv-desk-btn');
            assert.deepEqual(await menus(), ['page menu', 'BackAlt+LeftReloadF5']);
            await page.click('#dv-desk-btn');
            assert.deepEqual(await menus(), ['page menu']);
            await page.click('#dv-desk-btn');
            await page.click('#title');
            assert.deepEqual(await menus(), ['page menu']);
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });

    test('a page that replaces its body', async () => {
        const { context, page, errors } = await openPage();
        try {
            // Before it has been parsed: the button lands in the new body.
            await page.goto(`${school.http}/__test/body-replaced`);
            assert.equal(await page.evaluate(() => document.body.querySelector('#new-body + #dv-desk-btn') !== null), true);

            // Later, with the menu open: the button goes with the old body; clicks and keys still work.
            await page.goto(`${school.http}/__test/keys`);
            await page.click('#dv-desk-btn');
            await page.evaluate(() => {
                const body = document.createElement('body');
                body.innerHTML = '<p id="fresh">fresh</p><input id="field">';
                document.documentElement.replaceChild(body, document.body);
            });
            await page.click('#fresh');
            assert.equal(await buttonCount(page), 0);
            assert.equal(await page.locator('#dv-desk-menu').count(), 0);
            const loaded = page.waitForEvent('load');
            await page.keyboard.press('F5');
            await loaded;
            assert.equal(await buttonCount(page), 1, 'the next page has its button again');
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });

    for (const path of ['/__test/no-body.xhtml', '/__test/no-body.svg']) {
        test(`a document without a body (${path.split('.').pop()}) gets the mark and shortcuts, no button`, async () => {
            const { context, page, errors } = await openPage();
            try {
                await page.goto(`${school.http}${path}`);
                assert.deepEqual(await page.evaluate(() => ({
                    mark: document.documentElement.getAttribute('data-desktop-app'),
                    buttons: document.querySelectorAll('[id="dv-desk-btn"]').length,
                })), { mark: '1', buttons: 0 });
                const loads = requestsFor(school, path);
                const loaded = page.waitForEvent('load');
                await page.keyboard.press('F5');
                await loaded;
                assert.equal(requestsFor(school, path), loads + 1);
                assert.deepEqual(errors, []);
            } finally {
                await context.close();
            }
        });
    }

    test('the companion adds no page global and never touches the bridge object', async () => {
        // Counts every read of the bridge object.
        const bridgeTrap = `{
            let reads = 0;
            Object.defineProperty(window, '__DESK_BRIDGE', { get() { reads++; return {}; }, configurable: true });
            Object.defineProperty(window, 'bridgeReads', { get: () => reads });
        }`;
        const globals = async (script) => {
            const context = await browser.newContext();
            try {
                await context.addInitScript({ content: script });
                const page = await context.newPage();
                await page.goto(`${school.http}/`);
                return await page.evaluate(() => Object.getOwnPropertyNames(window).sort());
            } finally {
                await context.close();
            }
        };
        assert.deepEqual(await globals(initScript('belmora', start.http)),
            await globals('window.__DESK_PRODUCT="belmora";'));

        const { context, page, errors } = await openPage({ product: 'belmora', extraInit: bridgeTrap });
        try {
            await page.goto(`${school.http}/__test/keys`);
            await page.click('#dv-desk-btn');
            await page.focus('#field');
            await page.keyboard.press('x');
            await page.click('#title');
            assert.equal(await page.evaluate(() => window.bridgeReads), 0);
            assert.deepEqual(errors, []);
        } finally {
            await context.close();
        }
    });
});
