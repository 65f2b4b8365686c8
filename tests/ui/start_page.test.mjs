// The start page's behaviour in Chromium: saved addresses, the connect sequence and its limits,
// the school logo, the setup screen with the trust flow, and the role screen of the sibling product.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';
import { CORVENA, StartPage, launch, pageIdle, settled, startStatic, visibleScreens, waitFor } from './harness.mjs';

const FAILED_TEXT = 'The certificate was not added (cancelled or refused).';

let web, browser, sp;
let school, other, silent, broken, bare;
let closed; // a loopback address where nothing listens

async function freePortAddress() {
    const server = http.createServer();
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    const { port } = server.address();
    await new Promise((done) => server.close(done));
    return `http://127.0.0.1:${port}`;
}

const probes = (server) => server.requests.filter((r) => r.path === '/accounts/login/');
const clearLogs = () => { for (const s of [school, other, silent, broken, bare]) s.requests.length = 0; };
const text = (page, id) => page.locator(`#${id}`).textContent();
const className = (page, id) => page.locator(`#${id}`).getAttribute('class');
const isHidden = (page, id) => page.evaluate((i) => document.getElementById(i).hidden, id);
const srcOf = (page, id) => page.locator(`#${id}`).getAttribute('src');

before(async () => {
    web = await startStatic();
    browser = await launch();
    [school, other, silent, broken, bare] = await Promise.all([
        startFakeSchool({ quiet: true }),
        startFakeSchool({ quiet: true }),
        startFakeSchool({ quiet: true, mode: 'silent' }),
        startFakeSchool({ quiet: true, mode: 'error', status: 500 }),
        startFakeSchool({ quiet: true, logo: false }),
    ]);
    closed = await freePortAddress();
    sp = await StartPage.create(browser, { origin: web.origin });
});

after(async () => {
    await browser?.close();
    await Promise.all([web, school, other, silent, broken, bare].map((s) => s?.close()));
});

describe('typed addresses are cleaned when saved', () => {
    const cases = [
        ['192.168.1.10', 'https://192.168.1.10'],
        ['HTTP://192.168.1.10:80/school//', 'http://192.168.1.10/school'],
        ['https://192.168.1.10/a/?x=1#top', 'https://192.168.1.10/a'],
        ['  School.Example:8443/Path/Sub/ ', 'https://school.example:8443/Path/Sub'],
        ['https://user:secret@school.example/', 'https://school.example'],
        ['hTTpS://SCHOOL.example:443', 'https://school.example'],
        ['http://[::1]:8080/x/', 'http://[::1]:8080/x'],
        [' \t ', ''],
        ['http://', ''],
        ['https://[::1', ''],
        ['http://:8080/x', ''],
        ['school.example:99999', ''],
    ];
    test('each case, typed into both fields', async () => {
        for (const [typed, want] of cases) {
            const page = await sp.open({ query: '?setup=1' });
            await page.fill('#lan', typed);
            await page.fill('#internet', typed);
            await page.click('button[type=submit]');
            if (want) {
                const record = await waitFor(() => sp.stored(), { what: `record for ${typed}` });
                assert.equal(record.lan, want, `lan for ${JSON.stringify(typed)}`);
                assert.equal(record.internet, want, `internet for ${JSON.stringify(typed)}`);
                // the fields keep the text as typed
                assert.equal(await page.inputValue('#lan'), typed);
            } else {
                assert.equal(await text(page, 'internet-result'), 'Type at least one address.', typed);
                assert.equal(await className(page, 'internet-result'), 'result bad');
                assert.equal(await sp.storedText(), null, `nothing stored for ${JSON.stringify(typed)}`);
                assert.deepEqual(await visibleScreens(page), ['setup']);
            }
        }
    });

    test('Save with both fields empty keeps the stored record as it was', async () => {
        const before = JSON.stringify({ lan: 'https://old.example', internet: '', note: 'kept' });
        const page = await sp.open({ query: '?setup=1', stored: before });
        await settled(page);
        assert.equal(await page.inputValue('#lan'), 'https://old.example');
        await page.fill('#lan', '');
        await page.click('button[type=submit]');
        assert.equal(await text(page, 'internet-result'), 'Type at least one address.');
        assert.equal(await sp.storedText(), before);
    });
});

