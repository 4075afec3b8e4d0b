// Bringing questions in and taking them out: recognition of exams written in Word or as plain text,
// the two text formats of Moodle (GIFT and Moodle XML) read and written, the checks that keep a
// hostile file from hanging the page, and the review list in which the teacher settles what came in.
var Import = (function () {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var HEBL = C.HEBL;
  var MAXQ = C.LIMITS.questions, MAXO = C.LIMITS.options, MAXP = C.LIMITS.pairs;
  var MB50 = 50 * 1024 * 1024;

  // The messages a file can end in; each leaves the document as it was.
  var MSG = {
    notZip: "הקובץ לא נראה כמו קובץ Word.",
    tooBig: "הקובץ גדול מדי לקריאה.",
    entities: "הקובץ מכיל הגדרות XML שהתוכנה לא קוראת.",
    badXml: "הקובץ לא נראה כמו קובץ XML של Moodle.",
    slow: "קריאת הקובץ ארכה יותר מדי. אפשר להעתיק את הטקסט ולהדביק אותו כאן.",
    noLib: "קריאת קובצי Word לא זמינה כרגע.",
    none: "לא נמצאו שאלות."
  };
  // Short notes shown beside what the review list holds.
  var NOTE = {
    pic: "יש כאן תמונה, והיא לא נשמרת",
    moreOpts: "היו יותר מ-8 תשובות, נשארו 8 הראשונות",
    morePairs: "היו יותר מ-12 זוגות, נשארו 12 הראשונים",
    multi: "היו כמה תשובות נכונות, נשארה אחת",
    moreAns: "היו כמה תשובות אפשריות, נשארה הראשונה"
  };
  var SKIP = {
    braces: "סוגריים מסולסלים לא סגורים",
    noAnswers: "אין בה תשובות",
    numeric: "שאלה מספרית, אין סוג כזה בתוכנה",
    kind: "סוג שאלה שאין בתוכנה: "
  };

  // ---------- small text helpers ----------

  var ENT = { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'", nbsp: " " };

  // Gives s with HTML character references turned into their characters.
  function unent(s) {
    return s.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, function (m, e) {
      if (e[0] === "#") {
        var n = e[1] === "x" || e[1] === "X" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
        if (n === 160) return " ";
        return n > 0 && n < 0x110000 ? String.fromCodePoint(n) : "";
      }
      var k = e.toLowerCase();
      return Object.prototype.hasOwnProperty.call(ENT, k) ? ENT[k] : m;
    });
  }

  // Gives the text an HTML fragment shows: breaks and block ends become line feeds, other markup
  // goes, runs of white space read as one space as a browser shows them.
  function htmlText(h) {
    h = String(h == null ? "" : h);
    if (h.indexOf("<") < 0 && h.indexOf("&") < 0) return h.replace(/[ \t\r\n]+/g, " ").trim();
    h = h.replace(/<(script|style)\b[\s\S]*?<\/\1\s*>/gi, "")
      .replace(/<!-{2}[\s\S]*?-{2}>/g, "")
      .replace(/[ \t\r\n]+/g, " ")
      .replace(/<br\b[^>]*>/gi, "\n")
      .replace(/<\/(p|div|li|h[1-6]|tr|table|ul|ol|blockquote|pre)\s*>/gi, "\n")
      .replace(/<[^>]*>/g, "");
    // A no-break space is the one space that the writer uses to keep spaces that HTML would fold.
    h = h.replace(/&nbsp;|&#160;|&#xa0;/gi, "\u00a0");
    return unent(h).split("\n").map(function (l) { return l.replace(/^[ \t]+|[ \t]+$/g, ""); }).join("\n")
      .replace(/^[ \t\n]+|[ \t\n]+$/g, "").replace(/\u00a0/g, " ");
  }

  // Gives text as HTML whose reading through htmlText gives the text back.
  function textHtml(t) {
    return C.esc(t).replace(/ {2,}/g, function (s) { return " " + new Array(s.length).join("&nbsp;"); })
      .replace(/^ /gm, "&nbsp;").replace(/ $/gm, "&nbsp;").replace(/\r?\n/g, "<br>");
  }

  function trim(s) { return s.replace(/^[\s\u00a0]+|[\s\u00a0]+$/g, ""); }

  // ---------- recognition of a written exam ----------

  // A block is one paragraph as Word or the pasted text gives it:
  // {text, segs: [{t, m}] (m: marked by bold, underline or highlight), li: depth of Word's own
  // numbering (-1 for none), pic: pictures in it, head: a heading} or a table {rows: [[text]]}.

  // A number, its mark, then text; "3.5 מטר" is a number and no question.
  var QNUM = /^\s*(?:שאלה\s*(?:מס(?:פר|['׳.])?\s*)?)?(\d{1,4})\s*([.):])(?!\d)\s*(?=\S)/;
  var WORDQ = /^\s*שאלה\s*(?:מס(?:פר|['׳.])?\s*)?(\d{1,4})\s*[.):\-–]?\s*/;
  var OPT = /^\s*(\(?)([א-ח]|[a-hA-H])(['׳]?)\s*([.)]|\s[-–](?=\s))\s*/;
  var POINTS = /[([]\s*(\d{1,3}(?:[.,]\d{1,2})?)\s*(?:נק(?:ודות|ודה|['׳’.])?|points?|pts?)\s*[)\]]|(\d{1,3}(?:[.,]\d{1,2})?)\s*(?:נקודות|נק['׳’])/i;
  var TFMARK = /[([]?\s*נכון\s*(?:\/|\\|או|-|–|,)\s*לא\s*נכון\s*[)\]]?/;
  var KEYHEAD = /^\s*(?:מפתח(?:\s+(?:תשובות|התשובות))?|תשובות(?:\s+נכונות)?|פתרונות?|answer\s*key|answers)\s*:?\s*$/i;
  var BLANK = /_{3,}/;
  // An asterisk or a check mark before or after an option marks it as the right one.
  var STAR = /^\s*[*✓✔]|[*✓✔]\s*$/;
  var STARS = /^\s*[*✓✔]\s*|\s*[*✓✔]\s*$/g;
  var CLOSING = /^\s*(?:בהצלחה|בהצלחה רבה|סוף המבחן|סוף)\s*[!.]*\s*$/;

  // Gives the marker a line opens with: a question number, an option letter or number, or none.
  function lead(t) {
    var m = WORDQ.exec(t);
    if (m && /^\s*שאלה/.test(t)) return { kind: "q", n: +m[1], style: "word", rest: t.slice(m[0].length) };
    m = QNUM.exec(t);
    if (m) return { kind: "num", n: +m[1], style: m[2], rest: t.slice(m[0].length) };
    m = OPT.exec(t);
    // "(א)" wants both brackets, "א)" and "א." one mark after the letter.
    if (m && !(m[1] && m[4] !== ")")) {
      var rest = t.slice(m[0].length);
      var ch = m[2], idx = HEBL.indexOf(ch);
      if (idx < 0) idx = ch.toLowerCase().charCodeAt(0) - 97;
      // A lone Latin letter with a full stop opens sentences and names, so it needs text after it.
      if (rest.length || /[א-ח]/.test(ch)) return { kind: "opt", n: idx + 1, rest: rest };
    }
    return null;
  }

  // Gives whether the text that follows the first cut code units of a block is marked throughout.
  function marked(b, cut, end) {
    var pos = 0, any = false, all = true;
    if (end === undefined) end = Infinity;
    for (var i = 0; i < (b.segs || []).length; i++) {
      var s = b.segs[i], from = pos, to = pos + s.t.length;
      pos = to;
      if (to <= cut || from >= end) continue;
      var part = s.t.slice(Math.max(0, cut - from), Math.min(s.t.length, end - from));
      if (!/\S/.test(part)) continue;
      if (s.m) any = true; else all = false;
    }
    return any && all;
  }

  function pointsOf(t) {
    var m = POINTS.exec(t);
    if (!m) return { text: t, points: 0 };
    var p = +(m[1] || m[2]).replace(",", ".");
    return { text: trim(t.slice(0, m.index) + " " + t.slice(m.index + m[0].length)).replace(/\s{2,}/g, " ").replace(/\s+([?:.!])$/, "$1"), points: p };
  }

  // Gives the option index, the truth value or the text that a key entry names.
  function keyValue(v) {
    v = trim(v).replace(/[.)]$/, "");
    if (/^לא\s*נכון$|^false$|^f$|^שקר$|^x$/i.test(v)) return { tf: false };
    if (/^נכון$|^true$|^t$|^אמת$|^v$|^✓$/i.test(v)) return { tf: true };
    var i = HEBL.indexOf(v.replace(/['׳]$/, ""));
    if (i >= 0) return { opt: i };
    if (/^[a-h]$/i.test(v)) return { opt: v.toLowerCase().charCodeAt(0) - 97 };
    if (/^[1-8]$/.test(v)) return { opt: +v - 1, num: true };
    return { text: v };
  }

  // Reads key entries such as "1. ב", "2-ג, 3-א" from one line into key.
  function keyLine(t, key) {
    var parts = t.split(/[,;]|\s+(?=\d{1,3}\s*[.):\-–=])/);
    var found = 0;
    for (var i = 0; i < parts.length; i++) {
      var m = /^\s*(\d{1,3})\s*[.):\-–=]?\s*(.+?)\s*$/.exec(parts[i]);
      if (m) { key[+m[1]] = keyValue(m[2]); found++; }
    }
    return found;
  }

  // Gives whether the rows of a table are a key: a number in the first cell of nearly every row,
  // or a first row of numbers over a row of answers.
  function keyTable(rows, key) {
    var n = 0, body = rows.filter(function (r) { return r.length >= 2; });
    body.forEach(function (r) { if (/^\s*\d{1,3}\s*\.?\s*$/.test(r[0])) n++; });
    if (body.length >= 2 && n >= body.length - 1 && n >= 2) {
      body.forEach(function (r) { if (/^\s*\d{1,3}\s*\.?\s*$/.test(r[0]) && trim(r[1])) key[parseInt(r[0], 10)] = keyValue(r[1]); });
      return true;
    }
    if (rows.length >= 2 && rows[0].length >= 2 && rows[0].every(function (c) { return /^\s*\d{1,3}\s*\.?\s*$/.test(c); })) {
      rows[0].forEach(function (c, j) { if (rows[1][j] && trim(rows[1][j])) key[parseInt(c, 10)] = keyValue(rows[1][j]); });
      return true;
    }
    return false;
  }

  function headerRow(r) {
    return r.every(function (c) { return /^\s*(?:טור|עמודה|צד|רשימה)\s*[א-ת0-9'׳]*\s*:?\s*$|^\s*[אב]['׳]?\s*$|^\s*$/.test(c); });
  }

  // Gives the spans [from, to) of the options written on one line ("א. 3   ב. 4   ג. 5"): each
  // next letter in turn, after white space, starts the next option.
  function inline(t, from, n) {
    var out = [], start = from;
    for (var k = n; k < HEBL.length; k++) {
      var re = new RegExp("\\s(\\(?" + HEBL[k] + "['׳]?\\s*[.)]\\s*)", "g");
      re.lastIndex = start;
      var m = re.exec(t);
      if (!m) break;
      out.push([start, m.index]);
      start = m.index + m[0].length;
    }
    out.push([start, t.length]);
    return out;
  }

  // Turns the gathered lines of one question into a review item.
  function build(cur) {
    var notes = [], guess = {};
    var p = pointsOf(trim(cur.text.join("\n")));
    var text = p.text, type, x = { text: text, points: p.points };
    var tf = TFMARK.exec(text);
    var opts = cur.opts;
    var tfOpts = opts.length === 2 && opts.every(function (o) { return /^(?:לא\s*)?נכון\.?$/.test(trim(o.text)); });
    var rows = cur.table ? cur.table.filter(function (r) { return r.length >= 2; }) : [];
    if (rows.length && headerRow(rows[0])) rows = rows.slice(1);
    if (rows.length >= 1 && !opts.length) {
      type = "match";
      if (rows.length > MAXP) notes.push(NOTE.morePairs);
      x.pairs = rows.slice(0, MAXP).map(function (r) { return [trim(r[0]), trim(r[r.length - 1])]; });
    } else if (tfOpts || (tf && opts.length < 2)) {
      type = "tf";
      if (tf) x.text = trim(text.slice(0, tf.index) + text.slice(tf.index + tf[0].length)).replace(/\s{2,}/g, " ").replace(/\s*[:\-–]$/, "");
      var mk = tfOpts ? opts.filter(function (o) { return o.mark; }) : [];
      if (mk.length === 1) x.correct = !/^לא/.test(trim(mk[0].text));
      else guess.correct = true;
    } else if (opts.length >= 2) {
      type = "mc";
      if (opts.length > MAXO) notes.push(NOTE.moreOpts);
      var use = opts.slice(0, MAXO);
      x.options = use.map(function (o) { return trim(o.text); });
      var marks = [];
      use.forEach(function (o, i) { if (o.mark) marks.push(i); });
      // Formatting on every option marks nothing.
      if (marks.length === use.length) marks = [];
      if (marks.length >= 1) { x.correct = marks[0]; if (marks.length > 1) { guess.correct = true; notes.push(NOTE.multi); } }
      else guess.correct = true;
    } else {
      if (opts.length === 1) x.text = trim(text + "\n" + opts[0].raw);
      if (BLANK.test(x.text)) type = "fill";
      else {
        type = "open";
        x.lines = Math.min(30, cur.blank);
        if (!cur.blank) { x.lines = 4; guess.type = true; }
      }
    }
    if (cur.pic) notes.push(NOTE.pic);
    x.type = type;
    return { q: C.q(x), guess: guess, notes: notes, n: cur.n };
  }

  // Applies the key's entries to the items they name, by the number written before the question
  // or, failing that, by its place.
  function applyKey(items, key) {
    var byN = {};
    items.forEach(function (it, i) { if (it.n && !byN[it.n]) byN[it.n] = it; });
    Object.keys(key).forEach(function (k) {
      var it = byN[k] || items[+k - 1], v = key[k];
      if (!it) return;
      var q = it.q;
      if (q.type === "mc" && v.opt !== undefined && v.opt < q.options.length) q.correct = v.opt;
      else if (q.type === "tf" && v.tf !== undefined) q.correct = v.tf;
      else if (q.type === "mc" && v.text !== undefined) {
        var j = q.options.indexOf(v.text);
        if (j < 0) return;
        q.correct = j;
      } else if (q.type === "fill") q.answer = C.q({ type: "fill", answer: v.text !== undefined ? v.text : v.num ? String(v.opt + 1) : "" }).answer;
      else if (q.type === "open" && v.text !== undefined) q.answer = C.q({ type: "open", answer: v.text }).answer;
      else return;
      delete it.guess.correct;
    });
  }

  // Gives the review of an exam written in blocks: {groups: [{title, intro, items}], skipped}.
  function recognize(blocks) {
    var items = [], pre = [], key = {}, keyMode = false, cur = null, qStyle = null, title = "";
    function finish() { if (cur) items.push(build(cur)); cur = null; }
    function start(n, rest, b) { finish(); cur = { n: n, text: [rest], opts: [], blank: 0, pic: b.pic || 0, table: null }; }
    for (var i = 0; i < blocks.length; i++) {
      var b = blocks[i];
      if (b.rows) {
        if (keyMode || keyTable(b.rows, key)) { if (!keyMode) { finish(); } continue; }
        // Options laid out in a grid: every written cell opens with an option letter.
        var cells = [].concat.apply([], b.rows).filter(function (c) { return /\S/.test(c); });
        if (cur && !cur.table && cells.length >= 2 && cells.every(function (c) { var l = lead(c); return l && l.kind === "opt"; })) {
          cells.forEach(function (c) {
            var raw = lead(c).rest, star = STAR.test(raw);
            cur.opts.push({ text: trim(raw.replace(STARS, "")), raw: c, mark: star });
          });
          continue;
        }
        if (cur && !cur.table && !cur.opts.length) cur.table = b.rows;
        else pre.push(b.rows.map(function (r) { return r.join(" "); }).join("\n"));
        continue;
      }
      var t = b.text.replace(/\u00a0/g, " ");
      if (keyMode) { keyLine(t, key); continue; }
      if (KEYHEAD.test(t)) { finish(); keyMode = true; continue; }
      if (!/\S/.test(t) || /^[\s_.]*_{3,}[\s_.]*$/.test(t)) {
        if (cur && !cur.opts.length && !b.pic) cur.blank++;
        if (cur && b.pic) cur.pic += b.pic;
        continue;
      }
      // A heading opens a part of the exam: it ends the question before it and joins none.
      if (b.head) { finish(); if (!title) title = trim(t); continue; }
      var m = lead(t);
      var isQ = false;
      if (b.li === 0 && (qStyle === null || qStyle === "li") && !(m && m.kind === "opt" && cur)) {
        qStyle = "li";
        isQ = true;
        m = { n: items.length + (cur ? 2 : 1), rest: t };
      } else if (m && m.kind === "q") {
        qStyle = qStyle || "word";
        isQ = true;
      } else if (m && m.kind === "num" && (qStyle === null || qStyle === m.style)) {
        qStyle = m.style;
        isQ = true;
      }
      if (isQ) { start(m.n, m.rest, b); continue; }
      if (!cur) { pre.push(trim(t)); continue; }
      var opt = (m && m.kind === "opt") || (m && m.kind === "num") || b.li > 0;
      if (opt) {
        var spans = m && m.kind === "opt" ? inline(t, t.length - m.rest.length, m.n) : [[m ? t.length - m.rest.length : 0, t.length]];
        for (var k = 0; k < spans.length; k++) {
          var raw = t.slice(spans[k][0], spans[k][1]);
          var star = STAR.test(raw);
          if (star) raw = raw.replace(STARS, "");
          cur.opts.push({ text: trim(raw), raw: k ? raw : t, mark: star || marked(b, spans[k][0], spans[k][1]) });
        }
        cur.pic += b.pic || 0;
        continue;
      }
      if (CLOSING.test(t)) continue;
      cur.pic += b.pic || 0;
      if (cur.opts.length) {
        var last = cur.opts[cur.opts.length - 1];
        last.text += " " + trim(t);
        last.raw += " " + trim(t);
      } else cur.text.push(trim(t));
    }
    finish();
    var intro = [];
    pre.forEach(function (l) {
      if (!title && !/_{3,}/.test(l)) { title = l; return; }
      if (!/_{3,}/.test(l) && !/^\s*(?:שם|כיתה|תאריך|ציון)\s*:/.test(l)) intro.push(l);
    });
    if (!items.length) {
      // Not an exam after all: every paragraph comes in as an open question for the teacher to sort.
      var all = (title ? [title] : []).concat(intro);
      items = all.filter(function (l) { return /\S/.test(l); }).map(function (l) {
        return { q: C.q({ type: "open", text: l }), guess: { type: true }, notes: [] };
      });
      return { groups: [{ title: "", intro: "", items: items }], skipped: [] };
    }
    applyKey(items, key);
    return { groups: [{ title: C.clean(title, 120), intro: intro.join("\n").slice(0, 600), items: items }], skipped: [] };
  }

  // Gives the blocks of plain text: one a line, an asterisk the only mark it can carry.
  function textBlocks(s) {
    return String(s).replace(/\r\n?/g, "\n").split("\n").map(function (l) {
      return { text: l, segs: [{ t: l, m: false }], li: -1, pic: 0 };
    });
  }

  // Gives the blocks of the HTML that the Word reader writes: paragraphs and list items with the
  // marks of their runs, the depth of Word's own numbering, tables as rows of cell texts.
  function htmlBlocks(html) {
    var out = [], depth = 0, b = 0, u = 0, hl = 0, cur = null, table = null, row = null, cell = null, tdepth = 0;
    // Footnotes and their marks are the writer's notes, not the exam: skipped with what they hold.
    var skip = 0, skipTag = "";
    var re = /<(\/?)([a-zA-Z0-9]+)([^>]*)>|([^<]+)/g, m;
    function flush() {
      if (!cur) return;
      if (cell !== null) cell.push(cur.text);
      else out.push(cur);
      cur = null;
    }
    function open(li, head) { flush(); cur = { text: "", segs: [], li: li, pic: 0, head: head }; }
    while ((m = re.exec(html))) {
      if (skip) {
        if (m[4] === undefined && m[2].toLowerCase() === skipTag) skip += m[1] === "/" ? -1 : 1;
        continue;
      }
      if (m[4] === undefined && !m[1] && (/^(li)$/i.test(m[2]) && /\bid="(?:footnote|endnote)-/.test(m[3]) ||
          /^a$/i.test(m[2]) && /\bhref="#(?:footnote|endnote)-/.test(m[3]))) {
        skip = 1;
        skipTag = m[2].toLowerCase();
        continue;
      }
      if (m[4] !== undefined) {
        var t = unent(m[4]);
        if (!cur) open(-1, false);
        cur.text += t;
        cur.segs.push({ t: t, m: b > 0 || u > 0 || hl > 0 });
        continue;
      }
      var close = m[1] === "/", tag = m[2].toLowerCase();
      if (tag === "strong" || tag === "b") b += close ? -1 : 1;
      else if (tag === "u") u += close ? -1 : 1;
      else if (tag === "mark") hl += close ? -1 : 1;
      else if (tag === "ol" || tag === "ul") { flush(); depth += close ? -1 : 1; }
      else if (tag === "li") { if (close) flush(); else open(depth - 1, false); }
      else if (tag === "p" || /^h[1-6]$/.test(tag)) { if (close) flush(); else open(-1, tag[0] === "h"); }
      // A line break inside a paragraph starts a line of its own, as typed options often are.
      else if (tag === "br") { var had = cur; flush(); if (had) open(-1, false); }
      else if (tag === "img") { if (!cur) open(-1, false); cur.pic++; }
      else if (tag === "table") {
        if (!close) { flush(); tdepth++; if (tdepth === 1) table = []; }
        else { flush(); tdepth--; if (tdepth === 0 && table) { out.push({ rows: table }); table = null; } }
      } else if (tag === "tr" && tdepth === 1) { if (!close) { row = []; } else if (row) { table.push(row); row = null; } }
      else if ((tag === "td" || tag === "th") && tdepth === 1) {
        if (!close) { flush(); cell = []; }
        else { flush(); if (row) row.push(cell.join("\n").trim()); cell = null; }
      }
    }
    flush();
    return out;
  }

  // ---------- GIFT ----------

  function giftEsc(s) {
    return String(s).replace(/[\\~=#{}:]/g, "\\$&").replace(/\r?\n/g, "\\n");
  }

  function giftUnesc(s) {
    return s.replace(/\\(.)/g, function (m, c) { return c === "n" ? "\n" : c; });
  }

  // Gives the index of the first ch in s at or after from that no backslash escapes, or -1.
  function bare(s, ch, from) {
    for (var i = from || 0; i < s.length; i++) {
      if (s[i] === "\\") { i++; continue; }
      if (s.substr(i, ch.length) === ch) return i;
    }
    return -1;
  }

  // Splits s at every character of set that no backslash escapes, keeping the character.
  function splitBare(s, set) {
    var out = [], start = 0;
    for (var i = 0; i < s.length; i++) {
      if (s[i] === "\\") { i++; continue; }
      if (set.indexOf(s[i]) >= 0) { out.push(s.slice(start, i)); start = i; }
    }
    out.push(s.slice(start));
    return out;
  }

  function catTitle(path) {
    var parts = path.replace(/\/\//g, "\u0000").split("/").map(function (p) { return trim(p.replace(/\u0000/g, "/")); });
    parts = parts.filter(function (p, i) { return p && !(i === 0 && /^\$[a-z]+\$$/.test(p)) && !(i <= 1 && /^(top|ברירת מחדל.*|default.*)$/i.test(p)); });
    return parts.length ? parts[parts.length - 1] : "";
  }

  function fmtText(s, fmt) {
    return fmt === "html" ? htmlText(s) : trim(s);
  }

  // Gives one GIFT question as an item, or a skip with its reason.
  function giftQuestion(chunk) {
    var s = chunk, name = "";
    var m = /^\s*::/.exec(s);
    if (m) {
      var end = bare(s, "::", m[0].length);
      if (end >= 0) { name = giftUnesc(s.slice(m[0].length, end)); s = s.slice(end + 2); }
    }
    var fmt = "moodle";
    m = /^\s*\[(html|moodle|plain|markdown)\]/.exec(s);
    if (m) { fmt = m[1]; s = s.slice(m[0].length); }
    var open = bare(s, "{"), label = trim(name || htmlText(s).slice(0, 60));
    if (open < 0) return { skip: label, reason: SKIP.noAnswers };
    var close = bare(s, "}", open + 1);
    if (close < 0 || bare(s, "{", open + 1) >= 0 && bare(s, "{", open + 1) < close) return { skip: label, reason: SKIP.braces };
    if (bare(s, "{", close + 1) >= 0 || bare(s, "}", close + 1) >= 0) return { skip: label, reason: SKIP.braces };
    var before = s.slice(0, open), after = s.slice(close + 1), body = trim(s.slice(open + 1, close));
    var text = fmtText(giftUnesc(before), fmt), tail = fmtText(giftUnesc(after), fmt);
    if (tail) text = trim(text + " ___ " + tail);
    if (!text) text = name;
    var gfb = "", gi = bare(body, "####");
    if (gi >= 0) { gfb = fmtText(giftUnesc(body.slice(gi + 4)), fmt); body = trim(body.slice(0, gi)); }
    var notes = [], guess = {}, x = { text: text };
    if (/^(T|TRUE|F|FALSE)(?![^#\s])/i.test(body)) {
      x.type = "tf";
      x.correct = /^T/i.test(body);
    } else if (body[0] === "#") {
      return { skip: label, reason: SKIP.numeric };
    } else if (!body) {
      x.type = "open";
      x.answer = gfb;
    } else {
      var parts = splitBare(body, "=~").map(trim).filter(function (p) { return p; });
      if (!parts.length || !/^[=~]/.test(parts[0])) return { skip: label, reason: SKIP.noAnswers };
      var ans = parts.map(function (p) {
        var sign = p[0], t = p.slice(1), w = sign === "=" ? 100 : 0;
        var wm = /^\s*%(-?\d+(?:\.\d+)?)%/.exec(t);
        if (wm) { w = +wm[1]; t = t.slice(wm[0].length); }
        var fb = bare(t, "#");
        if (fb >= 0) t = t.slice(0, fb);
        return { sign: sign, w: w, t: t };
      });
      var isMatch = ans.some(function (a) { return bare(a.t, "->") >= 0; });
      var wrong = ans.some(function (a) { return a.sign === "~"; });
      if (isMatch) {
        x.type = "match";
        var pairs = ans.map(function (a) {
          var k = bare(a.t, "->");
          return k < 0 ? ["", fmtText(giftUnesc(a.t), fmt)] : [fmtText(giftUnesc(a.t.slice(0, k)), fmt), fmtText(giftUnesc(a.t.slice(k + 2)), fmt)];
        });
        if (pairs.length > MAXP) notes.push(NOTE.morePairs);
        x.pairs = pairs;
      } else if (!wrong) {
        x.type = "fill";
        x.answer = fmtText(giftUnesc(ans[0].t), fmt);
        if (ans.length > 1) notes.push(NOTE.moreAns);
      } else {
        x.type = "mc";
        x.options = ans.map(function (a) { return fmtText(giftUnesc(a.t), fmt); });
        if (ans.length > MAXO) notes.push(NOTE.moreOpts);
        var best = 0;
        ans.forEach(function (a, i) { if (a.w > ans[best].w) best = i; });
        var right = ans.filter(function (a) { return a.w > 0; }).length;
        if (right > 1 || ans[best].w <= 0) { guess.correct = true; if (right > 1) notes.push(NOTE.multi); }
        x.correct = best < MAXO ? best : 0;
      }
    }
    return { q: C.q(x), guess: guess, notes: notes };
  }

  // Gives the review of a GIFT text: one group per category, in the order they come.
  function readGift(src) {
    var lines = String(src).replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").split("\n");
    var groups = [], skipped = [], group = null, chunk = [], depth = 0;
    function grp(title) { group = { title: title, intro: "", items: [] }; groups.push(group); }
    function take() {
      var s = chunk.join("\n");
      chunk = [];
      depth = 0;
      if (!/\S/.test(s)) return;
      var r = giftQuestion(s);
      if (r.skip !== undefined) { skipped.push({ title: r.skip, reason: r.reason }); return; }
      if (!group) grp("");
      group.items.push(r);
    }
    for (var i = 0; i < lines.length; i++) {
      var l = lines[i];
      if (!depth && /^\s*\/\//.test(l)) continue;
      var cm = /^\s*\$CATEGORY:\s*(.*)$/.exec(l);
      if (cm && !depth) { take(); grp(catTitle(cm[1])); continue; }
      // A blank line ends a question even inside unclosed braces, so that one broken question
      // cannot swallow the rest of the file.
      if (!/\S/.test(l)) { take(); continue; }
      chunk.push(l);
      for (var j = 0; j < l.length; j++) {
        if (l[j] === "\\") { j++; continue; }
        if (l[j] === "{") depth++;
        else if (l[j] === "}") depth--;
      }
    }
    take();
    groups = groups.filter(function (g) { return g.items.length; });
    return { groups: groups, skipped: skipped };
  }

  function giftName(q) {
    var t = C.clean(q.text, 60);
    return t || C.TYPES[q.type].label;
  }

  // Gives the GIFT text of the exams: a category named by each exam's title, then its questions.
  function writeGift(exams) {
    var out = "// " + "Tarsilo\n\n";
    exams.forEach(function (e) {
      e = C.exam(e);
      out += "$CATEGORY: $course$/" + e.title.replace(/\//g, "//") + "\n\n";
      e.questions.forEach(function (q) {
        var head = "::" + giftEsc(giftName(q)) + "::" + giftEsc(q.text) + " ";
        if (q.type === "mc") {
          out += head + "{\n" + q.options.map(function (o, i) { return "\t" + (i === q.correct ? "=" : "~") + giftEsc(o); }).join("\n") + "\n}\n\n";
        } else if (q.type === "tf") {
          out += head + "{" + (q.correct ? "TRUE" : "FALSE") + "}\n\n";
        } else if (q.type === "fill" && q.answer) {
          out += head + "{=" + giftEsc(q.answer) + "}\n\n";
        } else if (q.type === "match" && q.pairs.some(function (p) { return p[0] && p[1]; })) {
          // GIFT matches only pairs with both sides; a blank line inside the braces would end the question.
          var pairs = q.pairs.filter(function (p) { return p[0] && p[1]; });
          out += head + "{\n" + pairs.map(function (p) { return "\t=" + giftEsc(p[0]) + " -> " + giftEsc(p[1]); }).join("\n") + "\n}\n\n";
        } else {
          var a = q.type === "open" ? q.answer : "";
          out += head + "{" + (a ? "####" + giftEsc(a) : "") + "}\n\n";
        }
      });
    });
    return out;
  }

  // ---------- Moodle XML ----------

  // Gives the document of an XML text, refusing any declaration of a document type or an entity,
  // so that nothing in it is ever resolved.
  function parseXml(src, Parser) {
    if (/<!DOCTYPE|<!ENTITY/i.test(src)) return { error: MSG.entities };
    var P = Parser || (typeof DOMParser !== "undefined" ? DOMParser : null);
    var doc;
    try { doc = new P().parseFromString(src, "application/xml"); } catch (x) { return { error: MSG.badXml }; }
    if (!doc || !doc.documentElement || doc.getElementsByTagName("parsererror").length) return { error: MSG.badXml };
    return { doc: doc };
  }

  function kids(el, name) {
    var out = [];
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 1 && n.nodeName === name) out.push(n);
    return out;
  }
  function kid(el, name) { return el ? kids(el, name)[0] || null : null; }
  function textOf(el) { return el ? el.textContent || "" : ""; }
  // Gives the text member of a Moodle element as plain text, its format settling how to read it.
  function mtext(el) {
    if (!el) return "";
    var f = el.getAttribute && el.getAttribute("format");
    var t = textOf(kid(el, "text"));
    return f === "html" || f === "moodle_auto_format" && /<[a-z][^>]*>/i.test(t) ? htmlText(t) : trim(t);
  }
  function flag(el, def) {
    var t = trim(textOf(el)).toLowerCase();
    if (!t) return def;
    return !(t === "0" || t === "false" || t === "no");
  }

  var XTYPES = {
    numerical: "שאלה מספרית", calculated: "שאלה מחושבת", calculatedsimple: "שאלה מחושבת",
    calculatedmulti: "שאלה מחושבת", multianswer: "שאלה משובצת (Cloze)", description: "קטע מידע",
    ddwtos: "גרירה לטקסט", gapselect: "בחירת מילים חסרות", ddimageortext: "גרירה לתמונה",
    ddmarker: "סימון על תמונה", randomsamatch: "התאמה אקראית", random: "שאלה אקראית", ordering: "סידור"
  };

  // Gives the review of a Moodle XML text: one group per category.
  function readMoodle(src, Parser) {
    var p = parseXml(String(src).replace(/^\uFEFF/, ""), Parser);
    if (p.error) return { error: p.error };
    var root = p.doc.documentElement;
    if (root.nodeName !== "quiz") return { error: MSG.badXml };
    var groups = [], skipped = [], group = null;
    kids(root, "question").forEach(function (el) {
      var type = el.getAttribute("type") || "";
      if (type === "category") {
        group = { title: catTitle(textOf(kid(kid(el, "category"), "text"))), intro: "", items: [] };
        groups.push(group);
        return;
      }
      var name = trim(textOf(kid(kid(el, "name"), "text")));
      var text = mtext(kid(el, "questiontext")) || name;
      var notes = [], guess = {}, x = { text: text, points: C.num(textOf(kid(el, "defaultgrade")), 0, 100, 0) };
      var hasPic = kid(kid(el, "questiontext"), "file") || /<img\b/i.test(textOf(kid(kid(el, "questiontext"), "text")));
      var answers = kids(el, "answer").map(function (a) {
        return { t: mtext(a), w: parseFloat(a.getAttribute("fraction")) || 0 };
      });
      if (type === "multichoice") {
        if (answers.length < 2) { skipped.push({ title: name || text.slice(0, 60), reason: SKIP.noAnswers }); return; }
        x.type = "mc";
        x.options = answers.map(function (a) { return a.t; });
        if (answers.length > MAXO) notes.push(NOTE.moreOpts);
        var best = 0;
        answers.forEach(function (a, i) { if (a.w > answers[best].w) best = i; });
        var right = answers.filter(function (a) { return a.w > 0; }).length;
        if (right > 1) { guess.correct = true; notes.push(NOTE.multi); }
        x.correct = best < MAXO ? best : 0;
        x.keep = !flag(kid(el, "shuffleanswers"), true);
      } else if (type === "truefalse") {
        x.type = "tf";
        var t = answers.filter(function (a) { return a.w > 0; })[0];
        x.correct = t ? !/^(false|לא נכון|שקר)$/i.test(t.t) : true;
        if (!t) guess.correct = true;
      } else if (type === "shortanswer") {
        x.type = "fill";
        var ok = answers.slice().sort(function (a, b) { return b.w - a.w; });
        x.answer = ok.length ? ok[0].t : "";
        if (ok.length > 1) notes.push(NOTE.moreAns);
      } else if (type === "essay") {
        x.type = "open";
        x.lines = C.num(textOf(kid(el, "responsefieldlines")), 0, 30, 4);
        x.answer = mtext(kid(el, "graderinfo"));
      } else if (type === "matching") {
        x.type = "match";
        var subs = kids(el, "subquestion");
        x.pairs = subs.map(function (s) { return [mtext(s), htmlText(textOf(kid(kid(s, "answer"), "text")))]; });
        if (subs.length > MAXP) notes.push(NOTE.morePairs);
      } else {
        skipped.push({ title: name || text.slice(0, 60), reason: SKIP.kind + (XTYPES[type] || type) });
        return;
      }
      if (hasPic) notes.push(NOTE.pic);
      if (!group) { group = { title: "", intro: "", items: [] }; groups.push(group); }
      group.items.push({ q: C.q(x), guess: guess, notes: notes });
    });
    groups = groups.filter(function (g) { return g.items.length; });
    return { groups: groups, skipped: skipped };
  }

  function xesc(s) {
    return String(s).replace(/[&<>"]/g, function (c) { return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;" }[c]; });
  }
  function xtext(t) { return "<text>" + xesc(t) + "</text>"; }
  function xhtml(tag, t, attrs) { return "<" + tag + (attrs || "") + " format=\"html\">" + xtext(textHtml(t)) + "</" + tag + ">"; }

  // Gives the Moodle XML text of the exams: a category named by each exam's title, then its questions.
  function writeMoodle(exams) {
    var out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<quiz>"];
    exams.forEach(function (e) {
      e = C.exam(e);
      out.push("<question type=\"category\"><category>" + xtext("$course$/" + e.title.replace(/\//g, "//")) + "</category></question>");
      e.questions.forEach(function (q) {
        var type = { mc: "multichoice", tf: "truefalse", fill: "shortanswer", open: "essay", match: "matching" }[q.type];
        if (q.type === "fill" && !q.answer) type = "essay";
        var h = "<question type=\"" + type + "\"><name>" + xtext(giftName(q)) + "</name>" + xhtml("questiontext", q.text) +
          "<defaultgrade>" + q.points + "</defaultgrade>";
        if (q.type === "mc") {
          h += "<single>true</single><shuffleanswers>" + (q.keep ? "false" : "true") + "</shuffleanswers><answernumbering>abc</answernumbering>";
          q.options.forEach(function (o, i) { h += xhtml("answer", o, " fraction=\"" + (i === q.correct ? 100 : 0) + "\""); });
        } else if (q.type === "tf") {
          h += "<answer fraction=\"" + (q.correct ? 100 : 0) + "\" format=\"moodle_auto_format\"><text>true</text></answer>" +
            "<answer fraction=\"" + (q.correct ? 0 : 100) + "\" format=\"moodle_auto_format\"><text>false</text></answer>";
        } else if (type === "shortanswer") {
          h += "<usecase>0</usecase><answer fraction=\"100\" format=\"plain_text\">" + xtext(q.answer) + "</answer>";
        } else if (type === "essay") {
          h += "<responseformat>editor</responseformat><responserequired>1</responserequired><responsefieldlines>" +
            (q.type === "open" ? q.lines : 1) + "</responsefieldlines>" + xhtml("graderinfo", q.type === "open" ? q.answer : "");
        } else {
          h += "<shuffleanswers>true</shuffleanswers>";
          q.pairs.forEach(function (p) {
            if (p[1]) h += "<subquestion format=\"html\">" + xtext(textHtml(p[0])) + "<answer>" + xtext(textHtml(p[1])) + "</answer></subquestion>";
          });
        }
        out.push(h + "</question>");
      });
    });
    out.push("</quiz>", "");
    return out.join("\n");
  }

  // ---------- Word packages ----------

  function u16(b, i) { return b[i] | b[i + 1] << 8; }
  function u32(b, i) { return (b[i] | b[i + 1] << 8 | b[i + 2] << 16) + b[i + 3] * 16777216; }

  // Gives a promise of the inflated size of raw Deflate data and, when keep is set, its bytes;
  // the inflation stops past limit (the size is then limit + 1), so a bomb costs no more than that.
  function inflate(bytes, limit, keep) {
    var ds = new DecompressionStream("deflate-raw");
    var w = ds.writable.getWriter();
    w.write(bytes).catch(function () {});
    w.close().catch(function () {});
    var r = ds.readable.getReader(), n = 0, chunks = [];
    function next() {
      return r.read().then(function (c) {
        if (c.done) return { n: n, chunks: chunks };
        n += c.value.length;
        if (n > limit) { r.cancel().catch(function () {}); return { n: limit + 1, chunks: [] }; }
        if (keep) chunks.push(c.value);
        return next();
      });
    }
    return next();
  }

  // Gives a promise of null when the bytes are a ZIP package whose every part inflates to at most
  // 50 MB and whose XML parts declare no document type, else of the message that refuses it.
  // Each part is inflated for real, since a package's own sizes can lie.
  function checkZip(buf) {
    var b = new Uint8Array(buf);
    if (b.length < 22 || u32(b, 0) !== 0x04034b50) return Promise.resolve(MSG.notZip);
    var e = -1;
    for (var i = b.length - 22; i >= Math.max(0, b.length - 65557); i--) if (u32(b, i) === 0x06054b50) { e = i; break; }
    if (e < 0) return Promise.resolve(MSG.notZip);
    var count = u16(b, e + 10), at = u32(b, e + 16), list = [];
    for (var k = 0; k < count; k++) {
      if (at + 46 > b.length || u32(b, at) !== 0x02014b50) return Promise.resolve(MSG.notZip);
      var method = u16(b, at + 10), csize = u32(b, at + 20), nlen = u16(b, at + 28), xlen = u16(b, at + 30), clen = u16(b, at + 32);
      var off = u32(b, at + 42);
      var name = new TextDecoder().decode(b.subarray(at + 46, at + 46 + nlen));
      if (off + 30 > b.length || u32(b, off) !== 0x04034b50) return Promise.resolve(MSG.notZip);
      var start = off + 30 + u16(b, off + 26) + u16(b, off + 28);
      if (start + csize > b.length) return Promise.resolve(MSG.notZip);
      list.push({ name: name, method: method, data: b.subarray(start, start + csize) });
      at += 46 + nlen + xlen + clen;
    }
    var idx = 0;
    function step() {
      if (idx >= list.length) return null;
      var p = list[idx++];
      var xml = /\.(xml|rels)$/i.test(p.name);
      if (p.method === 0) {
        if (p.data.length > MB50) return MSG.tooBig;
        if (xml && /<!DOCTYPE|<!ENTITY/i.test(new TextDecoder().decode(p.data))) return MSG.entities;
        return step();
      }
      if (p.method !== 8) return MSG.notZip;
      return inflate(p.data, MB50, xml).then(function (r) {
        if (r.n > MB50) return MSG.tooBig;
        if (xml) {
          var d = new TextDecoder(), t = "";
          for (var j = 0; j < r.chunks.length; j++) t += d.decode(r.chunks[j], { stream: true });
          if (/<!DOCTYPE|<!ENTITY/i.test(t + d.decode())) return MSG.entities;
        }
        return step();
      }, function () { return MSG.notZip; });
    }
    return Promise.resolve().then(step);
  }

  // Gives the Word reader's options for the reader m: underline and highlight kept as marks of a
  // right answer, empty paragraphs kept since they are an open question's answer lines, pictures
  // counted but not carried, since the document has no place for them yet. It must stand alone:
  // the page writes its source into the worker that runs the reader.
  function docxOptions(m) {
    return {
      styleMap: ["u => u", "highlight => mark", "strike => s"],
      ignoreEmptyParagraphs: false,
      convertImage: m.images.imgElement(function () { return Promise.resolve({ src: "" }); })
    };
  }

  // Gives a promise of the review of a .docx file; convert turns the checked package into the
  // Word reader's HTML; stage, when given, hears each step as it starts ("check", "read", "find").
  function readDocx(buf, convert, stage) {
    stage = stage || function () {};
    stage("check");
    return checkZip(buf).then(function (bad) {
      if (bad) return { error: bad };
      stage("read");
      return convert(buf).then(function (html) {
        stage("find");
        // One turn of the event loop first, so that the page can show the step before it runs.
        return new Promise(function (ok) { setTimeout(ok, 0); }).then(function () { return recognize(htmlBlocks(html)); });
      }, function (e) {
        return { error: e && e.message === MSG.slow ? MSG.slow : MSG.notZip };
      });
    });
  }

  // Gives the review of a text whose kind is guessed from its content: Moodle XML, GIFT or plain.
  function readText(s, Parser) {
    s = String(s);
    if (/^\s*(?:\uFEFF)?<\?xml|^\s*<quiz[\s>]/.test(s)) return readMoodle(s, Parser);
    if (giftLike(s) && !/(^|\n)\s*\d{1,3}\s*[.)]\s/.test(s)) return readGift(s);
    return recognize(textBlocks(s));
  }

  // Gives whether a text reads as GIFT: a category line, a question name, or an answer block in
  // braces that holds GIFT's marks. Each brace is looked at once, so that no text costs more than
  // its length.
  function giftLike(s) {
    if (/^\s*(?:\$CATEGORY:|::)/m.test(s)) return true;
    for (var i = s.indexOf("{"); i >= 0; i = s.indexOf("{", i + 1)) {
      var j = s.indexOf("}", i + 1);
      if (j < 0) return false;
      var inner = s.slice(i + 1, j);
      if (inner.indexOf("{") < 0 && (/^\s*$|[=~]|^\s*(?:T|TRUE|F|FALSE)\b/.test(inner))) return true;
      i = j;
    }
    return false;
  }

  // ---------- turning a review into exams ----------

  // Gives the questions of a review that the teacher kept, each a fresh record.
  function kept(r) {
    var out = [];
    r.groups.forEach(function (g) {
      g.items.forEach(function (it) { if (!it.drop) { var q = C.q(it.q); q.id = C.uid(); out.push(q); } });
    });
    return out;
  }

  // Gives new exams for the review: one per group, cut into exams of at most 200 questions.
  function examsOf(r, settings, fallback) {
    var out = [];
    settings = settings || {};
    r.groups.forEach(function (g) {
      var qs = g.items.filter(function (it) { return !it.drop; }).map(function (it) { var q = C.q(it.q); q.id = C.uid(); return q; });
      for (var i = 0, k = 1; i < qs.length; i += MAXQ, k++) {
        var title = g.title || fallback || "מבחן";
        out.push(C.exam({ title: k > 1 ? title + " (" + k + ")" : title, intro: g.intro || "", school: settings.school,
          teacher: settings.teacher, date: C.today(), questions: qs.slice(i, i + MAXQ) }));
      }
    });
    return out;
  }

  // Gives the question record for a change of type in the review, keeping what carries over.
  function retype(q, type) {
    var x = { id: q.id, type: type, text: q.text, points: q.points };
    if (type === "mc" && q.type === "match") x.options = q.pairs.map(function (p) { return p[1]; });
    if (type === "match" && q.type === "mc") x.pairs = q.options.map(function (o) { return ["", o]; });
    if ((type === "fill" || type === "open") && (q.type === "fill" || q.type === "open")) x.answer = q.answer;
    if (type === "fill" && q.type === "mc") x.answer = q.options[q.correct] || "";
    return C.q(x);
  }

  // ---------- the page: import and review, export ----------

  var H = null, R = null, fallback = "", worker = null;
  var STAGES = { check: "בודקים את הקובץ...", read: "קוראים את הקובץ...", find: "מזהים שאלות..." };
  var PAGE = 300;
  var CSS = "#impDlg .dlg{max-width:980px;width:calc(100% - 40px)}#impText{width:100%;min-height:140px;margin-top:10px}" +
    "#impList{display:flex;flex-direction:column;gap:8px;max-height:calc(100vh - 330px);overflow-y:auto;padding-inline-end:4px}" +
    ".irow{padding:10px 12px;border-radius:14px;background:rgba(3,9,26,.32);border:1px solid rgba(195,205,230,.14);content-visibility:auto;contain-intrinsic-size:auto 140px}" +
    ".irow.off{opacity:.45}.ihead{display:flex;align-items:center;gap:8px;flex-wrap:wrap}.ihead select{width:auto;min-height:36px;padding:3px 8px}" +
    ".itext{margin-top:6px;font-weight:700;overflow-wrap:anywhere}.iparts{margin-top:4px;font-size:15px;display:flex;flex-wrap:wrap;gap:4px 16px}" +
    ".iparts label{display:inline-flex;gap:6px;align-items:center}.guess{padding:1px 8px;border-radius:999px;font-size:12.5px;font-weight:700;color:var(--night);background:var(--gold)}" +
    ".igrp{margin:8px 0 0;font-size:17px}.inote{font-size:13px;color:var(--mist)}.iparts input[data-ans]{min-height:34px;padding:3px 8px;width:auto}#impSkip{margin-top:8px}#impSkip li{font-size:14px;color:var(--mist)}";

  function $(id) { return document.getElementById(id); }

  function buildImport() {
    if ($("impDlg")) return;
    var st = document.createElement("style");
    st.textContent = CSS;
    document.head.appendChild(st);
    Base.dialog("impDlg", "📥 ייבוא שאלות",
      "<div id=\"impSrc\"><p>מקובץ Word, מקובץ GIFT או Moodle XML, או מטקסט שמדביקים כאן. לפני שמוסיפים, רואים כל שאלה ומתקנים.</p>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"impFile\">📄 בחירת קובץ</button></div>" +
      "<textarea id=\"impText\" aria-label=\"טקסט להדבקה\" placeholder=\"אפשר להדביק כאן שאלות\"></textarea>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn\" id=\"impRead\">🔍 לזהות שאלות בטקסט</button></div>" +
      "<input type=\"file\" id=\"impChoose\" accept=\".docx,.txt,.gift,.xml\" hidden></div>" +
      "<div id=\"impRev\" hidden><p id=\"impSum\" role=\"status\"></p><div id=\"impList\"></div><ul id=\"impSkip\"></ul>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"impNew\">➕ כמבחן חדש</button>" +
      "<button type=\"button\" class=\"btn\" id=\"impCur\">➕ למבחן הנוכחי</button>" +
      "<button type=\"button\" class=\"btn\" id=\"impBack\">↩ חזרה</button></div></div>");
    $("impFile").addEventListener("click", function () { $("impChoose").value = ""; $("impChoose").click(); });
    $("impChoose").addEventListener("change", onFile);
    $("impRead").addEventListener("click", function () {
      fallback = "";
      show(readText($("impText").value));
    });
    $("impBack").addEventListener("click", function () { $("impRev").hidden = true; $("impSrc").hidden = false; });
    $("impList").addEventListener("change", onEdit);
    $("impList").addEventListener("click", function (ev) {
      if (ev.target.id === "impMore") { ev.target.remove(); rows(+ev.target.getAttribute("data-from")); }
    });
    $("impNew").addEventListener("click", addNew);
    $("impCur").addEventListener("click", addCur);
  }

  function items() {
    var out = [];
    if (R) R.groups.forEach(function (g) { g.items.forEach(function (it) { out.push(it); }); });
    return out;
  }

  function guessMark(on) { return on ? " <span class=\"guess\">ניחוש</span>" : ""; }

  function parts(it, i) {
    var q = it.q, h = "";
    if (q.type === "mc") {
      h = q.options.map(function (o, j) {
        return "<label><input type=\"radio\" name=\"ic" + i + "\" data-c=\"" + j + "\"" + (j === q.correct ? " checked" : "") +
          " aria-label=\"התשובה הנכונה " + HEBL[j] + "\"><b>" + HEBL[j] + ".</b> " + C.esc(o) + "</label>";
      }).join("");
    } else if (q.type === "tf") {
      h = "<label><input type=\"radio\" name=\"ic" + i + "\" data-tf=\"1\"" + (q.correct ? " checked" : "") + "> נכון</label>" +
        "<label><input type=\"radio\" name=\"ic" + i + "\" data-tf=\"0\"" + (q.correct ? "" : " checked") + "> לא נכון</label>";
    } else if (q.type === "match") {
      h = q.pairs.map(function (p, j) { return "<span>" + (j + 1) + ". " + C.esc(p[0]) + " ↔ " + C.esc(p[1]) + "</span>"; }).join("");
    } else if (q.type === "open") {
      h = "<span>" + q.lines + " שורות לתשובה</span>" + (q.answer ? "<span>" + C.esc(q.answer) + "</span>" : "");
    } else {
      h = "<label>התשובה: <input type=\"text\" data-ans maxlength=\"300\" value=\"" + C.esc(q.answer) + "\"></label>";
    }
    return "<div class=\"iparts\">" + h + guessMark(it.guess.correct) + "</div>";
  }

  function row(it, i) {
    var q = it.q;
    var types = Object.keys(C.TYPES).map(function (k) {
      return "<option value=\"" + k + "\"" + (k === q.type ? " selected" : "") + ">" + C.esc(C.TYPES[k].icon + " " + C.TYPES[k].label) + "</option>";
    }).join("");
    return "<div class=\"irow" + (it.drop ? " off" : "") + "\" data-i=\"" + i + "\"><div class=\"ihead\">" +
      "<input type=\"checkbox\" data-keep" + (it.drop ? "" : " checked") + " aria-label=\"להוסיף את השאלה\">" +
      "<b>" + (i + 1) + ".</b><select data-type aria-label=\"סוג השאלה\">" + types + "</select>" + guessMark(it.guess.type) +
      (q.points ? "<span class=\"inote\">" + C.esc(q.points) + " נק׳</span>" : "") + "</div>" +
      "<div class=\"itext\">" + C.esc(q.text).replace(/\n/g, "<br>") + "</div>" + parts(it, i) +
      it.notes.map(function (n) { return "<div class=\"inote\">" + C.esc(n) + "</div>"; }).join("") + "</div>";
  }

  // Draws the review from item `from` on, a page at a time, so that ten thousand questions
  // cost no more to show than three hundred until the teacher asks for them.
  function rows(from) {
    var all = items(), h = "", first = {}, at = 0;
    // Where the review holds more than one exam (Moodle's categories), each opens with its title.
    if (R.groups.length > 1) R.groups.forEach(function (g) {
      first[at] = (g.title || fallback || "מבחן מיובא") + " · " + (g.items.length === 1 ? "שאלה אחת" : g.items.length + " שאלות");
      at += g.items.length;
    });
    for (var i = from; i < all.length && i < from + PAGE; i++) {
      if (first[i]) h += "<h3 class=\"igrp\">" + C.esc(first[i]) + "</h3>";
      h += row(all[i], i);
    }
    if (all.length > from + PAGE) h += "<button type=\"button\" class=\"btn\" id=\"impMore\" data-from=\"" + (from + PAGE) + "\">להציג עוד</button>";
    $("impList").insertAdjacentHTML("beforeend", h);
  }

  function count() {
    return items().filter(function (it) { return !it.drop; }).length;
  }

  function summary() {
    var n = count(), all = items().length;
    $("impSum").textContent = (all === 1 ? "נמצאה שאלה אחת" : "נמצאו " + all + " שאלות") +
      (n !== all ? ", יתווספו " + n : "") + ". מה שמסומן ״ניחוש״ כדאי לבדוק.";
    $("impNew").disabled = !n;
    $("impCur").disabled = !n || !H.cur();
  }

  function show(r) {
    Base.busy("");
    if (r.error) { Base.toast(r.error, null, true); return; }
    R = r;
    if (!items().length && !r.skipped.length) { Base.toast(MSG.none, null, true); return; }
    $("impList").innerHTML = "";
    rows(0);
    $("impSkip").innerHTML = r.skipped.map(function (s) {
      return "<li>דילגנו על ״" + C.esc(s.title) + "״: " + C.esc(s.reason) + "</li>";
    }).join("");
    summary();
    $("impSrc").hidden = true;
    $("impRev").hidden = false;
  }

  function onEdit(ev) {
    var el = ev.target, box = el.closest(".irow");
    if (!box) return;
    var i = +box.getAttribute("data-i"), it = items()[i];
    if (el.hasAttribute("data-keep")) {
      it.drop = !el.checked;
      box.classList.toggle("off", it.drop);
      summary();
      return;
    }
    if (el.hasAttribute("data-type")) {
      it.q = retype(it.q, el.value);
      delete it.guess.type;
      if (it.q.type === "mc" || it.q.type === "tf") it.guess.correct = true;
      else delete it.guess.correct;
    } else if (el.hasAttribute("data-c")) {
      it.q.correct = +el.getAttribute("data-c");
      delete it.guess.correct;
    } else if (el.hasAttribute("data-tf")) {
      it.q.correct = el.getAttribute("data-tf") === "1";
      delete it.guess.correct;
    } else if (el.hasAttribute("data-ans")) {
      it.q = C.q(Object.assign({}, it.q, { answer: el.value }));
      return;
    } else return;
    box.outerHTML = row(it, i);
  }

  // Runs a change to the document as one step of the editor's own (its undo), where it has one.
  function step(fn, whole) { (H.change || function (f) { f(); })(fn, whole); }

  function done(n) {
    Base.close("impDlg");
    Base.close("bkDlg");
    H.draw();
    Base.toast(n === 1 ? "✓ נוספה שאלה אחת." : "✓ נוספו " + n + " שאלות.");
  }

  function addNew() {
    var D = H.doc(), ex = examsOf(R, D.settings, fallback || "מבחן מיובא");
    if (!ex.length) return;
    if (D.exams.length + ex.length > H.maxE) { Base.toast(H.fullE, null, true); return; }
    step(function () {
      ex.forEach(function (e) { D.exams.push(e); });
      D.cur = ex[0].id;
    }, true);
    H.save(true);
    done(count());
  }

  function addCur() {
    var e = H.cur(), qs = kept(R);
    if (!e || !qs.length) return;
    if (e.questions.length + qs.length > MAXQ) { Base.toast(H.full, null, true); return; }
    step(function () { qs.forEach(function (q) { e.questions.push(q); }); }, false);
    H.save(true);
    done(qs.length);
  }

  // Gives a promise of the Word reader's source, a library the program carries and sends only
  // when a Word file is first opened.
  var lib = null;
  function library() {
    if (lib) return lib;
    lib = fetch("/lib/mammoth.js").then(function (r) {
      if (!r.ok) throw new Error(MSG.noLib);
      return r.text();
    });
    lib.catch(function () { lib = null; });
    return lib;
  }

  // Runs the Word reader in a worker of its own, so that a huge or hostile file never holds up
  // the page; past a minute the worker is stopped.
  function convert(buf) {
    return library().then(function (src) {
      return new Promise(function (ok, no) {
        if (!worker) {
          var glue = "\n;var OPTS=(" + docxOptions.toString() + ")(mammoth);self.onmessage=function(ev){" +
            "mammoth.convertToHtml({arrayBuffer:ev.data},OPTS).then(function(r){postMessage({html:r.value});}," +
            "function(){postMessage({error:1});});};";
          worker = new Worker(URL.createObjectURL(new Blob([src, glue], { type: "text/javascript" })));
        }
        var w = worker;
        var t = setTimeout(function () { w.terminate(); if (worker === w) worker = null; no(new Error(MSG.slow)); }, 60000);
        w.onmessage = function (ev) {
          clearTimeout(t);
          if (ev.data && typeof ev.data.html === "string") ok(ev.data.html); else no(new Error(MSG.notZip));
        };
        w.onerror = function () { clearTimeout(t); w.terminate(); if (worker === w) worker = null; no(new Error(MSG.notZip)); };
        w.postMessage(buf, [buf]);
      });
    });
  }

  function onFile() {
    var f = $("impChoose").files[0];
    if (!f) return;
    fallback = C.clean(f.name.replace(/\.[^.]*$/, ""), 120);
    Base.busy("קוראים את הקובץ...");
    if (/\.docx$/i.test(f.name)) {
      f.arrayBuffer().then(function (b) { return readDocx(b, convert, function (st) { Base.busy(STAGES[st]); }); }).then(show, function (e) { show({ error: e && e.message || MSG.notZip }); });
      return;
    }
    // The name says the format where it can; a .txt file is recognised by what it holds.
    var read = /\.gift$/i.test(f.name) ? readGift : /\.xml$/i.test(f.name) ? readMoodle : readText;
    f.text().then(function (t) { show(read(t)); }, function () { show({ error: MSG.badXml }); });
  }

  // Opens the import at its start: a file or pasted text.
  function open() {
    buildImport();
    R = null;
    $("impRev").hidden = true;
    $("impSrc").hidden = false;
    Base.open("impDlg");
  }

  // ---------- export ----------

  function buildExport() {
    if ($("expDlg")) return;
    Base.dialog("expDlg", "📤 ייצוא ל-Moodle",
      "<p>קובץ שאפשר לייבא למאגר השאלות של Moodle.</p>" +
      "<label class=\"check\"><input type=\"radio\" name=\"expWhat\" value=\"cur\" checked> המבחן הנוכחי</label>" +
      "<label class=\"check\"><input type=\"radio\" name=\"expWhat\" value=\"all\"> כל המבחנים</label>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"expGift\">💾 GIFT</button>" +
      "<button type=\"button\" class=\"btn\" id=\"expXml\">💾 Moodle XML</button></div>");
    $("expGift").addEventListener("click", function () { exportAs(".gift"); });
    $("expXml").addEventListener("click", function () { exportAs(".xml"); });
  }

  function exportAs(ext) {
    var all = document.querySelector("input[name=expWhat]:checked").value === "all";
    var e = H.cur(), D = H.doc();
    var list = all ? D.exams : e ? [e] : [];
    if (!list.length) { Base.toast("אין מבחנים לייצוא.", null, true); return; }
    var text = ext === ".gift" ? writeGift(list) : writeMoodle(list);
    Base.close("expDlg");
    Base.api("/api/export", { name: all ? "כל המבחנים" : e.title, ext: ext, text: text }).then(function () {
      Base.toast("הקובץ נשמר בתיקייה \"מסמכים\\__TITLE__\".", [["📁 לתיקייה", function () {
        Base.api("/api/folder", {}).catch(function () {});
      }]]);
    }, function (x) { Base.toast(x && x.message ? x.message : String(x), null, true); });
  }

  function openExport() {
    buildExport();
    var c = document.querySelector("input[name=expWhat][value=cur]");
    c.disabled = !H.cur();
    if (c.disabled) document.querySelector("input[name=expWhat][value=all]").checked = true;
    Base.open("expDlg");
  }

  // Wires import and export to the editor: h gives the document (doc), the current exam (cur),
  // save, a full redraw (draw), and the limits with their messages (full, fullE, maxE); and may
  // give change(fn, whole), as the bank's hook says.
  function hook(h) {
    H = h;
    var b = $("impBtn");
    if (b) b.addEventListener("click", open);
    b = $("expBtn");
    if (b) b.addEventListener("click", openExport);
    // Where the Word button opens a dialog of its own, the export to Moodle stands in it too.
    var foot = document.querySelector("#wdDlg .foot");
    if (foot && !$("wdExp")) {
      b = document.createElement("button");
      b.type = "button";
      b.className = "btn";
      b.id = "wdExp";
      b.textContent = "📤 ייצוא ל-Moodle";
      b.addEventListener("click", function () { Base.close("wdDlg"); openExport(); });
      foot.appendChild(b);
    }
  }

  var api = {
    MSG: MSG, NOTE: NOTE, SKIP: SKIP, hook: hook, open: open, docxOptions: docxOptions,
    htmlText: htmlText, textHtml: textHtml, textBlocks: textBlocks, htmlBlocks: htmlBlocks, recognize: recognize,
    readGift: readGift, writeGift: writeGift, readMoodle: readMoodle, writeMoodle: writeMoodle, parseXml: parseXml,
    checkZip: checkZip, readDocx: readDocx, readText: readText, kept: kept, examsOf: examsOf, retype: retype
  };
  return api;
})();
if (typeof module !== "undefined") module.exports = Import;
