// side-by-side.mjs --
//
//	Tries the pages of "tagdelta-diff -side-by-side" in headless
//	Chromium, driven through playwright-core, for tests/browser.test.
//
//	usage: node side-by-side.mjs CHROMIUM CASES
//
//	CASES is a file of lines "NAME<tab>PAGE", as for review-page.mjs.
//	For each case it writes lines "NAME<tab>CHECK<tab>RESULT" to
//	standard output, "done" last:
//	    columns	at 1280x800: "ok" when the old side stands left of the
//			new one, each half the window wide and both in view
//	    steps	pressing "next" from the top until it is disabled: the
//			number of steps, then "ok" or the first problems (a
//			step whose current marks on either side are of more
//			than one change, or of a change other than the new
//			side's; a side with marks of the change shown that is
//			not scrolled to them)
//	    follow	after the new side is scrolled to its end: "ok" when
//			the old side has followed to its own end (or neither
//			can scroll)
//	    switch	after a click on the switch: "ok" when the old side is
//			hidden and the new side is the whole width, showing
//			its removed words; after a second click, side by side
//			again
//	    narrow	at 390x844: "ok" when the old side is hidden, the new
//			one fills the width, and next brings the first change
//			into view on it
//	    scripts	"ok" when no title of the page or of a side says
//			"pwned", which a script of either text would have
//			written there

import { createRequire } from 'module';
import { readFileSync } from 'fs';
import { pathToFileURL } from 'url';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [chromiumPath, casesFile] = process.argv.slice(2);
const cases = readFileSync(casesFile, 'utf8').split('\n').filter(Boolean)
    .map((line) => line.split('\t'));

function report(name, check, result) {
    process.stdout.write(`${name}\t${check}\t${String(result).replace(/[\t\n]/g, ' ')}\n`);
}

