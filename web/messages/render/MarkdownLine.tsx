// One line of a message drawn as Markdown (GitHub's extensions, hard line breaks). Raw HTML stays
// text, addresses are filtered, links ask before they open, and pictures come through the
// server's image proxy.

import { createContext, useContext, useMemo, type CSSProperties, type ReactNode } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkBreaks from 'remark-breaks';
import remarkGfm from 'remark-gfm';
import { ProxiedImage } from '../media/ProxiedImage';
import { COLOR, FONT_SIZE, MONOSPACE } from '../../ui';
import { filterMarkdownAddress, isOpenableLink, markdownImageSource } from './markdownAddress';
import { rehypeInlineParagraphs } from './rehypeInlineParagraphs';
import { remarkRawHtmlAsText } from './remarkRawHtmlAsText';

interface LineSettings {
  serverUrl: string;
  fontWeight: CSSProperties['fontWeight'];
  onOpenLink: (url: string) => void;
  /** False: a picture shows as a link to its address and is not fetched. */
  loadImages: boolean;
}

const LineContext = createContext<LineSettings>({
  serverUrl: '',
  fontWeight: undefined,
  onOpenLink: () => {},
  loadImages: true,
});
/** True inside a code block, where code is drawn by the block. */
const InCodeBlock = createContext(false);

const REMARK_PLUGINS = [remarkGfm, remarkBreaks, remarkRawHtmlAsText];
const REHYPE_PLUGINS = [rehypeInlineParagraphs];

function Paragraph({ children }: { children?: ReactNode }) {
  const { fontWeight } = useContext(LineContext);
  return <p style={{ margin: 0, fontSize: FONT_SIZE[3], fontWeight, userSelect: 'text', overflowWrap: 'anywhere' }}>{children}</p>;
}

function Code({ children }: { children?: ReactNode }) {
  const inBlock = useContext(InCodeBlock);
  if (inBlock) return <code>{children}</code>;
  return (
    <code
      style={{
        fontFamily: MONOSPACE,
        fontSize: FONT_SIZE[2],
        background: COLOR.raised,
        borderRadius: 4,
        padding: '1px 4px',
      }}
    >
      {children}
    </code>
  );
}

const CODE_BLOCK_STYLE: CSSProperties = {
  width: '100%',
  boxSizing: 'border-box',
  margin: '2px 0',
  padding: '8px 10px',
  borderRadius: 8,
  background: COLOR.raised,
  fontFamily: MONOSPACE,
  fontSize: FONT_SIZE[2],
  lineHeight: 1.45,
  whiteSpace: 'pre-wrap',
  overflowWrap: 'anywhere',
  userSelect: 'text',
};

function CodeBlock({ children }: { children?: ReactNode }) {
  return (
    <InCodeBlock.Provider value>
      <pre style={CODE_BLOCK_STYLE}>{children}</pre>
    </InCodeBlock.Provider>
  );
}

/**
 * A fenced code block of a message: all its lines in one block, as written. The language only
 * labels the block; the code is not coloured by it.
 */
export function FencedCodeBlock({ language, code }: { language: string; code: string }) {
  return (
    <pre data-code-block="" data-language={language || undefined} style={CODE_BLOCK_STYLE}>
      <code>{code}</code>
    </pre>
  );
}

function BlockQuote({ children }: { children?: ReactNode }) {
  return (
    <blockquote
      style={{
        margin: '2px 0',
        padding: '2px 8px 2px 10px',
        borderLeft: `3px solid ${COLOR.grey}`,
        borderRadius: 4,
        background: COLOR.raised,
      }}
    >
      {children}
    </blockquote>
  );
}

function Picture({ src, alt }: { src?: string | Blob; alt?: string }) {
  const { serverUrl, loadImages } = useContext(LineContext);
  const address = markdownImageSource(typeof src === 'string' ? src : null);
  if (address === null) return null;
  if (!loadImages) return <Link href={address}>{address}</Link>;
  return (
    <ProxiedImage
      serverUrl={serverUrl}
      imageUrl={address}
      alt={alt || 'Image'}
      style={{ maxWidth: '100%', maxHeight: 300, borderRadius: 5, objectFit: 'contain', verticalAlign: 'middle' }}
    />
  );
}

function Link({ href, children }: { href?: string; children?: ReactNode }) {
  const { fontWeight, onOpenLink } = useContext(LineContext);
  if (!isOpenableLink(href)) return <span style={{ color: COLOR.muted }}>{children}</span>;
  return (
    <span
      role="link"
      tabIndex={0}
      data-link-url={href}
      onClick={() => onOpenLink(href)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') onOpenLink(href);
      }}
      style={{ color: COLOR.link, textDecoration: 'underline', cursor: 'pointer', fontWeight }}
    >
      {children}
    </span>
  );
}

const COMPONENTS: Components = {
  p: Paragraph,
  strong: ({ children }) => <strong style={{ fontWeight: 700 }}>{children}</strong>,
  em: ({ children }) => <em style={{ fontStyle: 'italic' }}>{children}</em>,
  code: Code,
  pre: CodeBlock,
  blockquote: BlockQuote,
  img: Picture,
  a: Link,
};

export interface MarkdownLineProps extends Omit<LineSettings, 'loadImages'> {
  text: string;
  loadImages?: boolean;
}

/**
 * The spaces at the ends of a text, which Markdown drops from a paragraph but which part it from a
 * chip or word beside it. Leading spaces count only below four: four make the line code.
 */
function edgeSpaces(text: string): { lead: string; body: string; trail: string } {
  const trail = /[ \t]*$/.exec(text)![0];
  const rest = text.slice(0, text.length - trail.length);
  const leading = /^[ \t]*/.exec(rest)![0];
  const lead = leading.length < 4 ? leading : '';
  return { lead, body: rest.slice(lead.length), trail };
}

export function MarkdownLine({ text, serverUrl, fontWeight, onOpenLink, loadImages = true }: MarkdownLineProps) {
  const settings = useMemo(
    () => ({ serverUrl, fontWeight, onOpenLink, loadImages }),
    [serverUrl, fontWeight, onOpenLink, loadImages],
  );
  const { lead, body, trail } = edgeSpaces(text);
  return (
    <LineContext.Provider value={settings}>
      {/* Part of the message's flow of lines: a line of plain paragraph text wraps with what stands
          beside it; blocks (quotes, headings, lists) take lines of their own. */}
      <span
        data-markdown-line=""
        style={{ fontSize: FONT_SIZE[3], fontWeight, userSelect: 'text', overflowWrap: 'anywhere', minWidth: 0, maxWidth: '100%' }}
      >
        {lead && <span style={{ whiteSpace: 'pre-wrap' }}>{lead}</span>}
        <Markdown
          remarkPlugins={REMARK_PLUGINS}
          rehypePlugins={REHYPE_PLUGINS}
          urlTransform={filterMarkdownAddress}
          components={COMPONENTS}
        >
          {body}
        </Markdown>
        {trail && <span style={{ whiteSpace: 'pre-wrap' }}>{trail}</span>}
      </span>
    </LineContext.Provider>
  );
}
