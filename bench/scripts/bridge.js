// Run by the page probe in the start page once it has loaded: CALLS round trips through the
// command bridge of a name that no command has, which the UI process answers with its not-found
// text after every step that a call takes but the command itself (the start page's own calls,
// `product` and `managed_addresses`, are answered in the page), each between two ticks of the
// probe's clock. Beside each one, for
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

const COMMAND = 'bench_round_trip';
const call = () => invoke(COMMAND).then(() => 'answered', (error) => error);
if ((await call()) !== `Command ${COMMAND} not found`) throw new Error('unexpected bridge reply');
if ((await echo(COMMAND)) !== null) throw new Error('unexpected echo reply');
if ((await message.postMessage(0)) !== null) throw new Error('unexpected message reply');
for (let i = 0; i < WARM_UP; i++) {
  await call();
  await echo(COMMAND);
  await message.postMessage(0);
}
// The three kinds take turns in first place, so that none always follows the same one.
const legs = [call, () => echo(COMMAND), () => message.postMessage(0)];
const start = performance.now();
for (let i = 0; i < CALLS; i++) {
  for (let j = 0; j < legs.length; j++) {
    tick.postMessage(0);
    await legs[(i + j) % legs.length]();
  }
}
tick.postMessage(0);
return JSON.stringify({ calls: CALLS, total_ms: performance.now() - start });