describe('connect sequence', () => {
    const cases = [
        { name: 'the school network answers first', stored: () => ({ lan: school.http, internet: other.http }),
            opens: () => `${school.http}/`, unprobed: () => other },
        { name: 'an error status counts as an answer', stored: () => ({ lan: broken.http, internet: other.http }),
            opens: () => `${broken.http}/`, unprobed: () => other },
        { name: 'a refused school network falls through to the internet', stored: () => ({ lan: closed, internet: other.http }),
            opens: () => `${other.http}/` },
        { name: 'an untrusted certificate counts as no answer', stored: () => ({ lan: school.https, internet: other.http }),
            opens: () => `${other.http}/` },
        { name: 'only an internet address', stored: () => ({ lan: '', internet: other.http }),
            opens: () => `${other.http}/` },
        { name: 'the customer role opens the portal', stored: () => ({ internet: other.http, role: 'customer' }),
            opens: () => `${other.http}/portal/` },
        { name: 'the staff role opens the root', stored: () => ({ lan: other.http, role: 'staff' }),
            opens: () => `${other.http}/` },
    ];
    for (const c of cases) {
        test(c.name, async () => {
            clearLogs();
            const stored = c.stored();
            const page = await sp.open({ stored });
            await page.waitForURL(c.opens());
            const base = c.opens().replace(/\/(portal\/)?$/, '');
            assert.deepEqual(await sp.stored(), { ...stored, last: base });
            if (c.unprobed) assert.deepEqual(probes(c.unprobed()), []);
            if (stored.lan === school.https) assert.ok(!school.requests.some((r) => r.scheme === 'https'));
        });
    }

    test('the probe asks for the sign-in page without cookies, the opened page gets them', async () => {
        clearLogs();
        await sp.context.addCookies([{ name: 'session', value: 'abc', domain: '127.0.0.1', path: '/' }]);
        const seen = [];
        const listener = (request) => { if (request.url().startsWith(school.http)) seen.push(request); };
        sp.page.on('request', listener);
        try {
            const page = await sp.open({ stored: { lan: school.http } });
            await page.waitForURL(`${school.http}/`);
            const probe = seen.find((r) => r.url() === `${school.http}/accounts/login/`);
            const opened = seen.find((r) => r.url() === `${school.http}/`);
            assert.equal((await probe.allHeaders()).cookie, undefined);
            assert.equal((await opened.allHeaders()).cookie, 'session=abc');
        } finally {
            sp.page.off('request', listener);
            await sp.context.clearCookies();
        }
    });

    test('the failure block offers Try again, which runs the sequence afresh', async () => {
        clearLogs();
        const page = await sp.open({ stored: { lan: closed, internet: closed } });
        await page.locator('#failed').waitFor();
        assert.equal(await isHidden(page, 'spin'), true);
        assert.equal(await page.locator('#failed h1').textContent(), 'Cannot open the system right now');
        assert.equal(await page.locator('#failed p').textContent(), 'Check the network cable or Wi-Fi, then try again.');
        // the school comes back: Try again finds it
        await page.evaluate(([key, lan]) => localStorage.setItem(key, JSON.stringify({ lan })), ['school-addresses', school.http]);
        await page.click('#retry');
        await page.waitForURL(`${school.http}/`);
    });
});

describe('time limits, on the page clock', () => {
    const login = (server) => `${server.http}/accounts/login/`;

    test('the school network gets 2500 ms, then the internet is probed', async () => {
        clearLogs();
        const page = await sp.open({ stored: { lan: silent.http, internet: other.http } });
        await waitFor(() => probes(silent).length === 1, { what: 'school-network probe' });
        await sp.context.clock.runFor(2499);
        assert.deepEqual((await sp.started()).fetches, [{ url: login(silent), aborted: false, ended: false }],
            'the school-network probe alone, still waiting');
        await sp.context.clock.runFor(1);
        await page.waitForURL(`${other.http}/`);
        assert.equal(probes(other).length, 1);
    });

    test('an empty school-network address costs no wait; the internet gets 9000 ms', async () => {
        clearLogs();
        const page = await sp.open({ stored: { lan: '', internet: silent.http } });
        // no clock tick has passed, yet the internet probe is out
        await waitFor(() => probes(silent).length === 1, { what: 'internet probe' });
        await sp.context.clock.runFor(8999);
        assert.deepEqual((await sp.started()).fetches, [{ url: login(silent), aborted: false, ended: false }]);
        assert.equal(await isHidden(page, 'failed'), true);
        assert.equal(await isHidden(page, 'spin'), false);
        await sp.context.clock.runFor(1);
        await page.locator('#failed').waitFor();
        assert.equal(await isHidden(page, 'spin'), true);

        await page.click('#retry');
        assert.equal(await isHidden(page, 'failed'), true);
        assert.equal(await isHidden(page, 'spin'), false);
        await waitFor(() => probes(silent).length === 2, { what: 'second attempt' });
    });

    test('Test buttons: 4000 ms for the school network, 9000 ms for the internet', async () => {
        for (const [which, limit] of [['lan', 4000], ['internet', 9000]]) {
            clearLogs();
            const page = await sp.open({ query: '?setup=1' });
            await page.fill(`#${which}`, silent.http);
            await page.click(`#test-${which}`);
            assert.equal(await text(page, `${which}-result`), 'Testing…');
            assert.equal(await className(page, `${which}-result`), 'result');
            await waitFor(() => probes(silent).length === 1, { what: `${which} test probe` });
            await sp.context.clock.runFor(limit - 1);
            assert.deepEqual((await sp.started()).fetches.map((f) => f.aborted), [false], which);
            assert.equal(await text(page, `${which}-result`), 'Testing…', which);
            await sp.context.clock.runFor(1);
            await page.waitForFunction((id) => document.getElementById(id).textContent === 'No answer.', `${which}-result`);
            assert.equal(await className(page, `${which}-result`), 'result bad');
        }
    });
});

