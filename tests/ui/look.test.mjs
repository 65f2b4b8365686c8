// The start page's look: screenshots of its screens compared with the committed reference images
// (UPDATE_REFERENCES=1 rewrites them), and the style values that a still picture cannot show.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { CORVENA, ROOT, StartPage, launch, privateFontConfig, settled, startStatic } from './harness.mjs';

const REFERENCES = join(ROOT, 'tests/ui/reference');
const UPDATE = process.env.UPDATE_REFERENCES === '1';
// Differences allowed: a channel within FUZZ of the reference counts as equal, and at most
// MAX_SHARE of the pixels may differ beyond that.
const FUZZ = '4%';
const MAX_SHARE = 0.002;

const SIZES = [{ width: 1280, height: 820 }, { width: 380, height: 560 }];
// Never contacted: the guard below answers every request for it.
const SCHOOL = 'http://127.0.0.1:1';
const FINGERPRINT = Array.from({ length: 32 }, (_, i) => ((i * 37 + 11) & 0xff).toString(16).padStart(2, '0').toUpperCase()).join(':');
const BELMORA = { ...CORVENA, key: 'belmora', name: 'Belmora', internet_default: 'https://office.example', color: '#0f6b5c' };

let web, browser, fonts, out;

before(async () => {
    web = await startStatic();
    fonts = privateFontConfig();
    browser = await launch(fonts.env);
    out = mkdtempSync(join(tmpdir(), 'ui-look-'));
    if (UPDATE) mkdirSync(REFERENCES, { recursive: true });
});

after(async () => {
    await browser?.close();
    await web?.close();
    fonts?.cleanup();
    if (out) rmSync(out, { recursive: true, force: true });
});

/** Answers the page's requests to SCHOOL: the sign-in page never (or never successfully), no logo. */
async function fakeSchool(sp, { answer }) {
    await sp.context.route(`${SCHOOL}/**`, (route) => {
        const path = new URL(route.request().url()).pathname;
        if (path === '/pwa/icon-192.png') return route.fulfill({ status: 404, body: '' });
        if (answer === 'abort') return route.abort('connectionrefused');
        return new Promise(() => {}); // the probe stays unanswered
    });
}

async function imagesLoaded(page) {
    await page.waitForFunction(() => [...document.images]
        .filter((img) => img.offsetParent !== null)
        .every((img) => img.complete && img.naturalWidth > 0 && !img.src.includes('/pwa/')));
}

const SCREENS = {
    async connect(sp) {
        await fakeSchool(sp, { answer: 'never' });
        const page = await sp.open({ stored: { lan: SCHOOL } });
        await settled(page);
        return page;
    },
    async failed(sp) {
        await fakeSchool(sp, { answer: 'abort' });
        const page = await sp.open({ stored: { lan: SCHOOL } });
        await page.locator('#failed').waitFor();
        return page;
    },
    async setup(sp) {
        // the richest state of the screen: a failed test with the trust box, a passed one below
        await sp.context.route('https://192.168.1.10/**', (route) => route.abort('connectionrefused'));
        await sp.context.route('https://school.example/**', (route) => route.fulfill({ status: 200, body: 'ok' }));
        const page = await sp.open({
            query: '?setup=1',
            bridge: async (name) => (name === 'product' ? CORVENA
                : { der_b64: 'AAAA', sha256: FINGERPRINT, host: '192.168.1.10' }),
        });
        await settled(page);
        await page.fill('#lan', '192.168.1.10');
        await page.click('#test-lan');
        await page.locator('#trust').waitFor();
        await page.fill('#internet', 'https://school.example/s/demo');
        await page.click('#test-internet');
        await page.waitForFunction(() => document.getElementById('internet-result').textContent === 'Answers.');
        return page;
    },
    async role(sp) {
        const page = await sp.open({ bridge: async () => BELMORA });
        await settled(page, 'Belmora');
        await page.locator('#role').waitFor();
        return page;
    },
};

function differingPixels(reference, actual, diff) {
    const run = spawnSync('compare', ['-metric', 'AE', '-fuzz', FUZZ, reference, actual, diff], { encoding: 'utf8' });
    const count = Number.parseFloat(run.stderr);
    if (run.status === 2 || Number.isNaN(count)) throw new Error(`compare failed: ${run.stderr}`);
    return count;
}

function imageSize(file) {
    const run = spawnSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' });
    return run.stdout.trim();
}

