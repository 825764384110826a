// The filled-in form as HTML and as plain text.

// As the editor page lays out its plain text: every text block on a line of
// its own (an empty one too), a hard break a line end. A list item holds its
// text blocks; one with bare text counts as a text block here.
const TEXT_BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'PRE', 'LI']);
// Elements whose children are blocks: their edges end a line that is open.
const CONTAINERS = new Set([
  'DIV', 'UL', 'OL', 'BLOCKQUOTE', 'TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'TD', 'TH', 'HR',
]);

export function isControl(element) {
  return element.matches('input.pv-pill, textarea.pv-pill, select.pv-pill');
}

// What the user chose or typed, as text: an option's text, not its id.
export function controlValue(element) {
  if (element.tagName === 'SELECT') {
    const option = element.selectedOptions[0];
    return option ? option.text : '';
  }
  return element.value;
}

// The value as nodes: line breaks of a text area become <br>.
function valueNodes(doc, text) {
  const nodes = [];
  text.split('\n').forEach((line, index) => {
    if (index > 0) nodes.push(doc.createElement('br'));
    if (line) nodes.push(doc.createTextNode(line));
  });
  return nodes;
}

// A copy of the form in which every pill is plain content: a control becomes
// its value, a computed date or title its text, each keeping its style.
export function filledCopy(form) {
  const copy = form.cloneNode(true);
  const doc = form.ownerDocument;
  const originals = Array.from(form.querySelectorAll('.pv-pill'));
  const copies = Array.from(copy.querySelectorAll('.pv-pill'));
  copies.forEach((pill, index) => {
    const original = originals[index];
    const text = isControl(original) ? controlValue(original) : original.textContent;
    const style = pill.getAttribute('style');
    const nodes = valueNodes(doc, text);
    if (style) {
      const span = doc.createElement('span');
      span.setAttribute('style', style);
      span.append(...nodes);
      pill.replaceWith(span);
    } else {
      pill.replaceWith(...nodes);
    }
  });
  return copy;
}

export function plainText(root) {
  const lines = [];
  let line = null;  // null: no line open
  const open = () => {
    if (line === null) line = '';
  };
  const close = (keepEmpty) => {
    if (line !== null && (keepEmpty || line !== '')) lines.push(line);
    line = null;
  };
  const visit = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      // Layout whitespace between blocks is no text.
      if (line === null && /^\s*$/.test(node.data)) return;
      open();
      line += node.data;
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    const tag = node.tagName;
    if (tag === 'BR') {
      open();
      lines.push(line);
      line = '';
      return;
    }
    const block = TEXT_BLOCKS.has(tag);
    const container = CONTAINERS.has(tag);
    if (block || container) close(false);
    if (block) open();
    for (const child of node.childNodes) visit(child);
    if (block) close(true);
    if (container) close(false);
  };
  for (const child of root.childNodes) visit(child);
  close(false);
  return lines.join('\n');
}

export function finalContent(form) {
  const copy = filledCopy(form);
  return { html: copy.innerHTML, text: plainText(copy) };
}
