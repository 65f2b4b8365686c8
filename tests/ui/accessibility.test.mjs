// The start page as a screen reader and a keyboard-only user meet it, at the default and at the
// minimum window size.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';
import { StartPage, launch, settled, startStatic } from './harness.mjs';

const SIZES = [{ width: 1280, height: 820 }, { width: 380, height: 560 }];
const UNANSWERED = 'http://127.0.0.1:1'; // answered by the routes below, never contacted

let web, browser, school;

before(async () => {
    web = await startStatic();
    browser = await launch();
    school = await startFakeSchool({ quiet: true });
});

after(async () => {
    await browser?.close();
    await Promise.all([web?.close(), school?.close()]);
});

async function withPage(size, run) {
    const sp = await StartPage.create(browser, { origin: web.origin, viewport: size });
    await sp.context.route(`${UNANSWERED}/**`, (route) => route.abort('connectionrefused'));
    try {
        await run(sp);
    } finally {
        await sp.close();
    }
}

const focusedId = (page) => page.evaluate(() => {
    const el = document.activeElement;
    return el.id || el.getAttribute('data-role') || el.getAttribute('type');
});

describe('what assistive technology sees', () => {
    test('each screen exposes its roles, names and labels, and hides decoration', async () => {
        await withPage(SIZES[0], async (sp) => {
            // connecting: only the named loader
            await sp.context.route(`${school.http}/accounts/login/`, () => new Promise(() => {}));
            let page = await sp.open({ stored: { lan: school.http } });
            await settled(page);
            assert.equal(await page.locator('body').ariaSnapshot(), '- main:\n  - progressbar "Loading"');

            page = await sp.open({ stored: { lan: UNANSWERED } });
            await page.locator('#failed').waitFor();
            assert.equal(await page.locator('body').ariaSnapshot(), [
                '- main:',
                '  - heading "Cannot open the system right now" [level=1]',
                '  - paragraph: Check the network cable or Wi-Fi, then try again.',
                '  - button "Try again"',
            ].join('\n'));

            page = await sp.open({ query: '?setup=1' });
            await settled(page);
            assert.equal(await page.locator('body').ariaSnapshot(), [
                '- main:',
                '  - paragraph: For the installer',
                '  - heading "School addresses" [level=1]',
                '  - paragraph: The app opens the system on the school network when the computer is at school (no internet needed), and over the internet anywhere else.',
                '  - text: On the school network (LAN)',
                '  - textbox "On the school network (LAN)":',
                '    - /placeholder: e.g. https://192.168.1.10',
                "  - text: The server's address at school, from its handover sheet. Leave empty if there is none.",
                '  - button "Test"',
                '  - text: Over the internet',
                '  - textbox "Over the internet":',
                '    - /placeholder: e.g. https://school.example/s/your-school/',
                '  - text: The address you use in a browser away from school.',
                '  - button "Test"',
                '  - button "Save and open"',
                '  - button "Cancel"',
            ].join('\n'));
            // labels are tied to their inputs
            assert.equal(await page.getByLabel('On the school network (LAN)').getAttribute('id'), 'lan');
            assert.equal(await page.getByLabel('Over the internet').getAttribute('id'), 'internet');
            // outcomes of a test are announced
            assert.equal(await page.locator('#lan-result').getAttribute('aria-live'), 'polite');

            page = await sp.open({ query: '?role=1' });
            await settled(page);
            assert.equal(await page.getByRole('button', { name: 'Staff Dravik staff: the full system' }).count(), 1);
            assert.equal(await page.getByRole('button', { name: 'Customer Our customers: the customer portal' }).count(), 1);
            assert.equal(await page.locator('#role svg[aria-hidden=true]').count(), 2);
            assert.equal(await page.getByRole('img').count(), 0, 'logos carry an empty alternative text');
        });
    });
});

describe('keyboard alone, at both sizes', () => {
    for (const size of SIZES) {
        const at = `${size.width}x${size.height}`;

        test(`setup: tab order, Test with Space, Save with Enter (${at})`, async () => {
            await withPage(size, async (sp) => {
                const page = await sp.open();
                await settled(page);
                await page.waitForFunction(() => !document.getElementById('setup').hidden);
                const order = [];
                for (let i = 0; i < 6; i++) {
                    await page.keyboard.press('Tab');
                    order.push(await focusedId(page));
                    // whatever has the focus is on screen, and shows that it has it
                    const shown = await page.evaluate(() => {
                        const el = document.activeElement;
                        const r = el.getBoundingClientRect();
                        const s = getComputedStyle(el);
                        const ring = el.tagName === 'INPUT' ? s.boxShadow.includes('3px') : s.outlineStyle !== 'none';
                        return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth && ring;
                    });
                    assert.ok(shown, `${order.at(-1)} visible and marked at ${at}`);
                }
                assert.deepEqual(order, ['lan', 'test-lan', 'internet', 'test-internet', 'submit', 'cancel']);
                assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), 'no sideways scrolling');

                await page.keyboard.press('Shift+Tab'); // Save
                await page.keyboard.press('Shift+Tab'); // internet's Test
                await page.keyboard.press('Shift+Tab'); // internet
                await page.keyboard.type(school.http);
                await page.keyboard.press('Tab');
                await page.keyboard.press('Space');
                await page.waitForFunction(() => document.getElementById('internet-result').textContent === 'Answers.');
                await page.keyboard.press('Shift+Tab');
                await page.keyboard.press('Enter');
                await page.waitForURL(`${school.http}/`);
            });
        });

        test(`role screen and failure block work from the keyboard (${at})`, async () => {
            await withPage(size, async (sp) => {
                let page = await sp.open({ query: '?role=1', stored: { lan: school.http } });
                await settled(page);
                await page.keyboard.press('Tab');
                assert.equal(await focusedId(page), 'staff');
                await page.keyboard.press('Tab');
                assert.equal(await focusedId(page), 'customer');
                await page.keyboard.press('Enter');
                await page.waitForURL(`${school.http}/portal/`);

                page = await sp.open({ stored: { lan: UNANSWERED } });
                await page.locator('#failed').waitFor();
                assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
                await page.keyboard.press('Tab');
                assert.equal(await focusedId(page), 'retry');
                await page.evaluate(([key, lan]) => localStorage.setItem(key, JSON.stringify({ lan })), ['school-addresses', school.http]);
                await page.keyboard.press('Enter');
                await page.waitForURL(`${school.http}/`);
            });
        });
    }
});
