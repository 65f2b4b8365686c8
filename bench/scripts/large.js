// Run by the page probe in the start page once it has loaded: for each size (MiB), single calls
// with an argument of that size, through the command bridge (refused as too large, after
// the UI process has read what the limit allows), and the same request to the probe's "benchecho:"
// scheme, which the UI process answers at once after reading the whole body: what the engine costs
// to carry the body, without any of our code. As JSON text and as bytes; the median of 3 of each.
const SIZES = __SIZES__;
const ROUNDS = 3;
const COMMAND = 'bench_round_trip';
const invoke = window.__DESK_BRIDGE.core.invoke;
const echo = (body, type) =>
  fetch('benchecho://localhost/' + COMMAND, {
    method: 'POST',
    mode: 'cors',
    cache: 'no-store',
    credentials: 'omit',
    headers: { 'Content-Type': type },
    body,
  }).then((response) => response.text());
const timed = async (call) => {
  const start = performance.now();
  try {
    await call();
  } catch (e) {
    // a refusal is an answer too
  }
  return performance.now() - start;
};
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

const rows = [];
for (const mib of SIZES) {
  const text = 'x'.repeat(mib * 1024 * 1024);
  const bytes = new Uint8Array(mib * 1024 * 1024);
  const times = { bridge_json: [], engine_json: [], bridge_bytes: [], engine_bytes: [] };
  for (let round = 0; round < ROUNDS; round++) {
    times.bridge_json.push(await timed(() => invoke(COMMAND, { pad: text })));
    times.engine_json.push(await timed(() => echo(JSON.stringify({ pad: text }), 'application/json')));
    times.bridge_bytes.push(await timed(() => invoke(COMMAND, bytes)));
    times.engine_bytes.push(await timed(() => echo(bytes, 'application/octet-stream')));
  }
  const row = { mib };
  for (const [kind, values] of Object.entries(times)) row[kind] = median(values);
  rows.push(row);
}
return JSON.stringify(rows);
