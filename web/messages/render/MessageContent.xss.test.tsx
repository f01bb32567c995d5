// Hostile message texts rendered through the content view: nothing they carry may run, load
// from a dangerous address, or become an element of their own choosing.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { useAppStore } from '../../foundation/store/appStore';
import { fakeWorld, SERVER, settle } from '../testing/contentTestKit';
import { MessageContent } from './MessageContent';

declare global {
  interface Window {
    __xssRan?: boolean;
  }
}

const RUN = 'window.__xssRan=true';

const CORPUS: string[] = [
  `<script>${RUN}</script>`,
  `<img src=x onerror="${RUN}">`,
  `<img src="javascript:${RUN}">`,
  `<svg onload="${RUN}"><circle r=1 /></svg>`,
  `<iframe src="javascript:${RUN}"></iframe>`,
  `<iframe srcdoc="<script>${RUN}</script>"></iframe>`,
  `<object data="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg=="></object>`,
  `<embed src="javascript:${RUN}">`,
  `<a href="javascript:${RUN}">click</a>`,
  `<body onload="${RUN}">`,
  `<details open ontoggle="${RUN}">`,
  `<math><mtext><table><mglyph><style><img src=x onerror="${RUN}">`,
  `<form action="javascript:${RUN}"><button>go</button></form>`,
  `<input autofocus onfocus="${RUN}">`,
  `<video><source onerror="${RUN}"></video>`,
  `<marquee onstart="${RUN}">x</marquee>`,
  `<meta http-equiv="refresh" content="0;url=javascript:${RUN}">`,
  `<base href="javascript:${RUN}//">`,
  `<link rel=stylesheet href="javascript:${RUN}">`,
  `<style>@import 'javascript:${RUN}';</style>`,
  `<div style="background:url(javascript:${RUN})">x</div>`,
  `[click](javascript:${RUN})`,
  `[click](JaVaScRiPt:${RUN})`,
  `[click](vbscript:msgbox(1))`,
  `[click](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)`,
  `[click](jav&#x09;ascript:${RUN})`,
  `[click](&#106;avascript:${RUN})`,
  `[click](  javascript:${RUN}  )`,
  `[click][ref] [ref]: javascript:${RUN}`,
  `<javascript:${RUN}>`,
  `![x](javascript:${RUN})`,
  `![x](data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+)`,
  `![x](vbscript:msgbox)`,
  `![x](//evil.test/track.png)`,
  `![x](/uploads/media/../../me)`,
  `![x "t" onerror=${RUN}](HTTPS://pics.test/a.png)`,
  `**<img src=x onerror=${RUN}>**`,
  `> <script>${RUN}</script>`,
  '`<script>x</script>`',
  '```<img src=x onerror=alert(1)>```',
  `# <svg onload=${RUN}>`,
  `| a | b |\\n|---|---|\\n| <img src=x onerror=${RUN}> | c |`,
  `- [ ] <a href=javascript:${RUN}>task</a>`,
  `[^1] [^1]: <script>${RUN}</script>`,
  `www.evil.test/"onmouseover="${RUN}`,
  `https://evil.test/"><script>${RUN}</script>`,
  `https://evil.test/a.png"onerror="${RUN}`,
  `https://evil.test/x.png?"><img src=x onerror=${RUN}>`,
  `@everyone"><img src=x onerror=${RUN}>`,
  `:party:"><img src=x onerror=${RUN}>`,
  `data:text/html,<script>${RUN}</script>`,
  `javascript:${RUN}`,
  `&lt;script&gt;${RUN}&lt;/script&gt;`,
  `\\<script>${RUN}</script>`,
  `<!--><img src=x onerror=${RUN}>-->`,
  `<![CDATA[<img src=x onerror=${RUN}>]]>`,
  `<?xml version="1.0"?><x onload="${RUN}"/>`,
];

/** Elements the view itself may draw; everything else must come from nowhere. */
const OWN_ELEMENTS = new Set([
  'div', 'span', 'p', 'strong', 'em', 'code', 'pre', 'blockquote', 'img', 'button', 'svg', 'path',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'del', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
  'br', 'hr', 'sup', 'section', 'style',
]);

const URL_ATTRIBUTES = ['href', 'src', 'srcset', 'action', 'formaction', 'xlink:href', 'poster', 'background', 'data', 'srcdoc'];

/** What an address attribute starts with, ignoring case, spaces and control characters. */
function scheme(value: string): string {
  return value.replace(/[\u0000-\u0020]/g, '').toLowerCase();
}

const view = useTestRoot();

beforeEach(() => {
  resetStore();
  fakeWorld();
  useAppStore.getState().setCustomEmojis(SERVER, '1', [{ name: 'party', url: '/emojis/party.png' }]);
  window.__xssRan = false;
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetApiClientForTests();
});

describe('hostile message texts', () => {
  it.each(CORPUS.map((text) => [text.replace(/\\n/g, '\n')]))('%j renders inert', async (text) => {
    view.render(<MessageContent content={text} serverUrl={SERVER} identity={{ publicKey: 'M'.repeat(43), username: 'me' }} />);
    await settle(5);
    const elements = [...document.body.querySelectorAll('*')].filter((e) => e !== view.container && view.container.contains(e) || e.closest('[role="dialog"]'));

    expect(window.__xssRan).toBe(false);
    for (const element of elements) {
      const tag = element.tagName.toLowerCase();
      expect(OWN_ELEMENTS.has(tag) || (tag === 'input' && element.getAttribute('type') === 'checkbox'), `<${tag}> in ${text}`).toBe(true);
      if (tag === 'svg' || tag === 'path') expect(element.closest('svg')?.classList.contains('tabler-icon')).toBe(true);
      if (tag === 'style') expect(element.textContent).toMatch(/^@keyframes vostral-media-spin/);
      for (const attribute of element.getAttributeNames()) {
        expect(attribute.startsWith('on'), `${attribute} on <${tag}>`).toBe(false);
        if (URL_ATTRIBUTES.includes(attribute)) {
          const value = scheme(element.getAttribute(attribute) ?? '');
          expect(value.startsWith('javascript:') || value.startsWith('vbscript:') || value.startsWith('data:'), `${attribute}=${value}`).toBe(false);
        }
      }
      if (tag === 'img') {
        const src = element.getAttribute('src');
        // Pictures come from the server (emojis), or as object URLs of fetched bodies.
        expect(src === null || src.startsWith('blob:') || src.startsWith(`${SERVER}/`), `img src ${src}`).toBe(true);
      }
      const style = element.getAttribute('style') ?? '';
      expect(style).not.toMatch(/javascript:|url\(/i);
    }
  });

  it('raw HTML shows as its own text', async () => {
    view.render(<MessageContent content="<script>alert(1)</script>" serverUrl={SERVER} identity={{ publicKey: 'M'.repeat(43), username: 'me' }} />);
    await settle(2);
    expect(view.container.querySelector('script')).toBeNull();
    expect(view.container.textContent).toContain('<script>alert(1)</script>');
  });
});
