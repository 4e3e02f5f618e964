// The build's check of the page's modules (scripts/page-script.mjs --check):
// a name that a module neither declares nor imports fails it, unless it is a
// browser's own; the C++ tables' macros only in tables.js.
//
//   node --test tests/view/page_modules_test.mjs   (LUMIVANE_PAGE_BUNDLER: view/page/bundler)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const bundler = process.env.LUMIVANE_PAGE_BUNDLER || path.join(root, 'view/page/bundler');

// name, file, module, the fault's words or null when it passes.
const CASES = [
  ['another module\'s global', 'clip.js', 'export const last = first + count - 1;\n',
    ['clip.js:1: reads first, which it neither declares nor imports', 'clip.js:1: reads count,']],
  ['imported, declared and the browser\'s', 'clip.js',
    "import { first } from './timeline.js';\nconst gap = 2;\nexport const x = () => first + gap + window.innerWidth + fetch.length;\n", null],
  ['a window property read by slip', 'live.js', 'export const label = () => name.trim();\n',
    ['live.js:1: reads name']],
  ['a table macro outside tables.js', 'choices.js', 'export const SIZES = LUMIVANE_SIZES_JS;\n',
    ['choices.js:1: reads LUMIVANE_SIZES_JS']],
  ['a table macro in tables.js', 'tables.js', 'export const SIZES = LUMIVANE_SIZES_JS;\n', null],
];

test('the page modules\' check', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivane-page-modules-'));
  try {
    for (const [name, file, source, fault] of CASES) {
      await t.test(name, () => {
        const module = path.join(dir, file);
        fs.writeFileSync(module, source);
        const run = spawnSync(process.execPath, [path.join(root, 'scripts/page-script.mjs'), bundler, '--check', module],
          { encoding: 'utf8' });
        fs.rmSync(module);
        assert.equal(run.status, fault ? 1 : 0, run.stderr);
        for (const words of fault ?? []) assert.ok(run.stderr.includes(path.join(dir, words)), run.stderr);
        if (!fault) assert.equal(run.stderr, '');
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
