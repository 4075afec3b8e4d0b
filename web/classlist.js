// The class list of the grading screen: a pasted or opened list (CSV, or .xlsx read in a worker)
// whose columns of student number, name and class are found by their header or their content,
// its bad rows reported one by one, and the sheets matched to it by student number.
/* global Core, Base, Texts, Import, GradeView */
var ClassList = (function () {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var esc = C.esc;
  // A class is far below this; the bound keeps a pasted book from filling the session.
  var MAXROWS = 1000, NAME = 80, CLS = C.LIMITS.cls, SID = C.LIMITS.sid;

  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  // Gives the rows of a CSV or a pasted table: cells split by the tab, semicolon or comma that
  // the first line holds most of, quotes as spreadsheets write them, ="0123" as plain 0123.
  function parseText(text) {
    text = String(text).replace(/^\uFEFF/, "");
    var first = text.split(/\r?\n/, 1)[0] || "", sep = ",", best = 0;
    ["\t", ";", ","].forEach(function (c) {
      var n = first.split(c).length - 1;
      if (n > best) { best = n; sep = c; }
    });
    var rows = [], row = [], cell = "", q = false;
    for (var i = 0; i < text.length; i++) {
      var ch = text[i];
      if (q) {
        if (ch === "\"" && text[i + 1] === "\"") { cell += "\""; i++; } else if (ch === "\"") q = false; else cell += ch;
      } else if (ch === "\"" && cell === "") q = true;
      else if (ch === "\"" && cell === "=") { cell = ""; q = true; }
      else if (ch === sep) { row.push(cell); cell = ""; }
      else if (ch === "\n" || ch === "\r") {
        if (ch === "\r" && text[i + 1] === "\n") i++;
        row.push(cell); rows.push(row); row = []; cell = "";
      } else cell += ch;
    }
    if (cell !== "" || row.length) { row.push(cell); rows.push(row); }
    return rows;
  }

  var HEAD = {
    sid: /מספר|מס['׳]|ת[."'״׳]?\s?ז|זהות|^id$|number/i,
    first: /פרטי|first/i,
    last: /משפחה|last|surname/i,
    name: /שם|name/i,
    cls: /כיתה|class/i
  };

  function isSid(x) { return /^\d{3,12}$/.test(x); }
  function isCls(x) { return /^[\u05d0-\u05ea]{1,2}['׳"״]?\s?[-–]?\s?\d{0,2}$/.test(x) || /^\d{1,2}\s?[-–/]\s?\d{1,2}$/.test(x); }
  function isName(x) { return /[\u05d0-\u05eaA-Za-z]/.test(x) && !isCls(x) && x.length > 2; }

  // Gives the columns of the list, by a header row when one names them, else by what the cells
  // hold: the column mostly of digits is the number, the short ones like "ח'2" the class, the
  // one of words the name. head says whether the first row was a header.
  function columns(rows) {
    var h = (rows[0] || []).map(function (x) { return String(x).trim(); }), col = { sid: -1, name: -1, first: -1, last: -1, cls: -1 };
    h.forEach(function (x, i) {
      if (isSid(x)) return;
      var order = ["first", "last", "cls", "sid", "name"];
      for (var k = 0; k < order.length; k++) {
        if (HEAD[order[k]].test(x) && col[order[k]] < 0) { col[order[k]] = i; return; }
      }
    });
    var head = col.sid >= 0 || col.name >= 0 || col.first >= 0;
    var body = head ? rows.slice(1) : rows, width = 0;
    body.forEach(function (r) { width = Math.max(width, r.length); });
    function share(test, i) {
      var n = 0, all = 0;
      body.forEach(function (r) { var x = String(r[i] || "").trim(); if (x) { all++; if (test(x)) n++; } });
      return all ? n / all : 0;
    }
    var taken = {};
    [col.sid, col.name, col.first, col.last, col.cls].forEach(function (i) { if (i >= 0) taken[i] = true; });
    function pick(test) {
      var at = -1, best = 0.5;
      for (var i = 0; i < width; i++) if (!taken[i] && share(test, i) > best) { best = share(test, i); at = i; }
      if (at >= 0) taken[at] = true;
      return at;
    }
    if (col.sid < 0) col.sid = pick(isSid);
    if (col.cls < 0) col.cls = pick(isCls);
    if (col.name < 0 && col.first < 0) col.name = pick(isName);
    return { col: col, head: head };
  }

  function problem(row, text) { return { row: row, text: T.classRow + " " + row + ": " + text }; }

  // Gives the list read from rows: its students ({sid, name, cls}) and the problems found, row
  // by row (rows counted as the file counts them); a bad row is left out and the rest used.
  function fromRows(rows) {
    rows = rows.slice(0, MAXROWS + 1);
    var c = columns(rows), col = c.col, list = [], problems = [], seen = {};
    if (col.sid < 0) return { list: [], problems: [{ row: 0, text: T.classNoSid }] };
    var last = rows.length;
    while (last > 0 && rows[last - 1].every(function (x) { return !String(x).trim(); })) last--;
    for (var i = c.head ? 1 : 0; i < last; i++) {
      var r = rows[i].map(function (x) { return String(x === undefined || x === null ? "" : x).trim(); }), n = i + 1;
      if (r.every(function (x) { return !x; })) { problems.push(problem(n, T.classEmptyRow)); continue; }
      var sid = r[col.sid] || "";
      var name = col.name >= 0 ? r[col.name] || "" : [r[col.first] || "", r[col.last] || ""].join(" ").trim();
      if (!sid) { problems.push(problem(n, T.classNoNumber)); continue; }
      if (!/^\d+$/.test(sid)) { problems.push(problem(n, T.classLetters + " (" + sid.slice(0, SID + 4) + ")")); continue; }
      if (sid.length > SID) { problems.push(problem(n, T.classLong)); continue; }
      var k = key(sid);
      if (has(seen, k)) { problems.push(problem(n, T.classRepeated + " " + sid + " (" + T.classRow + " " + seen[k] + ")")); continue; }
      seen[k] = n;
      list.push({ sid: sid, name: name.slice(0, NAME), cls: col.cls >= 0 ? (r[col.cls] || "").slice(0, CLS) : "" });
    }
    return { list: list, problems: problems };
  }

  // A number is matched without its leading zeros: a spreadsheet that took it as a number lost them.
  function key(sid) { return String(sid).replace(/^0+(?=\d)/, ""); }

  // Gives a list as stored in a session file, anything else in it dropped.
  function clean(list) {
    var out = [], seen = {};
    (Array.isArray(list) ? list : []).slice(0, MAXROWS).forEach(function (x) {
      if (!x || typeof x.sid !== "string" || !/^\d{1,12}$/.test(x.sid) || has(seen, key(x.sid))) return;
      seen[key(x.sid)] = true;
      out.push({ sid: x.sid, name: typeof x.name === "string" ? x.name.slice(0, NAME) : "", cls: typeof x.cls === "string" ? x.cls.slice(0, CLS) : "" });
    });
    return out;
  }

  // Gives the student of the list with the sheet's number, or null.
  function find(list, sid) {
    if (!list || !sid) return null;
    for (var i = 0; i < list.length; i++) if (key(list[i].sid) === key(sid)) return list[i];
    return null;
  }

  // Matches the session's sheets to its list: a sheet without a name takes the listed one.
  // Gives the sheets whose number is not on the list and the students without a sheet.
  function match(s) {
    var list = s.classList || [], sidOf = (typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js"))._.sidOf;
    var unknown = [], found = {};
    s.sheets.forEach(function (sh, k) {
      var sid = sidOf(sh), x = find(list, sid);
      if (!x) { unknown.push(k); return; }
      found[key(x.sid)] = true;
      if (!sh.name) sh.name = x.name;
    });
    return { unknown: unknown, absent: list.filter(function (x) { return !found[key(x.sid)]; }) };
  }

  // ---- The page ----

  function el(id) { return document.getElementById(id); }
  function st() { return GradeView.state(); }

  function attach() {
    var bar = document.querySelector("#grDlg .grbar");
    if (!bar) return;
    bar.insertAdjacentHTML("beforeend", "<button type=\"button\" class=\"btn\" id=\"grClassBtn\">" + esc(T.classTitle) + "</button>");
    var panel = "<div id=\"grClass\" hidden><label class=\"field\"><span>" + esc(T.classPaste) + "</span>" +
      "<textarea id=\"grClassText\" rows=\"5\" dir=\"auto\"></textarea></label><div class=\"grbar\">" +
      "<button type=\"button\" class=\"btn btn--gold\" id=\"grClassUse\">" + esc(T.classUse) + "</button>" +
      "<label class=\"btn\">" + esc(T.classOpen) + "<input type=\"file\" id=\"grClassFile\" accept=\".csv,.txt,.xlsx,.xls,text/csv\" hidden></label></div>" +
      "<div id=\"grClassReport\" class=\"small\" role=\"status\"></div></div>";
    el("grMsgs").insertAdjacentHTML("beforebegin", panel);
    el("grClassBtn").addEventListener("click", function () { el("grClass").hidden = !el("grClass").hidden; });
    el("grClassUse").addEventListener("click", function () { use(fromRows(parseText(el("grClassText").value))); });
    el("grClassFile").addEventListener("change", function (ev) {
      var f = ev.target.files[0];
      ev.target.value = "";
      if (f) readFile(f).then(use, function (err) { report([err && err.message ? err.message : String(err)]); });
    });
    if (st().s.classList) report(lines(match(st().s), []));
  }

  // Gives a promise of the list in a file: CSV as text, .xlsx in a worker after its package is
  // checked as a Word file's is; an old .xls is refused with the way out.
  function readFile(f) {
    return f.arrayBuffer().then(function (buf) {
      var b = new Uint8Array(buf);
      if (/\.xls$/i.test(f.name) || (b[0] === 0xD0 && b[1] === 0xCF && b[2] === 0x11 && b[3] === 0xE0)) throw new Error(T.classOldXls);
      if (!/\.xlsx$/i.test(f.name) && !(b[0] === 0x50 && b[1] === 0x4B)) return fromRows(parseText(new TextDecoder().decode(b)));
      // The spreadsheet reader is given a package rebuilt from the checked parts alone, so that it
      // cannot read anything the check did not see.
      return Import.unpack(buf).then(function (r) {
        if (r.error) throw new Error(T.classBadFile);
        return sheetRows(Import.pack(r.parts));
      }).then(fromRows);
    });
  }

  var lib = null;

  // Gives a promise of the first sheet's rows as texts, read by the spreadsheet library in a
  // worker of its own that is stopped past a minute.
  function sheetRows(buf) {
    lib = lib || fetch("/lib/exceljs.js").then(function (r) {
      if (!r.ok) throw new Error(T.classBadFile);
      return r.text();
    });
    lib.catch(function () { lib = null; });
    return lib.then(function (src) {
      return new Promise(function (ok, no) {
        var glue = "\n;self.onmessage=function(ev){var wb=new ExcelJS.Workbook();wb.xlsx.load(ev.data).then(function(){" +
          "var ws=wb.worksheets[0],rows=[];if(ws)ws.eachRow({includeEmpty:true},function(row,n){var out=[];" +
          "row.eachCell({includeEmpty:true},function(c,i){out[i-1]=c.text==null?'':String(c.text);});" +
          "for(var i=0;i<out.length;i++)if(out[i]===undefined)out[i]='';rows[n-1]=out;});" +
          "for(var k=0;k<rows.length;k++)if(!rows[k])rows[k]=[];postMessage({rows:rows});}," +
          "function(){postMessage({error:1});});};";
        var url = URL.createObjectURL(new Blob([src, glue], { type: "text/javascript" }));
        var w = new Worker(url);
        var t = setTimeout(function () { w.terminate(); no(new Error(T.classBadFile)); }, 60000);
        w.onmessage = function (ev) {
          clearTimeout(t);
          w.terminate();
          URL.revokeObjectURL(url);
          if (ev.data && Array.isArray(ev.data.rows)) ok(ev.data.rows); else no(new Error(T.classBadFile));
        };
        w.postMessage(buf, [buf]);
      });
    });
  }

  function use(got) {
    var s = st().s;
    if (!got.list.length) { report(got.problems.map(function (p) { return p.text; }).concat([T.classNone])); return; }
    s.classList = got.list;
    report(lines(match(s), got.problems));
    GradeView._.draw();
  }

  function lines(m, problems) {
    var s = st().s, sidOf = GradeView._.sidOf, out = [T.classCount + " " + s.classList.length];
    problems.forEach(function (p) { out.push(p.text); });
    if (m.unknown.length) out.push(T.classUnknown + " " + m.unknown.map(function (k) { return sidOf(s.sheets[k]) || "?"; }).join(", "));
    if (m.absent.length) out.push(T.classAbsent + " " + m.absent.map(function (x) { return x.name || x.sid; }).join(", "));
    return out;
  }

  function report(texts) {
    var n = el("grClassReport");
    if (!n) return;
    n.innerHTML = texts.map(function (x) { return "<div>" + esc(x) + "</div>"; }).join("");
    n.setAttribute("data-done", String(Date.now()));
  }

  return { parseText: parseText, fromRows: fromRows, columns: columns, clean: clean, find: find, match: match, key: key, attach: attach };
})();
if (typeof module !== "undefined") module.exports = ClassList;
