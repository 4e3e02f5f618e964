// Puts the live view's page script together as a C++ header: the ES modules
// of view/page (page.js and what it imports, the pinned npm packages of
// view/rom included) bundled by esbuild into one script, LUMIVANE_PAGE_JS,
// which view/page/index.html carries inline.
//
// Each module first has its free names checked: a name that a module neither
// declares nor imports must be a browser's own (window, fetch, ...); one that
// only another module declares fails the build, with where it is read.
// tables.js alone reads LUMIVANE_..._JS, the C++ tables' macros, which stay in
// the bundle as names and become the compiler's to put in.
//
//   node scripts/page-script.mjs BUNDLER_DIR ROM_PACKAGE_DIR PAGE_DIR OUTPUT_HEADER
//   node scripts/page-script.mjs BUNDLER_DIR --check MODULE...   (the check alone)
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';

const [bundlerDir, ...rest] = process.argv.slice(2);
if (!bundlerDir || rest.length < 2) {
  console.error('usage: node page-script.mjs BUNDLER_DIR ROM_PACKAGE_DIR PAGE_DIR OUTPUT_HEADER\n' +
    '       node page-script.mjs BUNDLER_DIR --check MODULE...');
  process.exit(2);
}
// The bundler's packages come from its own pinned folder, wherever this runs.
const bundlerRequire = createRequire(resolve(bundlerDir, 'package.json'));
const load = async (name) => import(bundlerRequire.resolve(name));
const { parse } = await load('acorn');
const { analyze } = await load('eslint-scope');
const { default: globals } = await load('globals');

// Window's properties whose names a script would sooner give its own
// variable: read undeclared, they are a slip, not the browser's.
const CONFUSABLE = new Set(['name', 'status', 'length', 'origin', 'top', 'parent', 'self', 'event',
  'screen', 'frames', 'opener', 'closed', 'external', 'close', 'open', 'find', 'print', 'stop',
  'blur', 'focus', 'scroll', 'content', 'menubar', 'toolbar', 'length']);
const BROWSER = new Set([...Object.keys(globals.browser), ...Object.keys(globals.builtin)]
  .filter((name) => !CONFUSABLE.has(name)));
const TABLE_MACRO = /^LUMIVANE_[A-Z0-9_]+_JS$/;

// "file:line: reads NAME, ..." for each free name of `file` that is no
// browser's; none: [].
function freeNames(file) {
  const source = readFileSync(file, 'utf8');
  const ast = parse(source, { ecmaVersion: 'latest', sourceType: 'module', locations: true, ranges: true });
  const scopes = analyze(ast, { ecmaVersion: 2022, sourceType: 'module', fallback: 'iteration' });
  const isTables = basename(file) === 'tables.js';
  return scopes.globalScope.through
    .map((reference) => reference.identifier)
    .filter(({ name }) => !BROWSER.has(name) && !(isTables && TABLE_MACRO.test(name)))
    .map(({ name, loc }) => `${file}:${loc.start.line}: reads ${name}, which it neither declares ` +
      'nor imports (import it from the module that exports it)');
}

function checkModules(files) {
  const faults = files.flatMap(freeNames);
  if (faults.length) {
    console.error(faults.join('\n'));
    process.exit(1);
  }
}

if (rest[0] === '--check') {
  checkModules(rest.slice(1));
  process.exit(0);
}

const [romDir, pageDir, output] = rest;
const esbuild = await load('esbuild');
checkModules(readdirSync(pageDir).filter((name) => name.endsWith('.js')).map((name) => join(pageDir, name)));

// nosleep.js is CommonJS: its browser build, a UMD script, is given a module
// object to fill and its export taken from it, as the page's own code, so
// that the bundle needs none of the bundler's helpers.
const nosleepAsModule = {
  name: 'nosleep-as-module',
  setup(build) {
    build.onResolve({ filter: /^nosleep\.js$/ }, () => ({
      path: join(romDir, 'node_modules/nosleep.js/dist/NoSleep.min.js'),
      namespace: 'umd',
    }));
    build.onLoad({ filter: /.*/, namespace: 'umd' }, ({ path }) => ({
      contents: 'export default ((module, exports) => {\n' +
        readFileSync(path, 'utf8').replace(/\n\/\/# sourceMappingURL=.*\n?$/, '\n') +
        '\nreturn module.exports;\n})({ exports: {} }, {});\n',
      loader: 'js',
    }));
  },
};

const built = await esbuild.build({
  entryPoints: [join(pageDir, 'page.js')],
  bundle: true,
  // No wrapper: the modules' top-level names are the inline script's, where
  // the browser tests reach them (kept, lookAt, makeClip, ...).
  format: 'esm',
  // Modules are strict; so is the classic script they become.
  banner: { js: "'use strict';" },
  platform: 'browser',
  // gifenc names its CommonJS build as the browser's; its ES build is the module.
  mainFields: ['module', 'main'],
  target: 'es2022',
  charset: 'ascii',
  legalComments: 'none',
  nodePaths: [join(romDir, 'node_modules')],
  plugins: [nosleepAsModule],
  write: false,
  metafile: true,
  logLevel: 'silent',
}).catch((failure) => {
  console.error(failure.message);
  process.exit(1);
});
const script = built.outputFiles[0].text;

// The bundler adds its own helpers (__commonJS, __export, ...) only for
// shapes the page avoids; such code would ship, and under esbuild's licence.
const helper = /\b__(commonJS|toESM|toCommonJS|export|require|esm|copyProps|defProp|name|publicField)\b/.exec(script);
// Inline in a <script> element, the text must not end it early.
if (helper || /<\/script|<!--/i.test(script)) {
  console.error(`page-script.mjs: the bundle ${helper ? `holds the bundler's ${helper[0]}` : 'would end its <script> early'}`);
  process.exit(1);
}
const inputs = Object.keys(built.metafile.inputs);
const macros = new Set(script.match(/\bLUMIVANE_[A-Z0-9_]+_JS\b/g));

// One literal per line; a C string escapes \ and " here, and ? so that no
// two make a trigraph. The tables' macros stand between literals.
const quote = (line) =>
  ('"' + line.replace(/[\\"?]/g, (c) => '\\' + c) + '\\n"')
    .replace(/\bLUMIVANE_[A-Z0-9_]+_JS\b/g, (macro) => `" ${macro} "`);
const lines = script.replace(/\n$/, '').split('\n');
const { version } = JSON.parse(readFileSync(join(bundlerDir, 'node_modules/esbuild/package.json'), 'utf8'));
mkdirSync(dirname(output), { recursive: true });
writeFileSync(
  output,
  `// Generated by scripts/page-script.mjs (esbuild ${version}) from view/page/page.js and\n` +
    `// the ${inputs.length} modules it takes in; the tables of view/page/page_tables.h\n` +
    `// (${[...macros].join(', ')}) go in where named. Do not edit.\n` +
    `#pragma once\n\n#define LUMIVANE_PAGE_JS \\\n` +
    lines.map((line) => '    ' + quote(line)).join(' \\\n') +
    '\n',
);
