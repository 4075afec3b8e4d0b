// The grading screen: a class's answer sheets read one after another by the worker, the review of
// every reading over its image, the results table with its CSV, the per-question statistics, and
// the grading session saved and opened again. Pure parts load in Node; show() builds the screen.
/* global Core, Base, Grade */
var GradeView = (function () {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var G = typeof Grade !== "undefined" ? Grade : require("./grade.js");
  var esc = C.esc;
  var KIND = "tarsilo-grading";

  var T = {
    title: "בדיקת גיליונות תשובות",
    add: "📷 הוספת גיליונות (תמונות או PDF)",
    reading: "קורא גיליונות",
    of: "מתוך",
    finished: "הקריאה הסתיימה",
    save: "💾 שמירת הבדיקה",
    open: "📂 פתיחת בדיקה שמורה",
    csv: "📊 שמירה כ-CSV",
    confirm: "✔ אישור הגיליון",
    check: "לבדיקה",
    done: "מאושר",
    none: "ללא סימון",
    name: "שם",
    sid: "מספר תלמיד",
    version: "גרסה",
    question: "שאלה",
    points: "נקודות",
    grade: "ציון",
    right: "ענו נכון",
    wrong: "שגויה נפוצה",
    disc: "מדד הבחנה",
    noSheet: "למבחן הזה אין גיליון תשובות",
    otherSession: "קובץ הבדיקה שייך למבחן אחר",
    badSession: "קובץ הבדיקה לא תקין",
    saved: "הבדיקה נשמרה",
    noImage: "התמונה לא נשמרת בקובץ הבדיקה",
    pageMissing: "חסר עמוד",
    doubt: { two: "שני סימונים", erased: "סימון מחוק?", light: "סימון חלש", blank: "ספרה חסרה" }
  };

  // ---------- the session (pure) ----------

  // Gives a new, empty grading session of exam e: what is saved, without any image.
  function session(e) {
    return { kind: KIND, exam: e.id, title: e.title, sheets: [] };
  }

  // Gives the session read from a saved file's text, or an error text.
  function parse(text, e) {
    var s;
    try { s = JSON.parse(text); } catch (err) { return { error: T.badSession }; }
    if (!s || s.kind !== KIND || !Array.isArray(s.sheets)) return { error: T.badSession };
    if (s.exam !== e.id) return { error: T.otherSession };
    var out = session(e);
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
    return JSON.stringify({ kind: KIND, exam: s.exam, title: s.title, sheets: s.sheets.map(function (x) {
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

  // Gives the result of one sheet: points, total, grade out of 100 and each question's points.
  function result(e, sh) {
    var sc = G.score(e, sh.version, values(sh), sh.typed, keyOf(e, sh.version));
    sc.grade = sc.total ? Math.round(sc.points / sc.total * 100) : 0;
    return sc;
  }

  // Gives, for each question in version A's order, its place in version v (from 0).
  function places(e) {
    return C.crossTable(e).map(function (row) { return row[1].map(function (n) { return n - 1; }); });
  }

  // Gives the results table: head and rows, questions numbered as in version A, each cell the
  // points the question earned.
  function table(e, s) {
    var pl = places(e), head = [T.name, T.sid, T.version], rows = [], i;
    for (i = 0; i < pl.length; i++) head.push(T.question + " " + (i + 1));
    head.push(T.points, T.grade);
    for (var k = 0; k < s.sheets.length; k++) {
      var sh = s.sheets[k], r = result(e, sh), row = [sh.name, sidOf(sh), C.vname(sh.version)];
      for (i = 0; i < pl.length; i++) row.push(r.per[pl[i][sh.version]]);
      row.push(r.points, r.grade);
      rows.push(row);
    }
    return { head: head, rows: rows };
  }

  // Gives the table as CSV text; the save adds the byte-order mark that Excel needs for Hebrew.
  function csv(e, s) {
    var t = table(e, s);
    function cell(x) {
      var v = x === undefined || x === null ? "" : String(x);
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
    var pl = places(e), lists = [], v, i;
    for (v = 0; v < e.versions; v++) lists.push(C.version(e, v));
    var res = s.sheets.map(function (sh) { return { sh: sh, r: result(e, sh), v: values(sh) }; });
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
          most = qa.q.type === "mc" ? C.HEBL[qa.order.indexOf(+o)] : +o === 0 ? "נ" : "ל";
        }
      }
      var share = function (g) { return g.length ? g.filter(isRight).length / g.length : 0; };
      out.push({ n: i + 1, type: qa.q.type, right: n ? right / n : 0, wrong: most, disc: share(top) - share(low) });
    }
    return out;
  }

  // ---------- markup (pure) ----------

  function pct(x) { return Math.round(x * 100) + "%"; }

  // Gives the results table as markup, confirmed sheets marked.
  function tableHTML(e, s) {
    var t = table(e, s), h = "<table class=\"grt\"><thead><tr>";
    for (var i = 0; i < t.head.length; i++) h += "<th>" + esc(t.head[i]) + "</th>";
    h += "</tr></thead><tbody>";
    for (var k = 0; k < t.rows.length; k++) {
      var sh = s.sheets[k];
      h += "<tr data-sheet=\"" + k + "\" class=\"" + (sh.done ? "ok" : "wait") + "\">";
      for (i = 0; i < t.rows[k].length; i++) h += "<td>" + esc(t.rows[k][i]) + "</td>";
      h += "</tr>";
    }
    return h + "</tbody></table>";
  }

  // Gives the statistics as a small bar chart: a bar a question, its height the share right.
  function statsHTML(st) {
    var w = 14, gap = 4, H = 80, W = st.length * (w + gap) + gap;
    var h = "<svg class=\"grc\" viewBox=\"0 0 " + W + " " + (H + 16) + "\" width=\"" + W * 2 + "\" height=\"" + (H + 16) * 2 + "\" role=\"img\">";
    for (var i = 0; i < st.length; i++) {
      var x = st[i], bh = Math.round(x.right * H), bx = W - gap - (i + 1) * (w + gap);
      h += "<rect x=\"" + bx + "\" y=\"" + (H - bh) + "\" width=\"" + w + "\" height=\"" + Math.max(1, bh) + "\" fill=\"" +
        (x.disc < 0.2 ? "#d98b2b" : "#3aa76d") + "\"><title>" + esc(T.question + " " + x.n + ": " + T.right + " " + pct(x.right) +
        (x.wrong ? ", " + T.wrong + " " + x.wrong : "") + ", " + T.disc + " " + x.disc.toFixed(2)) + "</title></rect>";
      h += "<text x=\"" + (bx + w / 2) + "\" y=\"" + (H + 12) + "\" font-size=\"9\" text-anchor=\"middle\" fill=\"currentColor\">" + x.n + "</text>";
    }
    h += "</svg><table class=\"grt\"><thead><tr><th>" + esc(T.question) + "</th><th>" + esc(T.right) + "</th><th>" +
      esc(T.wrong) + "</th><th>" + esc(T.disc) + "</th></tr></thead><tbody>";
    for (i = 0; i < st.length; i++) {
      h += "<tr><td>" + st[i].n + "</td><td>" + pct(st[i].right) + "</td><td>" + esc(st[i].wrong) + "</td><td>" + st[i].disc.toFixed(2) + "</td></tr>";
    }
    return h + "</tbody></table>";
  }

  // Gives the review of one sheet: each page's image with the reading drawn over it, and beside it
  // the rows to settle, the typed points and the name.
  function reviewHTML(e, s, k, views) {
    var sh = s.sheets[k], list = C.version(e, sh.version), L = C.answerLayout(e, sh.version);
    var h = "<div class=\"grs\" data-sheet=\"" + k + "\"><div class=\"grimgs\">";
    for (var p = 0; p < L.pages.length; p++) {
      var pg = sh.pages[p], view = views[sh.id + "/" + p];
      if (!pg) { h += "<p class=\"bad\">" + esc(T.pageMissing) + " " + (p + 1) + "</p>"; continue; }
      if (!view) { h += "<p class=\"small\">" + esc(pg.file) + " · " + esc(T.noImage) + "</p>"; continue; }
      h += "<div class=\"grimg\"><img src=\"" + esc(view.url) + "\" alt=\"\"><svg viewBox=\"0 0 " + view.w + " " + view.h + "\">";
      var lp = L.pages[p], R = Math.abs(view.H ? dist(view.H, 2.6) : 6), vals = values(sh);
      for (var i = 0; i < lp.items.length; i++) {
        var it = lp.items[i], rd = find(pg.items, it.q), val = vals[it.q];
        for (var j = 0; j < it.bubbles.length; j++) {
          var c = G.apply(view.H, it.bubbles[j].x, it.bubbles[j].y), chosen = val === j;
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
    h += "<label class=\"field\"><span>" + esc(T.name) + "</span><input type=\"text\" data-name maxlength=\"80\" value=\"" + esc(sh.name) + "\"></label>";
    if (sh.pages[0] && sh.pages[0].sid) {
      h += "<label class=\"field\"><span>" + esc(T.sid) + "</span><input type=\"text\" data-sid maxlength=\"12\" dir=\"ltr\" value=\"" + esc(sidOf(sh)) + "\"></label>";
    }
    var all = items(sh), v = values(sh);
    for (i = 0; i < all.length; i++) {
      var row = all[i], Q = list[row.q].q, fixed = Object.prototype.hasOwnProperty.call(sh.fix, row.q);
      if (row.doubt) {
        h += "<div class=\"grq" + (fixed ? "" : " dbt") + "\"><b>" + esc(T.question + " " + row.n) + "</b> <span class=\"small\">" +
          esc(T.doubt[row.doubt] || "") + "</span><div>";
        var labels = Q.type === "mc" ? C.HEBL.slice(0, list[row.q].order.length) : ["נ", "ל"];
        for (j = 0; j < labels.length; j++) {
          h += "<button type=\"button\" class=\"btn sbtn" + (v[row.q] === j && fixed ? " btn--gold" : row.value === j && !fixed ? " sug" : "") +
            "\" data-q=\"" + row.q + "\" data-v=\"" + j + "\">" + esc(labels[j]) + "</button>";
        }
        h += "<button type=\"button\" class=\"btn sbtn" + (fixed && v[row.q] === -1 ? " btn--gold" : "") + "\" data-q=\"" + row.q + "\" data-v=\"-1\">" + esc(T.none) + "</button></div></div>";
      }
    }
    for (i = 0; i < list.length; i++) {
      var t = list[i].q.type;
      if (t === "mc" || t === "tf") continue;
      var n = placeNumber(L, i), box = views[sh.id + "/box/" + i];
      if (box) h += "<img class=\"grname\" src=\"" + esc(box) + "\" alt=\"\">";
      h += "<label class=\"field grq\"><span>" + esc(T.question + " " + n + " · " + T.points + " (" + list[i].q.points + ")") +
        "</span><input type=\"number\" min=\"0\" max=\"" + list[i].q.points + "\" step=\"0.5\" data-typed=\"" + i + "\" value=\"" +
        esc(sh.typed[i] === undefined ? "" : String(sh.typed[i])) + "\"></label>";
    }
    var r = result(e, sh), waiting = open(sh).length;
    h += "<p><b>" + esc(T.points) + ": " + r.points + " / " + r.total + " · " + T.grade + ": " + r.grade + "</b></p>";
    h += "<button type=\"button\" class=\"btn btn--gold\" data-done" + (waiting ? " disabled" : "") + ">" + esc(T.confirm) + "</button>";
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
    for (var i = 0; i < ks.length; i++) {
      var sh = s.sheets[ks[i]], w = open(sh).length;
      h += "<button type=\"button\" class=\"eitem" + (ks[i] === cur ? " on" : "") + "\" data-pick=\"" + ks[i] + "\">" +
        esc((sh.name || fileOf(sh)) + " · " + C.vname(sh.version)) + " <span class=\"small\">" +
        esc(w ? T.check + " (" + w + ")" : sh.done ? T.done : "") + "</span></button>";
    }
    return h;
  }

  // ---------- the screen (page only) ----------

  var CSS = ".grwide{max-width:min(1400px,100%)!important;width:100%}" +
    ".grbar{display:flex;flex-wrap:wrap;gap:8px;align-items:center;margin-bottom:10px}" +
    ".grmain{display:grid;grid-template-columns:220px 1fr;gap:12px}" +
    ".grlist{display:flex;flex-direction:column;gap:4px;max-height:70vh;overflow:auto}" +
    ".grs{display:grid;grid-template-columns:1fr 300px;gap:12px}" +
    ".grimg{position:relative}.grimg img{width:100%;display:block}" +
    ".grimg svg{position:absolute;inset:0;width:100%;height:100%}" +
    ".grimg circle{fill:none;stroke-width:2;cursor:pointer;stroke:transparent}" +
    ".grimg circle.on{stroke:#1f9d55;stroke-width:3}.grimg circle.dbt{stroke:#e08a00;stroke-width:3}" +
    ".grimg circle.dbt.on{stroke:#e08a00;fill:rgba(224,138,0,.25)}" +
    ".grq{margin:6px 0}.grq.dbt{outline:2px solid #e08a00;border-radius:8px;padding:4px}" +
    ".sug{outline:2px dashed #e08a00}.grname{max-width:100%;background:#fff}" +
    ".grt{border-collapse:collapse;font-size:13px;margin-top:8px}.grt th,.grt td{border:1px solid var(--line);padding:2px 6px}" +
    ".grt tr.wait td{opacity:.75}.grc{color:var(--mist)}";

  var st = null;

  // Opens the grading screen for exam e (cleaned), with the session saved before if any.
  function show(e) {
    if (!e.sheet) { Base.toast(T.noSheet, null, true); return; }
    if (!st || st.e.id !== e.id) st = { e: e, s: session(e), views: {}, cur: -1, worker: null, pages: 0, done: 0, times: [], steps: [] };
    var d = document.getElementById("grDlg");
    if (!d) {
      var style = document.createElement("style");
      style.textContent = CSS;
      document.head.appendChild(style);
      d = document.createElement("div");
      d.id = "grDlg";
      d.className = "overlay";
      d.hidden = true;
      document.body.appendChild(d);
      d.addEventListener("click", click);
      d.addEventListener("change", change);
      d.addEventListener("input", input);
    }
    d.innerHTML = "<div class=\"dlg grwide\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"grT\">" +
      "<button type=\"button\" class=\"x\" data-close=\"grDlg\" aria-label=\"סגירה\">×</button>" +
      "<h2 id=\"grT\">" + esc(T.title + " · " + e.title) + "</h2>" +
      "<div class=\"grbar\"><label class=\"btn btn--gold\">" + esc(T.add) +
      "<input type=\"file\" id=\"grFiles\" multiple accept=\"image/*,application/pdf,.pdf\" hidden></label>" +
      "<button type=\"button\" class=\"btn\" id=\"grSave\">" + esc(T.save) + "</button>" +
      "<label class=\"btn\">" + esc(T.open) + "<input type=\"file\" id=\"grOpen\" accept=\".json,application/json\" hidden></label>" +
      "<button type=\"button\" class=\"btn\" id=\"grCsv\">" + esc(T.csv) + "</button>" +
      "<span id=\"grProg\" class=\"small\" role=\"status\"></span></div>" +
      "<div id=\"grMsgs\" class=\"small\"></div>" +
      "<div class=\"grmain\"><div class=\"grlist\" id=\"grList\"></div><div id=\"grView\"></div></div>" +
      "<div id=\"grTable\"></div><div id=\"grStats\"></div></div>";
    Base.open("grDlg");
    draw();
  }

  function el(id) { return document.getElementById(id); }

  function draw() {
    var s = st.s, e = st.e;
    el("grList").innerHTML = listHTML(s, st.cur);
    if (st.cur < 0 && s.sheets.length) st.cur = order(s)[0];
    el("grView").innerHTML = st.cur >= 0 && s.sheets[st.cur] ? reviewHTML(e, s, st.cur, st.views) : "";
    el("grTable").innerHTML = s.sheets.length ? tableHTML(e, s) : "";
    el("grStats").innerHTML = s.sheets.length ? statsHTML(stats(e, s)) : "";
    el("grProg").textContent = !st.pages ? "" : st.done < st.pages ? T.reading + " " + st.done + " " + T.of + " " + st.pages : T.finished;
  }

  // Draws again soon, once for many readings that come close together, so that a long PDF does
  // not redraw the whole class after every page.
  function later() {
    if (st.timer) return;
    st.timer = setTimeout(function () { st.timer = null; draw(); }, 250);
  }

  function message(file, text) {
    var p = document.createElement("div");
    p.className = "bad";
    p.textContent = file + ": " + text;
    el("grMsgs").appendChild(p);
  }

  function sheetOf(node) {
    var n = node.closest("[data-sheet]");
    return n ? st.s.sheets[+n.getAttribute("data-sheet")] : null;
  }

  function click(ev) {
    var t = ev.target, sh;
    var pick = t.closest("[data-pick]");
    if (pick) { st.cur = +pick.getAttribute("data-pick"); draw(); return; }
    var q = t.closest("[data-q]");
    if (q && (sh = sheetOf(q))) {
      // One click settles a question: the bubble or button clicked is the student's answer.
      var qi = +q.getAttribute("data-q"), v = +q.getAttribute("data-v");
      sh.fix[qi] = values(sh)[qi] === v && Object.prototype.hasOwnProperty.call(sh.fix, qi) && t.tagName === "circle" ? -1 : v;
      sh.done = false;
      draw();
      return;
    }
    if (t.closest("[data-done]") && (sh = sheetOf(t))) {
      sh.done = true;
      var next = order(st.s).filter(function (k) { return !st.s.sheets[k].done; });
      st.cur = next.length ? next[0] : st.cur;
      draw();
      return;
    }
    if (t.id === "grSave") saveSession();
    if (t.id === "grCsv") saveCSV();
  }

  function input(ev) {
    var t = ev.target, sh = sheetOf(t);
    if (!sh) return;
    if (t.hasAttribute("data-name")) sh.name = t.value;
    else if (t.hasAttribute("data-sid")) sh.fix.sid = t.value;
    else if (t.hasAttribute("data-typed")) sh.typed[+t.getAttribute("data-typed")] = t.value === "" ? undefined : +t.value;
    else return;
    sh.done = false;
    el("grTable").innerHTML = tableHTML(st.e, st.s);
  }

  function change(ev) {
    var t = ev.target;
    if (t.id === "grFiles") { addFiles(Array.prototype.slice.call(t.files)); t.value = ""; }
    if (t.id === "grOpen" && t.files[0]) {
      var f = t.files[0];
      t.value = "";
      f.text().then(function (text) {
        var got = parse(text, st.e);
        if (got.error) { Base.toast(got.error, null, true); return; }
        st.s = got.session;
        st.views = {};
        st.cur = -1;
        draw();
      });
    }
  }

  function saveSession() {
    Base.api("/api/export", { name: T.title + " " + st.e.title, ext: ".json", text: save(st.s) }).then(function () {
      Base.toast(T.saved);
    }).catch(function (err) { Base.toast(err && err.message ? err.message : String(err), null, true); });
  }

  function saveCSV() {
    Base.api("/api/csv", { name: st.e.title, text: csv(st.e, st.s) }).catch(function (err) {
      Base.toast(err && err.message ? err.message : String(err), null, true);
    });
  }

  // ---------- reading files ----------

  var pdfLib = null;

  function worker() {
    if (!st.worker) {
      st.worker = new Worker("/lib/gradework.js");
      st.worker.onmessage = function (ev) {
        var d = ev.data;
        if (d.view) { var to = st.viewFor[d.id]; delete st.viewFor[d.id]; if (to) to(d.view); return; }
        var job = st.waiting[d.id];
        delete st.waiting[d.id];
        if (job) job(d.result, d.id);
      };
      st.viewFor = {};
      st.waiting = {};
      st.next = 1;
    }
    return st.worker;
  }

  // Gives the reading of one image (a blob, or pixels of a PDF page) through the worker.
  function readOne(msg) {
    var w = worker(), id = st.next++;
    return new Promise(function (resolve) {
      st.waiting[id] = function (r) { r.job = id; resolve(r); };
      msg.id = id;
      msg.exam = st.e;
      w.postMessage(msg);
    });
  }

  // Reads the files one after another; each bad file gets its message and the others go on.
  function addFiles(files) {
    var chain = Promise.resolve();
    st.pages += files.length;
    files.forEach(function (f) {
      chain = chain.then(function () {
        var isPdf = /\.pdf$/i.test(f.name) || f.type === "application/pdf";
        return (isPdf ? readPdf(f) : readOne({ blob: f }).then(function (r) { took(f.name, r); })).catch(function () {
          message(f.name, G.MSG.image);
        }).then(function () { st.done++; later(); });
      });
    });
    return chain;
  }

  // Keeps one reading: into the session when it read, else a message for its file.
  function took(name, r) {
    if (r.ms >= 0) { st.times.push(r.ms); st.steps.push(r.steps); }
    if (!r.ok) { message(name, r.error); return; }
    var sh = add(st.s, name, r), key = sh.id + "/" + r.page;
    st.viewFor[r.job] = function (blob) {
      st.views[key] = { url: URL.createObjectURL(blob), w: r.work.w, h: r.work.h, H: r.H };
      if (st.s.sheets[st.cur] === sh) later();
    };
    if (r.page === 0 && r.name) st.views[sh.id + "/name"] = nameURL(r.name);
    for (var q in r.boxes || {}) if (Object.prototype.hasOwnProperty.call(r.boxes, q)) st.views[sh.id + "/box/" + q] = nameURL(r.boxes[q]);
  }

  function nameURL(n) {
    var cv = document.createElement("canvas");
    cv.width = n.width;
    cv.height = n.height;
    var cx = cv.getContext("2d"), img = cx.createImageData(n.width, n.height);
    for (var i = 0; i < n.data.length; i++) {
      img.data[4 * i] = img.data[4 * i + 1] = img.data[4 * i + 2] = n.data[i];
      img.data[4 * i + 3] = 255;
    }
    cx.putImageData(img, 0, 0);
    return cv.toDataURL("image/png");
  }

  // Renders a PDF's pages one at a time, each a sheet, and reads them in order; the page count
  // grows by the PDF's pages so that the progress tells the whole.
  function readPdf(f) {
    var load = pdfLib ? Promise.resolve(pdfLib) : import("/lib/pdf.min.mjs").then(function (m) {
      m.GlobalWorkerOptions.workerSrc = "/lib/pdf.worker.min.mjs";
      pdfLib = m;
      return m;
    });
    return Promise.all([load, f.arrayBuffer()]).then(function (x) {
      return x[0].getDocument({ data: new Uint8Array(x[1]), isEvalSupported: false }).promise;
    }).then(function (doc) {
      // The file counted one page and its end counts one more done: the pages count themselves.
      st.pages += doc.numPages - 1;
      st.done--;
      var p = Promise.resolve();
      for (var i = 1; i <= doc.numPages; i++) {
        (function (n) {
          p = p.then(function () {
            return doc.getPage(n).then(function (page) {
              // About 4.4 pixels a millimetre: plenty for the bubbles, and drawing the page
              // is most of the time a scanned page takes.
              var vp0 = page.getViewport({ scale: 1 }), k = 1300 / Math.max(vp0.width, vp0.height);
              var vp = page.getViewport({ scale: k }), cv = document.createElement("canvas");
              cv.width = Math.round(vp.width);
              cv.height = Math.round(vp.height);
              var cx = cv.getContext("2d");
              return page.render({ canvasContext: cx, viewport: vp }).promise.then(function () {
                var px = cx.getImageData(0, 0, cv.width, cv.height);
                page.cleanup();
                return readOne({ pixels: px });
              });
            }).then(function (r) { took(f.name + " · " + n, r); }, function () { message(f.name + " · " + n, G.MSG.image); })
              .then(function () { st.done++; later(); });
          });
        })(i);
      }
      return p.then(function () { return doc.destroy(); });
    });
  }

  return {
    T: T, session: session, parse: parse, save: save, add: add, items: items, open: open, values: values,
    result: result, table: table, csv: csv, stats: stats, order: order,
    tableHTML: tableHTML, statsHTML: statsHTML, reviewHTML: reviewHTML, listHTML: listHTML,
    show: show, addFiles: addFiles, state: function () { return st; }
  };
})();
if (typeof module !== "undefined") module.exports = GradeView;
