// A line of a message that Markdown reads as plain paragraph text stays inline, so that it wraps
// word by word with the chips and words beside it instead of starting a box of its own.

interface Node {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  children?: Node[];
}

/**
 * When every element at the top of the tree is a paragraph, puts the paragraphs' contents in
 * their place (a line break between two paragraphs). A tree with any other block is left alone.
 */
export function inlineParagraphs(tree: Node): void {
  const top = tree.children ?? [];
  const elements = top.filter((node) => node.type === 'element');
  if (elements.length === 0 || elements.some((node) => node.tagName !== 'p')) return;
  const inline: Node[] = [];
  let paragraphs = 0;
  for (const node of top) {
    if (node.type === 'element') {
      if (paragraphs++ > 0) inline.push({ type: 'element', tagName: 'br', properties: {}, children: [] });
      inline.push(...(node.children ?? []));
    } else if (node.type !== 'text' || (node.value ?? '').trim() !== '') {
      inline.push(node);
    }
  }
  tree.children = inline;
}

/** The HTML tree's plugin form of `inlineParagraphs`. */
export function rehypeInlineParagraphs() {
  return (tree: Node) => inlineParagraphs(tree);
}
