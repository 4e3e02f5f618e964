// What a screen reader gets of the live view, in a real browser: axe-core
// finds no violation on the view, in kiosk mode and bare, with a ROM
// encoding (a canvas) and a text encoding (cells), at a desktop's and a
// phone's size; in both panels each row's text is one line of the
// accessibility tree, decoded as the panel shows it, and a change is said by
// a polite live region that holds the changed rows alone; the timeline and
// the clip buttons work from the keyboard with a visible focus.
//
// LUMIVANE_VIEW: the lumivane-view program. LUMIVANE_HOST: lumivane-host.
// LUMIVANE_BROWSER_OUT: where the screenshots (view-a11y-*.png) go.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import AxeBuilder from '@axe-core/playwright';
import { OUT_DIR, launchChromium, startView, until } from './chromium.mjs';

const VIEW = process.env.LUMIVANE_VIEW;
const HOST = process.env.LUMIVANE_HOST;
const DESKTOP = { width: 1280, height: 720 };
const PHONE = { width: 390, height: 844 };
// 0xDF: A00's degree sign, windows-1252's sharp s; 0xFF: A00's full block,
// windows-1252's y with diaeresis; 0x7E: A00's right arrow, a tilde.
const ROWS = [' Lumivane      12:34', 'CPU  38\xdfC  \xff\xff\xff\xff\xff', 'GPU  51\xdfC  \xff\xff\xff', 'Net \x7e 2.4 MB/s'];
const rowsScript = (rows, first = 1) => rows.map((row, i) => `pos 1 ${first + i}\nwrite ${row.padEnd(80)}\n`).join('');
const script = (text) => text.replace(/[\x80-\xff]/g, (ch) => `\\x${ch.charCodeAt(0).toString(16)}`);

// Runs `body` with the view over a folder lumivane-host has drawn the rows
// into (runHost: another script for it), and the browsers it opens
// (browser: one of a size), and stops them all.
async function withView(body) {
  assert.ok(VIEW && HOST, 'LUMIVANE_VIEW and LUMIVANE_HOST name the programs');
  fs.mkdirSync(OUT_DIR, { recursive: true });
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivane-view-a11y-'));
  const runHost = (text) => {
    const host = spawn(HOST, ['--fast', '-'], { cwd: workDir, stdio: ['pipe', 'ignore', 'inherit'] });
    host.stdin.end(script(text));
    return new Promise((resolve) => host.on('exit', resolve));
  };
  assert.equal(await runHost(rowsScript(ROWS)), 0);
  const { view, url } = await startView(VIEW, ['--listen', '127.0.0.1:0', '--size', '20x4', workDir], workDir);
  const contexts = [];
  const browser = async (viewport, more) => {
    const context = await launchChromium(fs.mkdtempSync(path.join(os.tmpdir(), 'lumivane-chromium-')), viewport, more);
    contexts.push(context);
    return context.pages()[0] ?? (await context.newPage());
  };
  try {
    await body({ url, browser, runHost, workDir });
  } finally {
    for (const context of contexts) await context.close();
    view.kill('SIGTERM');
  }
}

const live = (page) => until('the view to be live', 10000, async () => (await page.textContent('#state')) === 'live');

const MODES = [['the view', ''], ['kiosk', '&kiosk=1'], ['bare', '&bare=1']];
const ENCODINGS = ['hd44780-a00', 'windows-1252'];
const SIZES = [['desktop', DESKTOP, {}], ['phone', PHONE, { isMobile: true, hasTouch: true }]];

test('axe-core: no violation in any mode, panel and size', { timeout: 240000 }, async () => {
  await withView(async ({ url, browser }) => {
    for (const [sizeName, viewport, more] of SIZES) {
      const page = await browser(viewport, more);
      for (const [modeName, query] of MODES) {
        for (const encoding of ENCODINGS) {
          const name = `${modeName}, ${encoding}, ${sizeName}`;
          await page.goto(`${url}?encoding=${encoding}${query}`);
          await live(page);
          const { violations } = await new AxeBuilder({ page }).analyze();
          const found = violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
          assert.deepEqual(found, [], name);
        }
      }
      await page.goto(`${url}?encoding=windows-1252`);
      await live(page);
      await page.screenshot({ path: path.join(OUT_DIR, `view-a11y-${sizeName}.png`) });
    }
  });
});

// The panel and its rows as chromium's accessibility tree has them, in each
// panel: the image's text (none: not a cell of it is read as a letter), each
// item's text of the list of rows, and the text of the polite live region,
// each line (a row) apart.
const PANELS = [
  ['hd44780-a00', [' Lumivane      12:34', 'CPU  38°C  █████', 'GPU  51°C  ███', 'Net → 2.4 MB/s']],
  ['windows-1252', [' Lumivane      12:34', 'CPU  38ßC  ÿÿÿÿÿ', 'GPU  51ßC  ÿÿÿ', 'Net ~ 2.4 MB/s']],
];

