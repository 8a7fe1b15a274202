// A stand-in for the stack service on the loopback interface: it creates
// stacks, streams them as server-sent events and lets a test push updates,
// heartbeats and failures. Every answer allows any origin.
//
//   const service = await startStackService();
//   service.url                      base address, without a trailing slash
//   service.starts                   the start requests: { body (text as sent), headers }
//   service.stacks                   id -> record { id, data: { tasks, configuration } }
//   service.streamOpens(id)          how many streams were opened for the id
//   service.openStreams(id)          how many are open now
//   service.setFinished(id, taskId, finished)   changes a task and pushes "update"
//   service.pushUpdate(id, { encoding, data })  "record" (default), "raw" (data as is),
//                                               "double", "triple" or "empty"
//   service.heartbeat(id)
//   service.dropStreams(id)          ends every open stream of the id (network loss)
//   service.failNextStreams({ status, contentType, count })  rejects the next stream opens
//   service.holdNextStreams(count)   the next stream opens are taken and never answered
//   service.scriptNextStart({ status, body, contentType, hold })  the next start's answer;
//                                    with hold, answered only when the returned release() runs
//   service.nextId = 'x'             the id the next start gets (else "stack-<n>")
//   service.close()
//
// The same controls are reachable over HTTP under /control/… (JSON bodies).
import { createServer } from 'node:http';

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type',
};

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function frame(event, dataText) {
  const lines = dataText.split('\n').map((line) => `data: ${line}`).join('\n');
  return `event: ${event}\n${lines}\n\n`;
}