describe('screens match their reference images', () => {
    for (const size of SIZES) {
        for (const [screen, reach] of Object.entries(SCREENS)) {
            const name = `${screen}-${size.width}x${size.height}.png`;
            test(name, async () => {
                const sp = await StartPage.create(browser, { origin: web.origin, viewport: size });
                try {
                    const page = await reach(sp);
                    await imagesLoaded(page);
                    await page.evaluate(() => document.activeElement?.blur());
                    await page.mouse.move(0, 0);
                    const actual = join(out, name);
                    await page.screenshot({ path: actual, fullPage: true, animations: 'disabled', caret: 'hide' });
                    const reference = join(REFERENCES, name);
                    if (UPDATE) {
                        copyFileSync(actual, reference);
                        return;
                    }
                    assert.ok(existsSync(reference), `no reference ${name}: run with UPDATE_REFERENCES=1`);
                    assert.equal(imageSize(actual), imageSize(reference), `${name}: size`);
                    const [w, h] = imageSize(actual).split(' ').map(Number);
                    const diff = join(out, `diff-${name}`);
                    const count = differingPixels(reference, actual, diff);
                    if (count > w * h * MAX_SHARE) {
                        const kept = join(tmpdir(), `ui-look-failed-${name}`);
                        copyFileSync(actual, kept);
                        assert.fail(`${name}: ${count} pixels differ (allowed ${Math.floor(w * h * MAX_SHARE)}); got ${kept}`);
                    }
                } finally {
                    await sp.close();
                }
            });
        }
    }
});

describe('style values', () => {
    const animations = (page) => page.evaluate(() => {
        const take = (el) => {
            const s = getComputedStyle(el);
            return { name: s.animationName, duration: s.animationDuration, timing: s.animationTimingFunction,
                count: s.animationIterationCount };
        };
        return { bar: take(document.querySelector('#spin span')), logo: take(document.getElementById('logo')) };
    });

    test('the bar slides and the logo breathes; reduced motion stretches both to 3s', async () => {
        const cases = [
            ['no-preference', '1.1s', '2.2s'],
            ['reduce', '3s', '3s'],
        ];
        for (const [reducedMotion, bar, logo] of cases) {
            const sp = await StartPage.create(browser, { origin: web.origin, reducedMotion });
            try {
                await fakeSchool(sp, { answer: 'never' });
                const page = await sp.open({ stored: { lan: SCHOOL } });
                await settled(page);
                assert.deepEqual(await animations(page), {
                    bar: { name: 'slide', duration: bar, timing: 'cubic-bezier(0.65, 0.05, 0.36, 1)', count: 'infinite' },
                    logo: { name: 'breathe', duration: logo, timing: 'ease-in-out', count: 'infinite' },
                }, reducedMotion);
            } finally {
                await sp.close();
            }
        }
    });

    test('the failure block stops the breathing and removes the loader; Try again brings both back', async () => {
        const sp = await StartPage.create(browser, { origin: web.origin });
        try {
            let answer = 'abort';
            await sp.context.route(`${SCHOOL}/**`, (route) => (answer === 'abort'
                ? route.abort('connectionrefused') : new Promise(() => {})));
            const page = await sp.open({ stored: { lan: SCHOOL } });
            await page.locator('#failed').waitFor();
            assert.equal((await animations(page)).logo.name, 'none');
            assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('spin')).display), 'none');
            answer = 'never';
            await page.click('#retry');
            assert.equal((await animations(page)).logo.name, 'breathe');
            assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('spin')).display), 'block');
        } finally {
            await sp.close();
        }
    });

    test('before the script runs: the connecting screen, the default colour and title', async () => {
        const sp = await StartPage.create(browser, { origin: web.origin });
        try {
            await sp.context.route(`${web.origin}/launcher.js`, (route) => route.abort());
            const page = await sp.open();
            assert.equal(await page.title(), 'Connecting…');
            const look = await page.evaluate(() => ({
                brand: getComputedStyle(document.documentElement).getPropertyValue('--brand').trim(),
                shown: [...document.querySelectorAll('main')].filter((m) => getComputedStyle(m).display !== 'none').map((m) => m.id),
                failed: getComputedStyle(document.getElementById('failed')).display,
                bar: getComputedStyle(document.querySelector('#spin span')).backgroundColor,
            }));
            assert.deepEqual(look, { brand: '#1e2a78', shown: ['connect'], failed: 'none', bar: 'rgb(30, 42, 120)' });
        } finally {
            await sp.close();
        }
    });

    test('a card fills a narrow window less the body padding, and stops at 440px', async () => {
        for (const [width, want] of [[380, 332], [460, 412], [1280, 440]]) {
            const sp = await StartPage.create(browser, { origin: web.origin, viewport: { width, height: 820 } });
            try {
                const page = await sp.open({ query: '?setup=1' });
                await settled(page);
                const box = await page.locator('#setup').boundingBox();
                assert.equal(box.width, want, `width at ${width}`);
                assert.equal(box.x, (width - want) / 2);
            } finally {
                await sp.close();
            }
        }
    });
});
