// render-md.mjs --
//
//	Renders a Markdown file to HTML with the pinned marked, in its
//	default (GitHub-flavoured) mode, and writes the HTML to standard
//	output.
//
//	    node tests/web/render-md.mjs FILE.md

import { readFileSync } from 'node:fs';
import { marked } from 'marked';

if (process.argv.length !== 3) {
    process.stderr.write('usage: node render-md.mjs FILE.md\n');
    process.exit(2);
}
process.stdout.write(marked.parse(readFileSync(process.argv[2], 'utf8')));
