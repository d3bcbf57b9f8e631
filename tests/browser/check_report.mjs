// Opens a tintwarden report page in headless Chromium and checks what a
// reader gets: a page under 3 MB that loads nothing from anywhere, every
// picture decoded, the grid and the recommendations complete, each
// confused or weak pair shown three ways with hex values, each filter's
// palette with readable hex values, the cost legend, every picture opening
// full size and closing again without script, no script and no errors, and
// a phone-sized screen that scrolls only inside the tables.  Writes a
// full-page screenshot at desktop width, its top 2200 pixels (NAME-top.png),
// one at phone width (NAME-phone.png), and one of a picture opened full
// size (NAME-full.png).
//
//   node check_report.mjs REPORT.html SCREENSHOT.png
//
// Chromium: $TINTWARDEN_CHROMIUM, else /usr/bin/chromium.
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const VIEWERS = ['protan', 'deutan', 'tritan'];
const COLUMNS = ['normal', ...VIEWERS];
const GRID_ROWS = 10;
const DESKTOP = { width: 1400, height: 900 };
const MAX_PAGE_BYTES = 3_000_000;
// The original and the eight filters with codes.
const PALETTES = 9;
const PHONE = { width: 390, height: 844 };

function usage(message) {
    console.error(`check_report: ${message}\nusage: node check_report.mjs REPORT.html SCREENSHOT.png`);
    process.exit(2);
}

const [reportArg, screenshotArg, ...extra] = process.argv.slice(2);
if (!reportArg || !screenshotArg || extra.length > 0) {
    usage('two arguments expected');
}
const report = path.resolve(reportArg);
const screenshot = path.resolve(screenshotArg);
if (!existsSync(report)) {
    usage(`no such file: ${report}`);
}
const phoneScreenshot = screenshot.replace(/(\.png)?$/i, '-phone.png');
const fullScreenshot = screenshot.replace(/(\.png)?$/i, '-full.png');
const topScreenshot = screenshot.replace(/(\.png)?$/i, '-top.png');
const executablePath = process.env.TINTWARDEN_CHROMIUM || '/usr/bin/chromium';
if (!existsSync(executablePath)) {
    usage(`no Chromium at ${executablePath} (set TINTWARDEN_CHROMIUM)`);
}

const failures = [];
const fail = (message) => failures.push(message);

