// The editor's schema: the node and mark vocabulary of a note's content
// document.
import { Extension, Node, isValidCSSStyleValue } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { TextStyleKit } from '@tiptap/extension-text-style';
import TextAlign from '@tiptap/extension-text-align';
import Image from '@tiptap/extension-image';

// A variable chip. The variable form finds it in the HTML by its data-id,
// so the button carries the id and the title only, never the chip's data.
export const CustomButton = Node.create({
  name: 'customButton',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: false,

  addAttributes() {
    return {
      id: { default: '', rendered: false },
      title: { default: '', rendered: false },
      class: { default: 'custom-button', rendered: false },
      data: { default: null, rendered: false },
    };
  },

  renderHTML({ node }) {
    const id = typeof node.attrs.id === 'string' ? node.attrs.id : '';
    const title = typeof node.attrs.title === 'string' ? node.attrs.title : '';
    return ['button', { class: 'custom-button', 'data-id': id }, title];
  },

  renderText({ node }) {
    return typeof node.attrs.title === 'string' ? node.attrs.title : '';
  },
});

// "fontWeight" of the textStyle mark, beside the kit's colour, size and family.
export const FontWeight = Extension.create({
  name: 'fontWeight',
  addGlobalAttributes() {
    return [
      {
        types: ['textStyle'],
        attributes: {
          fontWeight: {
            default: null,
            parseHTML: (element) => element.style.fontWeight || null,
            renderHTML: (attributes) =>
              isValidCSSStyleValue(attributes.fontWeight)
                ? { style: `font-weight: ${attributes.fontWeight}` }
                : {},
          },
        },
      },
    ];
  },
});

// A block's "indent" level, kept as the document's text ("0", "1", ...).
export const Indent = Extension.create({
  name: 'indent',
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading'],
        attributes: {
          indent: {
            default: '0',
            parseHTML: (element) => element.getAttribute('data-indent') ?? '0',
            renderHTML: (attributes) => {
              const level = /^\d{1,3}$/.test(String(attributes.indent)) ? Number(attributes.indent) : 0;
              return level > 0 ? { 'data-indent': String(level), style: `margin-left: ${level * 40}px` } : {};
            },
          },
        },
      },
    ];
  },
});

export const extensions = [
  StarterKit.configure({
    undoRedo: false,
    dropcursor: false,
    gapcursor: false,
    trailingNode: false,
    link: { openOnClick: false, autolink: false, linkOnPaste: false },
  }),
  TextStyleKit,
  FontWeight,
  TextAlign.configure({ types: ['heading', 'paragraph'] }),
  Indent,
  // Inline, so an image inside a paragraph stays there; one at block level
  // is wrapped in a paragraph.
  Image.configure({ inline: true }),
  CustomButton,
];
