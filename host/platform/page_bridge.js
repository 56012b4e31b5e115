// The page's side of the command bridge, injected by the host before any
// page script: the frozen `window.lumenoHost` with `invoke` and `listen`.
// Calls and answers take the form host/bridge_message.h describes: text
// arguments, and a text answer, travel after a JSON header unescaped. A call
// is posted as an array, the header and then the texts in pieces, which the
// host joins: joining megabytes of text here would copy them once more in
// the page. An error answer rejects with exactly the host's error text.
// The host replies to every message at once: with the answer when it has
// one, or else with a ticket number; once the answer is ready it calls
// __lumenoHostAnswerReady with the ticket, and the page posts the ticket to
// collect the answer (the host's on_message says why).
(() => {
  const channel = window.webkit.messageHandlers.lumenoHost;
  const listeners = new Map();
  // Tickets awaited, and tickets announced before their wait began.
  const awaited = new Map();
  const announced = new Set();
  const answerReady = (ticket) =>
    new Promise((resolve) => {
      if (announced.delete(ticket)) resolve();
      else awaited.set(ticket, resolve);
    });
  const announce = (ticket) => {
    const resolve = awaited.get(ticket);
    if (!resolve) return void announced.add(ticket);
    awaited.delete(ticket);
    resolve();
  };
  // The web view hands many short strings to the host faster than one long
  // one: a 10,000-item snapshot call (12 million code units) took ~680 ms in
  // pieces of this size against ~750 ms whole in the running app. The host
  // converts each piece to UTF-8 on its own, so a surrogate pair is never
  // cut.
  const PIECE_UNITS = 32768;
  const pushPieces = (pieces, text) => {
    for (let start = 0; start < text.length; ) {
      let end = Math.min(start + PIECE_UNITS, text.length);
      if (end < text.length && (text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end -= 1;
      pieces.push(text.slice(start, end));
      start = end;
    }
  };
  const invoke = async (command, args = {}) => {
    const others = {};
    const texts = [];
    const pieces = [];
    for (const [key, value] of Object.entries(args)) {
      if (typeof value === "string") {
        // A lone surrogate half has no UTF-8 form: it goes as U+FFFD, one
        // code unit like the half it stands for, as a web form sends it.
        const text = value.toWellFormed();
        texts.push([key, text.length]);
        pushPieces(pieces, text);
      } else {
        others[key] = value;
      }
    }
    let reply = await channel.postMessage([JSON.stringify({ command, args: others, texts }), ...pieces]);
    if (typeof reply === "number") {
      await answerReady(reply);
      reply = await channel.postMessage(reply);
    }
    const cut = reply.indexOf("\n");
    const answer = JSON.parse(cut < 0 ? reply : reply.slice(0, cut));
    if (Object.prototype.hasOwnProperty.call(answer, "error")) throw new Error(answer.error);
    return cut < 0 ? answer.ok : reply.slice(cut + 1);
  };
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(event).add(entry);
    return () => { listeners.get(event)?.delete(entry); };
  };
  const emit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try { handler(payload); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, "__lumenoHostEmit", { value: emit });
  Object.defineProperty(window, "__lumenoHostAnswerReady", { value: announce });
  Object.defineProperty(window, "lumenoHost", { value: Object.freeze({ invoke, listen }), enumerable: true });
})();
