// The page's side of the command bridge, injected by the host before any
// page script: the frozen `window.lumenoHost` with `invoke` and `listen`.
// Calls and answers take the form host/bridge_message.h describes: text
// arguments, and a text answer, travel after a JSON header unescaped. A call
// is posted as an array, the header and then each text, which the host
// joins: joining megabytes of text here would copy them once more in the
// page. An error answer rejects with exactly the host's error text.
(() => {
  const channel = window.webkit.messageHandlers.lumenoHost;
  const listeners = new Map();
  const invoke = async (command, args = {}) => {
    const others = {};
    const texts = [];
    const values = [];
    for (const [key, value] of Object.entries(args)) {
      if (typeof value === "string") {
        // A lone surrogate half has no UTF-8 form: it goes as U+FFFD, one
        // code unit like the half it stands for, as a web form sends it.
        const text = value.toWellFormed();
        texts.push([key, text.length]);
        values.push(text);
      } else {
        others[key] = value;
      }
    }
    const reply = await channel.postMessage([JSON.stringify({ command, args: others, texts }), ...values]);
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
  Object.defineProperty(window, "lumenoHost", { value: Object.freeze({ invoke, listen }), enumerable: true });
})();
