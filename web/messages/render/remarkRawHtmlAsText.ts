// Raw HTML written in a message is shown as the text it is, never interpreted.

interface Node {
  type: string;
  value?: string;
  children?: Node[];
}

/** Parents whose children are blocks: HTML there becomes a paragraph holding its text. */
const FLOW_PARENTS = new Set(['root', 'blockquote', 'listItem', 'footnoteDefinition']);

/** Turns every "html" node of a Markdown tree into text, in place. */
export function rawHtmlToText(tree: Node): void {
  const visit = (parent: Node) => {
    const children = parent.children;
    if (!children) return;
    for (let i = 0; i < children.length; i++) {
      const child = children[i]!;
      if (child.type === 'html') {
        const text: Node = { type: 'text', value: child.value ?? '' };
        children[i] = FLOW_PARENTS.has(parent.type) ? { type: 'paragraph', children: [text] } : text;
      } else {
        visit(child);
      }
    }
  };
  visit(tree);
}

/** The Markdown parser's plugin form of `rawHtmlToText`. */
export function remarkRawHtmlAsText() {
  return (tree: Node) => rawHtmlToText(tree);
}
