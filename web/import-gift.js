// GIFT, Moodle's plain-text format of questions: read into the review, one group per category,
// and written from exams; and the test that tells a pasted text is GIFT.
(function (I) {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var MAXO = C.LIMITS.options, MAXP = C.LIMITS.pairs;
  var trim = I._.trim, htmlText = I.htmlText, catTitle = I._.catTitle, giftName = I._.questionName;

  function giftEsc(s) {
    return String(s).replace(/[\\~=#{}:]/g, "\\$&").replace(/\r?\n/g, "\\n");
  }

  function giftUnesc(s) {
    if (s.indexOf("\\") < 0) return s;
    return s.replace(/\\(.)/g, function (m, c) { return c === "n" ? "\n" : c; });
  }

  // Gives the index of the first ch in s at or after from that no backslash escapes, or -1. A
  // mark is escaped when an odd run of backslashes (counted from `from` on) stands before it.
  function bare(s, ch, from) {
    from = from || 0;
    for (var i = s.indexOf(ch, from); i >= 0; i = s.indexOf(ch, i + 1)) {
      var k = i;
      while (k > from && s.charCodeAt(k - 1) === 92) k--;
      if ((i - k) % 2 === 0) return i;
    }
    return -1;
  }

  function fmtText(s, fmt) {
    return fmt === "html" ? htmlText(s) : trim(s);
  }

  // Gives the text of one answer, subquestion or feedback s (still escaped): Moodle lets each
  // begin with a format marker of its own, which settles how it reads and is never part of it.
  function partText(s, fmt) {
    var m = s.charCodeAt(lead(s, 0)) === 91 && MARKER.exec(s);
    if (m) { fmt = m[1]; s = s.slice(m[0].length); }
    return fmtText(giftUnesc(s), fmt);
  }

  var MARKER = /^\s*\[(html|moodle|plain|markdown)\]/, WEIGHT = /^\s*%(-?\d+(?:\.\d+)?)%/;

  // Gives the index of the first character of s at or after k that is not white space. The
  // patterns that follow white space are tried only where this finds their first mark, since
  // most texts hold none and a pattern costs more than a look at one character.
  function lead(s, k) {
    while (k < s.length && space(s.charCodeAt(k))) k++;
    return k;
  }

  // The answers of the block read last, by place: sign ("=" or "~"), weight and text. Kept
  // here and taken again by the next question, since an import of thousands of questions would
  // otherwise make a record and a list for every answer only to drop them at once; emptied once
  // the text is read, so that no piece of it outlives the review.
  var SIGN = [], WEIGHT_OF = [], TEXT_OF = [], OPTS = [];

  // Reads the answers of an answer block body (trimmed, still escaped) into SIGN, WEIGHT_OF and
  // TEXT_OF, each its text up to its feedback, and gives how many, or -1 where text stands
  // before the first. The marks are found by indexOf, far quicker than a look at every character;
  // feedback is looked for only where hash says the body holds a "#".
  function answers(body, hash) {
    var len = body.length, n = 0, start = -1, i = 0;
    // Where the next "=", "~" and backslash stand at or after i: -1 for none, -2 not looked for yet.
    var eq = -2, tl = -2, bs = -2;
    for (;;) {
      if (eq !== -1 && eq < i) eq = body.indexOf("=", i);
      if (tl !== -1 && tl < i) tl = body.indexOf("~", i);
      if (bs !== -1 && bs < i) bs = body.indexOf("\\", i);
      var mk = eq < 0 ? tl : tl < 0 || eq < tl ? eq : tl;
      // A backslash escapes the character after it; one at the very end escapes nothing.
      if (bs >= 0 && (mk < 0 || bs < mk)) { i = bs + 2 < len ? bs + 2 : len; continue; }
      // Past the end stands a mark that closes the last answer, escaped by nothing.
      var at = mk < 0 ? len : mk;
      if (start < 0) {
        if (at > 0) return -1;
      } else {
        var e = at;
        while (e > start + 1 && space(body.charCodeAt(e - 1))) e--;
        var t = body.slice(start + 1, e), sign = body[start], w = sign === "=" ? 100 : 0;
        var wm = t.charCodeAt(lead(t, 0)) === 37 && WEIGHT.exec(t);
        if (wm) { w = +wm[1]; t = t.slice(wm[0].length); }
        var fb = hash ? bare(t, "#") : -1;
        if (fb >= 0) t = t.slice(0, fb);
        SIGN[n] = sign; WEIGHT_OF[n] = w; TEXT_OF[n] = t;
        n++;
      }
      if (mk < 0) return n;
      start = at;
      i = at + 1;
    }
  }

  // Gives the name of a skipped question, asked only for one: most are not, and the name reads
  // the whole text.
  function label(name, s) { return trim(name || htmlText(s).slice(0, 60)); }

  // Gives the name of a question that chunk holds from n0 to n1, none where n1 is -1: wanted only
  // where the question has no text or is skipped.
  function named(chunk, n0, n1) { return n1 < 0 ? "" : giftUnesc(chunk.slice(n0, n1)); }

  // Gives one GIFT question as an item, or a skip with its reason.
  function giftQuestion(chunk, id) {
    var s = chunk, k = lead(s, 0), n0 = 0, n1 = -1;
    if (s.startsWith("::", k)) {
      var end = bare(s, "::", k + 2);
      if (end >= 0) { n0 = k + 2; n1 = end; s = s.slice(end + 2); }
    }
    var fmt = "moodle";
    var m = s.charCodeAt(lead(s, 0)) === 91 && MARKER.exec(s);
    if (m) { fmt = m[1]; s = s.slice(m[0].length); }
    var open = bare(s, "{");
    if (open < 0) return { skip: label(named(chunk, n0, n1), s), reason: T.impNoAnswers };
    var close = bare(s, "}", open + 1), next = bare(s, "{", open + 1);
    if (close < 0 || next >= 0 && next < close) return { skip: label(named(chunk, n0, n1), s), reason: T.impBraces };
    if (next >= 0 || bare(s, "}", close + 1) >= 0) return { skip: label(named(chunk, n0, n1), s), reason: T.impBraces };
    // Trimmed by index: each slice of a long text is a string to make.
    var b0 = lead(s, open + 1), b1 = close;
    while (b1 > b0 && space(s.charCodeAt(b1 - 1))) b1--;
    var body = s.slice(b0, b1), text, bs = s.indexOf("\\");
    if (fmt !== "html" && (bs < 0 || bs > open)) {
      // Nothing to unescape before the braces: the text is cut trimmed, as trimming would leave it.
      var t0 = lead(s, 0), t1 = open;
      while (t1 > t0 && space(s.charCodeAt(t1 - 1))) t1--;
      text = s.slice(t0, t1);
    } else {
      text = fmtText(giftUnesc(s.slice(0, open)), fmt);
    }
    if (close + 1 < s.length) {
      var tail = fmtText(giftUnesc(s.slice(close + 1)), fmt);
      if (tail) text = trim(text + " ___ " + tail);
    }
    if (!text) text = named(chunk, n0, n1);
    var gfb = "", hash = body.indexOf("#") >= 0, gi = hash ? bare(body, "####") : -1;
    if (gi >= 0) { gfb = partText(body.slice(gi + 4), fmt); body = trim(body.slice(0, gi)); hash = body.indexOf("#") >= 0; }
    var notes = [], guess = {}, x;
    // GIFT carries no file, so a picture in its markup has nothing to show.
    if (s.indexOf("<") >= 0 && /<img\b/i.test(s)) notes.push(T.impPic);
    var c0 = body.charCodeAt(0) | 32;
    if ((c0 === 116 || c0 === 102) && /^(T|TRUE|F|FALSE)(?![^#\s])/i.test(body)) {
      x = { id: id, text: text, type: "tf", correct: /^T/i.test(body) };
    } else if (body[0] === "#") {
      return { skip: label(named(chunk, n0, n1), s), reason: T.impNumeric };
    } else if (!body) {
      x = { id: id, text: text, type: "open", answer: gfb };
    } else {
      var n = answers(body, hash);
      if (n < 0) return { skip: label(named(chunk, n0, n1), s), reason: T.impNoAnswers };
      // As Moodle tells them: a wrong answer makes a multiple choice whatever its texts hold.
      var wrong = false, isMatch = false, i;
      for (i = 0; i < n && !wrong; i++) wrong = SIGN[i] === "~";
      if (!wrong && body.indexOf("->") >= 0) {
        for (i = 0; i < n && !isMatch; i++) isMatch = bare(TEXT_OF[i], "->") >= 0;
      }
      if (isMatch) {
        var pairs = [];
        for (i = 0; i < n; i++) {
          var a = TEXT_OF[i], ak = bare(a, "->");
          // The right side is never read for a marker: Moodle keeps it as written.
          pairs.push(ak < 0 ? ["", fmtText(giftUnesc(a), fmt)] : [partText(a.slice(0, ak), fmt), fmtText(giftUnesc(a.slice(ak + 2)), fmt)]);
        }
        if (n > MAXP) notes.push(T.impMorePairs);
        x = { id: id, text: text, type: "match", pairs: pairs };
      } else if (!wrong) {
        x = { id: id, text: text, type: "fill", answer: partText(TEXT_OF[0], fmt) };
        if (n > 1) notes.push(T.impMoreAns);
      } else {
        // The options' list is the one kept here: the clean record is given copies of its own.
        var best = 0, right = 0;
        for (i = 0; i < n; i++) {
          OPTS[i] = partText(TEXT_OF[i], fmt);
          if (WEIGHT_OF[i] > WEIGHT_OF[best]) best = i;
          if (WEIGHT_OF[i] > 0) right++;
        }
        OPTS.length = n;
        if (n > MAXO) notes.push(T.impMoreOpts);
        if (right > 1 || WEIGHT_OF[best] <= 0) { guess.correct = true; if (right > 1) notes.push(T.impMulti); }
        x = { id: id, text: text, type: "mc", options: OPTS, correct: best < MAXO ? best : 0 };
      }
    }
    return { q: C.q(x), guess: guess, notes: notes };
  }

  // Gives whether the character code c is white space as \s reads it.
  function space(c) {
    if (c < 128) return c === 32 || (c >= 9 && c <= 13);
    return c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
      c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
  }

  // Gives the review of a GIFT text: one group per category, in the order they come. The text is
  // cut at its blank lines, each of which ends a question; a piece that holds no comment and no
  // category line is one question as it stands, and any other is walked line by line, a question
  // pieced together only where a comment line stood inside it.
  function readGift(src) {
    src = String(src);
    if (src.charCodeAt(0) === 0xfeff) src = src.slice(1);
    if (src.indexOf("\r") >= 0) src = src.replace(/\r\n?/g, "\n");
    // Ids for the review alone: a kept question is given a fresh one, so one made per text with a
    // count after it is enough, and far cheaper than a clock and a random number per question. The
    // count is written in tens: any other base is a slow call for every question. The id's random
    // end alone leads, so that with its count it stays under 13 characters, the length from which
    // joined strings are kept as two pieces that every later look at them must first copy into one.
    var base = C.uid().slice(-6), count = 0;
    var groups = [], skipped = [], group = null, pieces = [], from = -1, to = -1, depth = 0;
    function grp(title) { group = { title: title, intro: "", items: [] }; groups.push(group); }
    function one(s) {
      var r = giftQuestion(s, base + count++);
      if (r.skip !== undefined) { skipped.push({ title: r.skip, reason: r.reason }); return; }
      if (!group) grp("");
      group.items.push(r);
    }
    function take() {
      if (from >= 0) pieces.push(src.slice(from, to));
      from = -1;
      depth = 0;
      if (!pieces.length) return;
      var s = pieces.length === 1 ? pieces[0] : pieces.join("\n");
      pieces = [];
      one(s);
    }
    function walk(at, end) {
      for (; ; at++) {
        var nl = src.indexOf("\n", at);
        if (nl < 0 || nl > end) nl = end;
        var k = at;
        while (k < nl && space(src.charCodeAt(k))) k++;
        // A blank line ends a question even inside unclosed braces, so that one broken question
        // cannot swallow the rest of the file.
        if (k === nl) take();
        else if (!depth && src.startsWith("//", k)) {
          if (from >= 0) { pieces.push(src.slice(from, to)); from = -1; }
        } else {
          var cm = !depth && src.startsWith("$CATEGORY:", k) && /^\s*\$CATEGORY:\s*(.*)$/.exec(src.slice(at, nl));
          if (cm) { take(); grp(catTitle(cm[1])); } else {
            if (from < 0) from = at;
            to = nl;
            for (var j = k; j < nl; j++) {
              var c = src.charCodeAt(j);
              if (c === 92) j++;
              else if (c === 123) depth++;
              else if (c === 125) depth--;
            }
          }
        }
        if (nl >= end) break;
        at = nl;
      }
      take();
    }
    // Where the next "//" and category mark stand, found again only once passed, so that the text
    // is searched for each once in all.
    var slash = -2, cat = -2;
    function after(s, at, was) {
      if (was === -1 || was >= at) return was;
      return src.indexOf(s, at);
    }
    // A run of blank lines, from the line break before the first to the one that ends the last:
    // where a question ends, as the pattern /\n\s*\n/ finds it (\s being the white space that
    // the line walk reads as blank), found by hand so that no question costs a match record.
    // Gives where the next run at or after i starts, or -1; stop is then where it ends.
    var stop = 0;
    function blankRun(i) {
      for (var j = i; (i = src.indexOf("\n", j)) >= 0;) {
        var last = -1, c;
        for (j = i + 1; j < src.length && space(c = src.charCodeAt(j)); j++) if (c === 10) last = j;
        if (last >= 0) { stop = last + 1; return i; }
      }
      return -1;
    }
    for (var start = 0; ;) {
      var at = blankRun(start), end = at >= 0 ? at : src.length;
      slash = after("//", start, slash);
      cat = after("$CATEGORY:", start, cat);
      // The first line may be blank with no break before it, and the last with none after it.
      if (start === 0 || at < 0 || slash >= 0 && slash < end || cat >= 0 && cat < end) walk(start, end);
      else one(src.slice(start, end));
      if (at < 0) break;
      start = stop;
    }
    SIGN.length = WEIGHT_OF.length = TEXT_OF.length = OPTS.length = 0;
    groups = groups.filter(function (g) { return g.items.length; });
    return { groups: groups, skipped: skipped };
  }

  // Gives a text for a GIFT answer or question: Moodle reads a leading "[" as the start of a
  // format marker and a leading "%" of an answer as its weight, and neither can be escaped, so such
  // a text goes after an explicit marker of the format it is read in by default.
  function giftField(s) {
    return (/^\s*[[%]/.test(s) ? "[moodle]" : "") + giftEsc(s);
  }

  // Gives question q as GIFT: { text } with its pictures (how many GIFT leaves out), or { reason }
  // where Moodle would refuse or lose it.
  function giftEntry(q) {
    var pics = (q.img ? 1 : 0) + (q.oimg ? q.oimg.filter(Boolean).length : 0);
    var head = "::" + giftEsc(giftName(q)) + "::" + giftField(q.text) + " ";
    if (q.type === "mc") {
      // An empty option makes Moodle warn, and the right one cannot be left empty.
      var opts = [];
      q.options.forEach(function (o, i) { if (trim(o)) opts.push("\t" + (i === q.correct ? "=" : "~") + giftField(o)); });
      if (!trim(q.options[q.correct])) return { reason: T.expRightEmpty, pics: pics };
      if (opts.length < 2) return { reason: T.expFewOpts, pics: pics };
      return { text: head + "{\n" + opts.join("\n") + "\n}\n\n", pics: pics };
    }
    if (q.type === "tf") return { text: head + "{" + (q.correct ? "TRUE" : "FALSE") + "}\n\n", pics: pics };
    // "->" cannot be escaped, and Moodle reads it as a match in a fill-in answer and as the end
    // of a pair's left side.
    var arrow = function (t) { return t.indexOf("->") >= 0; };
    if (q.type === "fill" && q.answer) {
      if (arrow(q.answer)) return { reason: T.expArrow, pics: pics };
      return { text: head + "{=" + giftField(q.answer) + "}\n\n", pics: pics };
    }
    if (q.type === "match") {
      // Moodle takes a match of at least two full pairs, and a right side with no left as a
      // distractor; a left side with no right has nothing to match, in Moodle as on paper.
      var full = q.pairs.filter(function (p) { return trim(p[0]) && trim(p[1]); }).length;
      var used = q.pairs.filter(function (p) { return trim(p[1]); });
      if (full >= 2 && used.some(function (p) { return arrow(p[0]); })) return { reason: T.expArrow, pics: pics };
      if (full >= 2) {
        // A blank line inside the braces would end the question.
        return { text: head + "{\n" + used.map(function (p) {
          return "\t=" + (trim(p[0]) ? giftField(p[0]) + " -> " : " -> ") + giftEsc(p[1]);
        }).join("\n") + "\n}\n\n", pics: pics };
      }
      if (q.pairs.some(function (p) { return trim(p[0]) || trim(p[1]); })) return { reason: T.expMatchFew, pics: pics };
    }
    var a = q.type === "open" ? q.answer : "";
    return { text: head + "{" + (a ? "####" + giftField(a) : "") + "}\n\n", pics: pics };
  }

  // Gives the GIFT text of the exams: a category named by each exam's title, then its questions.
  function writeGift(exams) {
    var out = "// " + "Tarsilo\n\n";
    exams.forEach(function (e) {
      e = C.exam(e);
      out += "$CATEGORY: $course$/" + e.title.replace(/\//g, "//") + "\n\n";
      e.questions.forEach(function (q) { out += giftEntry(q).text || ""; });
    });
    return out;
  }

  // Gives what a GIFT file of the exams leaves out: pictures, how many; left, the questions not
  // written, each with its exam's title, its number and the reason.
  function giftLosses(exams) {
    var r = { pictures: 0, left: [] };
    exams.forEach(function (e) {
      e = C.exam(e);
      e.questions.forEach(function (q, i) {
        var g = giftEntry(q);
        r.pictures += g.pics;
        if (g.reason) r.left.push({ title: e.title, n: i + 1, reason: g.reason });
      });
    });
    return r;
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

  Object.assign(I, { readGift: readGift, writeGift: writeGift, giftLosses: giftLosses });
  Object.assign(I._, { giftLike: giftLike });
})(typeof Import !== "undefined" ? Import : require("./import.js"));
