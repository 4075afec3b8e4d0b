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

  function openPrint() {
    var e = Doc.cur();
    if (!e || !e.questions.length) { Base.toast(T.noQuestions, null, true); return; }
    var n = e.versions;
    $("prInfo").textContent = n === 2 ? T.printTwo : n > 2 ? T.printMany(n, Core.vname(n - 1)) : T.printOne;
    $("prSh").hidden = !e.sheet;
    $("prSCf").hidden = !e.sheet;
    var h = "";
    for (var v = 0; n > 1 && v < n; v++) {
      h += "<label class=\"check\"><input type=\"checkbox\" data-pv=\"" + v + "\"" + (E.prOff[v] ? "" : " checked") + "> " + T.version(Core.vname(v)) + "</label>";
    }
    $("prV").innerHTML = h;
    $("prV").hidden = n < 2;
    Base.open("prDlg");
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
    // One after another: a failed file stops the rest.
    sends.reduce(function (p, body) {
      return p.then(function () { return Base.api("/api/docx", body); });
    }, Promise.resolve()).then(function () {
      Base.busy("");
      Base.toast(T.wordSaved, [TO_FOLDER]);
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

  function listBackups() {
    Base.api("/api/backups").then(function (list) {
      var box = $("bkList");
      list = Array.isArray(list) ? list.slice(0, 12) : [];
      box.innerHTML = list.length ? list.map(function (b) {
        return "<button type=\"button\" class=\"btn\" data-day=\"" + esc(b && b.day) + "\">" + esc(Core.dShow(b && b.day)) + "</button>";
      }).join("") : "<p class=\"small\">" + T.noAutoBackups + "</p>";
      box.hidden = false;
    }, err);
  }

  function readBackup(day) {
    Base.api("/api/backupread", { day: day }).then(function (d) {
      restore(d, T.inBackupOf(Core.dShow(day)));
    }, err);
  }

  // A backup file the window was opened with (its address names it); its question waits for the
  // stored document, so that adding compares against the exams already kept.
  function openArg(id) {
    Base.api("/api/argfile", { id: id }).then(function (f) { restore(f.data, T.inFile); }, function () {
      Base.toast(T.notBackup, null, true);
    });
  }

  return { openPrint: openPrint, onVersion: onVersion, print: print, pdf: pdf, word: word, wordGo: wordGo,
           saveBackup: saveBackup, openFile: openFile, listBackups: listBackups, readBackup: readBackup,
           openArg: openArg, restore: restore };
})();
