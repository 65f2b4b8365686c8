// Both engines' page-side bridge scripts in Chromium, held to one contract. Each script is injected
// at document creation after a stub of its engine's transport, as the engine's own object would be
// there: WebKitGTK's calls are fetches of deskipc://localhost/<name>, WebView2's are messages posted
// to window.chrome.webview. The stubs record each call as the engine would receive it and answer
// from a table the test sets; they answer later, or only when the test releases the answer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

const CHROMIUM = {
    executablePath: '/usr/lib/chromium/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run'],
};
// Only a guard against a call that never settles; every wait below is on a promise a stub settles.
const GUARD = { timeout: 30_000 };

// The page's first script notes whether the bridge was already there.
const PAGE = '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Bridge</title><script>' +
    "window.bridgeAtFirstScript = Object.prototype.hasOwnProperty.call(window, '__DESK_BRIDGE');" +
    '</script></head><body></body></html>';

/**
 * Runs in the page before the bridge script: the engine's side of `kind`'s transport, and
 * `window.__test`, through which the test sets answers, reads calls and releases held answers.
 * A call is recorded as {name, args} or {name, bytes}; anything else the engine would see differently
 * (another method, content type or message member) shows up as an extra member.
 */
function installTransport(kind) {
    // The engine's own references: page scripts that replace these later do not reach the engine.
    const { parse, stringify } = JSON;
    const decode = TextDecoder.prototype.decode.bind(new TextDecoder('utf-8', { fatal: true }));
    const dispatch = EventTarget.prototype.dispatchEvent;
    const defer = setTimeout;

    const sent = [];
    const reading = [];  // WebKitGTK: each call's body, read as the engine reads it
    const held = [];     // answers waiting for release() while holding
    const messages = []; // WebView2: the messages as posted
    const errors = [];
    window.addEventListener('error', (event) => errors.push(String(event.message)));
    window.addEventListener('unhandledrejection', (event) => errors.push(`unhandled: ${String(event.reason)}`));

    const t = {
        answers: {},
        holding: false,
        errors,
        messages,
        /** The calls the engine received, in order. */
        async calls() {
            await Promise.all(reading);
            return parse(stringify(sent));
        },
        /** Sends the held answer of the call named `name`. */
        async release(name) {
            await Promise.all(reading);
            const index = held.findIndex((entry) => entry.name === name);
            if (index < 0) throw new Error(`no held answer for ${name}`);
            held.splice(index, 1)[0].answer();
        },
        /** How a promise ended, in a form the test can compare. */
        outcome(promise) {
            return promise.then((value) => ({ value }),
                (error) => (error instanceof Error ? { thrown: String(error) } : { error }));
        },
    };
    window.__test = t;

    const answerFor = (name) => (Object.hasOwn(t.answers, name) ? t.answers[name]
        : { ok: false, value: `No answer set for ${name}` });
    const schedule = (name, answer) => {
        if (t.holding) held.push({ name, answer });
        else defer(answer, 0);
    };

    if (kind === 'webview2') {
        const webview = new EventTarget();
        // The engine carries answers as JSON and gives the page the parsed value.
        t.deliver = (data) => {
            const event = new MessageEvent('message', { data: data === undefined ? data : parse(stringify(data)) });
            dispatch.call(webview, event);
        };
        webview.postMessage = function (message) {
            const copy = parse(stringify(message));
            messages.push(copy);
            const { __desk: id, cmd: name, ...rest } = copy;
            const call = { name, ...rest };
            if (!Number.isSafeInteger(id)) call.id = id;
            sent.push(call);
            const { ok, value } = answerFor(name);
            schedule(name, () => t.deliver({ __desk: id, ok, value }));
        };
        window.chrome = { webview };
    } else {
        const prefix = 'deskipc://localhost/';
        window.fetch = function (url, init) {
            const request = new Request(url, init);
            const call = {};
            if (!request.url.startsWith(prefix)) call.url = request.url;
            call.name = decodeURIComponent(request.url.slice(prefix.length));
            if (request.method !== 'POST') call.method = request.method;
            sent.push(call);
            const type = request.headers.get('Content-Type');
            let answered;
            const read = request.arrayBuffer().then((buffer) => {
                const bytes = new Uint8Array(buffer);
                if (type === 'application/json') {
                    call.args = parse(decode(bytes));
                } else if (type === 'application/octet-stream') {
                    call.bytes = Array.from(bytes);
                } else {
                    call.contentType = type;
                    call.body = Array.from(bytes);
                }
                const { ok, value } = answerFor(call.name);
                answered = new Promise((resolve) => schedule(call.name, () => resolve(new Response(stringify(value),
                    { status: ok ? 200 : 400, headers: { 'Content-Type': 'application/json' } }))));
            });
            reading.push(read);
            return read.then(() => answered);
        };
    }
}

