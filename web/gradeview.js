// The grading screen's object and its session: a class's readings joined into students' sheets,
// the teacher's corrections over them, the results table with its CSV and the per-question
// statistics, and the session saved and opened again, all pure. The markup, the screen and the
// reading of files follow it as parts of their own; in Node this file loads them itself.
/* global Core, Grade, Texts */
var GradeView = (function () {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var G = typeof Grade !== "undefined" ? Grade : require("./grade.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var KIND = "tarsilo-grading";

  // Gives a new, empty grading session of exam e: what is saved, without any image.
  function session(e) {
    return { kind: KIND, exam: e.id, title: e.title, sheets: [], rules: {} };
  }

  // Gives the session read from a saved file's text, or an error text.
  function parse(text, e) {
    var s;
    try { s = JSON.parse(text); } catch (err) { return { error: T.gradeBadSession }; }
    if (!s || s.kind !== KIND || !Array.isArray(s.sheets)) return { error: T.gradeBadSession };
    if (s.exam !== e.id) return { error: T.gradeOtherSession };
    var out = session(e), r = obj(s.rules);
    for (var id in r) if (Object.prototype.hasOwnProperty.call(r, id) && r[id] === "best") out.rules[id] = "best";
    for (var i = 0; i < s.sheets.length; i++) {
      var x = s.sheets[i];
      if (!x || typeof x !== "object" || !(x.version >= 0 && x.version < e.versions) || !x.pages || typeof x.pages !== "object") continue;
      out.sheets.push({ id: String(x.id || i), version: x.version, count: +x.count || 1, pages: x.pages,
        fix: obj(x.fix), typed: obj(x.typed), name: typeof x.name === "string" ? x.name.slice(0, 80) : "",
        done: !!x.done });
    }
    return { session: out };
  }

  function obj(x) { return x && typeof x === "object" && !Array.isArray(x) ? x : {}; }

  // Gives the text of a session as saved: readings, corrections and typed points, no images.
  function save(s) {
    return JSON.stringify({ kind: KIND, exam: s.exam, title: s.title, rules: s.rules || {}, sheets: s.sheets.map(function (x) {
      var pages = {};
      for (var p in x.pages) {
        if (!Object.prototype.hasOwnProperty.call(x.pages, p)) continue;
        var pg = x.pages[p];
        pages[p] = { file: pg.file, sid: pg.sid ? { text: pg.sid.text, digits: pg.sid.digits } : null,
          items: pg.items.map(function (it) { return { n: it.n, q: it.q, type: it.type, value: it.value, doubt: it.doubt, fills: it.fills }; }) };
      }
      return { id: x.id, version: x.version, count: x.count, pages: pages, fix: x.fix, typed: x.typed, name: x.name, done: x.done };
    }) });
  }

  // Puts one page's reading into the session: a first page starts a student's sheet, a later page
  // joins the last sheet of its version still missing it. Gives the sheet.
  function add(s, file, r) {
    var page = { file: file, sid: r.sid, items: r.items };
    var sh = null;
    if (r.page > 0) {
      for (var i = s.sheets.length - 1; i >= 0 && !sh; i--) {
        if (s.sheets[i].version === r.version && !s.sheets[i].pages[r.page]) sh = s.sheets[i];
      }
    }
    if (!sh) {
      sh = { id: String(s.sheets.length + 1) + "-" + file, version: r.version, count: r.count, pages: {}, fix: {}, typed: {}, name: "", done: false };
      s.sheets.push(sh);
    }
    sh.pages[r.page] = page;
    sh.done = false;
    return sh;
  }

  // The grading keys of the last exam asked for: a class's table asks for them once a sheet.
  var keys = { e: null, v: [] };
  function keyOf(e, v) {
    if (keys.e !== e) keys = { e: e, v: [] };
    return keys.v[v] || (keys.v[v] = G.key(e, v));
  }

  // Gives the rows of a sheet: every question read on its pages, in the version's order.
  function items(sh) {
    var out = [];
    for (var p in sh.pages) if (Object.prototype.hasOwnProperty.call(sh.pages, p)) out = out.concat(sh.pages[p].items);
    return out.sort(function (a, b) { return a.q - b.q; });
  }

  // Gives the questions of a sheet still waiting for the teacher: doubtful readings not corrected.
  function open(sh) {
    return items(sh).filter(function (it) { return it.doubt && !Object.prototype.hasOwnProperty.call(sh.fix, it.q); });
  }

  // Gives the value taken for each question of the sheet (-1 for none): the teacher's correction,
  // else the reading; a doubtful one without a correction counts as none until it is settled.
  function values(sh) {
    var v = [], all = items(sh);
    for (var i = 0; i < all.length; i++) {
      var it = all[i], fixed = Object.prototype.hasOwnProperty.call(sh.fix, it.q);
      v[it.q] = fixed ? sh.fix[it.q] : it.doubt ? -1 : it.value;
    }
    return v;
  }

  function sidOf(sh) {
    var p = sh.pages[0];
    if (!p || !p.sid) return "";
    return typeof sh.fix.sid === "string" ? sh.fix.sid : p.sid.text;
  }

  // Gives the result of one sheet: points, total, grade out of 100 and each question's points, its
  // pick sections counted by rules (the session's: a section's id to "best", else the first).
  function result(e, sh, rules) {
    var sc = G.score(e, sh.version, values(sh), sh.typed, keyOf(e, sh.version), rules);
    sc.grade = sc.total ? Math.round(sc.points / sc.total * 100) : 0;
    return sc;
  }

  // Gives, for each question in version A's order, its place in version v (from 0).
  function places(e) {
    if (keys.e !== e) keys = { e: e, v: [] };
    return keys.places || (keys.places = C.crossTable(e).map(function (row) { return row[1].map(function (n) { return n - 1; }); }));
  }

  // Gives the exam's sections answered "pick out of n", as grading counts them: [{ id, pick, n, title }].
  function picks(e) {
    return keyOf(e, 0).secs.map(function (x) {
      var S = e.sections.filter(function (c) { return c.id === x.id; })[0];
      return { id: x.id, pick: x.pick, n: x.entries.length, title: S ? S.title : "" };
    });
  }

  // Gives the word of the column "שיטה": the rule of each pick section, in their order.
  function method(e, rules) {
    return picks(e).map(function (p) { return rules && rules[p.id] === "best" ? T.gradeBest : T.gradeFirst; }).join(", ");
  }

  // Gives one row of the results table and where its questions stand: cells, and skip[i] set for
  // a question (in version A's numbering) that its pick section does not count.
  function row(e, s, sh, pl, how) {
    var r = result(e, sh, s.rules), cells = [sh.name, sidOf(sh), C.vname(sh.version)], skip = [];
    var list = C.version(e, sh.version);
    for (var i = 0; i < pl.length; i++) {
      var k = pl[i][sh.version], typedKind = list[k] && list[k].q.type !== "mc" && list[k].q.type !== "tf";
      // A question the teacher grades is empty until its points are typed, never a silent 0.
      cells.push(typedKind && (sh.typed[k] === undefined || sh.typed[k] === null) ? "" : r.per[k]);
      skip.push(!!r.skip[k]);
    }
    cells.push(r.points, r.grade);
    if (how) cells.push(how);
    return { cells: cells, skip: skip, result: r };
  }

  // Gives the results table: head and rows, questions numbered as in version A, each cell the
  // points the question earned; with pick sections a last column says the rule that counted.
  function table(e, s) {
    var pl = places(e), head = [T.gradeName, T.gradeSid, T.gradeVersion], rows = [], skips = [], i;
    for (i = 0; i < pl.length; i++) head.push(T.gradeQuestion + " " + (i + 1));
    head.push(T.gradePoints, T.gradeGrade);
    var how = picks(e).length ? method(e, s.rules) : "";
    if (how) head.push(T.gradeMethod);
    for (var k = 0; k < s.sheets.length; k++) {
      var x = row(e, s, s.sheets[k], pl, how);
      rows.push(x.cells);
      skips.push(x.skip);
    }
    return { head: head, rows: rows, skip: skips };
  }

  // Gives the table as CSV text; the save adds the byte-order mark that Excel needs for Hebrew.
  function csv(e, s) {
    var t = table(e, s), iSid = t.head.indexOf(T.gradeSid);
    function cell(x, i) {
      var v = x === undefined || x === null ? "" : String(x);
      // ="0123" is how a spreadsheet is told that a number is text and keeps its leading zeros.
      if (i === iSid && /^\d+$/.test(v)) return "=\"" + v + "\"";
      // A leading = + - @ would be run as a formula by a spreadsheet.
      if (/^[=+\-@]/.test(v) && !/^-?\d+(\.\d+)?$/.test(v)) v = "'" + v;
      return /[",\n\r]/.test(v) ? "\"" + v.replace(/"/g, "\"\"") + "\"" : v;
    }
    return [t.head].concat(t.rows).map(function (r) { return r.map(cell).join(","); }).join("\r\n") + "\r\n";
  }

  // Gives the statistics of each question in version A's order across all versions: share of sheets
  // right, the wrong option chosen most (its letter in version A, or ""), and the discrimination
  // index: share right in the top 27 % of the class by points less that in the bottom 27 %.
  function stats(e, s) {
    var pl = places(e), lists = [], v, i, W = C.words(C.langOf(e));
    for (v = 0; v < e.versions; v++) lists.push(C.version(e, v));
    var res = s.sheets.map(function (sh) { return { sh: sh, r: result(e, sh, s.rules), v: values(sh) }; });
    var order = res.slice().sort(function (a, b) { return b.r.points - a.r.points; });
    var k = Math.max(1, Math.round(order.length * 0.27)), top = order.slice(0, k), low = order.slice(order.length - k);
    var out = [];
    for (i = 0; i < pl.length; i++) {
      var qa = lists[0][pl[i][0]], bubbles = qa.q.type === "mc" || qa.q.type === "tf";
      var right = 0, n = 0, wrong = {};
      var isRight = function (x) {
        var place = pl[i][x.sh.version], full = +lists[x.sh.version][place].q.points || 0;
        return full > 0 ? x.r.per[place] >= full : false;
      };
      for (var j = 0; j < res.length; j++) {
        var x = res[j], place = pl[i][x.sh.version];
        n++;
        if (isRight(x)) right++;
        else if (bubbles && x.v[place] >= 0) {
          var en = lists[x.sh.version][place];
          var orig = qa.q.type === "mc" ? en.order[x.v[place]] : x.v[place];
          wrong[orig] = (wrong[orig] || 0) + 1;
        }
      }
      var most = "", best = 0;
      for (var o in wrong) {
        if (wrong[o] > best) {
          best = wrong[o];
          most = qa.q.type === "mc" ? W.letters[qa.order.indexOf(+o)] : W.say(+o === 0 ? "yesMark" : "noMark");
        }
      }
      var share = function (g) { return g.length ? g.filter(isRight).length / g.length : 0; };
      out.push({ n: i + 1, type: qa.q.type, right: n ? right / n : 0, wrong: most, disc: share(top) - share(low) });
    }
    return out;
  }

  return {
    session: session, parse: parse, save: save, add: add, items: items, open: open, values: values,
    result: result, table: table, csv: csv, stats: stats, picks: picks, method: method,
    // Shared by the parts, not meant for the page.
    _: { sidOf: sidOf, places: places, row: row }
  };
})();
if (typeof module !== "undefined") {
  module.exports = GradeView;
  // The parts, in the order web/bundles.txt joins them for the page; each finds this object
  // through the exports set above.
  ["./gradeview-markup.js", "./gradeview-screen.js", "./gradeview-batch.js", "./gradeview-files.js"].forEach(function (f) { require(f); });
}