// Every request the page makes is recorded; anything but file: and data:
// is refused before it leaves.
async function openPage(browser, options, label) {
    const context = await browser.newContext({ ...options, serviceWorkers: 'block' });
    const page = await context.newPage();
    const foreign = new Set();
    await context.route('**/*', (route) => {
        const url = route.request().url();
        if (url.startsWith('file:') || url.startsWith('data:')) {
            return route.continue();
        }
        foreign.add(url);
        return route.abort('blockedbyclient');
    });
    page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith('file:') && !url.startsWith('data:')) {
            foreign.add(url);
        }
    });
    page.on('websocket', (socket) => foreign.add(socket.url()));
    page.on('pageerror', (error) => fail(`${label}: JavaScript error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            fail(`${label}: console error: ${message.text()}`);
        }
    });
    await page.goto(pathToFileURL(report).href, { waitUntil: 'load' });
    return { context, page, foreign };
}

// Checks that do not depend on the screen size.
async function checkContent(page) {
    const found = await page.evaluate(
        ({ viewers, columns, palettesExpected }) => {
            const problems = [];
            const text = (element) => (element ? element.textContent.replace(/\s+/g, ' ').trim() : '');

            if (document.characterSet !== 'UTF-8') {
                problems.push(`the page is read as ${document.characterSet}, not UTF-8`);
            }
            const viewport = document.querySelector('meta[name="viewport"]');
            if (!viewport || !/width\s*=\s*device-width/.test(viewport.content)) {
                problems.push('no viewport meta with width=device-width');
            }
            if (!text(document.querySelector('title')) || !text(document.querySelector('h1'))) {
                problems.push('the page has no title or no h1');
            }

            // No script of any kind.
            if (document.querySelectorAll('script, noscript').length > 0) {
                problems.push('the page has a script element');
            }
            for (const element of document.querySelectorAll('*')) {
                for (const attribute of element.attributes) {
                    if (/^on/i.test(attribute.name)) {
                        problems.push(`<${element.localName}> has an event handler ${attribute.name}`);
                    }
                    if (/^\s*javascript:/i.test(attribute.value)) {
                        problems.push(`<${element.localName}> has a javascript: ${attribute.name}`);
                    }
                }
            }
            for (const selector of ['link', 'iframe', 'frame', 'object', 'embed', 'base', 'form']) {
                if (document.querySelector(selector)) {
                    problems.push(`the page has a <${selector}>`);
                }
            }

            // Pictures: PNG or JPEG data URIs, decoded, described, each a
            // link to its own figure.
            for (const image of document.images) {
                const name = image.alt || image.src.slice(0, 40);
                if (!/^data:image\/(png|jpeg);base64,/.test(image.src)) {
                    problems.push(`image "${name}" is not a PNG or JPEG data URI`);
                }
                const link = image.closest('a');
                const figure = image.closest('figure');
                if (!link || !figure || !figure.id || link.getAttribute('href') !== `#${figure.id}`) {
                    problems.push(`image "${name}" is not a link to its figure`);
                }
                const close = figure?.querySelector('a.close');
                if (!close || !document.getElementById(close.getAttribute('href').slice(1))) {
                    problems.push(`image "${name}" has no close link back to the page`);
                }
                if (!(image.complete && image.naturalWidth > 0)) {
                    problems.push(`image "${name}" did not decode`);
                }
                if (!image.alt.trim()) {
                    problems.push('an image has no alt text');
                }
            }

            // The grid: rows of pictures, one column per viewer.
            const grids = document.querySelectorAll('table.grid');
            if (grids.length !== 1) {
                problems.push(`expected one table.grid, found ${grids.length}`);
                return { problems };
            }
            const grid = grids[0];
            const headers = grid.querySelectorAll(':scope > thead > tr');
            if (headers.length !== 1) {
                problems.push(`the grid has ${headers.length} header rows, expected 1`);
            } else {
                const keys = [...headers[0].querySelectorAll(':scope > [data-viewer]')].map((c) => c.dataset.viewer);
                if (keys.join() !== columns.join()) {
                    problems.push(`the grid's header columns are [${keys}], expected [${columns}]`);
                }
            }
            const rows = [...grid.querySelectorAll(':scope > tbody > tr')];
            const rowNames = rows.map((row) => row.dataset.row);
            if (new Set(rowNames).size !== rowNames.length || rowNames.some((name) => !name)) {
                problems.push(`the grid's rows are not uniquely named: [${rowNames}]`);
            }
            for (const row of rows) {
                const cells = [...row.querySelectorAll(':scope > [data-viewer]')];
                const keys = cells.map((cell) => cell.dataset.viewer);
                if (keys.join() !== columns.join()) {
                    problems.push(`grid row "${row.dataset.row}" has picture columns [${keys}], expected [${columns}]`);
                }
                for (const cell of cells) {
                    const swatches = [...cell.querySelectorAll('[title]')].filter((s) => /^#[0-9a-f]{6}$/.test(s.title));
                    if (!cell.querySelector('img') && swatches.length === 0) {
                        problems.push(`grid row "${row.dataset.row}", ${cell.dataset.viewer}: no picture`);
                    }
                }
            }

            // One recommendation per viewer in the score table, marked in
            // words, and the grid marking the same filter or none.
            const scores = document.querySelectorAll('table.scores');
            if (scores.length !== 1) {
                problems.push(`expected one table.scores, found ${scores.length}`);
                return { problems, rows: rows.length };
            }
            const recommended = {};
            for (const viewer of viewers) {
                const marked = scores[0].querySelectorAll(`[data-recommended-for="${viewer}"]`);
                if (marked.length !== 1) {
                    problems.push(`the score table marks ${marked.length} cells recommended for ${viewer}, expected 1`);
                    continue;
                }
                const cell = marked[0];
                if (!/recommended/i.test(text(cell))) {
                    problems.push(`the ${viewer} recommendation is not marked in words`);
                }
                const weight = Number(getComputedStyle(cell.querySelector('strong') || cell).fontWeight);
                if (!(weight >= 600)) {
                    problems.push(`the ${viewer} recommendation is not bold`);
                }
                recommended[viewer] = cell.closest('tr').dataset.row;
                const gridMarks = grid.querySelectorAll(`[data-recommended-for="${viewer}"]`);
                if (gridMarks.length > 1) {
                    problems.push(`the grid marks ${gridMarks.length} cells recommended for ${viewer}`);
                }
                for (const mark of gridMarks) {
                    const row = mark.closest('tr');
                    const same = row.dataset.row === recommended[viewer] ||
                        (recommended[viewer] === 'none' && row === rows[0]);
                    if (mark.dataset.viewer !== viewer || !same) {
                        problems.push(`the grid marks "${row.dataset.row}", ${mark.dataset.viewer} for ${viewer}, ` +
                                      `but the score table recommends "${recommended[viewer]}"`);
                    }
                }
            }
            // The score table has every filter of the grid, and the
            // reference last.
            const scoreRows = [...scores[0].querySelectorAll(':scope > tbody > tr')];
            const scored = new Set(scoreRows.map((row) => row.dataset.row));
            for (const name of rowNames.slice(1)) {
                if (!scored.has(name)) {
                    problems.push(`grid row "${name}" has no row in the score table`);
                }
            }
            if (!/reference, not a recommendation/.test(text(scoreRows[scoreRows.length - 1]))) {
                problems.push('the score table\'s last row is not the reference marked "reference, not a recommendation"');
            }

            // Colours as the page paints them, as #rrggbb.
            const hexOf = (css) => {
                const parts = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
                return '#' + parts.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
            };
            const luminance = (css) => {
                const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
                    const c = Number(v) / 255;
                    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
                });
                return 0.2126 * r + 0.7152 * g + 0.0722 * b;
            };
            const isHex = (value) => /^#[0-9a-f]{6}$/.test(value);

            // Each confused or weak pair three ways: normal vision, the
            // viewer, and after a filter named as recommended or not; each
            // view two swatches painted in the hex values written under them.
            let pairsShown = 0;
            for (const viewer of viewers) {
                const block = document.querySelector(`[data-confused-for="${viewer}"]`);
                if (!block) {
                    problems.push(`no confused pairs block for ${viewer}`);
                    continue;
                }
                const counted = Number((text(block.querySelector('h3')).match(/(\d+) pairs?/) || [])[1]);
                const pairs = [...block.querySelectorAll('li.pair')];
                if (pairs.length !== Math.min(counted, 20)) {
                    problems.push(`${viewer}: ${pairs.length} pairs shown of ${counted} counted`);
                }
                pairsShown += pairs.length;
                for (const [i, pair] of pairs.entries()) {
                    const views = [...pair.querySelectorAll('[data-view]')].map((view) => view.dataset.view);
                    if (views.join() !== 'normal,viewer,after') {
                        problems.push(`${viewer} pair ${i + 1} has the views [${views}]`);
                    }
                    for (const view of pair.querySelectorAll('[data-view]')) {
                        const colours = [...view.querySelectorAll('.colour')];
                        const hexes = colours.map((colour) => text(colour.querySelector('.hex')));
                        const painted = colours.map((colour) => hexOf(getComputedStyle(colour.querySelector('.swatch')).backgroundColor));
                        if (hexes.length !== 2 || !hexes.every(isHex) || hexes.join() !== painted.join()) {
                            problems.push(`${viewer} pair ${i + 1}, ${view.dataset.view}: hex [${hexes}], painted [${painted}]`);
                        }
                        if (!/ΔE \d/.test(text(view.querySelector('.measure')))) {
                            problems.push(`${viewer} pair ${i + 1}, ${view.dataset.view}: no ΔE`);
                        }
                        if (view.dataset.view !== 'normal' && !/\b(confused|weak|clear)\b/.test(text(view.querySelector('.band')))) {
                            problems.push(`${viewer} pair ${i + 1}, ${view.dataset.view}: no band`);
                        }
                    }
                    const after = text(pair.querySelector('[data-view="after"] .view-title'));
                    if (!/^After \S+, (recommended|which clears the most; not recommended)$/.test(after)) {
                        problems.push(`${viewer} pair ${i + 1}: the filter view is titled "${after}"`);
                    }
                }
            }

            // Each filter's palette, colour for colour, its hex values written
            // on the chips at a contrast of at least 4.5:1.
            const palettes = [...document.querySelectorAll('#palettes .palette')];
            if (palettes.length !== palettesExpected) {
                problems.push(`${palettes.length} palettes, expected the original and 8 filters`);
            }
            const sizes = new Set();
            for (const palette of palettes) {
                const chips = [...palette.querySelectorAll('.chips li')];
                sizes.add(chips.length);
                for (const chip of chips) {
                    const style = getComputedStyle(chip);
                    const written = text(chip.querySelector('code'));
                    if (!isHex(written) || hexOf(style.backgroundColor) !== written) {
                        problems.push(`palette ${palette.dataset.palette}: chip "${written}" painted ${hexOf(style.backgroundColor)}`);
                    }
                    const [light, dark] = [luminance(style.backgroundColor), luminance(style.color)].sort((a, b) => b - a);
                    if ((light + 0.05) / (dark + 0.05) < 4.5) {
                        problems.push(`palette ${palette.dataset.palette}: "${written}" is hard to read on its chip`);
                    }
                    const share = chip.querySelector('.share');
                    if (share && !/^(< )?\d+\.\d+%$/.test(text(share))) {
                        problems.push(`palette ${palette.dataset.palette}: share "${text(share)}" is not a percentage`);
                    }
                }
            }
            if (sizes.size !== 1 || sizes.has(0)) {
                problems.push(`the palettes have [${[...sizes]}] colours, expected one number above 0`);
            }

            // The cost legend: the four steps and where they start.
            const steps = [...document.querySelectorAll('.cost-scale li')].map((step) => step.dataset.from);
            if (steps.join() !== '0,2,10,25') {
                problems.push(`the cost legend has the steps [${steps}]`);
            }
            for (const cell of scores[0].querySelectorAll('td.cost')) {
                if (!cell.querySelector('.per-viewer') && !/\d (slight|noticeable|another colour|another hue)$/.test(text(cell))) {
                    problems.push(`the cost "${text(cell)}" has no word of the scale`);
                }
            }
            const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                const words = node.textContent.replace(/#[0-9a-f]{6}\b/gi, '');
                if (/\d[eE][+-]?\d/.test(words)) {
                    problems.push(`the page writes a number in scientific notation: "${words.trim()}"`);
                }
            }
            return { problems, rows: rows.length, recommended, pairs: pairsShown };
        },
        { viewers: VIEWERS, columns: COLUMNS, palettesExpected: PALETTES },
    );
    for (const problem of found.problems) {
        fail(problem);
    }
    if (found.rows !== undefined && found.rows !== GRID_ROWS) {
        fail(`the grid has ${found.rows} body rows, expected ${GRID_ROWS}`);
    }
    return found;
}