describe('school logo', () => {
    const LOGO_MS = 3000;
    const loaded = (page, id) => page.waitForFunction((i) => {
        const img = document.getElementById(i);
        return img.complete && img.naturalWidth > 0;
    }, id);

    test('taken from the first of last, lan and internet, on the connecting and setup screens only', async () => {
        const cases = [
            [() => ({ last: school.http, lan: other.http, internet: other.http }), () => school.http],
            [() => ({ lan: school.http, internet: other.http }), () => school.http],
            [() => ({ last: '', lan: '', internet: school.http }), () => school.http],
            [() => ({}), () => null],
        ];
        for (const [stored, from] of cases) {
            const page = await sp.open({ query: '?setup=1', stored: stored() });
            await settled(page);
            const want = from() ? `${from()}/pwa/icon-192.png` : 'icon-corvena.png';
            for (const id of ['logo', 'logo2']) {
                assert.equal(await srcOf(page, id), want, id);
                await loaded(page, id);
            }
            assert.equal(await srcOf(page, 'logo3'), 'icon-corvena.png');
            if (from()) assert.equal(await page.evaluate(() => document.getElementById('logo').naturalWidth), 192);
            // a logo that came in time stays once the limit has passed
            await sp.context.clock.runFor(LOGO_MS);
            await pageIdle(page);
            for (const id of ['logo', 'logo2']) assert.equal(await srcOf(page, id), want, `${id} after the limit`);
        }
    });

    test(`a logo that has not come within ${LOGO_MS} ms gives way to the product icon, on both screens`, async () => {
        const logo = `${silent.http}/pwa/icon-192.png`;
        for (const [query, screen] of [['?setup=1', 'setup'], ['', 'connect']]) {
            const page = await sp.open({ query, stored: { lan: silent.http } });
            await settled(page);
            await sp.context.clock.runFor(LOGO_MS - 1);
            await pageIdle(page);
            for (const id of ['logo', 'logo2']) assert.equal(await srcOf(page, id), logo, `${id} before the limit (${screen})`);
            await sp.context.clock.runFor(1);
            for (const id of ['logo', 'logo2']) {
                assert.equal(await srcOf(page, id), 'icon-corvena.png', `${id} at the limit (${screen})`);
                await loaded(page, id);
            }
            assert.deepEqual(await visibleScreens(page), [screen]);
        }
    });

    test('a missing school logo puts the product icon back, once', async () => {
        const page = await sp.open({ query: '?setup=1', stored: { last: bare.http } });
        for (const id of ['logo', 'logo2']) {
            await page.waitForFunction((i) => document.getElementById(i).getAttribute('src') === 'icon-corvena.png', id);
            await loaded(page, id);
            assert.equal(await page.evaluate((i) => document.getElementById(i).naturalWidth, id), 512);
        }
        // the handler and the limit are gone: a second failure is left alone. This error listener
        // comes after any of the page's, so theirs would have run when it has.
        const broken = `${bare.http}/pwa/icon-192.png?again`;
        await page.evaluate((u) => new Promise((done) => {
            const img = document.getElementById('logo');
            img.addEventListener('error', () => done(), { once: true });
            img.src = u;
        }), broken);
        await sp.context.clock.runFor(LOGO_MS);
        await pageIdle(page);
        assert.equal(await srcOf(page, 'logo'), broken);
    });
});

describe('query parameters', () => {
    const cases = [
        ['?setup=1', 'setup'],
        ['?role=1', 'role'],
        ['?setup=1&role=1', 'setup'],
        ['?role=1&setup=1', 'setup'],
        ['?x=1&setup=10', 'setup'],
        ['?x=1&role=1', 'role'],
        ['?nosetup=1', null],
        ['?x=setup=1', null],
    ];
    test('route to the named screen without probing, else connect', async () => {
        for (const [query, screen] of cases) {
            clearLogs();
            const page = await sp.open({ query, stored: { lan: school.http, internet: other.http } });
            if (!screen) {
                await page.waitForURL(`${school.http}/`);
                continue;
            }
            await settled(page);
            assert.deepEqual(await visibleScreens(page), [screen], query);
            assert.deepEqual((await sp.started()).fetches, [], `${query} probed`);
            if (screen === 'setup') {
                assert.equal(await page.inputValue('#lan'), school.http);
                assert.equal(await page.inputValue('#internet'), other.http);
            }
        }
    });
});

