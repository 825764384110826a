// Bundles every page folder of web/ into one self-contained HTML file.
//
//   node build.mjs <output folder>
//
// A page folder is a folder of web/ holding `main.js` (the entry; it may
// import CSS, which is inlined too). Optional in the same folder:
//   body.html  markup put into <body> before the script
//   csp.json   extra Content-Security-Policy sources, e.g.
//              {"connect-src": ["http://127.0.0.1:*"]}
// A folder without main.js is skipped, so pages can be added one by one.
//
// The pages load nothing: the script and the styles are inlined, and the
// policy allows only that script (by its hash) and inline styles.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const root = dirname(fileURLToPath(import.meta.url));

// The names the program looks the pages up by.
const outputNames = { editor: 'index.html', form: 'input.html', realtime: 'realtime.html' };

// The Chromium of Qt 6.4's WebEngine.
const target = 'chrome102';

const baseCsp = {
  'default-src': ["'none'"],
  'style-src': ["'unsafe-inline'"],
  'img-src': ['data:', 'blob:'],
  'font-src': ['data:'],
  'base-uri': ["'none'"],
  'form-action': ["'none'"],
};

function fail(message) {
  console.error(`build.mjs: ${message}`);
  process.exit(1);
}

// Inlined text must not end its element early nor open an HTML comment
// inside it; both escapes mean the same in script and CSS strings.
function inlineSafe(text, element) {
  return text
    .replace(new RegExp(`</(${element})`, 'gi'), '<\\/$1')
    .replace(/<!--/g, '<\\!--');
}

function policy(scriptHash, extra) {
  const directives = structuredClone(baseCsp);
  directives['script-src'] = [`'sha256-${scriptHash}'`];
  for (const [name, sources] of Object.entries(extra)) {
    if (!Array.isArray(sources) || !sources.every((s) => typeof s === 'string')) {
      fail(`csp.json: "${name}" must be a list of texts`);
    }
    directives[name] = [...(directives[name] ?? []).filter((s) => s !== "'none'"), ...sources];
  }
  return Object.entries(directives)
    .map(([name, sources]) => `${name} ${sources.join(' ')}`)
    .join('; ');
}

async function buildPage(name, folder, outDir) {
  const result = await esbuild.build({
    entryPoints: [join(folder, 'main.js')],
    bundle: true,
    format: 'iife',
    target,
    platform: 'browser',
    minify: true,
    legalComments: 'eof',
    write: false,
    outdir: 'out',
    logLevel: 'warning',
  });
  const js = result.outputFiles.find((f) => f.path.endsWith('.js'));
  const css = result.outputFiles.find((f) => f.path.endsWith('.css'));
  const script = inlineSafe(js ? js.text : '', 'script');
  const style = css ? inlineSafe(css.text, 'style') : '';
  const bodyFile = join(folder, 'body.html');
  const body = existsSync(bodyFile) ? readFileSync(bodyFile, 'utf8') : '';
  const cspFile = join(folder, 'csp.json');
  let extra = {};
  if (existsSync(cspFile)) {
    try {
      extra = JSON.parse(readFileSync(cspFile, 'utf8'));
    } catch (error) {
      fail(`${cspFile}: ${error.message}`);
    }
  }
  const hash = createHash('sha256').update(script, 'utf8').digest('base64');
  const html =
    '<!DOCTYPE html>\n<html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${policy(hash, extra)}">` +
    `<title>${name}</title>` +
    (style ? `<style>${style}</style>` : '') +
    `</head><body>${body}<script>${script}</script></body></html>\n`;
  const output = join(outDir, outputNames[name] ?? `${name}.html`);
  // Written whole or not at all: the program never sees half a page.
  writeFileSync(`${output}.tmp`, html);
  renameSync(`${output}.tmp`, output);
  console.log(`page ${name} -> ${output} (${html.length} bytes)`);
}

const outDir = process.argv[2];
if (!outDir) fail('usage: node build.mjs <output folder>');
mkdirSync(outDir, { recursive: true });
const pages = readdirSync(root, { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && entry.name !== 'node_modules')
  .filter((entry) => existsSync(join(root, entry.name, 'main.js')))
  .map((entry) => entry.name)
  .sort();
try {
  for (const name of pages) await buildPage(name, join(root, name), outDir);
} catch (error) {
  fail(error.message);
}
