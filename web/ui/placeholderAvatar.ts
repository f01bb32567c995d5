// The picture of a sender who has none: a plain grey figure, drawn in the page so no request is
// made for it.

const SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">' +
  '<rect width="100" height="100" fill="#4a4d57"/>' +
  '<circle cx="50" cy="38" r="18" fill="#9ca3af"/>' +
  '<path d="M16 92c4-20 18-30 34-30s30 10 34 30z" fill="#9ca3af"/>' +
  '</svg>';

export const PLACEHOLDER_AVATAR = `data:image/svg+xml,${encodeURIComponent(SVG)}`;
