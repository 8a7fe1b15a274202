// Injected at document start into every page of the main window. It exposes
// the command bridge as window.__VELLANES__: invoke a command by name with a
// JSON object (and, as `options.rawText`, the name of a text member to send
// as it is) and get a promise; listen to events the host sends. A call with
// such a text (a document's) goes as the body of a request to our own scheme,
// which hands the host its bytes without passing through the message handler.
// So does a call that asks for it with `options.longAnswer` (one that answers
// a document's text): its answer streams to the page as the response, where a
// message's answer would be held as a script value by the host as well. With
// `options.streamText` too, the answer's text member is handed over as the
// response's bytes arrive, for the page to read as they come.
(() => {
  if (window.__VELLANES__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellanes;
  if (!handler) return;

  const CALL_ADDRESS = location.protocol + '//' + location.host + '/.call';
  const listeners = new Map(); // handler id -> callback
  let nextHandler = 1;

  // Byte arrays travel as JSON arrays of numbers, like every other argument.
  function normalise(value) {
    if (value instanceof Uint8Array || value instanceof Uint8ClampedArray) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    return value;
  }

  // A call whose text member goes as it is (a document's text): a mark, the
  // call as a JSON line naming that member, then the text, unescaped.
  function withText(command, args, key) {
    const others = {};
    for (const name of Object.keys(args)) if (name !== key) others[name] = normalise(args[name]);
    return '\u0001' + JSON.stringify({ cmd: String(command), args: others, bytes: false, text: key }) + '\n' + args[key];
  }

  // The length in bytes of `text` as UTF-8 (a lone surrogate as U+FFFD),
  // counted character by character only when it is not all ASCII.
  const NOT_ASCII = /[^\x00-\x7f]/;
  function utf8Length(text) {
    if (!NOT_ASCII.test(text)) return text.length;
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if ((c & 0xfc00) === 0xd800 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        i++;
      } else bytes += 3;
    }
    return bytes;
  }

  // The body's length goes with it (the engine sends none), so that the
  // host holds a long body in memory of its size.
  function post(message) {
    const headers = { 'Vellanes-Body-Length': String(utf8Length(message)) };
    return fetch(CALL_ADDRESS, { method: 'POST', body: message, headers, cache: 'no-store' }).catch((e) =>
      Promise.reject('The call could not be sent: ' + String(e && e.message ? e.message : e)),
    );
  }

  function request(message) {
    return post(message)
      .then((response) => response.text())
      .then(readReply);
  }

  // A long answer whose text member is handed over as it arrives: the answer
  // resolves once its JSON line is read, with that member as the rest of the
  // response's bytes, to be read in order (async iteration of byte arrays).
  // The whole text then never exists at once in the page.
  function streamed(message) {
    return post(message).then(async (response) => {
      const reader = response.body.getReader();
      const parts = [];
      let marked = null; // known from the first byte
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return readReply(decode(parts));
        if (value.length === 0) continue;
        if (marked === null) marked = value[0] === 1;
        const end = marked ? value.indexOf(10) : -1;
        if (end < 0) {
          parts.push(value);
          continue;
        }
        parts.push(value.subarray(0, end));
        const header = JSON.parse(decode(parts).slice(1));
        header.value[header.key] = rest(value.subarray(end + 1), reader);
        return header.value;
      }
    });
  }

  // The bytes after an answer's JSON line, as an async iterable.
  function rest(first, reader) {
    return {
      [Symbol.asyncIterator]() {
        return {
          next() {
            const chunk = first;
            first = null;
            return chunk !== null && chunk.length > 0 ? Promise.resolve({ done: false, value: chunk }) : reader.read();
          },
          return() {
            return reader.cancel().then(() => ({ done: true, value: undefined }));
          },
        };
      },
    };
  }

  function decode(parts) {
    return new TextDecoder().decode(concat(parts));
  }

  function concat(parts) {
    if (parts.length === 1) return parts[0];
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length;
    }
    return all;
  }

  function invoke(command, args, options) {
    const key = options && options.rawText;
    if (typeof key === 'string' && args && typeof args === 'object' && typeof args[key] === 'string') {
      let message;
      try {
        message = withText(command, args, key);
      } catch (e) {
        return Promise.reject(String(e && e.message ? e.message : e));
      }
      return request(message);
    }
    let body;
    let bytes = false;
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      body = Array.from(args instanceof ArrayBuffer ? new Uint8Array(args) : args);
      bytes = true;
    } else {
      const plain = {};
      if (args && typeof args === 'object') {
        for (const key of Object.keys(args)) plain[key] = normalise(args[key]);
      }
      body = plain;
    }
    let message;
    try {
      message = JSON.stringify({ cmd: String(command), args: body, bytes });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    if (options && options.longAnswer && options.streamText) return streamed(message);
    if (options && options.longAnswer) return request(message);
    return handler.postMessage(message).then(readReply);
  }

  // A JSON text; or, for an answer that carries a text of its own (a
  // document), a mark, a JSON line and that text as it is.
  function readReply(reply) {
    if (reply.charCodeAt(0) === 1) {
      const end = reply.indexOf('\n');
      const header = JSON.parse(reply.slice(1, end));
      header.value[header.key] = reply.slice(end + 1);
      return header.value;
    }
    const answer = JSON.parse(reply);
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  function listen(event, callback) {
    const id = nextHandler++;
    listeners.set(id, callback);
    return invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: id }).then(
      () => () => unlisten(event, id),
      (error) => {
        listeners.delete(id);
        throw error;
      },
    );
  }

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
  }

  // Called by the host on the main loop.
  function deliver(id, event, payload) {
    const callback = listeners.get(id);
    if (!callback) return;
    try {
      callback({ event, id, payload });
    } catch (e) {
      console.error(e);
    }
  }

  Object.defineProperty(window, '__VELLANES__', {
    value: Object.freeze({ invoke, listen, unlisten, deliver, shell: 'vellanes' }),
    writable: false,
    configurable: false,
  });
})();
