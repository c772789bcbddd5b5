// review-page.mjs --
//
//	Tries the pages of "tagdelta-diff -page" in headless Chromium, driven
//	through playwright-core, for tests/browser.test.
//
//	usage: node review-page.mjs CHROMIUM CASES
//
//	CASES is a file of lines "NAME<tab>PAGE": a case's name and the path
//	of its page. For each case it writes lines "NAME<tab>CHECK<tab>RESULT"
//	to standard output, "done" last:
//	    fit-phone, fit-zoom  at 390x844, and at 200 % zoom of a 1280x800
//			window: "ok", or what is wrong: a button out of the
//			viewport or under something else, the page wider than
//			the viewport, content under the bar at the top; and,
//			after a click on next, the first change out of view
//			or not current
//	    steps	pressing "next" from the top until it is disabled: the
//			number of steps, then "ok" or the first problems (a
//			step with other than one change current, its first
//			mark hidden, out of view or not focused, a status that
//			does not name it); then the change numbers of marks
//			no step visited, and of marks with no number
//	    keys	the changes current after n, n, n, p
//	    lines	the text-decoration lines of the first ins and del, in
//			screen and in print media
//	    print	the bar's position in print media
//	    dark	under a dark colour scheme: whether the page's
//			background is dark, and the marks whose words meet
//			less than 4.5:1 against their background
//	    forms	the titles of marks of form that the page's visible
//			text does not hold
//	    links	the marks inside links and links inside marks whose
//			words do not take the mark's colour (the page's own
//			rules for links must not reach them)
//	    axe, axe-dark  axe-core's serious and critical violations, with
//			their rule and number of nodes ("none" for none)

import { createRequire } from 'module';
import { readFileSync } from 'fs';
import { pathToFileURL } from 'url';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const [chromiumPath, casesFile] = process.argv.slice(2);
const cases = readFileSync(casesFile, 'utf8').split('\n').filter(Boolean)
    .map((line) => line.split('\t'));

function report(name, check, result) {
    process.stdout.write(`${name}\t${check}\t${String(result).replace(/[\t\n]/g, ' ')}\n`);
}

// In the page: what is wrong with the bar's fit to the viewport.
function fitProblems() {
    const problems = [];
    const bar = document.getElementById('tagdelta-bar');
    for (const id of ['tagdelta-prev', 'tagdelta-next']) {
	const button = document.getElementById(id);
	const box = button.getBoundingClientRect();
	if (box.width === 0 || box.left < 0 || box.top < 0
		|| box.right > innerWidth || box.bottom > innerHeight) {
	    problems.push(`${id} out of the viewport`);
	    continue;
	}
	if (box.width < 44 || box.height < 44) {
	    problems.push(`${id} ${box.width}x${box.height}`);
	}
	const hit = document.elementFromPoint(box.left + box.width / 2,
	    box.top + box.height / 2);
	if (hit !== button && !button.contains(hit)) {
	    problems.push(`${id} under ${hit && hit.localName}`);
	}
    }
    if (document.documentElement.scrollWidth > innerWidth + 1) {
	problems.push(`${document.documentElement.scrollWidth} px wide`);
    }
    const barBottom = bar.getBoundingClientRect().bottom;
    for (const el of document.body.querySelectorAll('*')) {
	if (bar.contains(el) || el.localName === 'script') {
	    continue;
	}
	const box = el.getBoundingClientRect();
	if (box.width > 0 && box.height > 0 && box.top < barBottom - 0.5) {
	    problems.push(`${el.localName} under the bar`);
	    break;
	}
    }
    return problems.length ? problems.join(', ') : 'ok';
}