/** Runs `run` in a fresh page with `script` behind its transport's stub, then checks the page raised nothing. */
async function withPage(kind, script, answers, run) {
    const context = await browser.newContext();
    try {
        const page = await context.newPage();
        const pageErrors = [];
        page.on('pageerror', (error) => pageErrors.push(String(error)));
        await page.addInitScript(installTransport, kind);
        await page.addInitScript({ content: script });
        await page.goto(origin);
        await page.evaluate((table) => { window.__test.answers = table; }, answers);
        const result = await run(page);
        assert.deepEqual(await page.evaluate(() => window.__test.errors), []);
        assert.deepEqual(pageErrors, []);
        return result;
    } finally {
        await context.close();
    }
}

const PRODUCT = { name: 'Corvena', version: '1.0.0' };
const REFUSAL = 'Command x not allowed by ACL';
const BYTES_CALL = { name: 'bytes', bytes: [1, 2, 255] };

// Each case: the answer table, then `run(page, script)` making the calls and checking them.
const CASES = [
    {
        name: 'the bridge is a frozen, fixed page global that a second load leaves alone',
        answers: { product: { ok: true, value: PRODUCT } },
        async run(page, script) {
            const first = await page.evaluate(() => {
                const descriptor = Object.getOwnPropertyDescriptor(window, '__DESK_BRIDGE');
                window.bridgeAtFirstLoad = window.__DESK_BRIDGE;
                return {
                    atFirstScript: window.bridgeAtFirstScript,
                    own: descriptor !== undefined && 'value' in descriptor,
                    writable: descriptor?.writable,
                    configurable: descriptor?.configurable,
                    bridgeFrozen: Object.isFrozen(window.__DESK_BRIDGE),
                    coreFrozen: Object.isFrozen(window.__DESK_BRIDGE.core),
                    invoke: typeof window.__DESK_BRIDGE.core.invoke,
                };
            });
            assert.deepEqual(first, { atFirstScript: true, own: true, writable: false, configurable: false,
                bridgeFrozen: true, coreFrozen: true, invoke: 'function' });

            await page.addScriptTag({ content: script });
            const second = await page.evaluate(async () => ({
                same: window.__DESK_BRIDGE === window.bridgeAtFirstLoad,
                outcome: await window.__test.outcome(window.__DESK_BRIDGE.core.invoke('product')),
                calls: await window.__test.calls(),
            }));
            assert.deepEqual(second, { same: true, outcome: { value: PRODUCT }, calls: [{ name: 'product', args: {} }] });
        },
    },
    {
        name: 'a call sends its name and argument object and fulfils with the answer value',
        answers: {
            product: { ok: true, value: PRODUCT },
            x: { ok: true, value: { done: true, list: [1, 'two', null] } },
            'odd name/?#% é': { ok: true, value: 'odd' },
        },
        async run(page) {
            const { outcomes, calls } = await page.evaluate(async () => {
                const { invoke } = window.__DESK_BRIDGE.core;
                const pending = [invoke('product'), invoke('x', { a: 1, b: [true, null] }), invoke('odd name/?#% é', [])];
                return {
                    outcomes: await Promise.all(pending.map(window.__test.outcome)),
                    calls: await window.__test.calls(),
                };
            });
            assert.deepEqual(calls, [
                { name: 'product', args: {} },
                { name: 'x', args: { a: 1, b: [true, null] } },
                { name: 'odd name/?#% é', args: [] },
            ]);
            assert.deepEqual(outcomes, [
                { value: PRODUCT },
                { value: { done: true, list: [1, 'two', null] } },
                { value: 'odd' },
            ]);
        },
    },
    {
        name: 'a failure answer rejects with the error value unchanged',
        answers: { x: { ok: false, value: REFUSAL }, y: { ok: false, value: { code: 'denied', at: [1] } } },
        async run(page) {
            const outcomes = await page.evaluate(() => {
                const { invoke } = window.__DESK_BRIDGE.core;
                return Promise.all([invoke('x', { a: 1 }), invoke('y')].map(window.__test.outcome));
            });
            assert.deepEqual(outcomes, [{ error: REFUSAL }, { error: { code: 'denied', at: [1] } }]);
        },
    },
    {
        name: 'calls answered in reverse order each get their own answer',
        answers: { first: { ok: true, value: { which: 'first' } }, second: { ok: false, value: 'second refused' } },
        async run(page) {
            const result = await page.evaluate(async () => {
                const t = window.__test;
                const { invoke } = window.__DESK_BRIDGE.core;
                t.holding = true;
                const first = t.outcome(invoke('first', { n: 1 }));
                const second = t.outcome(invoke('second', { n: 2 }));
                await t.release('second');
                const earliest = await Promise.race([first.then((outcome) => ({ first: outcome })),
                    second.then((outcome) => ({ second: outcome }))]);
                await t.release('first');
                return { earliest, first: await first, second: await second, calls: await t.calls() };
            });
            assert.deepEqual(result, {
                earliest: { second: { error: 'second refused' } },
                first: { value: { which: 'first' } },
                second: { error: 'second refused' },
                calls: [{ name: 'first', args: { n: 1 } }, { name: 'second', args: { n: 2 } }],
            });
        },
    },
    {
        name: 'a byte array or its buffer is sent as bytes',
        answers: { bytes: { ok: true, value: { size: 3 } } },
        async run(page) {
            const { outcomes, calls } = await page.evaluate(async () => {
                const { invoke } = window.__DESK_BRIDGE.core;
                const array = new Uint8Array([1, 2, 255]);
                const inLargerBuffer = new Uint8Array([7, 1, 2, 255, 7]).subarray(1, 4);
                return {
                    outcomes: await Promise.all([array, array.buffer, inLargerBuffer]
                        .map((bytes) => window.__test.outcome(invoke('bytes', bytes)))),
                    calls: await window.__test.calls(),
                };
            });
            assert.deepEqual(calls, [BYTES_CALL, BYTES_CALL, BYTES_CALL]);
            assert.deepEqual(outcomes, Array(3).fill({ value: { size: 3 } }));
        },
    },
    {
        name: 'page scripts replacing fetch, JSON or postMessage later change neither calls nor answers',
        answers: { x: { ok: true, value: { n: 1 } }, y: { ok: false, value: REFUSAL }, bytes: { ok: true, value: 3 } },
        async run(page) {
            const result = await page.evaluate(async () => {
                const used = [];
                const webview = window.chrome?.webview;
                const saved = { fetch: window.fetch, parse: JSON.parse, stringify: JSON.stringify };
                window.fetch = async () => {
                    used.push('fetch');
                    return new Response('"page"');
                };
                JSON.parse = () => {
                    used.push('JSON.parse');
                    return 'page';
                };
                JSON.stringify = () => {
                    used.push('JSON.stringify');
                    return '"page"';
                };
                if (webview) {
                    webview.postMessage = (message) => {
                        used.push('postMessage');
                        window.__test.deliver({ __desk: message.__desk, ok: true, value: 'page' });
                    };
                }
                try {
                    const { invoke } = window.__DESK_BRIDGE.core;
                    const pending = [invoke('x', { a: 1, b: [true, null] }), invoke('y'),
                        invoke('bytes', new Uint8Array([1, 2, 255]))];
                    const outcomes = await Promise.all(pending.map(window.__test.outcome));
                    return { outcomes, used, calls: await window.__test.calls() };
                } finally {
                    window.fetch = saved.fetch;
                    JSON.parse = saved.parse;
                    JSON.stringify = saved.stringify;
                }
            });
            assert.deepEqual(result, {
                outcomes: [{ value: { n: 1 } }, { error: REFUSAL }, { value: 3 }],
                used: [],
                calls: [{ name: 'x', args: { a: 1, b: [true, null] } }, { name: 'y', args: {} }, BYTES_CALL],
            });
        },
    },
    {
        name: 'arguments that cannot be serialised reject with a text and send nothing',
        answers: { x: { ok: true, value: 'sent' } },
        async run(page) {
            const result = await page.evaluate(async () => {
                const { invoke } = window.__DESK_BRIDGE.core;
                const cyclic = { name: 'loop' };
                cyclic.self = cyclic;
                const unserialisable = [cyclic, { big: 1n }, 1n, [{ deep: [2n] }]];
                return {
                    outcomes: await Promise.all(unserialisable.map((args) => window.__test.outcome(invoke('x', args)))),
                    calls: await window.__test.calls(),
                };
            });
            assert.deepEqual(result, { outcomes: Array(4).fill({ error: 'Invalid arguments' }), calls: [] });
        },
    },
    {
        name: 'names with NUL or that are not well-formed text reject with a text and send nothing',
        answers: { x: { ok: true, value: 'sent' } },
        async run(page) {
            const result = await page.evaluate(async () => {
                const { invoke } = window.__DESK_BRIDGE.core;
                const names = ['a\u0000b', '\u0000', 'x\uD800', '\uDFFFx'];
                return {
                    outcomes: await Promise.all(names.map((name) => window.__test.outcome(invoke(name)))),
                    calls: await window.__test.calls(),
                };
            });
            assert.deepEqual(result, { outcomes: Array(4).fill({ error: 'Invalid command name' }), calls: [] });
        },
    },
    {
        name: 'answers for no pending call and messages that are no answer are ignored',
        only: 'webview2',
        answers: { product: { ok: true, value: PRODUCT }, later: { ok: true, value: 'later' } },
        async run(page) {
            const result = await page.evaluate(async () => {
                const t = window.__test;
                const { invoke } = window.__DESK_BRIDGE.core;
                t.holding = true;
                let settled = false;
                const product = t.outcome(invoke('product')).then((outcome) => {
                    settled = true;
                    return outcome;
                });
                const id = t.messages[0].__desk;
                const strays = [{ __desk: id + 1, ok: true, value: 'stray' }, { __desk: String(id), ok: true, value: 'stray' },
                    { __desk: null, ok: false, value: 'stray' }, { ok: true, value: 'stray' }, null, 'stray', 7, [id, true]];
                strays.forEach(t.deliver);
                // Answered in a later task, after anything the stray messages set off.
                t.holding = false;
                const later = await t.outcome(invoke('later'));
                const pendingAfterStrays = !settled;
                await t.release('product');
                const first = await product;
                // An answer for a call already settled belongs to no call either.
                t.deliver({ __desk: id, ok: false, value: 'again' });
                return { pendingAfterStrays, first, later };
            });
            assert.deepEqual(result, { pendingAfterStrays: true, first: { value: PRODUCT }, later: { value: 'later' } });
        },
    },
];

