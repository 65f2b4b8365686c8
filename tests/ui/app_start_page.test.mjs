// The start page inside the real app, under X: the first start offers the setup screen, the typed
// address opens the school, a restart goes straight there and fetches the school's logo, and a
// school network that does not answer leaves the failure block under that logo.
// The app comes from CORVENA_APP (set by CTest); without it, or without a display, the test skips.
// UI_APP_SCREENSHOTS names a folder for the screenshots, if set.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { startFakeSchool } from '../../tools/fake-school-server/server.mjs';
import {
    appSkipReason, closeApp, countPixels, keys, saveSchoolNetworkAddress, screenshot, showsFailureBlock,
    startApp, temporaryHome, waitFor, waitForPicture, waitForSetupScreen, windowsNamed,
} from '../support/app_window.mjs';

const SHOTS = process.env.UI_APP_SCREENSHOTS;
const skip = appSkipReason();

/** A loopback server that closes every connection as it comes: a probe of it fails at once. */
async function startRefusingServer() {
    let connections = 0;
    const server = net.createServer((socket) => {
        connections++;
        socket.destroy();
    });
    await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
    return {
        address: `http://127.0.0.1:${server.address().port}`,
        connections: () => connections,
        close: () => new Promise((closed) => server.close(closed)),
    };
}

let school, refusing, home;

before(async () => {
    if (skip) return;
    school = await startFakeSchool({ quiet: true });
    refusing = await startRefusingServer();
    home = temporaryHome('ui-app-');
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
    await school?.close();
    await refusing?.close();
    home?.remove();
});

// The fake school's logo is an orange disc; its pages are plain white.
const COLOURS = {
    schoolLogo: { colour: [230, 120, 20], tolerance: 14 },
    white: { colour: [255, 255, 255], tolerance: 2 },
};
const LOGO = '/pwa/icon-192.png';

const paths = () => school.requests.map((r) => r.path);

function waitForSchoolPage(id) {
    return waitForPicture(id, (picture) => countPixels(picture, COLOURS).white > picture.width * picture.height * 0.9,
        'school page in the window');
}

test('first start, setup, restart', { skip: skip ?? false }, async () => {
    // First start: nothing saved, so the setup screen and no request at all.
    let run = await startApp(home.path);
    const first = countPixels(await waitForSetupScreen(run.id), COLOURS);
    await screenshot(SHOTS, '1-setup');
    assert.equal(first.schoolLogo, 0);
    assert.deepEqual(paths(), []);

    // Keyboard alone: the first field is the school-network address; Enter saves and opens.
    await saveSchoolNetworkAddress(run.id, school.http);
    await waitFor(() => paths().includes('/'), 'request for the school page');
    assert.deepEqual(paths().filter((p) => p !== LOGO), ['/accounts/login/', '/']);
    await waitForSchoolPage(run.id);
    assert.deepEqual(await windowsNamed(run.app.pid, 'Corvena'), [run.id], 'the title stays the product name');
    await screenshot(SHOTS, '2-school');
    await closeApp(run);

    // Restart: straight to the school, asking for the school's logo on the way.
    school.requests.length = 0;
    run = await startApp(home.path);
    const seen = await waitFor(() => paths().includes('/') && paths().includes(LOGO) && paths(),
        "requests for the school page and the school's logo");
    assert.ok(seen.indexOf('/accounts/login/') < seen.indexOf('/'), `probe first: ${seen}`);
    await waitForSchoolPage(run.id);

    // The installer's shortcut opens the setup screen, where the school network gets an address
    // that does not answer. The address opened last stays the school's.
    await keys(run.id, 'ctrl+alt+shift+F9');
    await saveSchoolNetworkAddress(run.id, refusing.address);
    await waitFor(() => refusing.connections() > 0, 'probe of the new school-network address');
    await closeApp(run);

    // The next start finds no school: the failure block, under the school's own logo.
    school.requests.length = 0;
    const refused = refusing.connections();
    run = await startApp(home.path);
    await waitForPicture(run.id, (picture) => showsFailureBlock(picture) && countPixels(picture, COLOURS).schoolLogo > 1000,
        "failure block under the school's logo");
    await screenshot(SHOTS, '3-school-logo');
    assert.ok(refusing.connections() > refused, 'the school network was probed');
    assert.deepEqual(paths(), [LOGO], 'the school was asked for its logo alone');
    await closeApp(run);
});
