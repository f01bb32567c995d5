import { describe, expect, it } from 'vitest';
import { mulberry32 } from '../../foundation/testing/seededRandom';
import { tokenizeMessageContent, type ContentToken } from './messageTokens';

const KEY = 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-AbCdE'; // 43 characters, like a real key
const ID11 = 'dQw4w9WgXcQ';
const SPOTIFY_ID = '4uLU6hMCjMI75M1A2tKUQC';

const text = (value: string): ContentToken => ({ type: 'text', value });
const br: ContentToken = { type: 'break' };
const link = (value: string): ContentToken => ({ type: 'link', value });

describe('tokenizeMessageContent', () => {
  const cases: { name: string; input: string; roles?: string[]; tokens: ContentToken[] }[] = [
    { name: 'empty text', input: '', tokens: [] },
    { name: 'plain line', input: 'hello there', tokens: [text('hello there')] },
    { name: 'blank line keeps two breaks', input: 'a\n\nb', tokens: [text('a'), br, br, text('b')] },
    { name: 'leading and trailing line feeds', input: '\nx\n', tokens: [br, text('x'), br] },
    { name: 'carriage return stays in the line', input: 'a\r\nb', tokens: [text('a\r'), br, text('b')] },
    { name: 'lone carriage return line', input: 'a\n\r\nb', tokens: [text('a'), br, text('\r'), br, text('b')] },
    // Mentions.
    {
      name: 'everyone with trailing punctuation',
      input: 'Hello @everyone!',
      tokens: [text('Hello '), { type: 'everyone_mention', value: '@everyone' }, text('!')],
    },
    { name: 'everyone after a word character', input: 'x@everyone', tokens: [text('x@everyone')] },
    { name: 'everyone followed by a word character', input: '@everyones', tokens: [text('@everyones')] },
    {
      name: 'everyone keeps its capitals',
      input: '@EVERYONE',
      tokens: [{ type: 'everyone_mention', value: '@EVERYONE' }],
    },
    {
      name: 'everyone after punctuation and before a hyphen',
      input: '(@Everyone-ish)',
      tokens: [text('('), { type: 'everyone_mention', value: '@Everyone' }, text('-ish)')],
    },
    {
      name: 'second @ after a word character stays text',
      input: '@everyone@everyone',
      tokens: [{ type: 'everyone_mention', value: '@everyone' }, text('@everyone')],
    },
    {
      name: 'public key mention',
      input: `hi @${KEY}, welcome`,
      tokens: [text('hi '), { type: 'mention', value: `@${KEY}` }, text(', welcome')],
    },
    {
      name: 'key mention at the start of a line',
      input: `a\n@${KEY}`,
      tokens: [text('a'), br, { type: 'mention', value: `@${KEY}` }],
    },
    { name: '31 key characters are not a key', input: `@${KEY.slice(0, 31)}`, tokens: [text(`@${KEY.slice(0, 31)}`)] },
    { name: 'lone @', input: 'a @ b @', roles: ['x'], tokens: [text('a @ b @')] },
    {
      name: 'longer role name first',
      input: '@game master hi',
      roles: ['Game', 'Game Master'],
      tokens: [{ type: 'role_mention', value: 'game master' }, text(' hi')],
    },
    {
      name: 'shorter role when the longer does not fit',
      input: '@Game on',
      roles: ['Game', 'Game Master'],
      tokens: [{ type: 'role_mention', value: 'Game' }, text(' on')],
    },
    { name: 'role name followed by a word character', input: '@Mods', roles: ['Mod'], tokens: [text('@Mods')] },
    {
      name: 'role name with pattern characters',
      input: 'ping @c++ (devs) and @a.b',
      roles: ['C++ (devs)', 'a.b'],
      tokens: [
        text('ping '),
        { type: 'role_mention', value: 'c++ (devs)' },
        text(' and '),
        { type: 'role_mention', value: 'a.b' },
      ],
    },
    { name: 'a dot in a role name is no wildcard', input: '@axb', roles: ['a.b'], tokens: [text('@axb')] },
    {
      name: 'key-like role name is a key mention',
      input: `@${'r'.repeat(32)}`,
      roles: ['r'.repeat(32)],
      tokens: [{ type: 'mention', value: `@${'r'.repeat(32)}` }],
    },
    {
      name: 'empty role names are left out',
      input: 'mail me @ home',
      roles: ['', 'Mod'],
      tokens: [text('mail me @ home')],
    },
    {
      name: 'role named everyone is the everyone mention',
      input: '@everyone',
      roles: ['everyone'],
      tokens: [{ type: 'everyone_mention', value: '@everyone' }],
    },
    // Links.
    { name: 'plain link', input: 'go https://x.com/a', tokens: [text('go '), link('https://x.com/a')] },
    { name: 'http alone is text', input: 'http:// hello', tokens: [text('http:// hello')] },
    { name: 'http scheme is case-sensitive', input: 'HTTPS://x.com', tokens: [text('HTTPS://x.com')] },
    {
      name: 'trailing full stop belongs to the URL',
      input: 'see https://x.com/a.png.',
      tokens: [text('see '), link('https://x.com/a.png.')],
    },
    {
      name: 'closing parenthesis belongs to the URL',
      input: '(https://x.com/a)',
      tokens: [text('('), link('https://x.com/a)')],
    },
    {
      name: 'URL stops at angle brackets and quotes',
      input: '<https://x.com/a>"https://y.org"',
      tokens: [text('<'), link('https://x.com/a'), text('>"'), link('https://y.org'), text('"')],
    },
    { name: 'image', input: 'https://x.com/a.png', tokens: [{ type: 'image', value: 'https://x.com/a.png' }] },
    {
      name: 'image with upper-case extension and query',
      input: 'https://x.com/a.PNG?x=1',
      tokens: [{ type: 'image', value: 'https://x.com/a.PNG?x=1' }],
    },
    { name: 'fragment after the extension', input: 'https://x.com/a.png#top', tokens: [link('https://x.com/a.png#top')] },
    { name: 'jpeg', input: 'http://x.com/p.jpeg', tokens: [{ type: 'image', value: 'http://x.com/p.jpeg' }] },
    { name: 'video', input: 'https://x.com/v.webm?dl=1', tokens: [{ type: 'video', value: 'https://x.com/v.webm?dl=1' }] },
    {
      name: 'youtube',
      input: `https://youtu.be/${ID11}`,
      tokens: [{ type: 'youtube', value: `https://youtu.be/${ID11}`, videoId: ID11 }],
    },
    {
      name: 'youtube with a ten-character id is a link',
      input: 'https://www.youtube.com/watch?v=dQw4w9WgXc',
      tokens: [link('https://www.youtube.com/watch?v=dQw4w9WgXc')],
    },
    {
      name: 'spotify',
      input: `https://open.spotify.com/track/${SPOTIFY_ID}`,
      tokens: [
        {
          type: 'spotify',
          value: `https://open.spotify.com/track/${SPOTIFY_ID}`,
          spotifyType: 'track',
          spotifyId: SPOTIFY_ID,
        },
      ],
    },
    {
      name: 'mentions are found before links',
      input: 'https://x.com/@everyone',
      tokens: [link('https://x.com/'), { type: 'everyone_mention', value: '@everyone' }],
    },
    {
      name: 'two links side by side with a line feed',
      input: 'https://a.io\nhttps://b.io',
      tokens: [link('https://a.io'), br, link('https://b.io')],
    },
    // Shortcodes.
    {
      name: 'two shortcodes written together',
      input: ':smile::wave:',
      tokens: [
        { type: 'custom_emoji', value: 'smile' },
        { type: 'custom_emoji', value: 'wave' },
      ],
    },
    { name: 'upper-case shortcode is text', input: ':Smile:', tokens: [text(':Smile:')] },
    {
      name: 'shortcode inside text',
      input: 'nice :party_parrot: work',
      tokens: [text('nice '), { type: 'custom_emoji', value: 'party_parrot' }, text(' work')],
    },
    { name: '33-character name is text', input: `:${'a'.repeat(33)}:`, tokens: [text(`:${'a'.repeat(33)}:`)] },
    {
      name: '32-character name',
      input: `:${'a'.repeat(32)}:`,
      tokens: [{ type: 'custom_emoji', value: 'a'.repeat(32) }],
    },
    {
      name: 'colons of a time are shared left to right',
      input: '12:30:45:ok:',
      tokens: [text('12'), { type: 'custom_emoji', value: '30' }, text('45'), { type: 'custom_emoji', value: 'ok' }],
    },
    { name: 'shortcode inside a URL stays in the URL', input: 'https://x.com/:a:', tokens: [link('https://x.com/:a:')] },
  ];

  it.each(cases)('$name', ({ input, roles, tokens }) => {
    expect(tokenizeMessageContent(input, roles ?? [])).toEqual(tokens);
  });

  it('gives the same result with a role list seen before and after another list', () => {
    const roles = ['Game', 'Game Master'];
    const first = tokenizeMessageContent('@game master', roles);
    tokenizeMessageContent('@mod', ['Mod']);
    expect(tokenizeMessageContent('@game master', [...roles])).toEqual(first);
    expect(tokenizeMessageContent('@game master', ['Game'])).toEqual([
      { type: 'role_mention', value: 'game' },
      text(' master'),
    ]);
  });
});

