// Note HTML comes from shared notes: it is parsed in an inert document (no
// script runs, nothing loads) and only known markup, with only text
// styling, is carried over: a note cannot lay anything over the form. The
// page's content-security policy forbids inline script as well; this keeps
// handlers and script URLs out of the form even where a policy is missing.

// Dropped with everything inside them.
const REMOVED = new Set([
  'SCRIPT', 'STYLE', 'IFRAME', 'FRAME', 'FRAMESET', 'OBJECT', 'EMBED', 'APPLET', 'TEMPLATE',
  'NOSCRIPT', 'SVG', 'MATH', 'LINK', 'META', 'BASE', 'TITLE', 'HEAD', 'FORM', 'PORTAL', 'DIALOG',
]);

// Kept as they are (with filtered attributes); any other element is replaced
// by its children.
const KEPT = new Set([
  'P', 'BR', 'SPAN', 'STRONG', 'B', 'EM', 'I', 'U', 'S', 'STRIKE', 'DEL', 'INS', 'MARK', 'SUB', 'SUP',
  'SMALL', 'CODE', 'PRE', 'KBD', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI',
  'A', 'IMG', 'HR', 'DIV', 'TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'TD', 'TH', 'COLGROUP', 'COL',
  'FONT', 'INPUT', 'TEXTAREA', 'SELECT', 'OPTION', 'BUTTON', 'LABEL',
]);

const ATTRIBUTES = new Set([
  'class', 'style', 'href', 'src', 'alt', 'title', 'placeholder', 'value', 'type', 'colspan',
  'rowspan', 'target', 'rel', 'width', 'height', 'start', 'dir', 'align', 'color', 'face', 'size',
  'selected',
]);

// The text styling a note can carry (its marks, the editor's alignment,
// indent and line height), as the browser names the properties: nothing
// that places, sizes, hides or layers a box, and nothing that loads.
const STYLE_PROPERTIES = new Set([
  'color', 'background-color', 'font-size', 'font-weight', 'font-style', 'font-family',
  'text-decoration-line', 'text-decoration-style', 'text-decoration-color',
  'text-decoration-thickness', 'text-align', 'margin-left', 'line-height',
]);

const URL_ATTRIBUTES = new Set(['href', 'src']);

// What a browser would make of the address once it strips the characters it
// ignores: only these schemes (or none, a relative address) are kept.
function safeURL(value) {
  const cleaned = value.replace(/[\u0000-\u0020\u007f-\u009f]/g, '').toLowerCase();
  const scheme = /^([a-z][a-z0-9+.-]*):/.exec(cleaned);
  if (!scheme) return true;
  return ['http', 'https', 'mailto', 'tel', 'data', 'blob'].includes(scheme[1]) &&
    (scheme[1] !== 'data' || cleaned.startsWith('data:image/'));
}

// The element's style with only the text-styling properties, as the
// browser's own CSS parser read them; empty when none is left.
function keptStyle(element, target) {
  const source = element.style;
  const kept = target.createElement('span').style;
  for (let i = 0; i < source.length; i += 1) {
    const name = source[i];
    if (STYLE_PROPERTIES.has(name)) {
      kept.setProperty(name, source.getPropertyValue(name), source.getPropertyPriority(name));
    }
  }
  return kept.cssText;
}

// The attributes an element keeps, decided before any is set on the copy (an
// image in the live document starts loading as soon as it has a source).
function keptAttributes(element, target) {
  const tag = element.tagName.toUpperCase();
  const kept = [];
  for (const { name, value } of Array.from(element.attributes)) {
    const lower = name.toLowerCase();
    if (lower === 'type' && tag === 'INPUT') continue;
    if (!ATTRIBUTES.has(lower) && !/^data-[a-z0-9_.-]+$/.test(lower)) continue;
    if (URL_ATTRIBUTES.has(lower) && !safeURL(value)) continue;
    if (lower === 'style') {
      const style = keptStyle(element, target);
      if (style) kept.push(['style', style]);
      continue;
    }
    kept.push([lower, value]);
  }
  // No file pickers, buttons or hidden fields: an input is a text field.
  if (tag === 'INPUT') kept.push(['type', 'text']);
  return kept;
}

// A copy of the HTML's body as nodes of `target` document, made safe.
export function sanitizedFragment(html, target = document) {
  const parsed = new DOMParser().parseFromString(`<!DOCTYPE html><body>${html}`, 'text/html');
  const fragment = target.createDocumentFragment();
  copyChildren(parsed.body, fragment, target);
  return fragment;
}

// Recursive: the HTML parser caps the depth of what it builds (512 levels in
// Chromium), so this cannot exhaust the stack.
function copyChildren(from, to, target) {
  for (const child of Array.from(from.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) {
      to.appendChild(target.createTextNode(child.data));
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      const tag = child.tagName.toUpperCase();
      if (REMOVED.has(tag)) continue;
      if (!KEPT.has(tag)) {
        copyChildren(child, to, target);
        continue;
      }
      const copy = target.createElement(tag.toLowerCase());
      for (const [name, value] of keptAttributes(child, target)) {
        copy.setAttribute(name, value);
      }
      to.appendChild(copy);
      copyChildren(child, copy, target);
    }
  }
}