// The page itself must not scroll sideways; the wide tables scroll inside
// their own containers, and no picture is wider than its cell.
async function checkLayout(page, label, screenWidth) {
    const found = await page.evaluate((screen) => {
        const problems = [];
        const root = document.documentElement;
        // A phone zooms out to fit a page wider than its screen, which
        // widens innerWidth too: the screen's own width is the measure.
        const width = Math.min(window.innerWidth, root.clientWidth, screen);
        if (root.scrollWidth > width + 1) {
            const wide = [...document.body.querySelectorAll('*')]
                .filter((element) => element.getBoundingClientRect().right > width + 1)
                .filter((element) => !element.parentElement.closest('.scroll, [style*="overflow"]'))
                .slice(0, 3)
                .map((element) => `<${element.localName} class="${element.className}">`);
            problems.push(`the page is ${root.scrollWidth}px wide on a ${width}px screen (${wide.join(', ')})`);
        }
        for (const image of document.images) {
            const cell = image.closest('td, figure') || image.parentElement;
            if (image.getBoundingClientRect().width > cell.getBoundingClientRect().width + 1) {
                problems.push(`image "${image.alt}" is wider than its cell`);
            }
        }
        return problems;
    }, screenWidth);
    for (const problem of found) {
        fail(`${label}: ${problem}`);
    }
}