// In the page: the current change's numbers, and what is wrong with it.
function currentStep(index) {
    const current = [...document.querySelectorAll('.tagdelta-current')];
    const numbers = [...new Set(current.map(
	(el) => el.getAttribute('data-tagdelta-change')))];
    const problems = [];
    if (numbers.length !== 1) {
	problems.push(`step ${index}: changes ${numbers.join(',')} current`);
	return { numbers, problems };
    }
    const all = document.querySelectorAll(
	`[data-tagdelta-change="${numbers[0]}"]`);
    if (all.length !== current.length) {
	problems.push(`step ${index}: ${current.length} of ${all.length} marks current`);
    }
    const first = current[0];
    const box = first.getBoundingClientRect();
    const barBottom = document.getElementById('tagdelta-bar')
	.getBoundingClientRect().bottom;
    if (!first.checkVisibility() || box.width === 0 && box.height === 0) {
	problems.push(`step ${index}: hidden`);
    } else if (box.bottom <= barBottom || box.top >= innerHeight) {
	problems.push(`step ${index}: out of view at ${box.top.toFixed(0)}`);
    }
    if (document.activeElement !== first) {
	problems.push(`step ${index}: focus on ${document.activeElement.localName}`);
    }
    const status = document.getElementById('tagdelta-status').textContent;
    if (!status.startsWith(`change ${index} of `)) {
	problems.push(`step ${index}: status "${status}"`);
    }
    return { numbers, problems };
}

function markNumbers() {
    const numbered = [...document.querySelectorAll('[data-tagdelta-change]')]
	.map((el) => el.getAttribute('data-tagdelta-change'));
    const bare = document.querySelectorAll(
	'ins.tagdelta-ins:not([data-tagdelta-change]), del.tagdelta-del:not([data-tagdelta-change])').length;
    return { numbered: [...new Set(numbered)], bare };
}

function decorationLines() {
    const line = (selector) => {
	const el = document.querySelector(selector);
	return el ? getComputedStyle(el).textDecorationLine : 'none-found';
    };
    return `ins:${line('ins.tagdelta-ins')} del:${line('del.tagdelta-del')}`;
}

