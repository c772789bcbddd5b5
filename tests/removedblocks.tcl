# removedblocks.tcl --
#
#	Pages with one removed block each, and markup's result for each,
#	exactly: the block written as a block of its own kind at its old
#	place, struck, with its inline markup but no id, script, style,
#	event handler or form control, a heading as a paragraph of the class
#	of its level and a section as a div (neither may change the new
#	page's outline: skip a level, or stand without a heading).
#	Sourced by markup.test (the results and their properties),
#	browser.test (Chromium keeps each block where it is written) and
#	validator.test (no message added).
#
#	Rows: name, old text, new text, result. In the two "shared-words"
#	rows the items and definitions share their last words, which the
#	alignment moves the removed run across. In the three "changed-word"
#	rows a word of the block beside the removed one changed too, which
#	the block shares its last words with (or the paragraph after it its
#	first tags): the changed word is marked in its own block and the
#	removed block comes back whole.

set ::removedBlocks {
    list-item
	{<ul><li>Apples are red.</li><li>Bananas are <b>yellow</b>.</li><li>Cherries are dark.</li></ul>}
	{<ul><li>Apples are red.</li><li>Cherries are dark.</li></ul>}
	{<ul><li>Apples are red.</li><li class="tagdelta-del"><del class="tagdelta-del">Bananas are <b>yellow</b>.</del></li><li>Cherries are dark.</li></ul>}
    table-row
	{<table><tbody><tr><th>Name</th><th>Size</th></tr><tr><td>alpha</td><td>10</td></tr><tr><td><a href="b.html" onclick="go()">beta</a></td><td>20</td></tr><tr><td>gamma</td><td>30</td></tr></tbody></table>}
	<table><tbody><tr><th>Name</th><th>Size</th></tr><tr><td>alpha</td><td>10</td></tr><tr><td>gamma</td><td>30</td></tr></tbody></table>
	{<table><tbody><tr><th>Name</th><th>Size</th></tr><tr><td>alpha</td><td>10</td></tr><tr class="tagdelta-del"><td><del class="tagdelta-del"><a href="b.html">beta</a></del></td><td><del class="tagdelta-del">20</del></td></tr><tr><td>gamma</td><td>30</td></tr></tbody></table>}
    section
	{<h2>Install</h2><p>Run the installer.</p><h2 id="old">Upgrade</h2><p>Stop the service first.</p><p>Then run <code>upgrade</code> once.</p><h2>Remove</h2><p>Delete the folder.</p>}
	{<h2>Install</h2><p>Run the installer.</p><h2>Remove</h2><p>Delete the folder.</p>}
	{<h2>Install</h2><p>Run the installer.</p><del class="tagdelta-del"><p class="tagdelta-h2">Upgrade</p><p>Stop the service first.</p><p>Then run <code>upgrade</code> once.</p></del><h2>Remove</h2><p>Delete the folder.</p>}
    heading-below-title
	{<h1>Title</h1><h3>Old badge line</h3><p>Intro</p><h2>Usage</h2>}
	{<h1>Title</h1><p>Intro</p><h2>Usage</h2>}
	{<h1>Title</h1><del class="tagdelta-del"><p class="tagdelta-h3">Old badge line</p></del><p>Intro</p><h2>Usage</h2>}
    paragraph
	{<p>The first paragraph stays.</p><p>This one goes, <em>with</em> a <a href="x.html">link</a>.<script>alert(1)</script></p><p>The last paragraph stays.</p>}
	{<p>The first paragraph stays.</p><p>The last paragraph stays.</p>}
	{<p>The first paragraph stays.</p><del class="tagdelta-del"><p>This one goes, <em>with</em> a <a href="x.html">link</a>.</p></del><p>The last paragraph stays.</p>}
    code-block
	{<p>Build it:</p><pre><code>./configure
make</code></pre><p>Then test it.</p>}
	{<p>Build it:</p><p>Then test it.</p>}
	{<p>Build it:</p><del class="tagdelta-del"><pre><code>./configure
make</code></pre></del><p>Then test it.</p>}
    definition
	{<dl><dt>cat</dt><dd>A small feline.</dd><dt>dog</dt><dd>A loyal canine.</dd><dt>cow</dt><dd>A grazing bovine.</dd></dl>}
	{<dl><dt>cat</dt><dd>A small feline.</dd><dt>cow</dt><dd>A grazing bovine.</dd></dl>}
	{<dl><dt>cat</dt><dd>A small feline.</dd><dt class="tagdelta-del"><del class="tagdelta-del">dog</del></dt><dd class="tagdelta-del"><del class="tagdelta-del">A loyal canine.</del></dd><dt>cow</dt><dd>A grazing bovine.</dd></dl>}
    form-in-section
	{<section><h2>Kept</h2><p>Kept text.</p></section><section><h2>Contact</h2><form action="/s"><p>Write to us <input name="q"> or <button onclick="x()">send</button>.</p></form><style>p{}</style></section>}
	{<section><h2>Kept</h2><p>Kept text.</p></section>}
	{<section><h2>Kept</h2><p>Kept text.</p></section><del class="tagdelta-del"><div><p class="tagdelta-h2">Contact</p><p>Write to us  or send.</p></div></del>}
    list-item-shared-words
	{<ul><li>one item</li><li>two item</li><li>three item</li></ul>}
	{<ul><li>one item</li><li>three item</li></ul>}
	{<ul><li>one item</li><li class="tagdelta-del"><del class="tagdelta-del">two item</del></li><li>three item</li></ul>}
    definition-shared-words
	{<dl><dt>Alpha</dt><dd>first letter</dd><dt>Beta</dt><dd>second letter</dd><dt>Gamma</dt><dd>third letter</dd></dl>}
	{<dl><dt>Alpha</dt><dd>first letter</dd><dt>Gamma</dt><dd>third letter</dd></dl>}
	{<dl><dt>Alpha</dt><dd>first letter</dd><dt class="tagdelta-del"><del class="tagdelta-del">Beta</del></dt><dd class="tagdelta-del"><del class="tagdelta-del">second letter</del></dd><dt>Gamma</dt><dd>third letter</dd></dl>}
    row-beside-changed-word
	{<table><tbody><tr><td>Alpha</td><td>first row text</td></tr><tr><td>Beta</td><td>second row text</td></tr><tr><td>Gamma</td><td>third row text</td></tr></tbody></table>}
	{<table><tbody><tr><td>Alpha</td><td>first row words</td></tr><tr><td>Gamma</td><td>third row text</td></tr></tbody></table>}
	{<table><tbody><tr><td>Alpha</td><td>first row <del class="tagdelta-del">text </del><ins class="tagdelta-ins">words</ins></td></tr><tr class="tagdelta-del"><td><del class="tagdelta-del">Beta</del></td><td><del class="tagdelta-del">second row text</del></td></tr><tr><td>Gamma</td><td>third row text</td></tr></tbody></table>}
    list-item-beside-changed-word
	{<ul><li>Apples are red.</li><li>Bananas are red.</li><li>Cherries are dark.</li></ul>}
	{<ul><li>Apples are green.</li><li>Cherries are dark.</li></ul>}
	{<ul><li>Apples are <del class="tagdelta-del">red </del><ins class="tagdelta-ins">green</ins>.</li><li class="tagdelta-del"><del class="tagdelta-del">Bananas are red.</del></li><li>Cherries are dark.</li></ul>}
    paragraph-before-changed-word
	{<p>The first paragraph stays.</p><p>This one goes.</p><p>The last paragraph ends.</p>}
	{<p>The first paragraph stays.</p><p>A new paragraph ends.</p>}
	{<p>The first paragraph stays.</p><del class="tagdelta-del"><p>This one goes.</p></del><p><del class="tagdelta-del">The last </del><ins class="tagdelta-ins">A new</ins> paragraph ends.</p>}
    definition-group
	{<dl><div><dt>cat</dt><dd>A small feline.</dd></div><div><dt>dog</dt><dd>A loyal canine.</dd></div><div><dt>cow</dt><dd>A grazing bovine.</dd></div></dl>}
	{<dl><div><dt>cat</dt><dd>A small feline.</dd></div><div><dt>cow</dt><dd>A grazing bovine.</dd></div></dl>}
	{<dl><div><dt>cat</dt><dd>A small feline.</dd></div><div class="tagdelta-del"><dt><del class="tagdelta-del">dog</del></dt><dd><del class="tagdelta-del">A loyal canine.</del></dd></div><div><dt>cow</dt><dd>A grazing bovine.</dd></div></dl>}
}
