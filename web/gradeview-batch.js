// What new readings change on the grading screen (page only): the new sheet's line and row added
// without the others made again, the statistics once a batch is read, the notice of keys mended
// since printing, the question for sheets of the older strip, and refused sheets that the teacher
// names a version and a page for.
/* global Core, Base, Texts */
(function (I) {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var esc = C.esc;

  function st() { return I.state(); }
  function el(id) { return document.getElementById(id); }

  // Shows sheet sh as read just now: its line where the review order puts it, its row at its
  // place in the table, the review when nothing was shown yet; the statistics wait for settle.
  function grew(sh) {
    var s = st().s, e = st().e, k = s.sheets.indexOf(sh);
    if (k < 0) return;
    if (s.classList) ClassList.match(s);
    var list = el("grList"), line = list.querySelector("[data-pick=\"" + k + "\"]");
    if (line) line.remove();
    var tmp = document.createElement("div");
    tmp.innerHTML = I.lineHTML(s, k, st().cur);
    var node = tmp.firstChild, rank = I.rank(sh);
    // The list is in review order: by rank, then in the order read, and this sheet is the last read.
    var after = [].filter.call(list.children, function (c) { return +c.getAttribute("data-rank") > rank; })[0];
    list.insertBefore(node, after || null);
    var rows = el("grRows");
    if (!rows) el("grTable").innerHTML = I.tableHTML(e, s);
    else {
      var old = rows.querySelector("tr[data-sheet=\"" + k + "\"]");
      tmp = document.createElement("tbody");
      tmp.innerHTML = I.rowHTML(e, s, k);
      if (old) old.replaceWith(tmp.firstChild);
      else rows.tBodies[0].appendChild(tmp.firstChild);
    }
    if (st().cur < 0 || st().cur === k) {
      st().cur = st().cur < 0 ? I.order(s)[0] : st().cur;
      I._.cropsOf(s.sheets[st().cur]);
      el("grView").innerHTML = I.reviewHTML(e, s, st().cur, st().views);
    }
    st().statsBehind = true;
    // The session is kept from its first reading on, with the small crops its review shows.
    I._.cropsOf(sh);
    GradeSession.changed(st());
  }

  // Brings the statistics up to the class once the files given are read.
  function settle() {
    var s = st().s;
    if (!st().statsBehind) return;
    st().statsBehind = false;
    el("grStats").innerHTML = s.sheets.length ? I.statsHTML(I.stats(st().e, s)) : "";
  }

  // Gives the line of a mended key: the questions whose right answers changed, or only that the key
  // changed where the key as printed was not kept.
  function keyText(nums) {
    if (!nums || !nums.length) return T.gradeKeyChanged;
    return (nums.length === 1 ? T.gradeKeyAtOne : T.gradeKeyAt) + nums.join(", ") + T.gradeKeyNow;
  }

  // Notes that a sheet of version v was printed with another key: once a version and key, the line
  // says which questions, from the keys the program kept when the sheets were printed.
  function mended(v, printed) {
    var id = v + ":" + printed.layout + ":" + printed.key, e = st().e;
    if (st().notes[id]) return;
    st().notes[id] = { v: v, text: T.gradeKeyChanged };
    if (!st().kept) st().kept = Base.api("/api/sheetkeysread", { exam: e.id }).then(function (r) { return r.keys || []; }, function () { return []; });
    st().kept.then(function (keys) {
      var rec = keys.filter(function (k) { return k.v === v && k.layout === printed.layout && k.key === printed.key; }).pop();
      st().notes[id].text = keyText(rec ? C.keyChanges(e, v, rec) : null);
      drawNotes();
    });
    drawNotes();
  }

  function drawNotes() {
    var e = st().e, h = "";
    for (var id in st().notes) {
      if (!Object.prototype.hasOwnProperty.call(st().notes, id)) continue;
      var n = st().notes[id];
      h += "<div class=\"grnote\" role=\"status\">" + esc((e.versions > 1 ? T.gradeVersion + " " + C.vname(n.v) + ": " : "") + n.text) + "</div>";
    }
    el("grNotes").innerHTML = h;
    el("grRules").innerHTML = I.rulesHTML(e, st().s);
  }

  // Asks once whether sheets of the older strip whose key was mended are graded by the key as it is
  // now; keep(item) takes one in, refuse(item) keeps it aside for the teacher to name by hand.
  function older(item, keep, refuse) {
    if (st().olderOK) { keep(item); return; }
    st().older.push(item);
    if (st().asking) return;
    st().asking = true;
    Base.ask(T.gradeOldTitle, T.gradeOldSheet, T.gradeOldYes, function () {
      st().asking = false;
      st().olderOK = true;
      st().older.splice(0).forEach(keep);
      settle();
    }, [T.gradeOldSkip, function () {
      st().asking = false;
      st().older.splice(0).forEach(function (x) { refuse(x, T.gradeOldNo); });
    }], { keep: true });
    // The question stands over the grading screen, which was made after it.
    document.body.appendChild(el("askDlg"));
  }

  // Gives the line of a refused sheet: why, and when its code was the trouble, the teacher's choice
  // of version and page to read it as.
  function refusedHTML(id, name, why, hand) {
    var e = st().e, h = "<div class=\"bad\" data-refused=\"" + id + "\">" + esc(name + ": " + why);
    if (hand) {
      var n = C.answerLayout(e, 0).pages.length, v, p;
      h += " <select data-hv aria-label=\"" + esc(T.gradeVersion) + "\">";
      for (v = 0; v < e.versions; v++) h += "<option value=\"" + v + "\">" + esc(T.gradeVersion + " " + C.vname(v)) + "</option>";
      h += "</select>";
      if (n > 1) {
        h += " <select data-hp aria-label=\"" + esc(T.gradePage) + "\">";
        for (p = 0; p < n; p++) h += "<option value=\"" + p + "\">" + esc(T.gradePage + " " + (p + 1)) + "</option>";
        h += "</select>";
      }
      h += " <button type=\"button\" class=\"btn sbtn\" data-hand>" + esc(T.gradeHandRead) + "</button>";
    }
    return h + "</div>";
  }

  // The teacher's clicks on these lines; gives whether the click was one of theirs.
  function clicked(t) {
    var b = t.closest("[data-hand]");
    if (!b) return false;
    var line = b.closest("[data-refused]"), hv = line.querySelector("[data-hv]"), hp = line.querySelector("[data-hp]");
    I.readByHand(line.getAttribute("data-refused"), { version: +hv.value, page: hp ? +hp.value : 0 });
    return true;
  }

  // A pick section's rule changed: every total may change, so the table and the review are made again.
  function changed(t) {
    if (!t.hasAttribute("data-rule")) return false;
    var s = st().s, id = t.getAttribute("data-rule");
    s.rules = s.rules || {};
    if (t.checked) s.rules[id] = "best";
    else delete s.rules[id];
    st().statsBehind = true;
    return true;
  }

  Object.assign(I._, { grew: grew, settle: settle, mended: mended, drawNotes: drawNotes, older: older,
    refusedHTML: refusedHTML, clicked: clicked, changed: changed, keyText: keyText });
})(typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js"));
