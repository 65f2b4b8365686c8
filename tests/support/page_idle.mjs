// For Playwright pages: lets a page run what it has queued before a test looks at it.

/**
 * Lets the page run what it has queued (promise reactions and the tasks before a posted message),
 * so that a check of "not yet" looks at settled state. The fake clock leaves message channels alone.
 */
export async function pageIdle(page) {
    for (let round = 0; round < 2; round++) {
        await page.evaluate(() => new Promise((done) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => done();
            channel.port2.postMessage(null);
        }));
    }
}
