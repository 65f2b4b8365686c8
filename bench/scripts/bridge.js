// Run by the page probe in the start page once it has loaded: CALLS round trips of `product`
// through the bridge, one after the other, each between two ticks of the probe's clock.
const CALLS = __CALLS__;
const WARM_UP = __WARM_UP__;
const invoke = window.__DESK_BRIDGE.core.invoke;
const tick = window.webkit.messageHandlers.benchTick;
const first = await invoke('product');
if (!first || typeof first.key !== 'string') throw new Error('unexpected product reply');
for (let i = 0; i < WARM_UP; i++) await invoke('product');
const start = performance.now();
for (let i = 0; i < CALLS; i++) {
  tick.postMessage(0);
  await invoke('product');
}
tick.postMessage(0);
return JSON.stringify({ calls: CALLS, total_ms: performance.now() - start });