let browser, server, origin, scripts, readyHere, readyElsewhere;

before(async () => {
    const printer = process.env.BRIDGE_SCRIPTS_PRINTER;
    assert.ok(printer, 'BRIDGE_SCRIPTS_PRINTER names the print_bridge_scripts program');
    server = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(PAGE);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}/`;
    const print = (...args) => JSON.parse(execFileSync(printer, args, { encoding: 'utf8' }));
    scripts = print();
    // With `product` answered in place: in this test's own origin, and in another one.
    readyHere = print(origin.slice(0, -1));
    readyElsewhere = print('http://app.localhost');
    browser = await chromium.launch(CHROMIUM);
});

after(async () => {
    await browser?.close();
    server?.close();
});

const READY_RECORD = { key: 'ready' };

// The ready answer: `product` in the packaged origin's top-level document, and nothing else.
const READY_CASES = [
    {
        name: 'in the ready origin\'s top-level document, product is answered in place, a fresh copy each time',
        ready: 'here',
        answers: { product: { ok: true, value: PRODUCT }, x: { ok: true, value: 'sent' } },
        async run(page) {
            const result = await page.evaluate(async () => {
                const t = window.__test;
                const { invoke } = window.__DESK_BRIDGE.core;
                const first = await invoke('product');
                first.key = 'changed by the page';
                return {
                    outcomes: await Promise.all([invoke('product', { ignored: 1 }), invoke('x'), invoke('PRODUCT'),
                        invoke('product', 1n), invoke('constructor'), invoke('__proto__')].map(t.outcome)),
                    calls: await t.calls(),
                };
            });
            assert.deepEqual(result.outcomes.slice(0, 4), [{ value: READY_RECORD }, { value: 'sent' },
                { error: 'No answer set for PRODUCT' }, { error: 'Invalid arguments' }]);
            assert.deepEqual(result.calls, [{ name: 'x', args: {} }, { name: 'PRODUCT', args: {} },
                { name: 'constructor', args: {} }, { name: '__proto__', args: {} }]);
        },
    },
    {
        name: 'in another origin\'s document, product travels like any call',
        ready: 'elsewhere',
        answers: { product: { ok: false, value: REFUSAL } },
        async run(page) {
            const result = await page.evaluate(async () => ({
                outcome: await window.__test.outcome(window.__DESK_BRIDGE.core.invoke('product')),
                calls: await window.__test.calls(),
            }));
            assert.deepEqual(result, { outcome: { error: REFUSAL }, calls: [{ name: 'product', args: {} }] });
        },
    },
    {
        name: 'in a frame of the ready origin, product travels like any call',
        ready: 'here',
        answers: { product: { ok: false, value: REFUSAL } },
        async run(page) {
            await page.evaluate((src) => new Promise((resolve) => {
                const frame = document.createElement('iframe');
                frame.onload = resolve;
                frame.src = src;
                document.body.append(frame);
            }), `${origin}?frame`);
            const frame = page.frames().find((candidate) => candidate !== page.mainFrame());
            await frame.evaluate((table) => { window.__test.answers = table; }, { product: { ok: false, value: REFUSAL } });
            const result = await frame.evaluate(async () => ({
                outcome: await window.__test.outcome(window.__DESK_BRIDGE.core.invoke('product')),
                calls: await window.__test.calls(),
            }));
            assert.deepEqual(result, { outcome: { error: REFUSAL }, calls: [{ name: 'product', args: {} }] });
        },
    },
];

for (const kind of ['webkitgtk', 'webview2']) {
    describe(`${kind} bridge script`, () => {
        for (const c of CASES.filter((entry) => !entry.only || entry.only === kind)) {
            test(c.name, GUARD, () => withPage(kind, scripts[kind], c.answers, (page) => c.run(page, scripts[kind])));
        }
        for (const c of READY_CASES) {
            test(c.name, GUARD, () => {
                const script = (c.ready === 'here' ? readyHere : readyElsewhere)[kind];
                return withPage(kind, script, c.answers, (page) => c.run(page));
            });
        }
    });
}