describe('stored record', () => {
    test('text that is not a JSON object behaves as an empty record, and the next writer replaces it', async () => {
        for (const stored of ['{not json', 'null', '[1,2]', '"text"', '']) {
            const page = await sp.open({ stored });
            await settled(page);
            await page.waitForFunction(() => !document.getElementById('setup').hidden);
            assert.deepEqual(await visibleScreens(page), ['setup'], JSON.stringify(stored));
        }
        const page = sp.page;
        await page.fill('#lan', school.http);
        await page.click('button[type=submit]');
        await page.waitForURL(`${school.http}/`);
        assert.deepEqual(await sp.stored(), { lan: school.http, internet: '', last: school.http });
    });

    test('members that the page does not know survive every writer', async () => {
        const extra = { note: 'kept', nested: { a: [1, 2] }, role2: null };
        const writers = [
            ['Save', '?setup=1', (page) => page.click('button[type=submit]')],
            ['role choice', '?role=1', (page) => page.click('button[data-role=staff]')],
            ['go', '', async () => {}],
        ];
        for (const [name, query, act] of writers) {
            const page = await sp.open({ query, stored: { lan: school.http, ...extra } });
            // Without a query the page connects at once and may already have left.
            if (query) await settled(page);
            await act(page);
            await page.waitForURL(`${school.http}/`);
            const record = await sp.stored();
            for (const [k, v] of Object.entries(extra)) assert.deepEqual(record[k], v, `${name} kept ${k}`);
            assert.equal(record.last, school.http, name);
        }
    });
});

describe('product record', () => {
    test('without a bridge, or when product fails, the fallback record rules', async () => {
        const bare = await StartPage.create(browser, { origin: web.origin, bridge: false });
        try {
            const runs = [
                [bare, undefined],
                [sp, async (name) => { throw `Command ${name} not found`; }],
            ];
            for (const [where, bridge] of runs) {
                const page = await where.open({ bridge });
                await settled(page);
                await page.waitForFunction(() => !document.getElementById('setup').hidden);
                assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--brand')), '#1e2a78');
                for (const id of ['logo', 'logo2', 'logo3']) assert.equal(await srcOf(page, id), 'icon-corvena.png');
                assert.equal(await page.getAttribute('#lan', 'placeholder'), null);
                assert.equal(await page.getAttribute('#internet', 'placeholder'), null);
                assert.equal(await text(page, 'setup-title'), 'School addresses');
            }
            assert.deepEqual(sp.calls.map((c) => c.name), ['product', 'managed_addresses']);
        } finally {
            await bare.close();
        }
    });

    test('the answered record sets colour, title, examples and the internet default', async () => {
        const product = { ...CORVENA, name: 'Corvena Test', color: '#aa3300', internet_default: 'https://default.example' };
        const page = await sp.open({ bridge: async () => product });
        await settled(page, 'Corvena Test');
        // this build shows the setup screen when nothing is saved, internet default or not
        await page.waitForFunction(() => !document.getElementById('setup').hidden);
        assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim()), '#aa3300');
        assert.equal(await page.getAttribute('#lan', 'placeholder'), 'e.g. https://192.168.1.10');
        assert.equal(await page.getAttribute('#internet', 'placeholder'), 'e.g. https://school.example/s/your-school/');
        assert.equal(await page.inputValue('#lan'), '');
        assert.equal(await page.inputValue('#internet'), 'https://default.example');
        assert.equal(sp.blocked.length, 0);
    });

    test('until product answers, the connecting screen shows with the default look', async () => {
        let release;
        const answered = new Promise((done) => { release = done; });
        const page = await sp.open({ bridge: async () => { await answered; return CORVENA; } });
        assert.equal(await page.title(), 'Connecting…');
        assert.deepEqual(await visibleScreens(page), ['connect']);
        assert.equal(await isHidden(page, 'spin'), false);
        assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim()), '#1e2a78');
        release();
        await settled(page);
        await page.waitForFunction(() => !document.getElementById('setup').hidden);
    });
});

