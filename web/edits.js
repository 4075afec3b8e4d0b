// The form's edits: what each typed value or switch changes in the open exam, and the type menu.
var Edits = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$, L = Core.LIMITS;
  var LIMITS = { title: L.title, school: L.school, subject: L.subject, cls: L.cls, teacher: L.teacher };

  function typed(el) {
    return (el.tagName === "INPUT" && /^(text|number|search|range)$/.test(el.type)) || el.tagName === "TEXTAREA";
  }

  function onDetail(el, e) {
    var f = el.getAttribute("data-f"), v = el.value;
    if (f === "versions") {
      e.versions = Math.round(Core.num(v, 1, 4, 1));
      Preview.drawSeg(e);
    } else if (f === "sheet") {
      // Written only when on, as an exam that never had a separate sheet is stored.
      if (el.checked) e.sheet = true; else delete e.sheet;
      var sid = document.querySelector("[data-f=sid]");
      if (sid) sid.disabled = !el.checked;
      Preview.drawSeg(e);
    } else if (el.type === "checkbox") {
      e[f] = el.checked;
    } else if (f === "sid") {
      var n = Math.round(Core.num(v, 0, Core.LIMITS.sid, 0));
      if (n) e.sid = n; else delete e.sid;
    } else if (f === "minutes") {
      e.minutes = Math.round(Core.num(v, 0, Core.LIMITS.minutes, 0));
    } else if (f === "intro") {
      e.intro = v.slice(0, Core.LIMITS.intro);
    } else if (f === "date") {
      e.date = /^\d{4}-\d{2}-\d{2}$/.test(v) ? v : "";
    } else if (f === "lang") {
      if (!ExamLang.set(e, v)) return false;
    } else if (LIMITS[f]) {
      e[f] = Core.clean(v, LIMITS[f]) || (f === "title" ? T.untitled : "");
      if (f === "school" || f === "teacher") E.D.settings[f] = e[f];
    } else return false;
    Doc.touch(e);
    Doc.save();
    Preview.sched();
    if (f === "title" || f === "cls" || f === "lang") ExamList.draw();
    if (f === "lang") {
      // The cards show the option letters and true/false words of the sheet's language.
      Form.drawEditor();
      var menu = document.querySelector("[data-f=lang]");
      if (menu) menu.focus();
    }
  }

  function onQuestion(el, e) {
    var c = el.closest("[data-q]");
    if (!c) return false;
    var id = c.getAttribute("data-q"), Q = Core.byId(e.questions, id);
    if (!Q) return false;
    var k = el.getAttribute("data-k"), v = el.value, j;
    // The type menu acts on a committed choice only, through its change event.
    if (k === "type") return false;
    if (k === "points") {
      Q.points = Core.r2(Core.num(v, 0, 100, 0));
      Doc.touch(e);
      Doc.save();
      Form.updateBadge(e);
      Preview.sched();
      return;
    }
    if (k === "text") Q.text = v.slice(0, 2000);
    else if (k === "answer") Q.answer = v.slice(0, Q.type === "fill" ? 300 : 1200);
    else if (k === "lines") Q.lines = Math.round(Core.num(v, 0, 30, 4));
    else if (k === "imgw") {
      var w = Math.round(Core.num(v, 10, 100, 50));
      if (w === 50) delete Q.imgw; else Q.imgw = w;
      var im = c.querySelector(".qpic img");
      if (im) im.style.width = w + "%";
    }
    else if (k === "keep") Q.keep = el.checked;
    else if (el.hasAttribute("data-o")) {
      j = +el.getAttribute("data-o");
      if (j < Q.options.length) Q.options[j] = v.slice(0, 300);
    } else if (el.hasAttribute("data-c")) {
      Q.correct = +el.getAttribute("data-c");
      var rows = c.querySelectorAll(".orow");
      for (var r = 0; r < rows.length; r++) rows[r].classList.toggle("ok", r === Q.correct);
    } else if (el.hasAttribute("data-tf")) {
      Q.correct = el.getAttribute("data-tf") === "1";
    } else if (el.hasAttribute("data-p")) {
      j = +el.getAttribute("data-p");
      if (Q.pairs[j]) Q.pairs[j][+el.getAttribute("data-s") ? 1 : 0] = v.slice(0, 200);
    } else return false;
    Doc.touch(e);
    Doc.save();
    Preview.sched();
  }

  // Gives the section of e that the card around el is for, or undefined.
  function sectionAt(e, el) {
    var c = el.closest("[data-sec]"), id = c && c.getAttribute("data-sec");
    return (e.sections || []).filter(function (x) { return x.id === id; })[0];
  }

  function onSection(el, e) {
    var S = sectionAt(e, el);
    if (!S) return false;
    var k = el.getAttribute("data-sk"), v = el.value;
    if (k === "title") S.title = Core.clean(v, 120);
    else if (k === "text") S.text = v.slice(0, 4000);
    else if (k === "pick") { S.pick = Math.round(Core.num(v, 0, 200, 0)); Form.updateBadge(e); }
    else return false;
    Doc.touch(e);
    Doc.save();
    Preview.sched();
  }

  function onInput(ev) {
    var e = Doc.cur(), el = ev.target;
    if (!e || !el.closest || el.getAttribute("data-k") === "type") return;
    Steps.begin(el, e);
    if (el.hasAttribute("data-f")) onDetail(el, e);
    else if (el.hasAttribute("data-sk")) onSection(el, e);
    else onQuestion(el, e);
    if (!typed(el)) Steps.commit();
  }

  // What a question had in each type it was given during this visit, so that switching back
  // to an earlier type gives its options, answer, pairs or lines back. Kept in the page only
  // (Editor.before): the stored record holds the members of its own type.
  var OWN = ["options", "correct", "keep", "answer", "lines", "pairs"];

  function retype(e, Q, type, c) {
    var i = e.questions.indexOf(Q);
    var s = Steps.act(Steps.inExam(e, [Steps.qPath(e, Q)]), function () {
      var mem = E.before[Q.id] || (E.before[Q.id] = {}), was = {}, x = { id: Q.id, type: type, text: Q.text, points: Q.points };
      OWN.forEach(function (m) { if (Q[m] !== undefined) was[m] = Undo.copy(Q[m]); });
      mem[Q.type] = was;
      var got = mem[type] || {};
      OWN.forEach(function (m) { if (got[m] !== undefined) x[m] = Undo.copy(got[m]); });
      e.questions[i] = Core.q(x);
      Doc.touch(e);
    }, "[data-q=\"" + CSS.escape(Q.id) + "\"] [data-k=type]");
    if (!s) return;
    Doc.save();
    Form.replaceCard(c, e, i);
    Preview.sched();
    var again = $("qs").children[i].querySelector("[data-k=type]");
    if (again) again.focus();
  }

  // A number field shows what was kept once the teacher leaves it, so a clamped value is seen.
  function onChange(ev) {
    var e = Doc.cur(), el = ev.target;
    if (!e) return;
    var c = el.closest("[data-q]"), Q = c && Core.byId(e.questions, c.getAttribute("data-q"));
    var k = el.getAttribute("data-k"), f = el.getAttribute("data-f");
    if (Q && k === "type") { if (el.value !== Q.type && Core.TYPES[el.value]) retype(e, Q, el.value, c); return; }
    if (el.type !== "number") return;
    if (f === "minutes") el.value = e.minutes ? e.minutes : "";
    else if (f === "sid") el.value = e.sid || 0;
    else if (el.getAttribute("data-sk") === "pick") {
      var S = sectionAt(e, el);
      if (S) el.value = S.pick || "";
    }
    else if (Q && k === "points") el.value = Q.points ? Q.points : "";
    else if (Q && k === "lines") el.value = Q.lines;
  }

  // On a closed type menu the arrow and letter keys would switch the type at each press; there
  // the keys that open the list (Space, Alt+Down, F4) lead to a choice, taken with Enter.
  function onKeyDown(ev) {
    var el = ev.target;
    if (!el.getAttribute || el.getAttribute("data-k") !== "type" || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    if (/^(Arrow(Up|Down|Left|Right)|Home|End|PageUp|PageDown)$/.test(ev.key) || (ev.key.length === 1 && ev.key !== " ")) {
      ev.preventDefault();
    }
  }

  return { onInput: onInput, onChange: onChange, onKeyDown: onKeyDown, sectionAt: sectionAt };
})();