// In the page: the frames' boxes and whether they are shown.
function frameBoxes() {
    const box = (id) => {
	const frame = document.getElementById(id);
	const r = frame.getBoundingClientRect();
	return { shown: frame.getClientRects().length > 0 && r.width > 0,
	    left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    return { old: box('tagdelta-old'), new: box('tagdelta-new'),
	width: window.innerWidth, height: window.innerHeight };
}

// In the page: what is wrong with the current step on both sides.
function stepProblems() {
    const problems = [];
    const sides = { old: document.getElementById('tagdelta-old'),
	new: document.getElementById('tagdelta-new') };
    const numbers = {};
    for (const [side, frame] of Object.entries(sides)) {
	const doc = frame.contentDocument;
	const current = [...doc.querySelectorAll('.tagdelta-current')];
	numbers[side] = [...new Set(current.map(
	    (m) => m.getAttribute('data-tagdelta-change')))];
	if (numbers[side].length > 1) {
	    problems.push(`${side} side: marks of changes ${numbers[side]} current`);
	}
	const shown = current.filter((m) => m.getClientRects().length > 0);
	if (frame.getClientRects().length > 0 && shown.length > 0) {
	    const view = doc.documentElement.clientHeight;
	    const inView = shown.some((m) => {
		const r = m.getBoundingClientRect();
		return r.bottom > 0 && r.top < view;
	    });
	    if (!inView) {
		problems.push(`${side} side: change ${numbers[side]} not in view`);
	    }
	}
    }
    if (numbers.new.length !== 1) {
	problems.push(`new side: ${numbers.new.length} changes current`);
    } else if (numbers.old.length === 1 && numbers.old[0] !== numbers.new[0]) {
	problems.push(`old side at change ${numbers.old[0]}, new side at ${numbers.new[0]}`);
    }
    return problems;
}

async function open(browser, file, viewport) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
    await page.waitForFunction(() => {
	const s = document.getElementById('tagdelta-layout');
	return s && !s.hidden;
    }, null, { timeout: 10000 });
    return { context, page };
}

async function tryCase(browser, name, file) {
    let { context, page } = await open(browser, file, { width: 1280, height: 800 });
    const boxes = await page.evaluate(frameBoxes);
    const half = boxes.width / 2;
    await page.waitForTimeout(300);
    report(name, 'scripts', await page.evaluate(() => {
	const titles = [document.title, ...['tagdelta-old', 'tagdelta-new'].map(
	    (id) => document.getElementById(id).contentDocument.title)];
	return titles.some((t) => t.includes('pwned')) ? `titles: ${titles}` : 'ok';
    }));
    report(name, 'columns', boxes.old.shown && boxes.new.shown
	&& boxes.old.right <= boxes.new.left + 1
	&& Math.abs(boxes.old.right - boxes.old.left - half) < 2
	&& boxes.old.bottom <= boxes.height + 1 && boxes.new.bottom <= boxes.height + 1
	? 'ok' : JSON.stringify(boxes));

    const problems = [];
    let steps = 0;
    while (await page.isEnabled('#tagdelta-next') && steps < 1000) {
	await page.click('#tagdelta-next');
	steps++;
	for (const p of await page.evaluate(stepProblems)) {
	    problems.push(`step ${steps}: ${p}`);
	}
    }
    report(name, 'steps', `${steps} ${problems.length === 0 ? 'ok'
	: problems.slice(0, 3).join('; ')}`);

    report(name, 'follow', await page.evaluate(async () => {
	const [oldDoc, newDoc] = ['tagdelta-old', 'tagdelta-new'].map(
	    (id) => document.getElementById(id).contentDocument.scrollingElement);
	newDoc.scrollTop = 0;
	oldDoc.scrollTop = 0;
	await new Promise((r) => setTimeout(r, 400));
	newDoc.scrollTop = newDoc.scrollHeight;
	await new Promise((r) => setTimeout(r, 400));
	const oldRange = oldDoc.scrollHeight - oldDoc.clientHeight;
	const newRange = newDoc.scrollHeight - newDoc.clientHeight;
	if (oldRange <= 0 || newRange <= 0) {
	    return 'ok';
	}
	return oldDoc.scrollTop >= oldRange - 2 ? 'ok'
	    : `old side at ${oldDoc.scrollTop} of ${oldRange}`;
    }));

    const hiddenDels = () => {
	const doc = document.getElementById('tagdelta-new').contentDocument;
	const dels = [...doc.querySelectorAll('del.tagdelta-del')];
	return dels.filter((d) => d.getClientRects().length === 0).length;
    };
    const before = await page.evaluate(hiddenDels);
    await page.click('#tagdelta-layout');
    let inline = await page.evaluate(frameBoxes);
    const shownDels = await page.evaluate(hiddenDels);
    const switched = [];
    if (inline.old.shown || Math.abs(inline.new.right - inline.new.left - inline.width) > 2) {
	switched.push(`inline: ${JSON.stringify(inline)}`);
    }
    if (shownDels !== 0) {
	switched.push(`inline: ${shownDels} removed marks hidden (${before} side by side)`);
    }
    await page.click('#tagdelta-layout');
    const again = await page.evaluate(frameBoxes);
    if (!again.old.shown) {
	switched.push('the second click left the old side hidden');
    }
    report(name, 'switch', switched.length === 0 ? 'ok' : switched.join('; '));
    await context.close();

    ({ context, page } = await open(browser, file, { width: 390, height: 844 }));
    const narrow = await page.evaluate(frameBoxes);
    const wrong = [];
    if (narrow.old.shown || Math.abs(narrow.new.right - narrow.new.left - narrow.width) > 2) {
	wrong.push(JSON.stringify(narrow));
    }
    if (await page.isEnabled('#tagdelta-next')) {
	await page.click('#tagdelta-next');
	wrong.push(...await page.evaluate(stepProblems));
    }
    report(name, 'narrow', wrong.length === 0 ? 'ok' : wrong.join('; '));
    await context.close();
}

const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({ executablePath: chromiumPath, args });
try {
    for (const [name, file] of cases) {
	try {
	    await tryCase(browser, name, file);
	} catch (err) {
	    report(name, 'error', err.message.split('\n')[0]);
	}
    }
} finally {
    await browser.close();
}
process.stdout.write('done\n');
