// Recognition of an exam written in Word or as plain text: its paragraphs read as blocks (Word's
// own numbering, the marks of its runs, its tables), then numbers, option letters, points, an
// answer key and the marks of a right answer turned into questions for the review.
(function (I) {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var HEBL = C.HEBL, MAXO = C.LIMITS.options, MAXP = C.LIMITS.pairs;
  var trim = I._.trim, unent = I._.unent;

  // A block is one paragraph as Word or the pasted text gives it:
  // {text, segs: [{t, m}] (m: the marks of the run, among "b" bold, "u" underline, "h" highlight
  // and "c" colour), li: depth of Word's own numbering (-1 for none), pic: pictures in it, pics:
  // those the review can keep (data URIs), head: a heading} or a table {rows: [[text]], heads:
  // [whether the row reads as a header: Word's header row, or bold throughout]}.

  // The marks of a right answer, most trusted first; an asterisk or a check mark comes last.
  var TRUST = ["b", "u", "h", "c", "*"];
  // Direction marks and other invisible controls that Word and LibreOffice put around numbers
  // and signs; the printed sheet isolates what needs it by itself.
  var INVIS = /[\u200e\u200f\u202a-\u202e\u2066-\u2069\u061c]/g;
  // A type's name written before a statement, as in "נכון או לא נכון: ...", "Fill in: ..." or
  // "صح أم خطأ: ...".
  var TYPEWORD = /^\s*(?:נכון\s*(?:או|\/|-|–)\s*לא\s*נכון|השלימו|השלם|השלימי|השלמה|אמריקאית|שאלה\s+פתוחה|התאמה|true\s*(?:or|\/|-|–)\s*false|fill\s+in(?:\s+the\s+blanks?)?|complete|multiple\s+choice|matching|open\s+question|صح\s*(?:أم|أو|\/|-|–)\s*خطأ|أكمل|أكملي|أكملوا|اختر\s+الإجابة\s+الصحيحة|سؤال\s+مفتوح)\s*[:\-–]\s*/i;

  // A number, its mark, then text; "3.5 מטר" is a number and no question.
  var QNUM = /^\s*(?:שאלה\s*(?:מס(?:פר|['׳.])?\s*)?)?(\d{1,4})\s*([.):])(?!\d)\s*(?=\S)/;
  // A question's heading word and its number, as each language writes it: "שאלה 3", "Question 3.",
  // "السؤال 3" or "سؤال رقم 3".
  var WORDQ = /^\s*(?:שאלה\s*(?:מס(?:פר|['׳.])?\s*)?|question\s*(?:no\.?\s*)?|(?:ال)?سؤال\s*(?:رقم\s*)?)(\d{1,4})\s*[.):\-–]?\s*/i;
  var OPT = /^\s*(\(?)([א-ח]|[a-hA-H]|[أابجدوزح]|هـ?)(['׳]?)\s*([.)]|\s[-–](?=\s))\s*/;
  var POINTS = /[([]\s*(\d{1,3}(?:[.,]\d{1,2})?)\s*(?:נק(?:ודות|ודה|['׳’.])?|points?|pts?\.?|marks?|علامات|علامة|درجات|درجة)\s*[)\]]|(\d{1,3}(?:[.,]\d{1,2})?)\s*(?:נקודות|נק['׳’])/i;
  var TFMARK = /[([]?\s*(?:נכון\s*(?:\/|\\|או|-|–|,)\s*לא\s*נכון|true\s*(?:\/|\\|or|-|–|,)\s*false|T\s*\/\s*F|صح\s*(?:\/|\\|أو|أم|-|–|,)\s*خطأ)\s*[)\]]?/i;
  // Arabic option letters in abjad order, a bare alef and ha written as teachers type them too.
  var ARL = C.words("ar").letters, ARX = { "ا": 0, "ه": 4 };
  // True or false as two options, in Hebrew, English and Arabic, and the one that says false.
  var TFOPT = /^(?:(?:לא\s*)?נכון|true|false|صح|خطأ)\.?$/i, TFNO = /^(?:לא|false|خطأ)/i;
  var KEYHEAD_AR = /^\s*(?:مفتاح\s+)?ال[إا]جابات(?:\s+الصحيحة)?\s*:?\s*$/;
  var KEYHEAD = /^\s*(?:מפתח(?:\s+(?:ה?תשובות|ל?בדיקה))?|ה?תשובות(?:\s+ה?נכונות)?|תשובון|ה?פתרונות?|answer\s*key|(?:correct\s+)?answers|key)\s*:?\s*$/i;
  // A key's heading with its entries after it on the same line: "Answers: 1-b, 2-a".
  var KEYLINE = /^\s*(?:מפתח(?:\s+(?:ה?תשובות|ל?בדיקה))?|ה?תשובות(?:\s+ה?נכונות)?|answer\s*key|(?:correct\s+)?answers|key|(?:مفتاح\s+)?ال[إا]جابات(?:\s+الصحيحة)?)\s*:\s*(?=\d{1,3}\s*[.):\-–=])/i;
  var BLANK = /_{3,}/;
  // An asterisk or a check mark before or after an option marks it as the right one.
  var STAR = /^\s*[*✓✔]|[*✓✔]\s*$/;
  var STARS = /^\s*[*✓✔]\s*|\s*[*✓✔]\s*$/g;
  var CLOSING = /^\s*(?:בהצלחה|בהצלחה רבה|סוף המבחן|סוף|good\s+luck|the\s+end|end\s+of\s+(?:the\s+)?(?:exam|test|quiz)|بالتوفيق|بالتوفيق\s+للجميع|مع\s+تمنياتي\s+بالتوفيق|انتهت\s+الأسئلة)\s*[!.]*\s*$/i;
  // The lines of a sheet's head that the sheet prints by itself: name, class, date, grade.
  var HEADFIELD = /^\s*(?:שם|כיתה|תאריך|ציון|name|class|date|grade|score|الاسم|اسم\s+الطالب|الصف|التاريخ|العلامة)\s*:/i;

  // Gives the marker a line opens with: a question number, an option letter or number, or none.
  function lead(t) {
    var m = WORDQ.exec(t);
    if (m) return { kind: "q", n: +m[1], style: "word", rest: t.slice(m[0].length) };
    m = QNUM.exec(t);
    if (m) return { kind: "num", n: +m[1], style: m[2], rest: t.slice(m[0].length) };
    m = OPT.exec(t);
    // "(א)" wants both brackets, "א)" and "א." one mark after the letter.
    if (m && !(m[1] && m[4] !== ")")) {
      var rest = t.slice(m[0].length);
      var ch = m[2], idx = HEBL.indexOf(ch);
      if (idx < 0) idx = arabic(ch);
      if (idx < 0) idx = ch.toLowerCase().charCodeAt(0) - 97;
      // A lone Latin letter with a full stop opens sentences and names, so it needs text after it.
      if (rest.length || /[א-ח]/.test(ch)) return { kind: "opt", n: idx + 1, rest: rest, abc: alphabet(ch) };
    }
    return null;
  }

  // The letters of each alphabet that options are written in, as patterns, in order; an option
  // written on the same line as the one before it is looked for in the first one's alphabet.
  var ABC = {
    he: HEBL,
    ar: ARL.map(function (l, i) { return i === 0 ? "[أا]" : i === 4 ? "هـ?" : l; }),
    lower: "abcdefgh".split(""),
    upper: "ABCDEFGH".split("")
  };

  // Gives the letters of the alphabet that the option letter ch belongs to.
  function alphabet(ch) {
    if (HEBL.indexOf(ch) >= 0) return ABC.he;
    if (arabic(ch) >= 0) return ABC.ar;
    return ch === ch.toLowerCase() ? ABC.lower : ABC.upper;
  }

  // Gives the place of an Arabic option letter, or -1.
  function arabic(ch) {
    return ARL.indexOf(ch) >= 0 ? ARL.indexOf(ch) : ARX[ch] !== undefined ? ARX[ch] : -1;
  }

  // Gives the marks that cover all the text between code units cut and end of a block.
  function marked(b, cut, end) {
    var pos = 0, kinds = null;
    if (end === undefined) end = Infinity;
    for (var i = 0; i < (b.segs || []).length; i++) {
      var s = b.segs[i], from = pos, to = pos + s.t.length;
      pos = to;
      if (to <= cut || from >= end) continue;
      var part = s.t.slice(Math.max(0, cut - from), Math.min(s.t.length, end - from));
      if (!/\S/.test(part)) continue;
      var m = s.m ? (s.m === true ? "b" : s.m) : "";
      kinds = kinds === null ? m : kinds.split("").filter(function (k) { return m.indexOf(k) >= 0; }).join("");
    }
    return kinds || "";
  }

  // Gives the options that the most trusted mark picks out: the first kind of mark that some
  // options carry and others do not, since formatting on every option marks nothing.
  function rightByMarks(opts) {
    for (var k = 0; k < TRUST.length; k++) {
      var on = [];
      opts.forEach(function (o, i) { if (o.mark && o.mark.indexOf(TRUST[k]) >= 0) on.push(i); });
      if (on.length && on.length < opts.length) return on;
    }
    return [];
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
    if (arabic(v) >= 0) return { opt: arabic(v) };
    if (/^(?:صح|صحيح)$/.test(v)) return { tf: true };
    if (/^(?:خطأ|خطا)$/.test(v)) return { tf: false };
    if (/^[a-h]$/i.test(v)) return { opt: v.toLowerCase().charCodeAt(0) - 97 };
    if (/^[1-8]$/.test(v)) return { opt: +v - 1, num: true };
    return { text: v };
  }

  // Reads key entries such as "1. ב", "2-ג, 3-א" from one line into key.
  function keyLine(t, key) {
    var parts = t.split(/[,;،؛]|\s+(?=\d{1,3}\s*[.):\-–=])/);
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
    return r.every(function (c) {
      return /^\s*(?:טור|עמודה|צד|רשימה|מושג(?:ים)?|הגדר(?:ה|ות)|מונח(?:ים)?|פירוש|הסבר|תיאור|column)\s*[א-ת0-9'׳]*\s*:?\s*$|^\s*[אב]['׳]?\s*$|^\s*$/i.test(c);
    });
  }

  // Gives the spans [from, to) of the options written on one line ("א. 3   ב. 4   ג. 5"): each
  // next letter in turn, after white space, starts the next option.
  function inline(t, from, n, abc) {
    var out = [], start = from;
    for (var k = n; k < HEBL.length; k++) {
      var re = new RegExp("\\s(\\(?" + abc[k] + "['׳]?\\s*[.)]\\s*)", "g");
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
    var notes = [], guess = {}, from = "";
    var p = pointsOf(trim(cur.text.join("\n")));
    var text = p.text, type, x = { text: text, points: p.points };
    var tf = TFMARK.exec(text);
    var opts = cur.opts;
    var tfOpts = opts.length === 2 && opts.every(function (o) { return TFOPT.test(trim(o.text)); });
    var heads = cur.heads || [];
    // A first row set apart (Word's header row, bold or shaded) is a header, unless the whole table is.
    var headed = heads[0] && !heads.slice(1).every(Boolean);
    var rows = cur.table ? cur.table.filter(function (r, i) { return r.length >= 2 && !(i === 0 && headed); }) : [];
    if (rows.length && headerRow(rows[0])) rows = rows.slice(1);
    if (rows.length >= 1 && !opts.length) {
      type = "match";
      if (rows.length > MAXP) notes.push(T.impMorePairs);
      x.pairs = rows.slice(0, MAXP).map(function (r) { return [trim(r[0]), trim(r[r.length - 1])]; });
    } else if (tfOpts || (tf && opts.length < 2)) {
      type = "tf";
      if (tf) x.text = trim(text.slice(0, tf.index) + text.slice(tf.index + tf[0].length)).replace(/\s{2,}/g, " ").replace(/\s*[:\-–]$/, "").replace(/^[\s:\-–.]+/, "");
      var mk = tfOpts ? rightByMarks(opts) : [];
      if (mk.length === 1) { x.correct = !TFNO.test(trim(opts[mk[0]].text)); from = "mark"; }
      else guess.correct = true;
    } else if (opts.length >= 2) {
      type = "mc";
      if (opts.length > MAXO) notes.push(T.impMoreOpts);
      var use = opts.slice(0, MAXO);
      x.options = use.map(function (o) { return trim(o.text); });
      var marks = rightByMarks(use);
      if (marks.length >= 1) {
        x.correct = marks[0];
        from = "mark";
        if (marks.length > 1) { guess.correct = true; notes.push(T.impMulti); }
      } else guess.correct = true;
      if (use.some(function (o) { return o.pic; })) x.oimg = use.map(function (o) { return o.pic || ""; });
    } else {
      if (opts.length === 1) x.text = trim(text + "\n" + opts[0].raw);
      if (BLANK.test(x.text)) type = "fill";
      else {
        type = "open";
        x.lines = Math.min(30, cur.blank);
        if (!cur.blank) { x.lines = 4; guess.type = true; }
      }
    }
    x.text = x.text.replace(TYPEWORD, "");
    // The first picture of the question is kept; the others, and those of a kind the page does
    // not take, are told.
    var kept = (cur.pics.length ? 1 : 0) + (x.oimg ? x.oimg.filter(Boolean).length : 0);
    if (cur.pic > kept) notes.push(T.impPic);
    x.type = type;
    var it = { q: C.q(x), guess: guess, notes: notes, n: cur.n };
    if (guess.correct) from = "guess";
    if (from) it.from = from;
    // Pictures wait beside the question until the review has scaled them as the editor would.
    if (cur.pics.length || x.oimg) it.pics = { img: cur.pics[0] || "", oimg: x.oimg || null };
    return it;
  }

  // Applies the key's entries to the items they name, by the number written before the question
  // or, failing that, by its place.
  function applyKey(items, key) {
    var byN = {};
    items.forEach(function (it, i) { if (it.n && !byN[it.n]) byN[it.n] = it; });
    Object.keys(key).forEach(function (k) {
      var it = byN[k] || items[+k - 1], v = key[k];
      if (!it) return;
      var q = it.q, was = it.from === "mark" ? q.correct : undefined;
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
      it.from = "key";
      // The key wins, but a mark that says otherwise is worth a second look.
      if (was !== undefined && was !== q.correct) { it.check = true; it.notes.push(T.impKeyMark); }
    });
  }

  // Gives the review of an exam written in blocks: {groups: [{title, intro, items}], skipped}.
  function recognize(blocks) {
    var items = [], pre = [], key = {}, keyMode = false, cur = null, qStyle = null, title = "";
    function finish() { if (cur) items.push(build(cur)); cur = null; }
    var keyN = 0;
    function start(n, rest, b) { finish(); cur = { n: n, text: [rest], opts: [], blank: 0, pic: b.pic || 0, pics: (b.pics || []).slice(), table: null }; }
    // A picture goes with the option it follows, else with the question.
    function pics(b) {
      cur.pic += b.pic || 0;
      var last = cur.opts[cur.opts.length - 1];
      (b.pics || []).forEach(function (u) { if (last && !last.pic) last.pic = u; else if (!last) cur.pics.push(u); });
    }
    for (var i = 0; i < blocks.length; i++) {
      var b = blocks[i];
      if (b.rows) {
        if (keyMode) {
          // Under the key's heading a table is read as the key, row by row if not as a whole.
          if (!keyTable(b.rows, key)) b.rows.forEach(function (r) { keyLine(r.join(" "), key); });
          continue;
        }
        if (keyTable(b.rows, key)) { finish(); continue; }
        // Options laid out in a grid: every written cell opens with an option letter.
        var cells = [].concat.apply([], b.rows).filter(function (c) { return /\S/.test(c); });
        if (cur && !cur.table && cells.length >= 2 && cells.every(function (c) { var l = lead(c); return l && l.kind === "opt"; })) {
          cells.forEach(function (c) {
            var raw = lead(c).rest, star = STAR.test(raw);
            cur.opts.push({ text: trim(raw.replace(STARS, "")), raw: c, mark: star ? "*" : "" });
          });
          continue;
        }
        if (cur && !cur.table && !cur.opts.length) { cur.table = b.rows; cur.heads = b.heads; }
        else pre.push(b.rows.map(function (r) { return r.join(" "); }).join("\n"));
        continue;
      }
      var t = b.text.replace(/\u00a0/g, " ");
      // Key lines that Word numbered itself carry no number of their own: they count in order.
      if (keyMode) { if (b.li >= 0) { keyN++; if (/\S/.test(t)) key[keyN] = keyValue(t); } else keyLine(t, key); continue; }
      if (KEYHEAD.test(t) || KEYHEAD_AR.test(t)) { finish(); keyMode = true; continue; }
      var kl = KEYLINE.exec(t);
      if (kl && keyLine(t.slice(kl[0].length), {})) { finish(); keyMode = true; keyLine(t.slice(kl[0].length), key); continue; }
      if (!/\S/.test(t) || /^[\s_.]*_{3,}[\s_.]*$/.test(t)) {
        if (cur && !cur.opts.length && !b.pic) cur.blank++;
        if (cur && b.pic) pics(b);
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
        var spans = m && m.kind === "opt" ? inline(t, t.length - m.rest.length, m.n, m.abc) : [[m ? t.length - m.rest.length : 0, t.length]];
        for (var k = 0; k < spans.length; k++) {
          var raw = t.slice(spans[k][0], spans[k][1]);
          var star = STAR.test(raw);
          if (star) raw = raw.replace(STARS, "");
          cur.opts.push({ text: trim(raw), raw: k ? raw : t, mark: marked(b, spans[k][0], spans[k][1]) + (star ? "*" : "") });
        }
        pics(b);
        continue;
      }
      if (CLOSING.test(t)) continue;
      pics(b);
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
      if (!/_{3,}/.test(l) && !HEADFIELD.test(l)) intro.push(l);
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
      l = l.replace(INVIS, "");
      return { text: l, segs: [{ t: l, m: "" }], li: -1, pic: 0 };
    });
  }

  // Gives the blocks of the HTML that the Word reader writes: paragraphs and list items with the
  // marks of their runs, the depth of Word's own numbering, tables as rows of cell texts.
  function htmlBlocks(html) {
    var out = [], depth = 0, b = 0, u = 0, hl = 0, col = 0, marks = [], cur = null, table = null, row = null, cell = null, tdepth = 0;
    var heads = null, rowHead = false, cellBold = true, th = false;
    // Footnotes and their marks are the writer's notes, not the exam: skipped with what they hold.
    var skip = 0, skipTag = "";
    var re = /<(\/?)([a-zA-Z0-9]+)([^>]*)>|([^<]+)/g, m;
    function flush() {
      if (!cur) return;
      if (cell !== null) {
        cell.push(cur.text);
        if (cur.segs.some(function (s) { return /\S/.test(s.t) && s.m.indexOf("b") < 0; })) cellBold = false;
      } else out.push(cur);
      cur = null;
    }
    function open(li, head) { flush(); cur = { text: "", segs: [], li: li, pic: 0, pics: [], head: head }; }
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
        var t = unent(m[4]).replace(INVIS, "");
        if (!cur) open(-1, false);
        cur.text += t;
        cur.segs.push({ t: t, m: (b > 0 ? "b" : "") + (u > 0 ? "u" : "") + (hl > 0 ? "h" : "") + (col > 0 ? "c" : "") });
        continue;
      }
      var close = m[1] === "/", tag = m[2].toLowerCase();
      if (tag === "strong" || tag === "b") b += close ? -1 : 1;
      else if (tag === "u") u += close ? -1 : 1;
      // A coloured run comes as a mark of its own class, so closing tags are matched to their opening.
      else if (tag === "mark") {
        var c = close ? marks.pop() : /\bclass="c"/.test(m[3]) ? "c" : "h";
        if (!close) marks.push(c);
        if (c === "c") col += close ? -1 : 1; else if (c === "h") hl += close ? -1 : 1;
      }
      else if (tag === "ol" || tag === "ul") { flush(); depth += close ? -1 : 1; }
      else if (tag === "li") { if (close) flush(); else open(depth - 1, false); }
      else if (tag === "p" || /^h[1-6]$/.test(tag)) { if (close) flush(); else open(-1, tag[0] === "h"); }
      // A line break inside a paragraph starts a line of its own, as typed options often are.
      else if (tag === "br") { var had = cur; flush(); if (had) open(-1, false); }
      else if (tag === "img") {
        if (!cur) open(-1, false);
        cur.pic++;
        var src = /\bsrc="(data:image\/(?:png|jpeg);base64,[A-Za-z0-9+\/=]+)"/.exec(m[3]);
        if (src) cur.pics.push(src[1]);
      }
      else if (tag === "table") {
        if (!close) { flush(); tdepth++; if (tdepth === 1) { table = []; heads = []; } }
        else { flush(); tdepth--; if (tdepth === 0 && table) { out.push({ rows: table, heads: heads }); table = null; } }
      } else if (tag === "tr" && tdepth === 1) {
        if (!close) { row = []; rowHead = true; th = false; }
        else if (row) { table.push(row); heads.push(row.length > 0 && (th || rowHead)); row = null; }
      } else if ((tag === "td" || tag === "th") && tdepth === 1) {
        if (!close) { flush(); cell = []; cellBold = true; if (tag === "th") th = true; }
        else {
          flush();
          var text = cell.join("\n").trim();
          if (row) row.push(text);
          if (!text || !cellBold) rowHead = false;
          cell = null;
        }
      }
    }
    flush();
    return out;
  }

  Object.assign(I, { recognize: recognize, textBlocks: textBlocks, htmlBlocks: htmlBlocks });
})(typeof Import !== "undefined" ? Import : require("./import.js"));