async function readOut(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const shown = (ids = []) => ids.map((id) => byId.get(id)).filter((node) => node && !node.ignored);
  const texts = (node) => (node.role?.value === 'StaticText' ? [node.name.value] : shown(node.childIds).flatMap(texts));
  const find = (test) => nodes.find((node) => !node.ignored && test(node));
  const image = find((node) => node.role?.value === 'image' && node.name?.value === 'the display');
  const list = find((node) => node.role?.value === 'list' && node.name?.value === "the display's rows");
  const region = find((node) => node.properties?.some((p) => p.name === 'live' && p.value.value === 'polite'));
  return {
    image: image ? texts(image) : null,
    rows: list ? shown(list.childIds).map((item) => texts(item).join('')) : null,
    said: region ? shown(region.childIds).map((line) => texts(line).join('')) : null,
  };
}

for (const [encoding, lines] of PANELS) {
  test(`${encoding}: each row one line of the accessibility tree; a change said, the changed rows alone`, { timeout: 60000 }, async () => {
    await withView(async ({ url, browser, workDir }) => {
      // lumivane-host --lines: each line of its input a Write of the whole
      // screen, the last four lines on rows 1 to 4.
      const host = spawn(HOST, ['--lines'], { cwd: workDir, stdio: ['pipe', 'ignore', 'inherit'] });
      try {
        const writeLine = (line) => host.stdin.write(Buffer.from(`${line}\n`, 'latin1'));
        const screenShows = (rows) => until('the screen', 5000, async () => {
          const { codes } = await (await fetch(new URL('/screen.json', url))).json();
          return JSON.stringify(codes.map((row) => row.trimEnd()).slice(0, 4)) === JSON.stringify(rows);
        });
        ROWS.forEach(writeLine);
        await screenShows(ROWS);
        const page = await browser(DESKTOP);
        const cdp = await page.context().newCDPSession(page);
        await page.goto(`${url}?encoding=${encoding}`);
        await live(page);
        assert.deepEqual(await readOut(cdp), { image: [], rows: lines, said: [] }, 'the first rows are not said');

        // The last row again, three times: the rows move up, and only those
        // that changed are said, each once; then a new last row alone.
        const steps = [
          [ROWS[3], [lines[1], lines[2], lines[3], lines[3]], [lines[1], lines[2], lines[3]]],
          [ROWS[3], [lines[2], lines[3], lines[3], lines[3]], [lines[2], lines[3]]],
          [ROWS[3], [lines[3], lines[3], lines[3], lines[3]], [lines[3]]],
          [ROWS[1], [lines[3], lines[3], lines[3], lines[1]], [lines[1]]],
        ];
        for (const [line, rows, said] of steps) {
          writeLine(line);
          const expected = { image: [], rows, said };
          let read = null;
          await until(`${JSON.stringify(said)} said`, 5000, async () => {
            read = await readOut(cdp);
            return JSON.stringify(read) === JSON.stringify(expected);
          }).catch(() => assert.deepEqual(read, expected));
        }
      } finally {
        host.stdin.end();
        await new Promise((resolve) => host.on('exit', resolve));
      }
    });
  });
}

test('the timeline and the clip buttons from the keyboard, with a visible focus', { timeout: 60000 }, async () => {
  await withView(async ({ url, browser, runHost }) => {
    const page = await browser(DESKTOP);
    await page.goto(`${url}?encoding=hd44780-a00`);
    await live(page);
    assert.equal(await runHost(rowsScript(['CPU  42\xdfC'], 2)), 0);
    await until('the timeline', 5000, async () => !(await page.locator('#scrub').isDisabled()));
    // Tab from the top of the page to each: the slider first.
    const focused = () => page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { id: element.id, visible: element.matches(':focus-visible') && style.outlineStyle === 'solid' && style.outlineWidth === '2px' };
    });
    const tabTo = async (id) => {
      for (let i = 0; i < 10 && (await focused()).id !== id; i++) await page.keyboard.press('Tab');
      assert.deepEqual(await focused(), { id, visible: true });
    };
    await tabTo('scrub');
    await page.keyboard.press('ArrowLeft');
    await until('the panel back one change', 3000, async () => (await page.textContent('#state')).startsWith('at '));
    // The slider is said as the moment it shows, the same as the line under it.
    assert.equal(await page.getAttribute('#scrub', 'aria-valuetext'), await page.textContent('#moment'));
    assert.match(await page.getAttribute('#scrub', 'aria-valuetext'), /^\S+ \d\d:\d\d:\d\d\.\d{3}$/);
    await page.screenshot({ path: path.join(OUT_DIR, 'view-a11y-focus.png') });
    await tabTo('to-live');
    await page.keyboard.press('Enter');
    await until('live again', 3000, async () => (await page.textContent('#state')) === 'live');
    assert.equal(await page.getAttribute('#scrub', 'aria-valuetext'), 'live');
    await tabTo('mark');
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('#mark'), /^clip from \d\d:\d\d:\d\d\.\d{3} \u00d7$/);
    await tabTo('clip');
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.match(download.suggestedFilename(), /^lumivane-\d{8}-\d{6}\.gif$/);
  });
});
