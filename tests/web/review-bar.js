// review-bar.js --
//
//	Runs in the driver pages that tests/browser.test gives to headless
//	Chromium to try the review bar of "tagdelta-diff -page". A driver
//	page holds iframes with the attribute data-page (the case's name),
//	each showing the differ's page of one pair. Once every frame has
//	loaded, it checks in each:
//	    cover   with the page at its top, no box of the page's own
//		    content (every element outside the bar with a box, and
//		    the body's text) starts above the bottom of the bar;
//	    steps   following the bar's "next" link from the top, as a
//		    reader clicks it, until there is none: the ids of the
//		    marks it lands on, in order, each with "shown" when the
//		    mark then stands in the window below the bar, or where it
//		    stands;
//	    back    then following "previous" until there is none: the ids
//		    it lands on ("top" for the top of the page);
//	    marks   the ids of the marks of the page, in tree order;
//	    keys    from the top, the key n pressed three times and then p
//		    once: the target after each press;
//	and writes one line a check into <pre id="report">, its fields
//	separated by tabs: the case, the check, the result. The last line is
//	"done".

'use strict';

// The step of the bar that is shown, and its link of the relation rel.
function stepLink(bar, rel) {
    for (const step of bar.querySelectorAll('.tagdelta-step')) {
	if (step.getClientRects().length > 0) {
	    return step.querySelector('a[rel="' + rel + '"]');
	}
    }
    return null;
}

function coverCheck(doc, bar) {
    const barBottom = bar.getBoundingClientRect().bottom;
    const covered = [];
    for (const el of doc.body.querySelectorAll('*')) {
	if (bar.contains(el) || el.localName === 'script') {
	    continue;
	}
	const box = el.getBoundingClientRect();
	if (box.width > 0 && box.height > 0 && box.top < barBottom - 0.5) {
	    covered.push(el.localName + '@' + box.top.toFixed(1));
	}
    }
    const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
	if (bar.contains(text) || text.data.trim() === '') {
	    continue;
	}
	const range = doc.createRange();
	range.selectNodeContents(text);
	const box = range.getBoundingClientRect();
	if (box.height > 0 && box.top < barBottom - 0.5) {
	    covered.push('text@' + box.top.toFixed(1));
	}
	break;
    }
    return covered.length === 0 ? 'ok' : covered.slice(0, 5).join(' ');
}

function follow(win, doc, bar, rel, limit) {
    const landed = [];
    for (let k = 0; k < limit; k++) {
	const link = stepLink(bar, rel);
	if (link === null) {
	    break;
	}
	link.click();
	const id = decodeURIComponent(win.location.hash.slice(1));
	const mark = doc.getElementById(id);
	if (mark === null) {
	    landed.push(id);
	    continue;
	}
	const barBottom = bar.getBoundingClientRect().bottom;
	const boxes = mark.getClientRects();
	if (boxes.length === 0) {
	    landed.push(id + ':nobox');
	    continue;
	}
	const top = boxes[0].top;
	landed.push(top >= barBottom - 0.5 && top < win.innerHeight
	    ? id + ':shown' : id + ':at' + top.toFixed(1));
    }
    return landed.join(' ');
}

window.addEventListener('load', () => {
    const lines = [];
    for (const frame of document.querySelectorAll('iframe[data-page]')) {
	const name = frame.dataset.page;
	try {
	    const win = frame.contentWindow;
	    const doc = frame.contentDocument;
	    const bar = doc.getElementById('tagdelta-bar');
	    const marks = [...doc.querySelectorAll(
		'ins[id^="tagdelta-"], del[id^="tagdelta-"]')].map(m => m.id);
	    win.scrollTo(0, 0);
	    lines.push([name, 'cover', coverCheck(doc, bar)]);
	    lines.push([name, 'steps',
		follow(win, doc, bar, 'next', marks.length + 5)]);
	    lines.push([name, 'back',
		follow(win, doc, bar, 'prev', marks.length + 5)]);
	    lines.push([name, 'marks', marks.join(' ')]);
	    win.location.hash = '';
	    win.scrollTo(0, 0);
	    const targets = [];
	    for (const key of ['n', 'n', 'n', 'p']) {
		doc.body.dispatchEvent(new win.KeyboardEvent('keydown',
		    {key: key, bubbles: true, cancelable: true}));
		targets.push(win.location.hash.slice(1) || 'top');
	    }
	    lines.push([name, 'keys', targets.join(' ')]);
	} catch (e) {
	    lines.push([name, 'error', String(e)]);
	}
    }
    const report = document.getElementById('report');
    report.textContent = lines.map(l => l.join('\t')).join('\n')
	+ (lines.length ? '\n' : '') + 'done';
});
