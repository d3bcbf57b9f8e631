// Opens a tintwarden report page in headless Chromium and checks what a
// reader gets: nothing loaded from anywhere, every picture decoded, the
// grid and the recommendations complete, no script and no errors, and a
// phone-sized screen that scrolls only inside the tables.  Writes a
// full-page screenshot at desktop width, and one at phone width beside it
// (NAME-phone.png).
//
//   node check_report.mjs REPORT.html SCREENSHOT.png
//
// Chromium: $TINTWARDEN_CHROMIUM, else /usr/bin/chromium.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const VIEWERS = ['protan', 'deutan', 'tritan'];
const COLUMNS = ['normal', ...VIEWERS];
const GRID_ROWS = 10;
const DESKTOP = { width: 1280, height: 900 };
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
        ({ viewers, columns }) => {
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

            // Pictures: PNG data URIs, decoded, described.
            for (const image of document.images) {
                const name = image.alt || image.src.slice(0, 40);
                if (!image.src.startsWith('data:image/png;base64,')) {
                    problems.push(`image "${name}" is not a PNG data URI`);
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
            return { problems, rows: rows.length, recommended };
        },
        { viewers: VIEWERS, columns: COLUMNS },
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

let browser;
try {
    browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'], timeout: 60000 });

    const desktop = await openPage(browser, { viewport: DESKTOP, colorScheme: 'light' }, 'desktop');
    const content = await checkContent(desktop.page);
    await checkLayout(desktop.page, 'desktop', DESKTOP.width);
    await desktop.page.screenshot({ path: screenshot, fullPage: true });

    const phone = await openPage(
        browser,
        { viewport: PHONE, deviceScaleFactor: 2, isMobile: true, hasTouch: true, colorScheme: 'light' },
        'phone',
    );
    await checkLayout(phone.page, 'phone', PHONE.width);
    await phone.page.screenshot({ path: phoneScreenshot, fullPage: true });

    for (const url of new Set([...desktop.foreign, ...phone.foreign])) {
        fail(`the page tried to load ${url}`);
    }
    if (failures.length === 0) {
        const picks = VIEWERS.map((viewer) => `${viewer} ${content.recommended?.[viewer]}`).join(', ');
        console.log(`check_report: ${path.basename(report)} passed (${picks}); screenshots ${screenshot}, ${phoneScreenshot}`);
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
