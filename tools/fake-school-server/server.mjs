// Fake school server for tests and demos: plain http and https (a self-issued certificate made at
// start) on loopback, serving the school system's paths and logging every request.
//
// As a program:  node tools/fake-school-server/server.mjs [--host 127.0.0.1] [--http-port 0]
//                  [--https-port 0] [--mode normal|silent|slow|error|down] [--delay 3000] [--status 500]
//                  [--no-logo]
// prints one JSON line {"http":…,"https":…,"sha256":…,"certPath":…} and serves until killed.
// As a module:   const school = await startFakeSchool({...}); … await school.close();
//                Option `pages` adds test pages by path: {'/__test/x': html} or
//                {'/__test/y': {type, status, body}}; they are logged like the others.
//
// Behaviour can be changed while running: GET /__fake/mode?mode=silent&delay=…&status=…&logo=0|1,
// and the request log read with GET /__fake/log (JSON) or cleared with GET /__fake/clear. Each
// entry carries the request's Cookie header as `cookie` ("" when there is none). In the mode
// "down" the school's paths are logged and their connection is closed without an answer, as a
// server that has gone away mid-way.
//
// GET /__test/redirect?to=… answers with a redirect (302) to that address.
// Test pages: GET /__test/page?html=…[&cache=…] answers with that markup as an HTML page (logged
// like the school's own paths, served whatever the mode), so a test can build the pages it needs;
// `cache` is its Cache-Control header (no-store by default).
// GET /__test/set-cookie?c=…[&c=…] answers with a page that sets each `c` as a Set-Cookie header
// (served whatever the mode).
// GET /__test/download?name=…&body=…[&repeat=N][&pause=1] answers with an attachment named
// `name` whose content is `body` repeated N times (once by default); with pause=1 only its first
// half is sent, and the rest waits for GET /__fake/resume (sends it) or /__fake/cut (closes the
// connection mid-way).
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(buf) {
    let c = 0xffffffff;
    for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
}

/** The school's logo: a 192x192 PNG, an orange disc with a white book shape on transparency. */
export function schoolLogoPng(size = 192) {
    const rows = [];
    const r = size / 2;
    for (let y = 0; y < size; y++) {
        const row = Buffer.alloc(1 + size * 4);
        for (let x = 0; x < size; x++) {
            const dx = x + 0.5 - r, dy = y + 0.5 - r;
            const inDisc = dx * dx + dy * dy <= r * r;
            const inBook = Math.abs(dx) < r * 0.5 && Math.abs(dy) < r * 0.35 && Math.abs(dx) > 3;
            const px = !inDisc ? [0, 0, 0, 0] : inBook ? [255, 255, 255, 255] : [230, 120, 20, 255];
            row.set(px, 1 + x * 4);
        }
        rows.push(row);
    }
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(size, 0);
    ihdr.writeUInt32BE(size, 4);
    ihdr.set([8, 6, 0, 0, 0], 8);
    return Buffer.concat([
        Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
        pngChunk('IHDR', ihdr),
        pngChunk('IDAT', deflateSync(Buffer.concat(rows))),
        pngChunk('IEND', Buffer.alloc(0)),
    ]);
}

/** Makes a self-issued certificate for localhost, 127.0.0.1 and ::1 with the openssl tool. */
export function makeSelfIssuedCertificate(dir, commonName = 'Fake School Server') {
    const key = join(dir, 'key.pem');
    const cert = join(dir, 'cert.pem');
    execFileSync('openssl', [
        'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
        '-days', '30', '-subj', `/CN=${commonName}`, '-keyout', key, '-out', cert,
        '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1',
    ], { stdio: 'ignore' });
    return { keyPath: key, certPath: cert, key: readFileSync(key), cert: readFileSync(cert) };
}