describe('setup screen', () => {
    test('Test writes each outcome beside its button', async () => {
        const cases = [
            ['lan', () => '', 'Type an address first.', 'result bad'],
            ['internet', () => '  http:// ', 'Type an address first.', 'result bad'],
            ['lan', () => `HTTP://${school.http.slice(7)}//`, 'Answers.', 'result ok'],
            ['internet', () => broken.http, 'Answers.', 'result ok'],
            ['internet', () => closed, 'No answer.', 'result bad'],
            ['lan', () => closed, 'No answer.', 'result bad'],
        ];
        for (const [which, typed, want, look] of cases) {
            clearLogs();
            const page = await sp.open({ query: '?setup=1' });
            await page.fill(`#${which}`, typed());
            await page.click(`#test-${which}`);
            await page.waitForFunction(([id, t]) => document.getElementById(id).textContent === t, [`${which}-result`, want]);
            assert.equal(await className(page, `${which}-result`), look, `${which} ${typed()}`);
            assert.equal(await page.inputValue(`#${which}`), typed());
            const other = which === 'lan' ? 'internet' : 'lan';
            assert.equal(await text(page, `${other}-result`), '');
            if (typed() && typed().includes(school.http.slice(7))) assert.equal(probes(school).length, 1);
        }
        assert.ok(sp.calls.every((c) => c.name === 'product' || c.name === 'managed_addresses'),
            'no certificate asked for');
    });

    test('Save with only an internet address stores an empty school-network address', async () => {
        const page = await sp.open({ query: '?setup=1', stored: { lan: 'https://old.example', internet: '' } });
        await page.fill('#lan', '');
        await page.fill('#internet', other.http + '/');
        await page.click('button[type=submit]');
        await page.waitForURL(`${other.http}/`);
        assert.deepEqual(await sp.stored(), { lan: '', internet: other.http, last: other.http });
    });

    test('Cancel drops the query and connects as usual', async () => {
        // saved addresses: the sequence starts at once (the silent school network holds it)
        let page = await sp.open({ query: '?setup=1', stored: { lan: silent.http } });
        await settled(page);
        await page.click('#cancel');
        assert.equal(page.url(), `${web.origin}/index.html`);
        assert.deepEqual(await visibleScreens(page), ['connect']);
        assert.equal(await isHidden(page, 'spin'), false);
        // nothing saved: the setup screen again, under the bare address
        page = await sp.open({ query: '?setup=1&x=2' });
        await settled(page);
        await page.fill('#lan', 'typed but not saved');
        await page.click('#cancel');
        assert.equal(page.url(), `${web.origin}/index.html`);
        assert.deepEqual(await visibleScreens(page), ['setup']);
        assert.equal(await sp.storedText(), null);
    });
});