// The first picture opened full size by a click, without script: its
// figure becomes fixed over the whole screen, the picture no larger than
// it was made nor than the screen; the close link returns to the grid.
async function checkFullSize(page, label, shot) {
    const image = page.locator('table.grid img').first();
    if ((await image.count()) === 0) {
        return;
    }
    await image.click();
    await page.waitForFunction(() => document.querySelector(':target') !== null, null, { timeout: 5000 });
    const opened = await page.evaluate(() => {
        const figure = document.querySelector('figure:target');
        if (!figure) {
            return { error: `no figure is the target (${location.hash})` };
        }
        const box = figure.getBoundingClientRect();
        const img = figure.querySelector('img').getBoundingClientRect();
        const natural = figure.querySelector('img');
        return {
            position: getComputedStyle(figure).position,
            box: [box.left, box.top, box.width, box.height],
            screen: [window.innerWidth, window.innerHeight],
            image: [img.width, img.height],
            natural: [natural.naturalWidth, natural.naturalHeight],
            pixelated: natural.classList.contains('pixelated'),
            close: figure.querySelector('a.close').getBoundingClientRect().height > 0,
        };
    });
    if (opened.error) {
        fail(`${label}: full size: ${opened.error}`);
        return;
    }
    const [left, top, width, height] = opened.box;
    const [screenWidth, screenHeight] = opened.screen;
    if (opened.position !== 'fixed' || Math.abs(left) > 1 || Math.abs(top) > 1 ||
        Math.abs(width - screenWidth) > 1 || Math.abs(height - screenHeight) > 1) {
        fail(`${label}: the opened figure is ${opened.position} at [${opened.box}], not covering the ${opened.screen} screen`);
    }
    if (opened.image[0] > screenWidth + 1 || opened.image[1] > screenHeight + 1 ||
        (!opened.pixelated && opened.image[0] > opened.natural[0] + 1)) {
        fail(`${label}: the opened picture is ${opened.image} on a ${opened.screen} screen, made ${opened.natural}`);
    }
    if (!opened.close) {
        fail(`${label}: the opened picture shows no close link`);
    }
    if (shot) {
        await page.screenshot({ path: shot });
    }
    await page.locator('figure:target a.close').click();
    const closed = await page.evaluate(() => ({
        hash: location.hash,
        fixed: [...document.querySelectorAll('figure')].some((f) => getComputedStyle(f).position === 'fixed'),
    }));
    if (!/^#cell-/.test(closed.hash) || closed.fixed) {
        fail(`${label}: the close link left ${closed.hash} with a figure still fixed: ${closed.fixed}`);
    }
}