function page(title, body) {
    return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title>` +
        '<meta name="viewport" content="width=device-width, initial-scale=1"></head>' +
        `<body><h1 id="page-title">${title}</h1>${body}</body></html>`;
}

const PAGES = {
    '/': () => page('Fake School', '<p id="where">home</p><a id="to-portal" href="/portal/">Portal</a>'),
    '/accounts/login/': () => page('Sign in', '<form><input name="username"><input name="password" type="password"></form>'),
    '/portal/': () => page('Customer portal', '<p id="where">portal</p>'),
};

export async function startFakeSchool(options = {}) {
    const state = {
        mode: options.mode ?? 'normal', // normal | silent | slow | error
        delay: options.delay ?? 3000,
        status: options.status ?? 500,
        logo: options.logo ?? true,
    };
    const requests = [];
    const held = new Set();
    const paused = new Map(); // response -> the rest of its body
    const logo = schoolLogoPng();
    const certDir = mkdtempSync(join(tmpdir(), 'fake-school-'));
    const tls = options.tls ?? makeSelfIssuedCertificate(certDir);
    const der = new X509Certificate(tls.cert).raw;
    const sha256 = createHash('sha256').update(der).digest('hex').toUpperCase().match(/../g).join(':');

    function answer(req, res, scheme) {
        const url = new URL(req.url, 'http://x');
        if (url.pathname.startsWith('/__fake/')) {
            res.setHeader('Access-Control-Allow-Origin', '*');
            res.setHeader('Content-Type', 'application/json');
            if (url.pathname === '/__fake/log') return res.end(JSON.stringify(requests));
            if (url.pathname === '/__fake/clear') { requests.length = 0; return res.end('{}'); }
            if (url.pathname === '/__fake/cut' || url.pathname === '/__fake/resume') {
                const cut = url.pathname === '/__fake/cut';
                const count = paused.size;
                for (const [held, rest] of paused) cut ? held.destroy() : held.end(rest);
                paused.clear();
                return res.end(JSON.stringify({ [cut ? 'cut' : 'resumed']: count }));
            }
            if (url.pathname === '/__fake/mode') {
                const q = url.searchParams;
                if (q.has('mode')) state.mode = q.get('mode');
                if (q.has('delay')) state.delay = Number(q.get('delay'));
                if (q.has('status')) state.status = Number(q.get('status'));
                if (q.has('logo')) state.logo = q.get('logo') !== '0';
                return res.end(JSON.stringify(state));
            }
            res.statusCode = 404;
            return res.end('{}');
        }
        const entry = { scheme, method: req.method, path: req.url, at: Date.now() };
        entry.cookie = req.headers.cookie ?? '';
        requests.push(entry);
        if (!options.quiet) process.stderr.write(`${scheme} ${req.method} ${req.url}\n`);
        if (url.pathname === '/__test/download') {
            const q = url.searchParams;
            const name = (q.get('name') ?? '').replace(/["\\]/g, '\\$&');
            const body = Buffer.from((q.get('body') ?? '').repeat(Number(q.get('repeat') ?? 1)));
            res.writeHead(200, {
                'Content-Type': 'application/octet-stream',
                'Content-Disposition': `attachment; filename="${name}"`,
                'Content-Length': body.length,
                'Cache-Control': 'no-store',
            });
            if (q.get('pause') !== '1') return res.end(body);
            res.write(body.subarray(0, body.length >> 1));
            paused.set(res, body.subarray(body.length >> 1));
            res.on('close', () => paused.delete(res));
            return;
        }
        if (url.pathname === '/__test/set-cookie') {
            res.writeHead(200, {
                'Content-Type': 'text/html; charset=utf-8',
                'Cache-Control': 'no-store',
                'Set-Cookie': url.searchParams.getAll('c'),
            });
            return res.end(page('Signed in', ''));
        }
        if (url.pathname === '/__test/redirect') {
            res.writeHead(302, { Location: url.searchParams.get('to') ?? '/', 'Cache-Control': 'no-store' });
            return res.end();
        }
        if (url.pathname === '/__test/page') {
            const cache = url.searchParams.get('cache') ?? 'no-store';
            res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': cache });
            return res.end(url.searchParams.get('html') ?? '');
        }
        if (state.mode === 'down') return req.socket.destroy();
        if (state.mode === 'silent') { held.add(res); res.on('close', () => held.delete(res)); return; }
        const send = () => {
            if (state.mode === 'error') {
                res.writeHead(state.status, { 'Content-Type': 'text/html; charset=utf-8' });
                return res.end(page(`Error ${state.status}`, ''));
            }
            if (url.pathname === '/pwa/icon-192.png' && state.logo) {
                res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
                return res.end(logo);
            }
            const extra = options.pages?.[url.pathname];
            if (extra !== undefined) {
                const { type = 'text/html; charset=utf-8', status = 200, body } =
                    typeof extra === 'string' ? { body: extra } : extra;
                res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
                return res.end(body);
            }
            const make = PAGES[url.pathname];
            if (!make) {
                res.writeHead(404, { 'Content-Type': 'text/html; charset=utf-8' });
                return res.end(page('Not found', ''));
            }
            res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
            res.end(make());
        };
        if (state.mode === 'slow') setTimeout(send, state.delay); else send();
    }

    const host = options.host ?? '127.0.0.1';
    const plain = http.createServer((q, s) => answer(q, s, 'http'));
    const secure = https.createServer({ key: tls.key, cert: tls.cert }, (q, s) => answer(q, s, 'https'));
    const listen = (server, port) => new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port ?? 0, host, () => resolve(server.address().port));
    });
    const httpPort = await listen(plain, options.httpPort);
    const httpsPort = await listen(secure, options.httpsPort);
    const hostText = host.includes(':') ? `[${host}]` : host;
    return {
        http: `http://${hostText}:${httpPort}`,
        https: `https://${hostText}:${httpsPort}`,
        httpPort, httpsPort, sha256, der, certPath: tls.certPath,
        requests,
        setMode(change) { Object.assign(state, change); },
        async close() {
            for (const res of held) res.destroy();
            for (const server of [plain, secure]) {
                server.closeAllConnections?.();
                await new Promise((resolve) => server.close(resolve));
            }
            rmSync(certDir, { recursive: true, force: true });
        },
    };
}

function parseArgs(argv) {
    const options = {};
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        const value = () => argv[++i];
        if (arg === '--host') options.host = value();
        else if (arg === '--http-port') options.httpPort = Number(value());
        else if (arg === '--https-port') options.httpsPort = Number(value());
        else if (arg === '--mode') options.mode = value();
        else if (arg === '--delay') options.delay = Number(value());
        else if (arg === '--status') options.status = Number(value());
        else if (arg === '--no-logo') options.logo = false;
        else if (arg === '--quiet') options.quiet = true;
        else throw new Error(`unknown option ${arg}`);
    }
    return options;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
    const school = await startFakeSchool(parseArgs(process.argv.slice(2)));
    process.stdout.write(JSON.stringify({ http: school.http, https: school.https, sha256: school.sha256, certPath: school.certPath }) + '\n');
    const stop = async () => { await school.close(); process.exit(0); };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
}