describe('certificate trust flow', () => {
    let tp; // a context of its own: trusting relaxes its certificate checks
    let certificateReply, trustReply;
    const cert = () => ({ der_b64: school.der.toString('base64'), sha256: school.sha256, host: '127.0.0.1' });
    const bridge = async (name, args) => {
        if (name === 'product') return CORVENA;
        if (name === 'server_certificate') return certificateReply(args);
        if (name === 'trust_certificate') return trustReply(args);
        throw `Command ${name} not found`;
    };
    const namesOf = (calls) => calls.map((c) => c.name).filter((n) => n !== 'product' && n !== 'managed_addresses');

    before(async () => { tp = await StartPage.create(browser, { origin: web.origin }); });
    after(() => tp.close());

    test('a failed https test offers the certificate; trust failure keeps the box; success tests again', async () => {
        certificateReply = async () => cert();
        const page = await tp.open({ query: '?setup=1', bridge });
        await page.fill('#lan', school.https);
        await page.click('#test-lan');
        await page.locator('#trust').waitFor();
        assert.equal(await text(page, 'lan-result'), 'No answer.');
        assert.deepEqual(tp.calls.filter((c) => c.name === 'server_certificate'),
            [{ name: 'server_certificate', args: { address: school.https } }]);
        const fingerprint = await text(page, 'fingerprint');
        assert.equal(fingerprint, `127.0.0.1\nSHA-256 ${school.sha256}`);
        assert.equal(school.sha256.length, 95);
        // host and fingerprint on lines of their own
        const lines = await page.evaluate(() => {
            const code = document.getElementById('fingerprint');
            const range = document.createRange();
            range.selectNodeContents(code);
            return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        });
        assert.ok(lines >= 2);

        trustReply = async () => { throw FAILED_TEXT; };
        await page.click('#trust-btn');
        await page.waitForFunction((t) => document.getElementById('lan-result').textContent === t, FAILED_TEXT);
        assert.equal(await className(page, 'lan-result'), 'result bad');
        assert.equal(await isHidden(page, 'trust'), false);
        assert.deepEqual(tp.calls.filter((c) => c.name === 'trust_certificate').map((c) => c.args),
            [{ derB64: cert().der_b64 }]);

        const cdp = await tp.context.newCDPSession(page);
        trustReply = async () => { await cdp.send('Security.setIgnoreCertificateErrors', { ignore: true }); return null; };
        school.requests.length = 0;
        await page.click('#trust-btn');
        await page.waitForFunction(() => document.getElementById('lan-result').textContent === 'Answers.');
        assert.equal(await className(page, 'lan-result'), 'result ok');
        assert.equal(await isHidden(page, 'trust'), true);
        assert.deepEqual(school.requests.map((r) => [r.scheme, r.path]), [['https', '/accounts/login/']]);
        await cdp.send('Security.setIgnoreCertificateErrors', { ignore: false });
        await cdp.detach();
    });

    test('a later failed certificate probe hides the box and shows no error text', async () => {
        certificateReply = async () => cert();
        const page = await tp.open({ query: '?setup=1', bridge });
        await page.fill('#lan', closed.replace('http:', 'https:'));
        await page.click('#test-lan');
        await page.locator('#trust').waitFor();
        certificateReply = async () => { throw 'No answer: Connection refused (os error 111)'; };
        await page.click('#test-lan');
        await waitFor(() => namesOf(tp.calls).length === 2, { what: 'second certificate probe' });
        await page.waitForFunction(() => document.getElementById('trust').hidden);
        assert.equal(await text(page, 'lan-result'), 'No answer.');
    });

    test('never offered for http, for the internet field, or without a bridge', async () => {
        certificateReply = async () => cert();
        const cases = [['lan', closed], ['internet', school.https], ['internet', closed.replace('http:', 'https:')]];
        for (const [which, address] of cases) {
            const page = await tp.open({ query: '?setup=1', bridge });
            await page.fill(`#${which}`, address);
            await page.click(`#test-${which}`);
            await page.waitForFunction((id) => document.getElementById(id).textContent === 'No answer.', `${which}-result`);
            // the page would ask for the certificate as it writes the result
            assert.deepEqual(namesOf((await tp.started()).invokes), [], `${which} ${address}`);
            assert.equal(await isHidden(page, 'trust'), true);
        }
        const alone = await StartPage.create(browser, { origin: web.origin, bridge: false });
        try {
            const page = await alone.open({ query: '?setup=1' });
            await page.fill('#lan', school.https);
            await page.click('#test-lan');
            await page.waitForFunction(() => document.getElementById('lan-result').textContent === 'No answer.');
            await pageIdle(page);
            assert.equal(await isHidden(page, 'trust'), true);
        } finally {
            await alone.close();
        }
    });
});