export async function startStackService() {
  const starts = [];
  const stacks = new Map();
  const opens = new Map();
  const streams = new Map();
  const scripted = [];
  const streamFailures = [];
  const held = new Set();
  let streamsToHold = 0;
  let counter = 0;

  const streamsOf = (id) => {
    if (!streams.has(id)) streams.set(id, new Set());
    return streams.get(id);
  };

  const send = (id, text) => {
    for (const res of streamsOf(id)) res.write(text);
  };

  const service = {
    url: '',
    starts,
    stacks,
    nextId: undefined,
    streamOpens: (id) => opens.get(id) ?? 0,
    openStreams: (id) => streamsOf(id).size,
    pushUpdate(id, { encoding = 'record', data } = {}) {
      const record = data ?? stacks.get(id);
      const json = JSON.stringify(record);
      let text;
      if (encoding === 'raw') text = String(data);
      else if (encoding === 'double') text = JSON.stringify(json);
      else if (encoding === 'triple') text = JSON.stringify(JSON.stringify(json));
      else if (encoding === 'empty') text = '';
      else text = json;
      send(id, frame('update', text));
    },
    setFinished(id, taskId, finished) {
      const record = stacks.get(id);
      if (!record) throw new Error(`no stack ${id}`);
      record.data.tasks = record.data.tasks.map((t) => (t.id === taskId ? { ...t, finished } : t));
      service.pushUpdate(id);
    },
    heartbeat(id) {
      send(id, frame('heartbeat', JSON.stringify({ t: Date.now() })));
    },
    dropStreams(id) {
      for (const res of streamsOf(id)) res.destroy();
      streamsOf(id).clear();
    },
    failNextStreams({ status = 200, contentType = 'text/event-stream', count = 1 } = {}) {
      for (let i = 0; i < count; i += 1) streamFailures.push({ status, contentType });
    },
    holdNextStreams(count = 1) {
      streamsToHold += count;
    },
    scriptNextStart({ status = 200, body, contentType = 'application/json', hold = false } = {}) {
      let release = () => undefined;
      const gate = hold ? new Promise((r) => (release = r)) : Promise.resolve();
      scripted.push({ status, body, contentType, gate });
      return release;
    },
    close: () =>
      new Promise((resolve) => {
        for (const set of streams.values()) for (const res of set) res.destroy();
        for (const res of held) res.destroy();
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };

  async function onStart(req, res) {
    const raw = await readBody(req);
    const text = raw.toString('utf8');
    starts.push({ body: text, headers: req.headers });
    const script = scripted.shift();
    if (script) {
      await script.gate;
      if (script.body !== undefined) {
        res.writeHead(script.status, { ...CORS, 'Content-Type': script.contentType });
        res.end(typeof script.body === 'string' ? script.body : JSON.stringify(script.body));
        return;
      }
      if (script.status < 200 || script.status > 299) {
        res.writeHead(script.status, { ...CORS, 'Content-Type': 'text/plain' });
        res.end('');
        return;
      }
    }
    let parsed;
    try {
      parsed = JSON.parse(text);
    } catch {
      res.writeHead(400, { ...CORS, 'Content-Type': 'text/plain' });
      res.end('Bad Request');
      return;
    }
    counter += 1;
    const id = service.nextId ?? `stack-${counter}`;
    service.nextId = undefined;
    const record = { id, data: { tasks: parsed.tasks ?? [], configuration: parsed.configuration ?? {} } };
    stacks.set(id, record);
    res.writeHead(script?.status ?? 200, { ...CORS, 'Content-Type': 'application/json' });
    res.end(JSON.stringify(record));
  }

  function onStream(req, res, url) {
    const id = url.searchParams.get('id') ?? '';
    opens.set(id, (opens.get(id) ?? 0) + 1);
    if (streamsToHold > 0) {
      streamsToHold -= 1;
      held.add(res);
      req.on('close', () => held.delete(res));
      return;
    }
    const failure = streamFailures.shift();
    if (failure && (failure.status !== 200 || failure.contentType !== 'text/event-stream')) {
      res.writeHead(failure.status, { ...CORS, 'Content-Type': failure.contentType });
      res.end(failure.status === 200 ? 'not a stream' : 'failed');
      return;
    }
    res.writeHead(200, { ...CORS, 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache', Connection: 'keep-alive' });
    res.write('retry: 200\n\n');
    const set = streamsOf(id);
    set.add(res);
    req.on('close', () => set.delete(res));
    const record = stacks.get(id);
    res.write(frame('connected', JSON.stringify(record ?? { id, data: { tasks: [] } })));
  }

  async function onControl(req, res, url) {
    const args = JSON.parse((await readBody(req)).toString('utf8') || '{}');
    const name = url.pathname.slice('/control/'.length);
    const id = args.id;
    const result = {
      update: () => service.pushUpdate(id, args),
      finish: () => service.setFinished(id, args.taskId, args.finished !== false),
      heartbeat: () => service.heartbeat(id),
      drop: () => service.dropStreams(id),
      'fail-streams': () => service.failNextStreams(args),
      'script-start': () => void service.scriptNextStart(args),
      'stream-opens': () => service.streamOpens(id),
      starts: () => starts.map((s) => s.body),
    }[name];
    if (!result) {
      res.writeHead(404, CORS);
      res.end();
      return;
    }
    const value = result();
    res.writeHead(200, { ...CORS, 'Content-Type': 'application/json' });
    res.end(JSON.stringify(value ?? null));
  }

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...CORS, 'Access-Control-Max-Age': '600' });
      res.end();
      return;
    }
    const fail = (error) => {
      if (!res.headersSent) res.writeHead(500, CORS);
      res.end(String(error));
    };
    if (req.method === 'POST' && url.pathname === '/api/stack/start-stack') return void onStart(req, res).catch(fail);
    if (req.method === 'GET' && url.pathname === '/api/stack/get-stack') return onStream(req, res, url);
    if (req.method === 'POST' && url.pathname.startsWith('/control/')) return void onControl(req, res, url).catch(fail);
    res.writeHead(404, CORS);
    res.end('Not Found');
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  service.url = `http://127.0.0.1:${server.address().port}`;
  return service;
}
