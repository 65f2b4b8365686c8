// Run by the page probe in the start page once it has loaded: CALLS round trips of
// `managed_addresses` through the command bridge (a call that the UI process answers, reading a
// file that is not there: `product`, a constant, never leaves the start page), each between two
// ticks of the probe's clock. Beside each one, for
// comparison: the same request to the probe's "benchecho:" scheme, which the engine carries the
// same way but which the UI process answers at once (the engine's own share of a call), and a
// message to the probe's "benchEcho" handler, answered at once over the engine's direct message
// path.
const CALLS = __CALLS__;
const WARM_UP = __WARM_UP__;
const invoke = window.__DESK_BRIDGE.core.invoke;
const tick = window.webkit.messageHandlers.benchTick;
const message = window.webkit.messageHandlers.benchEcho;
// The request the bridge sends, to the echo scheme.
const echo = (name, args) =>
  fetch('benchecho://localhost/' + encodeURIComponent(name), {
    method: 'POST',
    mode: 'cors',
    cache: 'no-store',
    credentials: 'omit',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args === undefined ? {} : args),
  }).then((response) =>
    response.text().then((text) => {
      const value = JSON.parse(text);
      if (response.ok) return value;
      throw value;
    }));

const COMMAND = 'managed_addresses';
if ((await invoke(COMMAND)) !== null) throw new Error('unexpected managed_addresses reply');
if ((await echo(COMMAND)) !== null) throw new Error('unexpected echo reply');
if ((await message.postMessage(0)) !== null) throw new Error('unexpected message reply');
for (let i = 0; i < WARM_UP; i++) {
  await invoke(COMMAND);
  await echo(COMMAND);
  await message.postMessage(0);
}
// The three kinds take turns in first place, so that none always follows the same one.
const legs = [() => invoke(COMMAND), () => echo(COMMAND), () => message.postMessage(0)];
const start = performance.now();
for (let i = 0; i < CALLS; i++) {
  for (let j = 0; j < legs.length; j++) {
    tick.postMessage(0);
    await legs[(i + j) % legs.length]();
  }
}
tick.postMessage(0);
return JSON.stringify({ calls: CALLS, total_ms: performance.now() - start });