describe('a result belongs to the text that was tested', () => {
    const httpsClosed = () => closed.replace('http:', 'https:');
    const cert = () => ({ der_b64: school.der.toString('base64'), sha256: school.sha256, host: '127.0.0.1' });
    // Each command answers through `replies`; a reply may be held until the test releases it.
    let replies;
    const bridge = async (name, args) => {
        if (name === 'product') return CORVENA;
        if (replies[name]) return replies[name](args);
        throw `Command ${name} not found`;
    };
    const shown = async (page) => ({
        lan: [await text(page, 'lan-result'), await className(page, 'lan-result')],
        internet: [await text(page, 'internet-result'), await className(page, 'internet-result')],
        trust: !(await isHidden(page, 'trust')),
    });
    const waitForText = (page, id, want) =>
        page.waitForFunction(([i, t]) => document.getElementById(i).textContent === t, [id, want]);
    /** Types `key` at the end of the field's text, as a user editing it. */
    const edit = async (page, id, key = 'Backspace') => {
        await page.locator(`#${id}`).press('End');
        await page.locator(`#${id}`).press(key);
    };
    /** Waits until the page has handled the end of its first started call or fetch that matches. */
    const handled = (kind, match) => waitFor(async () => (await sp.started())[kind].find(match)?.ended,
        { what: `the end of a ${kind} call` });

    test("editing a field clears its result (and the school network's trust box), not the other's", async () => {
        replies = { server_certificate: async () => cert() };
        const cases = [
            // [field tested, text tested, result, field edited, how it is edited, shown after the edit]
            ['lan', httpsClosed, 'No answer.', 'lan', 'Backspace',
                { lan: ['', 'result'], internet: ['', 'result'], trust: false }],
            ['lan', httpsClosed, 'No answer.', 'internet', 'x',
                { lan: ['No answer.', 'result bad'], internet: ['', 'result'], trust: true }],
            ['internet', () => other.http, 'Answers.', 'internet', 'Backspace',
                { lan: ['', 'result'], internet: ['', 'result'], trust: false }],
            ['internet', () => other.http, 'Answers.', 'lan', 'x',
                { lan: ['', 'result'], internet: ['Answers.', 'result ok'], trust: false }],
            ['lan', () => '', 'Type an address first.', 'lan', 'x',
                { lan: ['', 'result'], internet: ['', 'result'], trust: false }],
        ];
        for (const [tested, typed, result, edited, key, after] of cases) {
            const page = await sp.open({ query: '?setup=1', bridge });
            await page.fill(`#${tested}`, typed());
            await page.click(`#test-${tested}`);
            await waitForText(page, `${tested}-result`, result);
            if (result === 'No answer.' && tested === 'lan') await page.locator('#trust').waitFor();
            await edit(page, edited, key);
            assert.deepEqual(await shown(page), after, `${tested} ${result}, then ${edited} edited`);
        }

        // the Save hint beside the internet field goes with an edit of either field
        for (const edited of ['lan', 'internet']) {
            const page = await sp.open({ query: '?setup=1', bridge });
            await page.click('button[type=submit]');
            assert.equal(await text(page, 'internet-result'), 'Type at least one address.');
            await edit(page, edited, 'x');
            assert.equal(await text(page, 'internet-result'), '', edited);
        }
    });

    test('an outcome for the old text that ends after an edit is dropped', async () => {
        let release;
        const held = () => new Promise((done) => { release = done; });
        const cleared = { lan: ['', 'result'], internet: ['', 'result'], trust: false };

        // an answer for the old internet address
        replies = {};
        let page = await sp.open({ query: '?setup=1', bridge });
        const login = `${school.http}/accounts/login/`;
        release = null;
        await page.route(login, (route) => { release = () => route.fulfill({ status: 200, body: 'ok' }); });
        try {
            await page.fill('#internet', school.http);
            await page.click('#test-internet');
            await waitFor(() => release, { what: 'the held probe' });
            await edit(page, 'internet');
            await release();
            await handled('fetches', (f) => f.url === login);
            assert.deepEqual(await shown(page), cleared, 'answer after the edit');
        } finally {
            await page.unroute(login);
        }
        // the new text gets its own result
        await page.fill('#internet', other.http);
        await page.click('#test-internet');
        await waitForText(page, 'internet-result', 'Answers.');

        // the old school-network address running out of time
        page = await sp.open({ query: '?setup=1', bridge });
        await page.fill('#lan', silent.http);
        await page.click('#test-lan');
        await waitFor(async () => (await sp.started()).fetches.length === 1, { what: 'the probe' });
        await edit(page, 'lan');
        await sp.context.clock.runFor(4000);
        await handled('fetches', (f) => f.url.startsWith(silent.http));
        assert.deepEqual(await shown(page), cleared, 'time-out after the edit');

        // the certificate of the old school-network address
        replies = { server_certificate: held };
        release = null;
        page = await sp.open({ query: '?setup=1', bridge });
        await page.fill('#lan', httpsClosed());
        await page.click('#test-lan');
        await waitForText(page, 'lan-result', 'No answer.');
        await waitFor(() => release, { what: 'the certificate probe' });
        await edit(page, 'lan');
        release(cert());
        await handled('invokes', (i) => i.name === 'server_certificate');
        assert.deepEqual(await shown(page), cleared, 'certificate after the edit');

        // trusting the old address: neither its failure text nor a new test
        for (const outcome of ['refused', 'trusted']) {
            replies = { server_certificate: async () => cert(), trust_certificate: held };
            release = null;
            page = await sp.open({ query: '?setup=1', bridge });
            await page.fill('#lan', httpsClosed());
            await page.click('#test-lan');
            await page.locator('#trust').waitFor();
            await page.click('#trust-btn');
            await waitFor(() => release, { what: 'the trust call' });
            await edit(page, 'lan');
            release(outcome === 'refused' ? Promise.reject('The certificate was not added (cancelled or refused).') : null);
            await handled('invokes', (i) => i.name === 'trust_certificate');
            assert.deepEqual(await shown(page), cleared, `trust ${outcome} after the edit`);
            assert.equal((await sp.started()).fetches.length, 1, `no new test after trust ${outcome}`);
        }
    });
});

