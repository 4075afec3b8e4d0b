// The Word document requests of an exam version and of its answer key: the blocks and runs the
// program's Word writer turns into a file, laid out as the printed sheets are.
var Core = (function (K) {
  "use strict";

  var runs = K.runs, dShow = K.dShow, richReader = K.richReader,
    sectionPoints = K.sectionPoints, version = K.version,
    pointsLabel = K.pointsLabel, hasBlank = K.hasBlank, mark = K.mark, wordsOf = K.wordsOf,
    WORD_LANG = K.WORD_LANG;

  function line(ch, n) {
    return new Array(n + 1).join(ch);
  }

  function para(t, extra) {
    var b = { t: "p", runs: [{ text: t }] };
    if (extra) for (var k in extra) b[k] = extra[k];
    return b;
  }

  var SIX = "      ";

  // Word lays each run out by the Unicode rules, where a sign at the start of a number inside
  // Hebrew lands on its far side; left-to-right marks around each formula run hold its order.
  // The blank of a fill-in question gets the length of the printed one (32 mm of underscores).
  function wtext(t) {
    var p = runs(String(t).replace(/_{3,}/g, function (u) { return u.length < 14 ? line("_", 14) : u; })), out = "";
    for (var i = 0; i < p.length; i++) out += p[i][1] ? "\u200E" + p[i][0] + "\u200E" : p[i][0];
    return out;
  }

  var B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  // Gives the pixel size [w, h] of a PNG or JPEG data URI, read from its header, or null.
  function picSize(uri) {
    var at = uri.indexOf(",") + 1, d = uri.slice(at);
    function byte(i) {
      var q = Math.floor(i / 3) * 4, n = 0;
      for (var k = 0; k < 4; k++) { var c = B64.indexOf(d.charAt(q + k)); n = n * 64 + (c < 0 ? 0 : c); }
      return (n >> (16 - (i % 3) * 8)) & 255;
    }
    var len = Math.floor(d.length / 4) * 3;
    if (/^data:image\/png/.test(uri)) {
      if (len < 24) return null;
      var u32 = function (i) { return ((byte(i) << 24) >>> 0) + (byte(i + 1) << 16) + (byte(i + 2) << 8) + byte(i + 3); };
      return [u32(16), u32(20)];
    }
    // JPEG: the segments run one after another until a frame header gives the size.
    for (var i = 2; i + 9 < len;) {
      if (byte(i) !== 0xFF) return null;
      var m = byte(i + 1), size = (byte(i + 2) << 8) + byte(i + 3);
      if (m >= 0xC0 && m <= 0xCF && m !== 0xC4 && m !== 0xC8 && m !== 0xCC) {
        return [(byte(i + 7) << 8) + byte(i + 8), (byte(i + 5) << 8) + byte(i + 6)];
      }
      i += 2 + size;
    }
    return null;
  }

  // Gives the Word picture run of picture uri at width w points (the text column is 500), at
  // most top points high: a question's picture about two thirds of a page, an option's 120.
  function picRun(uri, w, top) {
    var px = picSize(uri), h = px && px[0] ? Math.round(w * px[1] / px[0]) : w;
    if (h > top) { w = Math.max(1, Math.round(w * top / h)); h = top; }
    return { img: uri, w: w, h: h };
  }

  // Gives the Word runs of text t of question Q (or of a section's passage): one run as before,
  // or in a rich one its words with their bold and underline and its formulas as pictures (pics,
  // by source) with the source as their alternative text, or as text where there is no picture.
  function wruns(Q, t, base, pics) {
    var R = Q.rich ? richReader() : null;
    var with_ = function (r) { for (var k in base) if (r[k] === undefined) r[k] = base[k]; return r; };
    if (!R) return [with_({ text: wtext(t) })];
    return R.parse(t).map(function (x) {
      var r;
      if (x.math !== undefined) {
        var p = pics && pics[x.math];
        r = p ? { img: p.img, w: p.w, h: p.h, alt: x.math } : { text: "\u200E" + x.math + "\u200E" };
      } else r = { text: wtext(x.text) };
      if (x.b) r.b = true;
      if (x.u) r.u = true;
      return with_(r);
    });
  }

  // Gives the formulas' sources in the rich texts of exam e, for the page to draw before Word.
  function formulas(e) {
    var R = richReader(), out = [];
    if (!R) return out;
    var add = function (t) {
      R.parse(t).forEach(function (x) { if (x.math !== undefined && out.indexOf(x.math) < 0) out.push(x.math); });
    };
    (e.sections || []).forEach(function (S) { if (S.rich) add(S.text); });
    e.questions.forEach(function (Q) {
      if (!Q.rich) return;
      var texts = [Q.text].concat(Q.options || [], Q.answer ? [Q.answer] : []);
      (Q.pairs || []).forEach(function (p) { texts.push(p[0], p[1]); });
      texts.forEach(add);
    });
    return out;
  }

  // A points label in Word, held to one line with no-break spaces and kept by them on the line of
  // the text before it: "(40 נק׳)" never splits, nor starts a line of its own.
  function wpoints(p, W) { return p ? "\u00a0\u00a0" + pointsLabel(p, W).replace(/ /g, "\u00a0") : ""; }

  // The version on the title's line: the title's last word, the dot and "גרסה א׳" break as one.
  function wversion(e, v, W) { return e.versions > 1 ? "\u00a0·\u00a0" + W.say("version", W.vname(v)).replace(/ /g, "\u00a0") : ""; }

  // Gives the Word document request of version v of a cleaned exam, with the printed sheet's
  // question, option and matching orders. pics holds the pictures of its formulas by source.
  // Gives the Word request of blocks for exam e: its direction and language tag are written only
  // when they are not Hebrew's, so a Hebrew exam's request is what it always was.
  function request(e, blocks) {
    var W = wordsOf(e), doc = { title: e.title, credit: W.say("credit"), blocks: blocks };
    if (W.dir !== "rtl") doc.dir = W.dir;
    if (W.lang !== "he") doc.lang = WORD_LANG[W.lang];
    return doc;
  }

  function docx(e, v, large, pics) {
    v = v || 0;
    var list = version(e, v), blocks = [], i, j, sec = -1, W = wordsOf(e), say = W.say;
    blocks.push({ t: "h1", runs: [{ text: e.title + wversion(e, v, W) }] });
    var d = [];
    if (e.school) d.push(e.school);
    if (e.subject) d.push(e.subject);
    if (e.cls) d.push(say("classOf", e.cls));
    if (e.date) d.push(say("date", dShow(e.date)));
    if (e.minutes) d.push(say("minutes", e.minutes));
    if (d.length) blocks.push({ t: "p", runs: [{ text: d.join(" · "), color: "4A5675" }] });
    if (e.nameLine) {
      blocks.push(para(say("name") + " " + line("_", 20) + "     " + say("cls") + " " + line("_", 10) + "     " +
        say("gradeLine") + " " + line("_", 6), { space: 12 }));
    }
    if (e.intro) blocks.push({ t: "p", runs: [{ text: wtext(e.intro), color: "333C5A" }], space: 10 });
    if (e.sheet) blocks.push(para(say("onSheet"), { space: 10 }));
    for (i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      if (en.sec !== undefined && en.sec !== sec && en.sec >= 0) {
        var S = e.sections[en.sec], sp = sectionPoints(e, en.sec);
        blocks.push({ t: "h2", runs: [{ text: S.title }, { text: wpoints(sp.points, W), color: "6A7390", size: 11 }] });
        if (S.pick && S.pick < sp.n) blocks.push({ t: "p", runs: [{ text: say("pick", S.pick, sp.n), b: true }], keep: true });
        if (S.text) blocks.push({ t: "p", runs: S.rich ? wruns(S, S.text, {}, pics) : [{ text: S.text }], space: 8, keep: true });
      }
      if (en.sec !== undefined) sec = en.sec;
      blocks.push({
        t: "p",
        // A text with bold words of its own is set at the normal weight, as on the sheet.
        runs: [{ text: (i + 1) + ". ", b: true }].concat(wruns(Q, Q.text || "", K.boldIn(Q, Q.text || "") ? {} : { b: true }, pics),
          [{ text: wpoints(Q.points, W), color: "6A7390", size: 10 }]),
        space: 3,
        keep: true
      });
      if (Q.img) blocks.push({ t: "p", runs: [picRun(Q.img, Math.round(500 * (Q.imgw || 50) / 100), 520)], space: 3, keep: true });
      if (Q.type === "mc") {
        for (j = 0; j < en.order.length; j++) {
          var k0 = en.order[j], op = Q.oimg && Q.oimg[k0];
          if (!op && !Q.rich) blocks.push(para(SIX + W.letters[j] + ". " + wtext(Q.options[k0]), { space: 1 }));
          else {
            blocks.push({ t: "p", runs: [{ text: SIX + W.letters[j] + ". " }].concat(op ? [picRun(op, 120, 120), { text: " " }] : [],
              wruns(Q, Q.options[k0], {}, pics)), space: 1 });
          }
        }
      } else if (Q.type === "tf") {
        blocks.push(para(SIX + "☐ " + say("yes") + "        ☐ " + say("no")));
      } else if (Q.type === "open") {
        for (j = 0; j < Q.lines; j++) blocks.push(para(line("_", 73), { space: 2 }));
      } else if (Q.type === "fill") {
        if (!hasBlank(Q.text)) blocks.push(para(line("_", 41)));
      } else if (Q.type === "match") {
        for (j = 0; j < en.pairs.length; j++) {
          blocks.push(para(SIX + "____ " + (j + 1) + ". " + wtext(en.pairs[j][0]) + "            " +
            W.match[j] + ". " + wtext(en.pairs[en.match[j]][1]), { space: 1 }));
        }
      }
      blocks.push(para("", { space: 4 }));
    }
    blocks.push({ t: "p", runs: [{ text: say("goodLuck"), b: true }], align: "center" });
    // Large print sets every run about 1.4 times its size; runs without a size are 12 points.
    if (large) {
      for (i = 0; i < blocks.length; i++) {
        var runs = blocks[i].runs || [], base = blocks[i].t === "h1" ? 22 : blocks[i].t === "h2" ? 15 : 12;
        for (j = 0; j < runs.length; j++) runs[j].size = Math.round((runs[j].size || base) * 1.4);
        if (blocks[i].space) blocks[i].space = Math.round(blocks[i].space * 1.4);
      }
    }
    return request(e, blocks);
  }

  // Gives Word document request doc as it is sent, with each distinct picture once: its data in
  // the request's table pics, and every picture run pointing into the table by pic instead of carrying the
  // data itself. A request without pictures is given back as it is.
  function wordPics(doc) {
    var table = [], at = new Map();
    var run = function (r) {
      if (!r.img) return r;
      var k = at.get(r.img), out = {};
      if (k === undefined) { k = table.length; at.set(r.img, k); table.push(r.img); }
      for (var key in r) if (key !== "img") out[key] = r[key];
      out.pic = k;
      return out;
    };
    var blocks = doc.blocks.map(function (b) {
      if (!b.runs && !b.rows) return b;
      var nb = {};
      for (var key in b) nb[key] = b[key];
      if (b.runs) nb.runs = b.runs.map(run);
      if (b.rows) nb.rows = b.rows.map(function (row) {
        return row.map(function (c) {
          var nc = {};
          for (var key in c) nc[key] = c[key];
          nc.paras = (c.paras || []).map(function (p) { return p.map(run); });
          return nc;
        });
      });
      return nb;
    });
    if (!table.length) return doc;
    var out = { title: doc.title, credit: doc.credit, blocks: blocks, pics: table };
    if (doc.dir) out.dir = doc.dir;
    if (doc.lang) out.lang = doc.lang;
    return out;
  }

  // Gives the key's answer for one version entry as the paragraph's runs: in a rich question its
  // formulas as pictures (pics, by source), as the printed key typesets them.
  function answerRuns(en, pics, W) {
    var Q = en.q;
    W = W || K.words("he");
    if (!Q.rich || Q.type === "tf" || Q.type === "match") return [{ text: answerText(en, W) }];
    if (Q.type === "mc") return [{ text: W.letters[en.order.indexOf(Q.correct)] + " · " }].concat(wruns(Q, Q.options[Q.correct], {}, pics));
    return Q.answer.trim() === "" ? [{ text: W.say("teacherChecks") }] : wruns(Q, Q.answer, {}, pics);
  }

  // Gives the key's answer for one version entry as plain text, as the printed key reads it.
  function answerText(en, W) {
    var Q = en.q, R = Q.rich ? richReader() : null;
    W = W || K.words("he");
    if (R) {
      var plainQ = {}, k;
      for (k in Q) plainQ[k] = Q[k];
      plainQ.options = Q.options && Q.options.map(R.plain);
      plainQ.answer = Q.answer && R.plain(Q.answer);
      plainQ.rich = false;
      return answerText({ q: plainQ, order: en.order, pairs: en.pairs, match: en.match }, W);
    }
    if (Q.type === "mc") return W.letters[en.order.indexOf(Q.correct)] + " · " + wtext(Q.options[Q.correct]);
    if (Q.type === "tf") return W.say(Q.correct ? "yes" : "no");
    if (Q.type === "fill" || Q.type === "open") return Q.answer.trim() === "" ? W.say("teacherChecks") : wtext(Q.answer);
    var a = [];
    for (var j = 0; j < en.pairs.length; j++) a.push((j + 1) + " " + W.say("matchArrow") + " " + W.match[en.match.indexOf(j)]);
    return a.join(" · ");
  }

  function cell(t, b) {
    return { paras: [[b ? { text: t, b: true, color: "FFFFFF" } : { text: t }]] };
  }

  // Gives the Word document request of the answer key of version v: the printed key's heading
  // and its table, in that version's order. pics holds the pictures of its formulas by source.
  function docxKey(e, v, pics) {
    v = v || 0;
    var list = version(e, v), W = wordsOf(e), say = W.say, rows = [];
    var head = [cell("#", true), cell(say("question"), true), cell(say("answer"), true), cell(say("pointsHead"), true)];
    head.forEach(function (c) { c.shade = "0B1D49"; });
    rows.push(head);
    for (var i = 0, sec = -1; i < list.length; i++) {
      var Q = list[i].q, t = Q.text, at = list[i].sec;
      // A section opens with its row, as on the printed key: its title, how many to answer, its points.
      if (at !== undefined && at !== sec && at >= 0) {
        var S = e.sections[at], sp = sectionPoints(e, at);
        var srow = [cell(""), cell(S.title + (S.pick && S.pick < sp.n ? " · " + W.say("pickShort", S.pick, sp.n) : "")), cell(""),
          cell(sp.points ? String(sp.points) : "")];
        srow.forEach(function (c) { c.shade = "E8ECF5"; c.paras[0][0].b = true; });
        rows.push(srow);
      }
      if (at !== undefined) sec = at;
      // A rich question reads whole, its formulas typeset, as in the printed key.
      rows.push([cell(String(i + 1)), Q.rich && richReader() ? { paras: [wruns(Q, t, {}, pics)] } : cell(wtext(t.slice(0, 90)) + (t.length > 90 ? "…" : "")),
        { paras: [answerRuns(list[i], pics, W)] }, cell(Q.points ? String(Q.points) : "")]);
    }
    return request(e, [
      { t: "h1", runs: [{ text: W.say("answerKey") + " · " + e.title + wversion(e, v, W) }] },
      { t: "table", head: true, widths: [8, 46, 36, 10], rows: rows }
    ]);
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.docx = docx; K.wordPics = wordPics; K.docxKey = docxKey; K.formulas = formulas; K.picSize = picSize;
  return K;
})(typeof module !== "undefined" ? require("./printjob.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