// In the page, under a dark scheme: whether the background is dark, and
// the marks whose words meet less than 4.5:1.
function darkProblems() {
    const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
    const luminance = ([r, g, b]) => {
	const f = (c) => {
	    c /= 255;
	    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
	};
	return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const background = (el) => {
	for (; el; el = el.parentElement) {
	    const c = rgb(getComputedStyle(el).backgroundColor);
	    if (c.length === 3 || c[3] > 0) {
		return c.slice(0, 3);
	    }
	}
	return [255, 255, 255];
    };
    const problems = [];
    const page = luminance(background(document.body));
    if (page > 0.1) {
	problems.push(`background luminance ${page.toFixed(2)}`);
    }
    const marks = document.querySelectorAll(
	'ins.tagdelta-ins, del.tagdelta-del, .tagdelta-del > *, span.tagdelta-form, #tagdelta-bar span');
    let worst = Infinity;
    for (const el of marks) {
	const fg = luminance(rgb(getComputedStyle(el).color));
	const bg = luminance(background(el));
	const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
	worst = Math.min(worst, ratio);
	if (ratio < 4.5) {
	    problems.push(`${el.localName}.${el.className} ${ratio.toFixed(2)}:1`);
	    break;
	}
    }
    return problems.length ? problems.join(', ') : 'ok';
}

// In the page: the marks in links and the links in marks whose words do
// not take the mark's colour (as the stylesheet gives it on a light
// page).
function foreignLinks() {
    const colours = { ins: 'rgb(28, 94, 28)', del: 'rgb(138, 28, 28)', span: 'rgb(34, 34, 34)' };
    const marks = 'ins.tagdelta-ins, del.tagdelta-del, span.tagdelta-form';
    const wrong = [];
    for (const mark of document.querySelectorAll(marks)) {
	const inLink = mark.closest('a') !== null;
	const links = [...mark.querySelectorAll('a')];
	for (const el of inLink ? [mark, ...links] : links) {
	    if (getComputedStyle(el).color !== colours[mark.localName]) {
		wrong.push(`${el.textContent.trim()} ${getComputedStyle(el).color}`);
	    }
	}
    }
    return wrong.length ? wrong.join(' | ') : 'none';
}

function missingTitles() {
    const text = document.body.innerText;
    const missing = [...document.querySelectorAll('span.tagdelta-form[title]')]
	.map((el) => el.title).filter((title) => !text.includes(title));
    return missing.length ? missing.join(' | ') : 'none';
}

async function axeReport(page) {
    await page.addScriptTag({ content: axeSource });
    const result = await page.evaluate(async () => {
	const run = await window.axe.run(document);
	return run.violations
	    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
	    .map((v) => `${v.id}:${v.impact}:${v.nodes.length}`);
    });
    return result.length ? result.join(' ') : 'none';
}

async function tryCase(browser, name, file) {
    const url = pathToFileURL(file).href;
    const open = async (options) => {
	const context = await browser.newContext(options);
	const page = await context.newPage();
	await page.goto(url, { waitUntil: 'load' });
	return { context, page };
    };

    for (const [check, options] of [
	['fit-phone', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
			isMobile: true, hasTouch: true }],
	['fit-zoom', { viewport: { width: 640, height: 400 }, deviceScaleFactor: 2 }]]) {
	const { context, page } = await open(options);
	const fit = await page.evaluate(fitProblems);
	// A tap on next there brings the first change into view below the
	// bar, however many lines the bar takes.
	await page.click('#tagdelta-next');
	const { problems } = await page.evaluate(currentStep, 1);
	report(name, check, problems.length ? `${fit}; ${problems.join('; ')}` : fit);
	await context.close();
    }

    {
	const { context, page } = await open({ viewport: { width: 1280, height: 800 } });
	const visited = new Set();
	const problems = [];
	let steps = 0;
	while (await page.isEnabled('#tagdelta-next') && steps < 5000) {
	    await page.click('#tagdelta-next');
	    steps++;
	    const { numbers, problems: more } = await page.evaluate(currentStep, steps);
	    numbers.forEach((n) => visited.add(n));
	    problems.push(...more);
	}
	const { numbered, bare } = await page.evaluate(markNumbers);
	const unvisited = numbered.filter((n) => !visited.has(n));
	report(name, 'steps', `${steps} ${problems.length ? problems.slice(0, 3).join('; ') : 'ok'}`
	    + ` unvisited:${unvisited.length} bare:${bare}`);
	await context.close();
    }

    {
	const { context, page } = await open({ viewport: { width: 1280, height: 800 } });
	const keys = [];
	for (const key of ['n', 'n', 'n', 'p']) {
	    await page.keyboard.press(key);
	    keys.push(await page.evaluate(() => [...new Set([...document
		.querySelectorAll('.tagdelta-current')]
		.map((el) => el.getAttribute('data-tagdelta-change')))].join(',')));
	}
	report(name, 'keys', keys.join(' '));
	const screen = await page.evaluate(decorationLines);
	await page.emulateMedia({ media: 'print' });
	report(name, 'lines', `screen ${screen} print ${await page.evaluate(decorationLines)}`);
	report(name, 'print', await page.evaluate(() => getComputedStyle(
	    document.getElementById('tagdelta-bar')).position));
	await context.close();
    }

    {
	const { context, page } = await open({ viewport: { width: 1280, height: 800 } });
	report(name, 'forms', await page.evaluate(missingTitles));
	report(name, 'links', await page.evaluate(foreignLinks));
	report(name, 'axe', await axeReport(page));
	await context.close();
    }
    {
	const { context, page } = await open({ viewport: { width: 1280, height: 800 },
					       colorScheme: 'dark' });
	report(name, 'dark', await page.evaluate(darkProblems));
	report(name, 'axe-dark', await axeReport(page));
	await context.close();
    }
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
