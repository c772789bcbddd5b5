// vnu-messages.mjs --
//
//	Reads the Nu Html Checker's JSON report (--format json) from standard
//	input and writes one line for each message: the checked file's path,
//	the message's kind (its type, and its subType after a "/" when it
//	has one) and its text with every run of whitespace made one space,
//	separated by tabs.
//
//	    java -jar vnu.jar --format json --stdout FILE... | node vnu-messages.mjs

import { readFileSync } from 'node:fs';

const report = JSON.parse(readFileSync(0, 'utf8'));
const lines = [];
for (const message of report.messages) {
    const path = message.url
	? decodeURIComponent(new URL(message.url).pathname) : '';
    const kind = message.subType
	? message.type + '/' + message.subType : message.type;
    const text = String(message.message || '').replace(/\s+/g, ' ').trim();
    lines.push([path, kind, text].join('\t'));
}
process.stdout.write(lines.map((line) => line + '\n').join(''));
