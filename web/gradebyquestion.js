// Grading by question: one fill-in, open or matching question at a time across the whole class,
// each student's crop of that answer in a grid and the points typed beside it, Enter moving on
// to the next student, as teachers grade a pile question by question.
/* global Core, Texts, GradeView */
var GradeByQuestion = (function () {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var esc = C.esc;

  // Gives the questions graded by hand, in version A's order: their number from 1, and for each
  // version the question's place in it (from 0).
  function questions(e) {
    var rows = C.crossTable(e), a = C.version(e, 0), out = [];
    rows.forEach(function (row, i) {
      var at = row[1].map(function (n) { return n - 1; }), q = a[at[0]].q;
      if (q.type !== "mc" && q.type !== "tf") out.push({ n: i + 1, at: at, points: +q.points || 0, type: q.type });
    });
    return out;
  }

  // Gives the grid of one question as markup: a card a sheet with its crop and its points. The
  // points' field is the review's own (data-typed under data-sheet), so typing counts the same.
  function gridHTML(e, s, views, x) {
    var sidOf = GradeView._.sidOf;
    var h = "<p class=\"small\">" + esc(T.byqHelp) + "</p><div class=\"grbyq\">";
    s.sheets.forEach(function (sh, k) {
      var at = x.at[sh.version], crop = views[sh.id + "/box/" + at], v = sh.typed[at];
      h += "<label class=\"grcard\" data-sheet=\"" + k + "\">" +
        // Open and matching answers have no box on the sheet: their card is the points alone.
        (crop ? "<img src=\"" + esc(crop) + "\" alt=\"\">" : "") +
        "<span class=\"small\">" + esc(sh.name || sidOf(sh) || String(k + 1)) + "</span>" +
        "<input type=\"number\" min=\"0\" max=\"" + x.points + "\" step=\"0.5\" data-typed=\"" + at + "\" data-byq=\"" + k + "\" value=\"" +
        esc(v === undefined || v === null ? "" : String(v)) + "\" aria-label=\"" + esc(T.gradePoints) + "\"></label>";
    });
    return h + "</div>";
  }

  var CSS = ".grbyq{display:grid;grid-template-columns:repeat(auto-fill,minmax(260px,1fr));gap:8px}" +
    ".grcard{display:flex;flex-direction:column;gap:4px;border:1px solid var(--line);border-radius:8px;padding:6px}" +
    ".grcard img{max-width:100%;background:#fff}.grcard:focus-within{outline:2px solid #1f9d55}";

  var cur = -1;

  function el(id) { return document.getElementById(id); }

  function attach(st) {
    var bar = document.querySelector("#grDlg .grbar");
    if (!bar) return;
    if (!el("grByqCss")) {
      var style = document.createElement("style");
      style.id = "grByqCss";
      style.textContent = CSS;
      document.head.appendChild(style);
    }
    bar.insertAdjacentHTML("beforeend", "<button type=\"button\" class=\"btn\" id=\"grByqBtn\">" + esc(T.byqTitle) + "</button>");
    document.querySelector("#grDlg .grmain").insertAdjacentHTML("beforebegin", "<div id=\"grByq\" hidden></div>");
    el("grByqBtn").addEventListener("click", function () {
      var on = el("grByq").hidden;
      el("grByq").hidden = !on;
      document.querySelector("#grDlg .grmain").hidden = on;
      if (on) draw(st, cur < 0 ? 0 : cur);
    });
    el("grByq").addEventListener("click", function (ev) {
      var b = ev.target.closest("[data-byqq]");
      if (b) draw(st, +b.getAttribute("data-byqq"));
    });
    el("grByq").addEventListener("keydown", function (ev) {
      var t = ev.target;
      if (ev.key !== "Enter" || !t.hasAttribute("data-byq")) return;
      ev.preventDefault();
      var all = el("grByq").querySelectorAll("[data-byq]"), i = Array.prototype.indexOf.call(all, t);
      if (i + 1 < all.length) { all[i + 1].focus(); all[i + 1].select(); return; }
      // The last student's Enter goes on to the next question's first.
      var qs = questions(st.e);
      if (cur + 1 < qs.length) { draw(st, cur + 1); var f = el("grByq").querySelector("[data-byq]"); if (f) f.focus(); }
    });
  }

  // Draws the question i of the exam's hand-graded ones, with the bar that picks another.
  function draw(st, i) {
    var qs = questions(st.e), box = el("grByq");
    if (!qs.length) { box.innerHTML = "<p class=\"small\">" + esc(T.byqNone) + "</p>"; return; }
    cur = Math.max(0, Math.min(qs.length - 1, i));
    var h = "<div class=\"grbar\">";
    qs.forEach(function (x, k) {
      h += "<button type=\"button\" class=\"btn sbtn" + (k === cur ? " btn--gold" : "") + "\" data-byqq=\"" + k + "\">" +
        esc(T.gradeQuestion + " " + x.n + " (" + x.points + ")") + "</button>";
    });
    box.innerHTML = h + "</div>" + gridHTML(st.e, st.s, st.views, qs[cur]);
    box.setAttribute("data-byqn", String(qs[cur].n));
  }

  return { questions: questions, gridHTML: gridHTML, attach: attach };
})();
if (typeof module !== "undefined") module.exports = GradeByQuestion;
