// The editor's outputs: the print and PDF dialog, the Word files, and the backups saved,
// listed and brought back.
var Outputs = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$, esc = Core.esc, err = Doc.err;

  function folder() { Base.api("/api/folder", {}).catch(function () {}); }
  var TO_FOLDER = [T.toFolder, folder];

  function pjob() {
    var e = Doc.cur(), parts = [];
    if ($("prE").checked) parts.push("exam");
    if ($("prK").checked) parts.push("key");
    var j = { exam: e, parts: parts, copies: Math.round(Core.num($("prC").value, 1, 200, 1)) };
    // The members below are sent only when used, so a plain exam's job is what it always was.
    if (e && e.sheet) {
      if ($("prS").checked) parts.push("sheet");
      if ($("prG").checked) parts.push("grade");
      if ($("prSC").value.trim() !== "") j.sheetCopies = Math.round(Core.num($("prSC").value, 1, 200, j.copies));
    }
    if ($("prL").checked) j.large = true;
    if (e && e.versions > 1) {
      var vs = [];
      for (var v = 0; v < e.versions; v++) if (!E.prOff[v]) vs.push(v);
      if (!vs.length) parts.length = 0;
      else if (vs.length < e.versions) j.vs = vs;
    }
    return j;
  }

  // "a, b וc": the parts named in one line.
  function and(list) {
    return list.length < 2 ? list.join("") : list.slice(0, -1).join(", ") + " ו" + list[list.length - 1];
  }

  // Gives the line that says what the job j of exam e prints: its parts, its versions, how many
  // copies and whether in large print, so that what was kept from an earlier job is never a surprise.
  function summary(e, j) {
    if (!j.parts.length) return T.printNothing;
    var n = e.versions, vs = j.vs, versions = "";
    if (n > 1) versions = vs ? T.printSomeVersions(vs.map(Core.vname)) : T.printAllVersions(n, Core.vname(n - 1));
    var copies = T.printCopies(j.copies, n > 1 && !(vs && vs.length === 1));
    if (j.sheetCopies !== undefined && j.parts.indexOf("sheet") >= 0) copies += ", " + T.printSheets(j.sheetCopies);
    var line = T.printSum(and(j.parts.map(function (p) { return T.printParts[p]; })), versions, copies, j.large);
    return n > 1 ? line : line + " " + T.printOneHint;
  }

  // Gives what of the dialog's choices differs from the way it first opens, as the notice says it.
  function kept(e) {
    var out = [], P = T.printParts;
    if (!$("prE").checked) out.push(T.keptWithout(P.exam));
    if ($("prK").checked) out.push(T.keptWith(P.key));
    if (e.sheet && !$("prS").checked) out.push(T.keptWithout(P.sheet));
    if (e.sheet && $("prG").checked) out.push(T.keptWith(P.grade));
    var j = pjob();
    if (j.copies !== 1) out.push(T.printCopies(j.copies, false));
    if (j.sheetCopies !== undefined) out.push(T.printSheets(j.sheetCopies));
    if (j.vs) out.push(T.printSomeVersions(j.vs.map(Core.vname)));
    if (j.large) out.push(T.keptLarge);
    return out;
  }

  // Says again what the dialog will print; the notice of kept choices, shown as the dialog
  // opened, goes once the choices are back to their defaults.
  function onChoice() {
    var e = Doc.cur();
    if (!e) return;
    $("prInfo").textContent = summary(e, pjob());
    var k = kept(e);
    if (!k.length) $("prKept").hidden = true;
    else if (!$("prKept").hidden) $("prKeptT").textContent = T.printKept(k);
  }

  // Puts every choice of the print dialog back as it first opens.
  function resetPrint() {
    $("prE").checked = true;
    $("prK").checked = false;
    $("prS").checked = true;
    $("prG").checked = false;
    $("prC").value = "1";
    $("prSC").value = "";
    $("prL").checked = false;
    E.prOff = {};
    [].forEach.call($("prV").querySelectorAll("input"), function (i) { i.checked = true; });
    $("prKept").hidden = true;
    onChoice();
    $("prE").focus();
  }

  function openPrint() {
    var e = Doc.cur();
    if (!e || !e.questions.length) { Base.toast(T.noQuestions, null, true); return; }
    var n = e.versions;
    $("prSh").hidden = !e.sheet;
    $("prSCf").hidden = !e.sheet;
    var h = "";
    for (var v = 0; n > 1 && v < n; v++) {
      h += "<label class=\"check\"><input type=\"checkbox\" data-pv=\"" + v + "\"" + (E.prOff[v] ? "" : " checked") + "> " + T.version(Core.vname(v)) + "</label>";
    }
    $("prV").innerHTML = h;
    $("prV").hidden = n < 2;
    var k = kept(e);
    $("prKept").hidden = !k.length;
    $("prKeptT").textContent = k.length ? T.printKept(k) : "";
    $("prInfo").textContent = summary(e, pjob());
    Base.open("prDlg");
  }

  // Ctrl+P opens the program's own print dialog, which knows the versions, keys and copies; over
  // another dialog it does nothing, so that no dialog opens over a question still open.
  function onPrintKey(ev) {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey || ev.shiftKey || ev.code !== "KeyP") return;
    ev.preventDefault();
    if (!Base.dialogs().length) openPrint();
  }

  // A version's box in the print dialog, kept for the next time it opens.
  function onVersion(ev) {
    var v = ev.target.getAttribute("data-pv");
    if (v !== null) E.prOff[v] = !ev.target.checked;
  }

  // The key of answer sheets as they go out, kept by the program so that grading can later tell
  // which right answers were mended since; printing goes on whether or not it is kept.
  function keepKeys(j) {
    if (j.parts.indexOf("sheet") >= 0) Base.api("/api/sheetkeys", Core.sheetKeys(j.exam, j.vs)).catch(function () {});
  }

  function print() {
    var j = pjob();
    if (!j.parts.length) return;
    CheckMark.ask(j, function () {
      keepKeys(j);
      Base.close("prDlg");
      Base.api("/api/print", { data: j, parts: [] }).catch(err);
    });
  }

  function pdf() {
    var j = pjob();
    if (!j.parts.length) return;
    CheckMark.ask(j, function () {
      keepKeys(j);
      Base.close("prDlg");
      Base.busy(T.preparingPdf);
      Base.api("/api/pdf", { name: j.exam.title, data: j, parts: [] }).then(function () {
        Base.busy("");
        Base.toast(T.pdfSaved, [TO_FOLDER]);
      }, err);
    });
  }

  function word() {
    if (!Doc.cur()) return;
    Base.open("wdDlg");
  }

  // The Word files of the choice: the exam of each version, then each version's key. With two
  // versions every file says its version, A's as B's.
  function wordGo() {
    var e = Doc.cur();
    if (!e) return;
    var c = Core.exam(e), srcs = Core.formulas(c);
    if (!$("wdE").checked && !$("wdK").checked) return;
    Base.close("wdDlg");
    Base.busy(T.preparingWord);
    // Formulas go to Word as pictures drawn here, each with its source as alternative text.
    Promise.all(srcs.map(function (src) { return Formula.picture(window, src); })).then(function (got) {
      var pics = {};
      srcs.forEach(function (src, k) { if (got[k]) pics[src] = got[k]; });
      sendWord(c, pics);
    }, err);
  }

  function sendWord(c, pics) {
    var vs = [], sends = [], large = $("wdL").checked;
    for (var v = 0; v < c.versions; v++) vs.push(v);
    // A file name without the geresh of the printed letter: "גרסה ב", "גרסה ג".
    var tag = function (v) { return c.versions > 1 ? " " + T.version(Core.HEBL[v]) : ""; };
    if ($("wdE").checked) vs.forEach(function (v) {
      sends.push({ name: c.title + tag(v) + (large ? " " + T.wordLarge : ""), doc: Core.wordPics(Core.docx(c, v, large, pics)) });
    });
    if ($("wdK").checked) vs.forEach(function (v) { sends.push({ name: c.title + " " + T.wordKey + tag(v), doc: Core.wordPics(Core.docxKey(c, v, pics)) }); });
    // One after another: a failed file stops the rest. One file opens in Word; several are not
    // opened each, but shown together in their folder once the last is saved.
    var many = sends.length > 1, paths = [];
    sends.reduce(function (p, body) {
      if (many) body.open = false;
      return p.then(function () {
        return Base.api("/api/docx", body).then(function (r) { if (r && typeof r.path === "string") paths.push(r.path); });
      });
    }, Promise.resolve()).then(function () {
      Base.busy("");
      if (many) Base.api("/api/folder", { select: paths }).catch(function () {});
      Base.toast(many ? T.wordSavedMany(sends.length) : T.wordSaved, [TO_FOLDER]);
    }, err);
  }

  function saveBackup() {
    Base.api("/api/backupfile", { name: T.backupName, data: E.D }).then(function () {
      Base.toast(T.backupSaved, [TO_FOLDER]);
    }, err);
  }

  // A backup without a single exam has nothing to give, and replacing everything with it would
  // leave nothing: it is turned away before any question. Adding is the gold answer, the one
  // Enter presses; replacing everything is the red one, and can be taken back. done, when given,
  // runs once either answer has been given.
  function restore(d, from, done) {
    Doc.whole();
    var n = Core.normalize(d), D = E.D, MAXE = Core.LIMITS.exams;
    if (!n.exams.length) { Base.toast(T.notBackup, null, true); return; }
    var add = n.exams.filter(function (x) { return !Core.byId(D.exams, x.id); });
    Base.ask(T.restoreTitle, T.restoreText(from, n.exams.length, add.length), T.addMissing, function () {
      // Exams past the document's limit would be dropped at the next start, so they are not added.
      if (D.exams.length + add.length > MAXE) add = add.slice(0, Math.max(0, MAXE - D.exams.length));
      Steps.act(Steps.inDoc(), function () {
        Array.prototype.push.apply(D.exams, add);
        if (!Doc.cur() && D.exams.length) D.cur = D.exams[0].id;
      });
      Doc.save(true);
      Base.close("bkDlg");
      Form.drawAll();
      Base.toast(T.added(add.length));
      if (done) done();
    }, [T.replaceAll, function () {
      var s = Steps.act(Steps.inDoc(), function () {
        D.exams.length = 0;
        Array.prototype.push.apply(D.exams, n.exams);
        D.cur = n.cur;
        D.settings = n.settings;
      });
      Doc.save(true);
      Base.close("bkDlg");
      Form.drawAll();
      Steps.undoToast(T.replaced, s);
      if (done) done();
    }], { keep: true });
  }

  function openFile() {
    var f = $("bkFile").files[0];
    if (!f) return;
    f.text().then(function (t) {
      var d;
      try { d = JSON.parse(t); } catch (x) { Base.toast(T.notBackup, null, true); return; }
      restore(d, T.inFile);
    }, err);
  }

  // Gives when a listed copy was written, as the list and the question name it.
  function when(b) { return Core.dShow(b.day) + (b.time ? " " + b.time : ""); }

  // The newest 12 of the days and the newest 12 of the half-hour copies, newest first together.
  function listBackups() {
    Base.api("/api/backups").then(function (list) {
      var box = $("bkList");
      list = (Array.isArray(list) ? list : []).filter(function (b) { return b && typeof b.day === "string"; });
      var days = list.filter(function (b) { return !b.recent; }).slice(0, 12);
      var recent = list.filter(function (b) { return b.recent; }).slice(0, 12);
      var key = function (b) { return b.day + " " + (b.time || "99:99"); };
      list = days.concat(recent).sort(function (a, b) { return key(a) < key(b) ? 1 : key(a) > key(b) ? -1 : 0; });
      box.innerHTML = list.length ? list.map(function (b) {
        var at = b.recent ? "data-recent=\"" + esc(b.recent) + "\"" : "data-day=\"" + esc(b.day) + "\"";
        var label = (b.recent ? T.recentCopy : T.dayCopy) + " " + when(b) + (typeof b.exams === "number" ? " · " + T.examsCount(b.exams) : "");
        return "<button type=\"button\" class=\"btn\" " + at + " data-when=\"" + esc(when(b)) + "\">" + esc(label) + "</button>";
      }).join("") : "<p class=\"small\">" + T.noAutoBackups + "</p>";
      box.hidden = false;
    }, err);
  }

  // Reads back a listed copy: a day's (day) or a half-hour one (recent), written at shown.
  function readBackup(day, recent, shown) {
    Base.api("/api/backupread", recent ? { recent: recent } : { day: day }).then(function (d) {
      restore(d, T.inBackupOf(shown || Core.dShow(day)));
    }, err);
  }

  // A backup file the window was opened with (its address names it); its question waits for the
  // stored document, so that adding compares against the exams already kept.
  function openArg(id) {
    Base.api("/api/argfile", { id: id }).then(function (f) { restore(f.data, T.inFile); }, function () {
      Base.toast(T.notBackup, null, true);
    });
  }

  return { openPrint: openPrint, onVersion: onVersion, onChoice: onChoice, resetPrint: resetPrint, onPrintKey: onPrintKey, print: print, pdf: pdf, word: word, wordGo: wordGo,
           saveBackup: saveBackup, openFile: openFile, listBackups: listBackups, readBackup: readBackup,
           openArg: openArg, restore: restore };
})();
