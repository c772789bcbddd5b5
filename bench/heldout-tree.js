// heldout-tree.js --
//
//	Runs in the driver pages that heldout.tcl gives to headless Chromium.
//	A driver holds two iframes for each pair, with the attributes
//	data-pair (the pair's name) and data-role: "markup" (markup's result)
//	and "new" (the new page). The frames are sandboxed, so that no
//	script of a page changes its tree: both are the parser's work alone.
//	Once every frame has loaded, it writes one line a pair into
//	<pre id="report">, its fields separated by tabs: the pair, then "ok"
//	when the result's body without its removed elements (any element of
//	the class tagdelta-del) and with its ins marks and marks of form
//	unwrapped serializes as the new page's body does, or else the offset
//	of the first difference and the two serializations around it (the
//	result's, then the new page's) as JSON strings. The last line is
//	"done".

'use strict';

function withoutMarks(body) {
    const copy = body.cloneNode(true);
    for (const removed of copy.querySelectorAll('.tagdelta-del')) {
	removed.remove();
    }
    for (const mark of copy.querySelectorAll('ins.tagdelta-ins, span.tagdelta-form')) {
	mark.replaceWith(...mark.childNodes);
    }
    return copy.innerHTML;
}

function line(pair, got, want) {
    if (got === want) {
	return [pair, 'ok'].join('\t');
    }
    let at = 0;
    while (at < got.length && at < want.length && got[at] === want[at]) {
	at++;
    }
    const from = Math.max(0, at - 80);
    return [pair, String(at), JSON.stringify(got.slice(from, at + 80)),
	JSON.stringify(want.slice(from, at + 80))].join('\t');
}

window.addEventListener('load', function () {
    const frames = {};
    for (const frame of document.querySelectorAll('iframe')) {
	const pair = frame.dataset.pair;
	frames[pair] = frames[pair] || {};
	frames[pair][frame.dataset.role] = frame.contentDocument;
    }
    const lines = [];
    for (const pair of Object.keys(frames)) {
	const f = frames[pair];
	try {
	    if (!f.new.body || f.new.body.innerHTML === '') {
		throw new Error('the new page did not load');
	    }
	    lines.push(line(pair, withoutMarks(f.markup.body), f.new.body.innerHTML));
	} catch (e) {
	    lines.push([pair, 'error', JSON.stringify(String(e))].join('\t'));
	}
    }
    lines.push('done');
    document.getElementById('report').textContent = lines.join('\n');
});
