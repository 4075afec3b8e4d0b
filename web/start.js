// Starts the editor, once, when the page has loaded its scripts: wires the window's events to
// the editor's parts, then asks for the stored document and draws it.
(function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$;

  var ed = $("editor");
  ed.addEventListener("input", Edits.onInput);
  ed.addEventListener("change", Edits.onChange);
  ed.addEventListener("click", Actions.onClick);
  ed.addEventListener("keydown", Edits.onKeyDown);
  ed.addEventListener("focusin", Actions.onFocusIn);
  ExamLang.follow(ed, Doc.cur);
  ed.addEventListener("mousedown", Actions.onMouseDown);
  ed.addEventListener("keydown", Actions.onFormatKey);
  $("picFile").addEventListener("change", Actions.onPicFile);
  ed.addEventListener("paste", Actions.onPaste);
  ed.addEventListener("dragover", Actions.onDragOver);
  ed.addEventListener("drop", Actions.onDrop);
  FormulaTools.start();
  GraphDialog.start();
  ed.addEventListener("focusout", function (ev) { if (E.typing && ev.target === E.typing.el) Steps.commit(); });
  document.addEventListener("keydown", Steps.onKey);
  window.addEventListener("pagehide", Doc.leave);

  // The exam list and its drawer.
  $("eQ").addEventListener("input", ExamList.draw);
  $("listBtn").addEventListener("click", function () { ExamList.drawer(!$("side").classList.contains("open")); });
  $("side").addEventListener("keydown", function (ev) {
    if (ev.key === "Escape" && $("side").classList.contains("open")) { ExamList.drawer(false); $("listBtn").focus(); }
  });
  $("eNew").addEventListener("click", Actions.newExam);
  $("eList").addEventListener("click", function (ev) {
    var b = ev.target.closest("[data-e]");
    if (!b) return;
    Steps.commit();
    E.D.cur = b.getAttribute("data-e");
    Doc.save();
    Form.drawAll();
    ExamList.drawer(false);
  });

  // The preview's choice and size.
  $("pvSeg").addEventListener("change", function (ev) {
    if (ev.target.name !== "pv") return;
    E.PV = ev.target.value;
    Preview.draw();
  });
  window.addEventListener("resize", Preview.sched);
  $("pvIn").addEventListener("click", function () {
    Preview.setLook(View.next($("pv").clientWidth, E.look.zoom, 1), E.look.full);
  });
  $("pvOut").addEventListener("click", function () {
    Preview.setLook(View.next($("pv").clientWidth, E.look.zoom, -1), E.look.full);
  });
  $("pvFull").addEventListener("click", function () { Preview.setLook(E.look.zoom, !E.look.full); });
  document.addEventListener("keydown", function (ev) {
    if (ev.key === "Escape" && E.look.full && !Base.dialogs().length) Preview.setLook(E.look.zoom, false);
  });
  Preview.showLook();

  // The header's buttons and the output dialogs.
  $("aboutBtn").addEventListener("click", function () { Base.showAbout(false); });
  $("updTop").addEventListener("click", function () { Base.showAbout(false); $("updBtn").click(); });
  $("prBtn").addEventListener("click", Outputs.openPrint);
  $("prGo").addEventListener("click", Outputs.print);
  $("prV").addEventListener("change", Outputs.onVersion);
  ["input", "change"].forEach(function (t) { $("prDlg").addEventListener(t, Outputs.onChoice); });
  $("prReset").addEventListener("click", Outputs.resetPrint);
  document.addEventListener("keydown", Outputs.onPrintKey);
  $("prPdf").addEventListener("click", Outputs.pdf);
  $("wordBtn").addEventListener("click", Outputs.word);
  $("wdGo").addEventListener("click", Outputs.wordGo);
  // The grading screen and its reader are fetched only when first opened.
  $("grBtn").addEventListener("click", function () {
    var go = function () {
      var e = Doc.cur();
      if (e) CheckMark.ask({ exam: e, parts: ["grade"] }, function () { GradeView.show(Core.exam(e)); });
    };
    if (window.GradeView) return go();
    var a = document.createElement("script"), b = document.createElement("script");
    a.src = "/lib/grade.js"; b.src = "/lib/gradeview.js"; b.onload = go; a.onload = function () { document.head.appendChild(b); };
    document.head.appendChild(a);
  });
  $("bkBtn").addEventListener("click", function () { $("bkList").hidden = true; Base.open("bkDlg"); });
  $("bkSave").addEventListener("click", Outputs.saveBackup);
  $("bkOpen").addEventListener("click", function () { $("bkFile").value = ""; $("bkFile").click(); });
  $("bkFile").addEventListener("change", Outputs.openFile);
  $("bkAuto").addEventListener("click", Outputs.listBackups);
  $("bkList").addEventListener("click", function (ev) {
    var b = ev.target.closest("[data-day],[data-recent]");
    if (b) Outputs.readBackup(b.getAttribute("data-day"), b.getAttribute("data-recent"), b.getAttribute("data-when"));
  });

  if (typeof Bank !== "undefined") {
    // Each copy or import is one step of the editor's undo.
    var L = Core.LIMITS;
    var hooks = { doc: function () { Doc.whole(); return E.D; }, cur: Doc.cur, save: Doc.save, touch: Doc.touch, draw: Form.drawAll,
      full: T.fullQuestions(L.questions), fullE: T.fullExams(L.exams), maxE: L.exams,
      change: function (fn, whole) { Steps.act(whole ? Steps.inDoc() : Steps.inExam(Doc.cur()), fn); } };
    Bank.hook(hooks);
    Import.hook(hooks);
    CheckMark.hook(hooks);
  }
  // Anything the teacher does may use the whole document.
  ["pointerdown", "mousedown", "click", "keydown", "input", "change", "paste", "dragover", "drop", "focusin"].forEach(function (t) {
    window.addEventListener(t, Doc.whole, true);
  });

  // Runs fn once the next frame has been drawn.
  function afterFrame(fn) {
    requestAnimationFrame(function () { setTimeout(fn, 0); });
  }

  // Cleans the exams that the first frame did not need, a slice at a time.
  function cleanRest() {
    if (!E.opening) return;
    if (E.opening.rest(100)) E.opening = null;
    else setTimeout(cleanRest, 0);
  }

  // Until the stored document comes, the list and the form stay empty rather than tell of no exams.
  Preview.drawSeg(null);
  // Nothing holds the state's text once it is read: for a large document it is many megabytes.
  var state = STATE, rev = "";
  STATE = null;
  // The revision the stored document had when it was read; each window is told of every later one.
  state.then(function (m) { rev = m.rev; }, function () {});
  if (typeof Live !== "undefined") {
    Live.listen(function (m) { if (typeof m.stored === "string") Doc.onStored(m.stored); });
  }
  Base.start(T.about, {
    firstRunDone: function () {
      Base.ask(T.sampleTitle, T.sampleText + " " + T.importOffer, T.withSample, Actions.loadSample,
        [T.newExam, function () { $("eNew").click(); }], { more: [T.importButton, function () { $("impBtn").click(); }] });
    }
  }, state).then(function (st) {
    E.opening = Core.opening(st && st.data);
    E.D = E.opening.doc;
    Doc.begin(rev, E.opening.heads);
    // A small document is cleaned whole at once.
    if (E.opening.heads.length < 2) Doc.whole();
    E.H.clear();
    E.typing = null;
    E.loaded = true;
    // The list shows first, the form once the list has been painted, then the printed page and
    // the other exams' cleaning: each frame of a large document's opening stays short.
    ExamList.draw();
    afterFrame(function () {
      // An exam opened from the list in the meantime is drawn already.
      if (!$("editor").firstChild) {
        Form.drawEditor();
        Preview.drawSeg(Doc.cur());
      }
      afterFrame(function () {
        Preview.draw();
        cleanRest();
      });
    });
    // A backup file opened from the file manager comes as the window's address.
    var arg = new URLSearchParams(location.search).get("file");
    if (arg) Outputs.openArg(arg);
    // What a window of an earlier run kept aside is offered as a backup is.
    else Keep.offer();
  }, function (e) {
    Form.drawAll();
    Doc.err(e);
  });
})();
