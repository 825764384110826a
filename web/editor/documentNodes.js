// Turns a note's content document (JSON) into a valid document of the
// editor's schema. The editor would drop a whole document over one node it
// does not know, so unknown nodes give way to their text and children,
// unknown marks are left off, and misplaced nodes are wrapped or lifted to
// where the schema takes them.
import { Fragment } from '@tiptap/pm/model';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function documentFromJSON(schema, json) {
  if (!isObject(json)) throw new TypeError('the content is not a document object');
  const allowed = new Map();
  const allowedTypes = (type) => {
    if (!allowed.has(type)) {
      const types = new Set();
      const seen = new Set();
      const stack = [type.contentMatch];
      while (stack.length) {
        const match = stack.pop();
        if (seen.has(match)) continue;
        seen.add(match);
        for (let i = 0; i < match.edgeCount; i++) {
          const edge = match.edge(i);
          types.add(edge.type);
          stack.push(edge.next);
        }
      }
      allowed.set(type, types);
    }
    return allowed.get(type);
  };

  const marksOf = (node) => {
    if (!Array.isArray(node.marks)) return [];
    let set = [];
    for (const mark of node.marks) {
      if (!isObject(mark) || typeof mark.type !== 'string') continue;
      const type = schema.marks[mark.type];
      if (!type) continue;
      try {
        set = type.create(isObject(mark.attrs) ? mark.attrs : null).addToSet(set);
      } catch {
        // A mark whose attributes the schema refuses styles nothing.
      }
    }
    return set;
  };

  const withMarks = (node, marks) => {
    let set = node.marks;
    for (const mark of marks) set = mark.addToSet(set);
    return node.mark(set);
  };

  // The inline content of a block that has to become inline.
  const inlineOf = (node) => {
    if (node.isInline) return [node];
    const out = [];
    let previousBlock = false;
    node.content.forEach((child) => {
      if (!child.isInline && previousBlock && out.length) out.push(schema.nodes.hardBreak.create());
      out.push(...inlineOf(child));
      previousBlock = !child.isInline;
    });
    return out;
  };

  const fitInline = (type, children) => {
    const inline = [];
    for (const child of children) {
      if (child.isInline) {
        inline.push(child);
      } else {
        const flat = inlineOf(child);
        if (inline.length && flat.length) inline.push(schema.nodes.hardBreak.create());
        inline.push(...flat);
      }
    }
    const types = allowedTypes(type);
    return inline.flatMap((node) => {
      const kept = node.mark(node.marks.filter((mark) => type.allowsMarkType(mark.type)));
      if (types.has(kept.type)) return [kept];
      // A code block takes bare text only.
      const text = kept.isText ? kept.text : kept.type.spec.leafText?.(kept) ?? '';
      return text && types.has(schema.nodes.text) ? [schema.text(text)] : [];
    });
  };

  const place = (container, node) => {
    if (allowedTypes(container).has(node.type)) return [node];
    const wrapping = container.contentMatch.findWrapping(node.type);
    if (wrapping) {
      let wrapped = node;
      for (let i = wrapping.length - 1; i >= 0 && wrapped; i--) {
        wrapped = wrapping[i].createAndFill(null, wrapped);
      }
      if (wrapped) return [wrapped];
    }
    const children = [];
    node.content.forEach((child) => children.push(child));
    return fitBlocks(container, children);
  };

  const fitBlocks = (container, children) => {
    const out = [];
    let run = [];
    const flush = () => {
      if (!run.length) return;
      const paragraph = schema.nodes.paragraph;
      out.push(...place(container, paragraph.create(null, fitInline(paragraph, run))));
      run = [];
    };
    for (const child of children) {
      if (child.isInline) {
        run.push(child);
      } else {
        flush();
        out.push(...place(container, child));
      }
    }
    flush();
    return out;
  };

  const fit = (type, children) =>
    Fragment.from(type.inlineContent ? fitInline(type, children) : fitBlocks(type, children));

  const convert = (json) => {
    if (!isObject(json)) return [];
    const marks = marksOf(json);
    if (json.type === 'text') {
      return typeof json.text === 'string' && json.text ? [schema.text(json.text, marks)] : [];
    }
    const children = Array.isArray(json.content) ? json.content.flatMap(convert) : [];
    const type = typeof json.type === 'string' && json.type !== 'doc' ? schema.nodes[json.type] : null;
    if (type && type !== schema.nodes.text) {
      try {
        const attrs = isObject(json.attrs) ? json.attrs : null;
        const content = type.isLeaf ? Fragment.empty : fit(type, children);
        const nodeMarks = type.isInline ? marks : [];
        const node = type.validContent(content)
          ? type.create(attrs, content, nodeMarks)
          : type.createAndFill(attrs, content, nodeMarks);
        if (node) return [node];
      } catch {
        // Attributes the schema refuses: keep the text as for an unknown node.
      }
    }
    const kept = typeof json.text === 'string' && json.text ? [schema.text(json.text), ...children] : children;
    return kept.map((node) => (node.isInline ? withMarks(node, marks) : node));
  };

  const doc = schema.nodes.doc;
  const children =
    json.type === 'doc' ? (Array.isArray(json.content) ? json.content.flatMap(convert) : []) : convert(json);
  const content = fit(doc, children);
  return doc.validContent(content) ? doc.create(null, content) : doc.createAndFill(null, content);
}

// The text a user expects pasted into a plain-text field: each paragraph,
// heading and list item on its own line, chips as their titles.
export function documentPlainText(doc) {
  return doc.textBetween(0, doc.content.size, '\n', (node) => {
    if (node.type.name === 'hardBreak') return '\n';
    if (node.type.name === 'customButton') return typeof node.attrs.title === 'string' ? node.attrs.title : '';
    return '';
  });
}