/** The text a token stands for; joined in order they give the message back. */
function sourceOf(token: ContentToken): string {
  switch (token.type) {
    case 'break':
      return '\n';
    case 'role_mention':
      return `@${token.value}`;
    case 'custom_emoji':
      return `:${token.value}:`;
    default:
      return token.value;
  }
}

describe('tokenizeMessageContent on random text', () => {
  const FRAGMENTS = [
    '@', '@everyone', '@EveryOne', `@${KEY}`, '@Mod', '@mods', '@Game Master', '@game', ':', ':a:',
    ':smile:', '::', 'http://', 'https://', 'x.com/a.png', '?q=1', '.', ')', '(', ' ', '\n', '\r\n',
    'a', 'Z', '_', '-', '/', '<', '"', 'youtu.be/', ID11, 'open.spotify.com/album/', SPOTIFY_ID,
    '👍', '🇫🇷', '\u200D', 'é', '\uD83D',
  ];
  const ROLE_SETS = [[], ['Mod', 'Game', 'Game Master'], ['', 'a.b', 'C++'], ['everyone', 'x']];

  it('never throws and gives the text back, with only well-formed text tokens', () => {
    const seed = 0x5eed1234;
    const random = mulberry32(seed);
    for (let run = 0; run < 2000; run++) {
      let input = '';
      const parts = Math.floor(random() * 24);
      for (let i = 0; i < parts; i++) input += FRAGMENTS[Math.floor(random() * FRAGMENTS.length)];
      const roles = ROLE_SETS[run % ROLE_SETS.length] ?? [];
      const tokens = tokenizeMessageContent(input, roles);
      const context = `seed ${seed}, run ${run}: ${JSON.stringify(input)}`;
      expect(tokens.map(sourceOf).join(''), context).toBe(input);
      const badText = tokens.filter((t) => t.type === 'text' && (t.value === '' || t.value.includes('\n')));
      expect(badText, context).toEqual([]);
    }
  });
});
