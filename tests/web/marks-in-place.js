// marks-in-place.js --
//
//	Runs in the driver page that tests/browser.test gives to headless
//	Chromium. The page holds three iframes for each page pair, with the
//	attributes data-pair (the pair's name) and data-role:
//	    result  the marked-up result in the minimal page
//	    new     the new text in the same page
//	    probe   the result with every removed element (the del marks and
//		    the removed blocks li, tr, dt, dd and div, all of class
//		    tagdelta-del) and its words replaced by the comment
//		    <!--dN--> and the tags
//		    of every ins mark (class tagdelta-ins) by <!--iN--> and
//		    <!--/iN-->, and those of every mark of form (class
//		    tagdelta-form) by <!--fN--> and <!--/fN--> (N counting
//		    the marks of each kind)
//	Once every frame has loaded, it checks each pair in the trees the
//	browser built:
//	    unmarked  the result's body without its removed elements and with
//		      its ins marks and marks of form unwrapped serializes as the new page's
//		      body does;
//	    inplace   the result's body with each mark element turned into
//		      the probe's comments, numbered in tree order, serializes
//		      as the probe's body does: comments are never moved by
//		      the parser, so a mark that the parser moved, closed early
//		      or dropped shows as a difference.
//	and writes one line a check into <pre id="report">, its fields
//	separated by tabs: the pair, the check, then "ok", or the offset of
//	the first difference and the two serializations around it (the
//	result's, then the expected one) as JSON strings. The last line is
//	"done".

'use strict';

// Our removed elements: the del marks and the removed blocks.
const REMOVED = 'del.tagdelta-del, li.tagdelta-del, tr.tagdelta-del, '
    + 'dt.tagdelta-del, dd.tagdelta-del, div.tagdelta-del';

function withoutMarks(body) {
    const copy = body.cloneNode(true);
    for (const del of copy.querySelectorAll(REMOVED)) {
	del.remove();
    }
    for (const ins of copy.querySelectorAll('ins.tagdelta-ins, span.tagdelta-form')) {
	ins.replaceWith(...ins.childNodes);
    }
    return copy.innerHTML;
}

function marksAsComments(body) {
    const copy = body.cloneNode(true);
    const doc = copy.ownerDocument;
    let dels = 0;
    let inss = 0;
    let forms = 0;
    for (const mark of copy.querySelectorAll(
	    'ins.tagdelta-ins, span.tagdelta-form, ' + REMOVED)) {
	if (!copy.contains(mark)) {
	    continue;		// inside a removed element already replaced
	}
	if (mark.matches(REMOVED)) {
	    mark.replaceWith(doc.createComment('d' + ++dels));
	} else if (mark.localName === 'span') {
	    const n = ++forms;
	    mark.replaceWith(doc.createComment('f' + n), ...mark.childNodes,
		doc.createComment('/f' + n));
	} else {
	    const n = ++inss;
	    mark.replaceWith(doc.createComment('i' + n), ...mark.childNodes,
		doc.createComment('/i' + n));
	}
    }
    return copy.innerHTML;
}

function firstDifference(a, b) {
    let i = 0;
    while (i < a.length && i < b.length && a[i] === b[i]) {
	i++;
    }
    return i;
}

function line(pair, check, got, want) {
    if (got === want) {
	return [pair, check, 'ok'].join('\t');
    }
    const at = firstDifference(got, want);
    const from = Math.max(0, at - 80);
    return [pair, check, String(at),
	JSON.stringify(got.slice(from, at + 80)),
	JSON.stringify(want.slice(from, at + 80))].join('\t');
}

window.addEventListener('load', function () {
    const frames = {};
    for (const frame of document.querySelectorAll('iframe')) {
	const pair = frame.dataset.pair;
	frames[pair] = frames[pair] || {};
	frames[pair][frame.dataset.role] = frame.contentDocument.body;
    }
    const lines = [];
    for (const pair of Object.keys(frames)) {
	const f = frames[pair];
	try {
	    lines.push(line(pair, 'unmarked', withoutMarks(f.result),
		f.new.innerHTML));
	    lines.push(line(pair, 'inplace', marksAsComments(f.result),
		f.probe.innerHTML));
	} catch (e) {
	    lines.push([pair, 'error', JSON.stringify(String(e))].join('\t'));
	}
    }
    lines.push('done');
    document.getElementById('report').textContent = lines.join('\n');
});
