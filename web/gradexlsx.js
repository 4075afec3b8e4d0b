// The class's results as a spreadsheet: a sheet with a row a student (number, name, class,
// version, each question's points, total, grade), numbers and names kept as text and an
// ungraded question left empty, and a sheet laid out for pasting into the school's grade system.
/* global Core, Base, Texts, GradeView, ClassList, ExcelJS */
var GradeXlsx = (function () {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var I = typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js");
  var L = typeof ClassList !== "undefined" ? ClassList : require("./classlist.js");
  var esc = (typeof Core !== "undefined" ? Core : require("./core.js")).esc;

  // Gives the two sheets as rows of cells: texts stay texts, points stay numbers, an empty cell
  // is null. The results table gives the columns; the number and name lead and the class follows.
  function sheets(e, s) {
    var t = I.table(e, s), iName = t.head.indexOf(T.gradeName), iSid = t.head.indexOf(T.gradeSid);
    var iGrade = t.head.indexOf(T.gradeGrade);
    function rest(r) { return r.filter(function (x, i) { return i !== iName && i !== iSid; }); }
    var head = [T.gradeSid, T.gradeName, T.classClass].concat(rest(t.head));
    function cells(r) { return r.map(function (c) { return c === "" || c === undefined || c === null ? null : c; }); }
    var rows = t.rows.map(function (r) {
      var x = L.find(s.classList, r[iSid]);
      return cells([String(r[iSid] || ""), String(r[iName] || ""), x ? x.cls : ""].concat(rest(r)));
    });
    var grades = t.rows.map(function (r) { return cells([String(r[iSid] || ""), String(r[iName] || ""), r[iGrade]]); });
    return { results: [head].concat(rows), grades: [[T.gradeSid, T.gradeName, T.gradeGrade]].concat(grades) };
  }

  var lib = null;
  function library() {
    if (typeof ExcelJS !== "undefined") return Promise.resolve(ExcelJS);
    lib = lib || new Promise(function (ok, no) {
      var sc = document.createElement("script");
      sc.src = "/lib/exceljs.js";
      sc.onload = function () { ok(ExcelJS); };
      sc.onerror = function () { lib = null; no(new Error(T.classBadFile)); };
      document.head.appendChild(sc);
    });
    return lib;
  }

  // Gives a promise of the workbook's bytes.
  function build(e, s) {
    var x = sheets(e, s);
    return library().then(function (X) {
      var wb = new X.Workbook();
      [[T.xlsxResults, x.results], [T.xlsxGrades, x.grades]].forEach(function (p) {
        var ws = wb.addWorksheet(p[0], { views: [{ rightToLeft: true, state: "frozen", ySplit: 1 }] });
        p[1].forEach(function (r) { ws.addRow(r); });
        // The number and the name as text, so that a spreadsheet keeps a number's leading zeros.
        ws.getColumn(1).numFmt = "@";
        ws.getColumn(2).numFmt = "@";
        ws.getColumn(1).width = 14;
        ws.getColumn(2).width = 24;
        ws.getRow(1).font = { bold: true };
      });
      return wb.xlsx.writeBuffer();
    });
  }

  function base64(buf) {
    var b = new Uint8Array(buf), out = "";
    for (var i = 0; i < b.length; i += 0x8000) out += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
    return btoa(out);
  }

  function attach() {
    var bar = document.querySelector("#grDlg .grbar"), csv = document.getElementById("grCsv");
    if (!bar || !csv) return;
    csv.insertAdjacentHTML("afterend", "<button type=\"button\" class=\"btn\" id=\"grXlsx\">" + esc(T.gradeXlsx) + "</button>");
    document.getElementById("grXlsx").addEventListener("click", function () {
      var st = GradeView.state();
      build(st.e, st.s).then(function (buf) {
        return Base.api("/api/xlsx", { name: st.e.title, data: base64(buf) });
      }).then(function (r) {
        Base.toast(T.gradeXlsxSaved);
        document.getElementById("grXlsx").setAttribute("data-path", r.path);
      }, function (err) { Base.toast(err && err.message ? err.message : String(err), null, true); });
    });
  }

  return { sheets: sheets, build: build, attach: attach };
})();
if (typeof module !== "undefined") module.exports = GradeXlsx;