describe("the administrator's addresses", () => {
    // A bridge whose managed_addresses gives `managed` (undefined: the command fails).
    const withManaged = (managed, product = CORVENA) => async (name) => {
        if (name === 'product') return product;
        if (name === 'managed_addresses' && managed !== undefined) return managed;
        throw `Command ${name} not found`;
    };

    test('with nothing saved they are cleaned, shown on the setup screen and stored when one opens', async () => {
        clearLogs();
        const managed = { lan: `${school.http.toUpperCase()}/`, internet: `${other.http}/` };
        let page = await sp.open({ query: '?setup=1', bridge: withManaged(managed) });
        await settled(page);
        assert.equal(await page.inputValue('#lan'), school.http);
        assert.equal(await page.inputValue('#internet'), other.http);
        assert.equal(await sp.storedText(), null, 'nothing stored by only showing them');

        page = await sp.open({ bridge: withManaged(managed) });
        await page.waitForURL(`${school.http}/`);
        assert.deepEqual(await sp.stored(), { lan: school.http, internet: other.http, last: school.http });
    });

    test("a user's own saved addresses win; null, a failing command or empty values change nothing", async () => {
        const cases = [
            { name: 'saved and managed', managed: { lan: `${broken.http}`, internet: '' },
                stored: { lan: '', internet: other.http }, opens: `${other.http}/` },
            { name: 'saved only', managed: null, stored: { lan: school.http }, opens: `${school.http}/` },
            { name: 'command fails', managed: undefined, stored: { internet: other.http }, opens: `${other.http}/` },
            { name: 'managed internet only', managed: { lan: '', internet: other.http }, stored: undefined,
                opens: `${other.http}/` },
        ];
        for (const c of cases) {
            clearLogs();
            const page = await sp.open({ stored: c.stored, bridge: withManaged(c.managed) });
            await page.waitForURL(c.opens);
            assert.deepEqual(probes(broken), [], c.name);
        }
        for (const managed of [null, undefined, { lan: '', internet: '' }, 'text']) {
            const page = await sp.open({ bridge: withManaged(managed) });
            await settled(page);
            await page.waitForFunction(() => !document.getElementById('setup').hidden);
            assert.equal(await page.inputValue('#lan'), '', JSON.stringify(managed));
        }
    });
});

describe('sibling variant', () => {
    const belmora = () => ({
        key: 'belmora', name: 'Belmora Desk', internet_default: other.http,
        internet_example: 'https://office.example', lan_example: 'https://192.168.1.10', color: '#0f6b5c',
    });
    const bridge = async (name) => {
        if (name === 'product') return belmora();
        throw `Command ${name} not found`;
    };

    test('nothing saved: the role screen first, then the built-in address', async () => {
        clearLogs();
        const page = await sp.open({ bridge });
        await settled(page, 'Belmora Desk');
        await page.waitForFunction(() => !document.getElementById('role').hidden);
        assert.deepEqual(await visibleScreens(page), ['role']);
        assert.equal(await text(page, 'role-name'), 'Belmora Desk');
        assert.equal(await page.locator('#role h1').textContent(), 'Welcome to Belmora Desk');
        for (const id of ['logo', 'logo2', 'logo3']) assert.equal(await srcOf(page, id), 'icon-belmora.png');
        assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim()), '#0f6b5c');
        assert.deepEqual(probes(other), []);
        await page.getByRole('button', { name: /Customer/ }).click();
        await page.waitForURL(`${other.http}/portal/`);
        assert.deepEqual(await sp.stored(), { role: 'customer', internet: other.http, last: other.http });
    });

    test('a saved role connects at once; the school logo stays away', async () => {
        clearLogs();
        const page = await sp.open({ bridge, stored: { role: 'staff', last: school.http } });
        await page.waitForURL(`${other.http}/`);
        assert.deepEqual(await sp.stored(), { role: 'staff', last: other.http, internet: other.http });
        assert.deepEqual(school.requests, []);
    });

    test('Cancel without a role leads to the role screen', async () => {
        const page = await sp.open({ bridge, query: '?setup=1' });
        await settled(page, 'Belmora Desk');
        await page.click('#cancel');
        assert.deepEqual(await visibleScreens(page), ['role']);
    });

    test('wording of the setup screen, by variant', async () => {
        const cases = [
            [bridge, 'Belmora Desk', 'Server addresses',
                'The app opens Belmora Desk on the office network when the server answers there, and over the internet anywhere else.',
                () => other.http],
            [undefined, 'Corvena', 'School addresses',
                'The app opens the system on the school network when the computer is at school (no internet needed), and over the internet anywhere else.',
                () => ''],
        ];
        for (const [b, name, title, intro, internet] of cases) {
            const page = await sp.open({ bridge: b, query: '?setup=1' });
            await settled(page, name);
            assert.equal(await text(page, 'setup-title'), title);
            assert.equal(await text(page, 'setup-intro'), intro);
            assert.equal(await page.inputValue('#internet'), internet());
            assert.equal(await page.locator('label[for=lan]').textContent(), 'On the school network (LAN)');
            assert.equal(await page.locator('label[for=internet]').textContent(), 'Over the internet');
            assert.equal(await page.locator('#setup .eyebrow').textContent(), 'For the installer');
        }
    });
});
