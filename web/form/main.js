// The variable form: shows the form HTML of a note, lets the user fill in its
// controls and sends the filled-in note back to the program.
import './form.css';
import { finalContent, isControl } from './content.js';
import { sanitizedFragment } from './sanitize.js';

const form = document.getElementById('form');
const copyButton = document.getElementById('copy');
// One confirmation per form: a double click or a repeated shortcut must not
// paste twice.
let confirmed = false;

function controls() {
  return Array.from(form.querySelectorAll('.pv-pill')).filter(isControl);
}

// The stops of Tab: the controls in document order, then the button.
function tabStops() {
  return [...controls(), copyButton];
}

function focusFirst() {
  const first = tabStops()[0];
  first.focus();
}

// Takes the JSON text of {"html": ...}; throws on anything else, so that the
// program's script call reports the failure.
window.loadHTML = (jsonText) => {
  const payload = JSON.parse(jsonText);
  if (payload === null || typeof payload !== 'object' || typeof payload.html !== 'string') {
    throw new TypeError('loadHTML expects the JSON text of an object with a text "html"');
  }
  form.replaceChildren(sanitizedFragment(payload.html));
  confirmed = false;
  form.scrollTop = 0;
  focusFirst();
  return true;
};

window.getFinalContent = () => finalContent(form);

function confirmForm() {
  if (confirmed) return;
  const handler = window.webkit?.messageHandlers?.copyHandler;
  if (!handler) return;
  confirmed = true;
  handler.postMessage(finalContent(form));
}

copyButton.addEventListener('click', confirmForm);

// The note's links and leftover chips are content, not controls: a click
// must not take the page away or submit anything.
form.addEventListener('click', (event) => {
  if (event.target instanceof Element && event.target.closest('a, button')) event.preventDefault();
});

document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    confirmForm();
    return;
  }
  if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    const stops = tabStops();
    const at = stops.indexOf(document.activeElement);
    const step = event.shiftKey ? -1 : 1;
    const next = at < 0 ? (event.shiftKey ? stops.length - 1 : 0)
      : (at + step + stops.length) % stops.length;
    stops[next].focus();
  }
});

// The window may get the focus after the form arrived: give it to the first
// control unless the user already chose one.
window.addEventListener('focus', () => {
  if (!form.contains(document.activeElement) && document.activeElement !== copyButton) {
    focusFirst();
  }
});

focusFirst();
