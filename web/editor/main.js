// The hidden editor page: the program hands it a note's content document and
// reads it back as HTML and as plain text, in three calls or in one.
import { Editor } from '@tiptap/core';
import { extensions } from './extensions.js';
import { documentFromJSON, documentPlainText } from './documentNodes.js';

const editor = new Editor({
  // Headless: the page is never shown, and a mounted view would render
  // every note (and try to fetch its images) for nothing.
  element: null,
  extensions,
  editable: false,
  injectCSS: false,
  content: { type: 'doc', content: [{ type: 'paragraph' }] },
});

window.setEditorContent = (jsonText) => {
  if (typeof jsonText !== 'string') throw new TypeError('setEditorContent takes the document as JSON text');
  let json;
  try {
    json = JSON.parse(jsonText);
  } catch (error) {
    throw new SyntaxError(`the content is not valid JSON: ${error.message}`);
  }
  const doc = documentFromJSON(editor.schema, json);
  const { state } = editor;
  editor.view.dispatch(state.tr.replaceWith(0, state.doc.content.size, doc.content));
};

window.getEditorHTMLContent = () => editor.getHTML();

window.getEditorPlainTextContent = () => documentPlainText(editor.state.doc);

// One call for the three above: each call is a round trip to the page's
// process, which the paste waits for.
window.renderEditorContent = (jsonText) => {
  window.setEditorContent(jsonText);
  return { html: window.getEditorHTMLContent(), text: window.getEditorPlainTextContent() };
};