let browser;
try {
    const bytes = statSync(report).size;
    if (bytes >= MAX_PAGE_BYTES) {
        fail(`the page is ${bytes} bytes, not under ${MAX_PAGE_BYTES}`);
    }
    browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'], timeout: 60000 });

    const desktop = await openPage(browser, { viewport: DESKTOP, colorScheme: 'light' }, 'desktop');
    const content = await checkContent(desktop.page);
    await checkLayout(desktop.page, 'desktop', DESKTOP.width);
    await desktop.page.screenshot({ path: screenshot, fullPage: true });
    const pageHeight = await desktop.page.evaluate(() => document.documentElement.scrollHeight);
    await desktop.page.screenshot({
        path: topScreenshot,
        fullPage: true,
        clip: { x: 0, y: 0, width: DESKTOP.width, height: Math.min(2200, pageHeight) },
    });
    await checkFullSize(desktop.page, 'desktop', fullScreenshot);

    const phone = await openPage(
        browser,
        { viewport: PHONE, deviceScaleFactor: 2, isMobile: true, hasTouch: true, colorScheme: 'light' },
        'phone',
    );
    await checkLayout(phone.page, 'phone', PHONE.width);
    await phone.page.screenshot({ path: phoneScreenshot, fullPage: true });
    await checkFullSize(phone.page, 'phone', null);
    await checkLayout(phone.page, 'phone, after the full-size view', PHONE.width);

    for (const url of new Set([...desktop.foreign, ...phone.foreign])) {
        fail(`the page tried to load ${url}`);
    }
    if (failures.length === 0) {
        const picks = VIEWERS.map((viewer) => `${viewer} ${content.recommended?.[viewer]}`).join(', ');
        console.log(`check_report: ${path.basename(report)} passed (${picks}; ${content.pairs} pairs shown; ` +
                    `${(statSync(report).size / 1e6).toFixed(2)} MB); screenshots ${screenshot}, ${phoneScreenshot}`);
    }
} catch (error) {
    fail(`could not check the page: ${error.stack || error}`);
} finally {
    await browser?.close();
}

if (failures.length > 0) {
    console.error(`check_report: ${path.basename(report)} failed ${failures.length} check(s):`);
    for (const failure of failures) {
        console.error(`  - ${failure}`);
    }
    process.exit(1);
}
