// The in-page companion inside the real app, under X: the round button on a school page, its menu,
// Ctrl+Shift+H back to the start page, Ctrl+Alt+Shift+F9 to the setup screen, F5 on the start page.
// Keys go in through xdotool; where the window went is read from the fake school's request log and
// from the window's pixels. The app comes from CORVENA_APP (set by CTest); without it, or without
// a display, the test skips. INJECT_APP_SCREENSHOTS names a folder for the screenshots, if set.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';
import {
    appSkipReason, closeApp, countPixels, hoverUntil, keys, pointAt, saveSchoolNetworkAddress, screenshot,
    showsFailureBlock, spread, startApp, temporaryHome, waitFor, waitForPicture, waitForSetupScreen, xdotool,
} from '../support/app_window.mjs';

const SHOTS = process.env.INJECT_APP_SCREENSHOTS;
const skip = appSkipReason();

let school, home;

before(async () => {
    if (skip) return;
    school = await startFakeSchool({ host: '127.0.0.1', quiet: true });
    home = temporaryHome('inject-app-');
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
    await school?.close();
    home?.remove();
});

// Colours, and the regions of the window where they are counted, measured from its bottom-left
// corner: the button is 36px square, 14px in from the left and the bottom; the menu sits above it.
const ICON = [0x33, 0x41, 0x55]; // the icon's stroke, as drawn while the button is hovered
const MENU_TEXT = [0x1b, 0x23, 0x33];
const MENU_HINT = [0x5b, 0x64, 0x75];
const BUTTON_REGION = { left: 14, bottom: 14, width: 36, height: 36 };
const MENU_REGION = { left: 14, bottom: 58, width: 256, height: 110 };
const BUTTON_CENTRE = { x: 32, fromBottom: 32 };
// Where the start page shows its plain background, the button's region is one flat colour.
const FLAT = 8;

const PROBES = {
    icon: { colour: ICON, region: BUTTON_REGION, tolerance: 24 },
    menuText: { colour: MENU_TEXT, region: MENU_REGION, tolerance: 40 },
    menuHint: { colour: MENU_HINT, region: MENU_REGION, tolerance: 30 },
};
const counts = (picture) => countPixels(picture, PROBES);
const LOGO = '/pwa/icon-192.png';

const pathsSince = (from) => school.requests.slice(from).map((r) => r.path).filter((p) => p !== '/favicon.ico');
const probesSince = (from) => pathsSince(from).filter((p) => p === '/accounts/login/').length;

test('the companion in the app window', { skip: skip ?? false }, async () => {
    const run = await startApp(home.path);
    try {
        const { id } = run;
        // First start: the setup screen. Typing the school's address and Enter opens the school.
        await saveSchoolNetworkAddress(id, school.http);
        await waitFor(() => pathsSince(0).includes('/'), 'request for the school page');

        // The round button at the bottom left; a click opens its menu, a click elsewhere closes it.
        const pointed = await hoverUntil(id, BUTTON_CENTRE, (p) => counts(p).icon > 10, 'button at the bottom left');
        assert.equal(counts(pointed).menuText, 0, 'the menu starts closed');
        await xdotool('click', '1');
        await waitForPicture(id, (p) => {
            const { menuText, menuHint } = counts(p);
            return menuText > 20 && menuHint > 20;
        }, 'open menu');
        await screenshot(SHOTS, 'school-page-menu-open');
        await xdotool('mousemove', '--window', id, '640', '300', 'click', '1');
        await waitForPicture(id, (p) => counts(p).menuText === 0, 'menu to close');

        // Ctrl+Shift+H: the start page, which connects again, school network first.
        let mark = school.requests.length;
        await keys(id, 'ctrl+shift+h');
        await waitFor(() => pathsSince(mark).includes('/'), 'request for the school page, opened afresh');
        assert.deepEqual(pathsSince(mark).filter((p) => p !== LOGO), ['/accounts/login/', '/']);
        await hoverUntil(id, BUTTON_CENTRE, (p) => counts(p).icon > 10, 'button on the school page again');

        // Ctrl+Alt+Shift+F9: the setup screen, without a probe.
        mark = school.requests.length;
        await keys(id, 'ctrl+alt+shift+F9');
        await waitForSetupScreen(id);
        assert.equal(probesSince(mark), 0);

        // F5 on the start page: with the school silent the start page stays put, and every load of it
        // sends one probe. The reload sends the second. Once a start page has given up (its failure
        // block shows, long after the companion would have added a button), the bottom left is bare.
        school.setMode({ mode: 'silent' });
        try {
            mark = school.requests.length;
            await keys(id, 'ctrl+shift+h');
            await waitFor(() => probesSince(mark) === 1, 'probe of the start page');
            await keys(id, 'F5');
            await waitFor(() => probesSince(mark) === 2, 'probe of the reloaded start page');
            await pointAt(id, BUTTON_CENTRE);
            const failed = await waitForPicture(id, showsFailureBlock, 'failure block of the reloaded start page');
            await screenshot(SHOTS, 'start-page-after-f5');
            assert.ok(spread(failed, BUTTON_REGION) <= FLAT, 'no button on the start page');
            assert.equal(counts(failed).icon, 0, 'no button on the start page');
            assert.deepEqual(pathsSince(mark).filter((p) => p !== LOGO),
                ['/accounts/login/', '/accounts/login/'], 'nothing but the two probes');
        } finally {
            school.setMode({ mode: 'normal' });
        }
    } finally {
        await closeApp(run);
    }
});
