// Real peers for the printing tests, each private to one test run and on the
// loopback interface only: a CUPS daemon whose queues write every job into a
// folder, a mosquitto broker with a subscriber, a Secret Service on a D-Bus of
// its own. Also a PNG reader and the program started with extra environment
// that the harness would drop.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync, existsSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { appBinary, freePort, sleep, waitFor } from './harness.mjs';

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = createConnection({ host: '127.0.0.1', port }, () => {
      socket.end();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

function daemon(argv, { env = process.env, input, log } = {}) {
  const child = spawn(argv[0], argv.slice(1), { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  if (input !== undefined) child.stdin.end(input);
  else child.stdin.end();
  const exited = new Promise((r) => child.on('exit', r));
  return {
    child,
    output: () => output + (log && existsSync(log) ? readFileSync(log, 'utf8') : ''),
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// The capture backend: cupsd runs it as root (mode 0700); it writes each job
// into the folder of its device URI, "capture:{folder}", the .done file last.
const BACKEND = `#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Vellanes test capture"'
  exit 0
fi
dir=\${DEVICE_URI#capture:}
printf '%s' "$3" > "$dir/$1.title"
printf '%s' "$5" > "$dir/$1.options"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/$1.data"
: > "$dir/$1.done"
exit 0
`;

/** A private cupsd with the named queues, all capturing into one folder. */
export async function startCups(queues = ['Capture']) {
  const dir = mkdtempSync(join(tmpdir(), 'vellanes-cups-'));
  chmodSync(dir, 0o755);
  for (const sub of ['etc', 'spool', 'spool/tmp', 'cache', 'state', 'log', 'bin/backend', 'jobs', 'client']) {
    mkdirSync(join(dir, sub), { recursive: true });
  }
  for (const sub of ['daemon', 'notifier', 'filter', 'cgi-bin', 'monitor']) {
    const system = join('/usr/lib/cups', sub);
    if (existsSync(system)) symlinkSync(system, join(dir, 'bin', sub));
  }
  writeFileSync(join(dir, 'bin/backend/capture'), BACKEND, { mode: 0o700 });
  const port = await freePort();
  writeFileSync(
    join(dir, 'etc/cups-files.conf'),
    [
      `ServerRoot ${dir}/etc`,
      `RequestRoot ${dir}/spool`,
      `TempDir ${dir}/spool/tmp`,
      `CacheDir ${dir}/cache`,
      `StateDir ${dir}/state`,
      `ServerBin ${dir}/bin`,
      'DataDir /usr/share/cups',
      `AccessLog ${dir}/log/access_log`,
      `ErrorLog ${dir}/log/error_log`,
      `PageLog ${dir}/log/page_log`,
      'SystemGroup root',
      'FileDevice Yes',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(dir, 'etc/cupsd.conf'),
    `Listen 127.0.0.1:${port}\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n` +
      '<Location />\n  Order allow,deny\n  Allow all\n</Location>\n' +
      '<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n',
  );
  const printers = queues
    .map((name, i) => {
      const tag = i === 0 ? 'DefaultPrinter' : 'Printer';
      return `<${tag} ${name}>\nDeviceURI capture:${dir}/jobs\nState Idle\nAccepting Yes\n</${tag}>\n`;
    })
    .join('');
  writeFileSync(join(dir, 'etc/printers.conf'), printers, { mode: 0o600 });
  const cupsd = daemon(['/usr/sbin/cupsd', '-f', '-c', join(dir, 'etc/cupsd.conf'), '-s', join(dir, 'etc/cups-files.conf')], {
    log: join(dir, 'log/error_log'),
  });
  await waitFor(() => portOpen(port), { timeout: 30000, what: `cupsd: ${cupsd.output()}` });

  const jobs = () =>
    readdirSync(join(dir, 'jobs'))
      .filter((f) => f.endsWith('.done'))
      .map((f) => Number(f.slice(0, -5)))
      .sort((a, b) => a - b)
      .map((id) => ({
        id,
        title: readFileSync(join(dir, 'jobs', `${id}.title`), 'utf8'),
        options: readFileSync(join(dir, 'jobs', `${id}.options`), 'utf8'),
        data: readFileSync(join(dir, 'jobs', `${id}.data`)),
      }));
  return {
    address: `127.0.0.1:${port}`,
    /** What the program needs to print on this server and nowhere else. */
    env: { CUPS_SERVER: `127.0.0.1:${port}`, CUPS_SERVERROOT: join(dir, 'client') },
    jobs,
    /** Waits until `count` jobs after job `after` have been written, and gives them. */
    async waitForJobs(count, after = 0) {
      await waitFor(() => jobs().filter((j) => j.id > after).length >= count, { timeout: 30000, what: `${count} CUPS jobs` });
      await sleep(200);
      return jobs().filter((j) => j.id > after);
    },
    lastJobId: () => jobs().at(-1)?.id ?? 0,
    log: () => cupsd.output(),
    async stop() {
      await cupsd.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A private mosquitto on the loopback interface, optionally with one user. */
export async function startMosquitto({ user } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'vellanes-mosquitto-'));
  const port = await freePort();
  let conf = `per_listener_settings false\npersistence false\nuser root\nlog_dest file ${dir}/mosquitto.log\nlog_type all\n`;
  conf += `listener ${port} 127.0.0.1\n`;
  if (user) {
    execFileSync('mosquitto_passwd', ['-c', '-b', join(dir, 'passwords'), user.username, user.password]);
    conf += `allow_anonymous false\npassword_file ${dir}/passwords\n`;
  } else {
    conf += 'allow_anonymous true\n';
  }
  writeFileSync(join(dir, 'mosquitto.conf'), conf, { mode: 0o600 });
  const broker = daemon(['mosquitto', '-c', join(dir, 'mosquitto.conf')], { log: join(dir, 'mosquitto.log') });
  await waitFor(() => portOpen(port), { timeout: 20000, what: `mosquitto: ${broker.output()}` });
  return {
    port,
    url: `mqtt://127.0.0.1:${port}`,
    log: () => broker.output(),
    async stop() {
      await broker.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// ---- a small MQTT 3.1.1 subscriber (QoS 0 and 1) -------------------------

const mqttString = (text) => {
  const bytes = Buffer.from(text, 'utf8');
  const length = Buffer.alloc(2);
  length.writeUInt16BE(bytes.length);
  return Buffer.concat([length, bytes]);
};

function mqttPacket(type, body) {
  const length = [];
  let n = body.length;
  do {
    let byte = n % 128;
    n = Math.floor(n / 128);
    if (n > 0) byte |= 128;
    length.push(byte);
  } while (n > 0);
  return Buffer.concat([Buffer.from([type, ...length]), body]);
}

/** A subscriber that collects the payloads of a topic, in order of arrival. */
export async function subscribe(broker, topic, user) {
  const socket = createConnection({ host: '127.0.0.1', port: broker.port });
  const payloads = [];
  let pending = Buffer.alloc(0);
  let connected = false;
  let subscribed = false;
  let failure = null;
  socket.on('error', (e) => (failure = e));
  socket.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length < 2) return;
      let length = 0;
      let multiplier = 1;
      let at = 1;
      let byte;
      do {
        if (at >= pending.length) return;
        byte = pending[at++];
        length += (byte & 127) * multiplier;
        multiplier *= 128;
      } while (byte & 128);
      if (pending.length < at + length) return;
      const type = pending[0];
      const body = pending.subarray(at, at + length);
      pending = pending.subarray(at + length);
      if (type >> 4 === 2) {
        if (body[1] !== 0) failure = new Error(`the broker refused the subscriber: ${body[1]}`);
        connected = true;
      } else if (type >> 4 === 9) {
        subscribed = true;
      } else if (type >> 4 === 3) {
        const qos = (type >> 1) & 3;
        const topicLength = body.readUInt16BE(0);
        let offset = 2 + topicLength;
        if (qos > 0) {
          const id = body.readUInt16BE(offset);
          offset += 2;
          socket.write(Buffer.from([0x40, 2, id >> 8, id & 255]));
        }
        payloads.push(body.subarray(offset).toString('utf8'));
      }
    }
  });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('error', reject);
  });
  const flags = 0x02 | (user ? 0xc0 : 0);
  const connect = [mqttString('MQTT'), Buffer.from([4, flags, 0, 60]), mqttString(`vellanes-test-${process.pid}-${Date.now()}`)];
  if (user) connect.push(mqttString(user.username), mqttString(user.password));
  socket.write(mqttPacket(0x10, Buffer.concat(connect)));
  try {
    await waitFor(() => {
      if (failure) throw failure;
      return connected;
    }, { what: 'the CONNACK' });
    socket.write(mqttPacket(0x82, Buffer.concat([Buffer.from([0, 1]), mqttString(topic), Buffer.from([1])])));
    await waitFor(() => subscribed, { what: 'the SUBACK' });
  } catch (error) {
    socket.destroy();
    throw error;
  }
  return {
    messages: () => payloads.slice(),
    async waitFor(count) {
      await waitFor(() => payloads.length >= count, { timeout: 30000, what: `${count} MQTT messages` });
      return payloads.slice();
    },
    stop() {
      socket.end(Buffer.from([0xe0, 0]));
      socket.destroy();
    },
  };
}

/** A Secret Service (gnome-keyring) on a session bus of its own. */
export async function startSecretService() {
  const dir = mkdtempSync(join(tmpdir(), 'vellanes-secrets-'));
  for (const sub of ['home', 'data', 'runtime']) mkdirSync(join(dir, sub), { recursive: true, mode: 0o700 });
  writeFileSync(
    join(dir, 'bus.conf'),
    '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n' +
      ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n' +
      `<busconfig>\n  <type>session</type>\n  <listen>unix:dir=${dir}/runtime</listen>\n  <auth>EXTERNAL</auth>\n` +
      '  <policy context="default">\n    <allow send_destination="*" eavesdrop="true"/>\n    <allow eavesdrop="true"/>\n' +
      '    <allow own="*"/>\n  </policy>\n</busconfig>\n',
  );
  const bus = daemon(['dbus-daemon', `--config-file=${dir}/bus.conf`, '--nofork', '--nopidfile', '--print-address=1']);
  const address = await waitFor(() => bus.output().split('\n')[0].trim() || null, { what: 'dbus-daemon' });
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: address,
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_RUNTIME_DIR: join(dir, 'runtime'),
  };
  const keyring = daemon(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'], {
    env,
    input: 'vellanes-test-keyring',
  });
  const owned = () => {
    try {
      const reply = execFileSync(
        'dbus-send',
        [`--bus=${address}`, '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'],
        { encoding: 'utf8' },
      );
      return /boolean true/.test(reply);
    } catch {
      return false;
    }
  };
  await waitFor(owned, { timeout: 20000, what: `gnome-keyring-daemon: ${keyring.output()}` });
  return {
    address,
    async stop() {
      await keyring.stop();
      await bus.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * A launcher of the program that sets variables the harness leaves out of the
 * program's environment (it always drops the session bus address).
 */
export function launcherWith(env, binary = appBinary) {
  const dir = mkdtempSync(join(tmpdir(), 'vellanes-launcher-'));
  const path = join(dir, 'Vellanes');
  const exports = Object.entries(env)
    .map(([k, v]) => `export ${k}='${String(v).replace(/'/g, `'\\''`)}'`)
    .join('\n');
  writeFileSync(path, `#!/bin/sh\n${exports}\nexec '${binary}' "$@"\n`, { mode: 0o755 });
  return path;
}

/** Reads a PNG file (8-bit RGB or RGBA, any filter) into RGBA pixels. */
export function readPng(buffer) {
  const data = Buffer.from(buffer);
  if (data.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8) throw new Error('only 8-bit PNGs are read here');
      colourType = body[9];
    } else if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[colourType];
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = value & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const src = rows.subarray(i * channels, i * channels + channels);
    const [r, g, b, alpha] =
      channels === 4 ? src : channels === 3 ? [src[0], src[1], src[2], 255] : channels === 2 ? [src[0], src[0], src[0], src[1]] : [src[0], src[0], src[0], 255];
    rgba.set([r, g, b, alpha], i * 4);
  }
  return { width, height, data: rgba };
}
