// Injected at document start into the top frame of local pages only. The token below is
// generated per run and lives only in this closure: a frame of another origin can post to the
// message handler, but without the token the host treats it as a remote caller.
(function () {
  'use strict';
  if (window.top !== window || window.location.protocol !== '@SCHEME@:') return;
  const token = '@TOKEN@';
  const label = '@LABEL@';
  // True only when the program was started for automated tests (--automation); the page then
  // offers its test hooks to the WebDriver session.
  const automation = @AUTOMATION@;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vostral;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);

  function encodeBytes(args) {
    const view = args instanceof ArrayBuffer ? new Uint8Array(args)
      : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return Array.from(view);
  }

  // The host answers every call with a JSON envelope, {"ok":true,"value":...} or
  // {"ok":false,"error":"..."}, and hands it over as the post's error text, which WebKit passes
  // through as plain text (a reply value would be serialised through the JavaScript engine on
  // both sides). Anything else, such as WebKit's own text when a call is lost, rejects with that
  // text.
  function settle(replyText) {
    let reply = null;
    try {
      reply = JSON.parse(replyText);
    } catch (error) {
      reply = null;
    }
    if (reply === null || typeof reply !== 'object' || typeof reply.ok !== 'boolean') throw String(replyText);
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  function invoke(command, args) {
    const message = { token: token, cmd: String(command) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.bytes = encodeBytes(args);
    else message.args = args === undefined ? {} : args;
    let text;
    try {
      text = JSON.stringify(message);
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(text).then(settle, function (failure) {
      return settle(failure && typeof failure.message === 'string' ? failure.message : failure);
    });
  }

  // Drag regions are the shell's own behaviour, not a page command: they work in every window,
  // the splash included, whatever the window's command grants.
  function shellAction(action) {
    post(JSON.stringify({ token: token, shell: action })).catch(function () {});
  }

  Object.defineProperty(window, '__VOSTRAL__', {
    value: Object.freeze({ invoke: invoke, windowLabel: label, automation: automation }),
    writable: false,
    enumerable: false,
    configurable: false,
  });

  // Window behaviour for every local top-frame page: drag regions for the frameless windows,
  // and links that leave the application open in the desktop's handler.
  const INTERACTIVE = 'a[href], button, input, select, textarea, label, [contenteditable=""], [contenteditable="true"], [role="button"]';

  // Mouse-down in an element marked with the drag-region attribute moves the window; a
  // double-click toggles maximize. Controls inside a title bar keep their own clicks.
  function dragRegionOf(target) {
    for (let node = target; node && node.nodeType === 1; node = node.parentElement) {
      if (node.hasAttribute('data-vostral-drag-region')) {
        return node.getAttribute('data-vostral-drag-region') === 'false' ? null : node;
      }
      if (node.matches(INTERACTIVE)) return null;
    }
    return null;
  }
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || !dragRegionOf(event.target)) return;
    event.preventDefault();
    if (event.detail === 2) shellAction('toggle-maximize');
    else if (event.detail === 1) shellAction('drag');
  });

  // Links with target "_blank" to web, mail or telephone addresses go to the system's handler.
  const EXTERNAL = /^(https?:\/\/|mailto:|tel:)/;
  function onClick(event) {
    let node = event.target;
    while (node && node.nodeType === 1 && node.tagName !== 'A') node = node.parentElement;
    if (!node || node.nodeType !== 1) return;
    const href = node.href;
    if (href && EXTERNAL.test(href) && node.target === '_blank') {
      event.preventDefault();
      invoke('plugin:shell|open', { path: href }).catch(function () {});
    }
  }
  function listen() { if (document.body) document.body.addEventListener('click', onClick); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', listen, { once: true });
  else listen();
})();
