// The grading screen's markup, pure: the results table, the statistics as a bar chart and a
// table, the review of one sheet over its images, and the list of sheets in the order they are
// reviewed. Every user text goes through esc.
/* global Core, Grade, Texts */
(function (I) {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var G = typeof Grade !== "undefined" ? Grade : require("./grade.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var esc = C.esc;
  var table = I.table, items = I.items, open = I.open, values = I.values, result = I.result, sidOf = I._.sidOf;

  function pct(x) { return Math.round(x * 100) + "%"; }

  // Gives the results table as markup, confirmed sheets marked, the questions a pick section does
  // not count struck through; with pick sections, beside each total the other rule's.
  function tableHTML(e, s) {
    var t = table(e, s), h = "<table class=\"grt\" id=\"grRows\"><thead><tr>";
    for (var i = 0; i < t.head.length; i++) h += "<th>" + esc(t.head[i]) + "</th>";
    h += "</tr></thead><tbody>";
    for (var k = 0; k < t.rows.length; k++) h += rowHTML(e, s, k, t.rows[k], t.skip[k]);
    return h + "</tbody></table>";
  }

  // Gives one sheet's row of the results table: its cells as table gives them, or made here for
  // a sheet just read, so that a new sheet adds its row without the others being made again.
  function rowHTML(e, s, k, cells, skip) {
    var sh = s.sheets[k], pl = I._.places(e), other = "";
    if (!cells) {
      var x = I._.row(e, s, sh, pl, I.picks(e).length ? I.method(e, s.rules) : "");
      cells = x.cells;
      skip = x.skip;
    }
    if (I.picks(e).length) {
      // The total by the other rule of every pick section, for the teacher to weigh them.
      var flip = {};
      I.picks(e).forEach(function (p) { if (!s.rules || s.rules[p.id] !== "best") flip[p.id] = "best"; });
      other = String(result(e, sh, flip).points);
    }
    var h = "<tr data-sheet=\"" + k + "\" class=\"" + (sh.done ? "ok" : "wait") + "\">";
    for (var i = 0; i < cells.length; i++) {
      var q = i - 3, off = q >= 0 && q < pl.length && skip[q];
      h += "<td" + (off ? " class=\"skip\"" : "") + ">" + esc(cells[i]) +
        (other && i === 3 + pl.length ? " <span class=\"small\">(" + esc(other) + ")</span>" : "") + "</td>";
    }
    return h + "</tr>";
  }

  // Gives the choice of rule for each pick section: the first answered, or "הטובות מביניהן".
  function rulesHTML(e, s) {
    return I.picks(e).map(function (p) {
      return "<label class=\"check\"><input type=\"checkbox\" data-rule=\"" + esc(p.id) + "\"" +
        (s.rules && s.rules[p.id] === "best" ? " checked" : "") + "> " +
        esc((p.title ? p.title + " · " : "") + T.gradePickOf + " " + p.pick + " " + T.gradePickFrom + " " + p.n + ": " + T.gradeBestOption) + "</label>";
    }).join("");
  }

  // Gives the statistics as a small bar chart: a bar a question, its height the share right.
  function statsHTML(st) {
    var w = 14, gap = 4, H = 80, W = st.length * (w + gap) + gap;
    var h = "<svg class=\"grc\" viewBox=\"0 0 " + W + " " + (H + 16) + "\" width=\"" + W * 2 + "\" height=\"" + (H + 16) * 2 + "\" role=\"img\">";
    for (var i = 0; i < st.length; i++) {
      var x = st[i], bh = Math.round(x.right * H), bx = W - gap - (i + 1) * (w + gap);
      h += "<rect x=\"" + bx + "\" y=\"" + (H - bh) + "\" width=\"" + w + "\" height=\"" + Math.max(1, bh) + "\" fill=\"" +
        (x.disc < 0.2 ? "#d98b2b" : "#3aa76d") + "\"><title>" + esc(T.gradeQuestion + " " + x.n + ": " + T.gradeRight + " " + pct(x.right) +
        (x.wrong ? ", " + T.gradeWrong + " " + x.wrong : "") + ", " + T.gradeDisc + " " + x.disc.toFixed(2)) + "</title></rect>";
      h += "<text x=\"" + (bx + w / 2) + "\" y=\"" + (H + 12) + "\" font-size=\"9\" text-anchor=\"middle\" fill=\"currentColor\">" + x.n + "</text>";
    }
    h += "</svg><table class=\"grt\"><thead><tr><th>" + esc(T.gradeQuestion) + "</th><th>" + esc(T.gradeRight) + "</th><th>" +
      esc(T.gradeWrong) + "</th><th>" + esc(T.gradeDisc) + "</th></tr></thead><tbody>";
    for (i = 0; i < st.length; i++) {
      h += "<tr><td>" + st[i].n + "</td><td>" + pct(st[i].right) + "</td><td>" + esc(st[i].wrong) + "</td><td>" + st[i].disc.toFixed(2) + "</td></tr>";
    }
    return h + "</tbody></table>";
  }

  // Gives the review of one sheet: each page's image with the reading drawn over it, and beside it
  // the rows to settle, the typed points and the name.
  function reviewHTML(e, s, k, views) {
    var sh = s.sheets[k], list = C.version(e, sh.version), L = C.answerLayout(e, sh.version);
    // The buttons that settle a question carry the letters its bubbles have on the sheet, in its order.
    var W = C.words(C.langOf(e));
    var h = "<div class=\"grs\" data-sheet=\"" + k + "\"><div class=\"grimgs\">";
    for (var p = 0; p < L.pages.length; p++) {
      var pg = sh.pages[p], view = views[sh.id + "/" + p];
      if (!pg) { h += "<p class=\"bad\">" + esc(T.gradePageMissing) + " " + (p + 1) + "</p>"; continue; }
      if (!view) { h += "<p class=\"small\">" + esc(pg.file) + " · " + esc(T.gradeNoImage) + "</p>"; continue; }
      h += "<div class=\"grimg\"><img src=\"" + esc(view.url) + "\" alt=\"\"><svg viewBox=\"0 0 " + view.w + " " + view.h + "\">";
      var lp = L.pages[p], R = Math.abs(view.H ? dist(view.H, 2.6) : 6), vals = values(sh);
      for (var i = 0; i < lp.items.length; i++) {
        var it = lp.items[i], rd = find(pg.items, it.q), val = vals[it.q];
        // Where the reader found the row, which under a lens bend is off where the corners put it.
        var off = rd && Array.isArray(rd.at) ? rd.at : [0, 0];
        for (var j = 0; j < it.bubbles.length; j++) {
          var c = G.apply(view.H, it.bubbles[j].x + off[0], it.bubbles[j].y + off[1]), chosen = val === j;
          var cls = rd && rd.doubt && !Object.prototype.hasOwnProperty.call(sh.fix, it.q) ? "dbt" : chosen ? "on" : "off";
          h += "<circle class=\"" + cls + (chosen ? " on" : "") + "\" cx=\"" + c[0].toFixed(1) + "\" cy=\"" + c[1].toFixed(1) + "\" r=\"" + R.toFixed(1) +
            "\" data-q=\"" + it.q + "\" data-v=\"" + j + "\"></circle>";
        }
      }
      h += "</svg></div>";
    }
    h += "</div><div class=\"grside\">";
    var nm = views[sh.id + "/name"];
    if (nm) h += "<img class=\"grname\" src=\"" + esc(nm) + "\" alt=\"\">";
    h += "<label class=\"field\"><span>" + esc(T.gradeName) + "</span><input type=\"text\" data-name maxlength=\"80\" value=\"" + esc(sh.name) + "\"></label>";
    if (sh.pages[0] && sh.pages[0].sid) {
      h += "<label class=\"field\"><span>" + esc(T.gradeSid) + "</span><input type=\"text\" data-sid maxlength=\"12\" dir=\"ltr\" value=\"" + esc(sidOf(sh)) + "\"></label>";
    }
    var all = items(sh), v = values(sh);
    for (i = 0; i < all.length; i++) {
      var row = all[i], Q = list[row.q].q, fixed = Object.prototype.hasOwnProperty.call(sh.fix, row.q);
      if (row.doubt) {
        h += "<div class=\"grq" + (fixed ? "" : " dbt") + "\"><b>" + esc(T.gradeQuestion + " " + row.n) + "</b> <span class=\"small\">" +
          esc(T.gradeDoubt[row.doubt] || "") + "</span><div" + (W.dir === "ltr" ? " dir=\"ltr\"" : "") + ">";
        var labels = Q.type === "mc" ? W.letters.slice(0, list[row.q].order.length) : [W.say("yesMark"), W.say("noMark")];
        for (j = 0; j < labels.length; j++) {
          h += "<button type=\"button\" class=\"btn sbtn" + (v[row.q] === j && fixed ? " btn--gold" : row.value === j && !fixed ? " sug" : "") +
            "\" data-q=\"" + row.q + "\" data-v=\"" + j + "\">" + esc(labels[j]) + "</button>";
        }
        h += "<button type=\"button\" class=\"btn sbtn" + (fixed && v[row.q] === -1 ? " btn--gold" : "") + "\" data-q=\"" + row.q + "\" data-v=\"-1\">" + esc(T.gradeNone) + "</button></div></div>";
      }
    }
    for (i = 0; i < list.length; i++) {
      var t = list[i].q.type;
      if (t === "mc" || t === "tf") continue;
      var n = placeNumber(L, i), box = views[sh.id + "/box/" + i];
      if (box) h += "<img class=\"grname\" src=\"" + esc(box) + "\" alt=\"\">";
      h += "<label class=\"field grq\"><span>" + esc(T.gradeQuestion + " " + n + " · " + T.gradePoints + " (" + list[i].q.points + ")") +
        "</span><input type=\"number\" min=\"0\" max=\"" + list[i].q.points + "\" step=\"0.5\" data-typed=\"" + i + "\" value=\"" +
        esc(sh.typed[i] === undefined ? "" : String(sh.typed[i])) + "\"></label>";
    }
    var r = result(e, sh, s.rules), waiting = open(sh).length;
    h += "<p><b>" + esc(T.gradePoints) + ": " + r.points + " / " + r.total + " · " + T.gradeGrade + ": " + r.grade + "</b></p>";
    h += "<button type=\"button\" class=\"btn btn--gold\" data-done" + (waiting ? " disabled" : "") + ">" + esc(T.gradeConfirm) + "</button>";
    return h + "</div></div>";
  }

  function placeNumber(L, q) {
    for (var p = 0; p < L.pages.length; p++) for (var i = 0; i < L.pages[p].items.length; i++) if (L.pages[p].items[i].q === q) return L.pages[p].items[i].n;
    return q + 1;
  }

  function find(list, q) {
    for (var i = 0; i < list.length; i++) if (list[i].q === q) return list[i];
    return null;
  }

  // The length in pixels of mm millimetres near the middle of the page under H.
  function dist(H, mm) {
    var a = G.apply(H, 105, 148), b = G.apply(H, 105 + mm, 148);
    return Math.hypot(b[0] - a[0], b[1] - a[1]);
  }

  // Gives the order in which sheets are reviewed: those with questions to settle first, then those
  // not yet confirmed, then the confirmed ones; each group in the order read.
  function order(s) {
    return s.sheets.map(function (sh, k) { return k; }).sort(function (a, b) {
      var ra = rank(s.sheets[a]), rb = rank(s.sheets[b]);
      return ra - rb || a - b;
    });
  }

  function fileOf(sh) {
    for (var p in sh.pages) if (Object.prototype.hasOwnProperty.call(sh.pages, p)) return sh.pages[p].file;
    return "";
  }

  function rank(sh) { return open(sh).length ? 0 : sh.done ? 2 : 1; }

  // Gives the sheet list as markup: one line a sheet, marked as waiting or confirmed.
  function listHTML(s, cur) {
    var h = "", ks = order(s);
    for (var i = 0; i < ks.length; i++) h += lineHTML(s, ks[i], cur);
    return h;
  }

  // Gives the list's line of sheet k, with its rank in the review order.
  function lineHTML(s, k, cur) {
    var sh = s.sheets[k], w = open(sh).length;
    return "<button type=\"button\" class=\"eitem" + (k === cur ? " on" : "") + "\" data-pick=\"" + k + "\" data-rank=\"" + rank(sh) + "\">" +
      esc((sh.name || fileOf(sh)) + " · " + C.vname(sh.version)) + " <span class=\"small\">" +
      esc(w ? T.gradeCheck + " (" + w + ")" : sh.done ? T.gradeDone : "") + "</span></button>";
  }

  Object.assign(I, {
    order: order, tableHTML: tableHTML, rowHTML: rowHTML, rulesHTML: rulesHTML, rank: rank, lineHTML: lineHTML, statsHTML: statsHTML, reviewHTML: reviewHTML, listHTML: listHTML
  });
})(typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js"));
