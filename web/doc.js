// The exam document and its saving: the open exam, storing after each change, and the page's
// signal of what its saves are at.
var Doc = (function () {
  "use strict";
  var E = Editor, T = Texts;
  // The program takes a body of at most this many bytes (the build fills in the native side's own
  // figure); the page refuses a picture that would take the document within a margin of it.
  var LIMIT = Number("@MAX_BODY@") - 256 * 1024, WARN = 30 * 1024 * 1024;
  // Saves sent and not yet answered, and saves the program acknowledged.
  var sent = 0, saved = 0;

  function cur() { return Core.byId(E.D.exams, E.D.cur); }

  function err(e) {
    Base.busy("");
    Base.toast(e && e.message ? e.message : String(e), null, true);
  }

  // Tells anyone watching the page (its tests) what the saving is at, on the root element:
  // data-pending counts the changes not yet acknowledged (one waiting for its pause, or sent and
  // not yet answered), data-saved the saves that the program acknowledged.
  function signal() {
    var d = document.documentElement.dataset;
    d.pending = String((E.saveTimer ? 1 : 0) + sent);
    d.saved = String(saved);
  }

  function send() {
    E.saveTimer = 0;
    whole();
    sent++;
    signal();
    Base.api("/api/data", E.D, E.leaving).then(function () { saved++; }, function (e) {
      Base.toast(T.saveFailed(e && e.message ? e.message : e), null, true);
    }).then(function () {
      sent--;
      signal();
    });
  }

  // Cleans whatever of the document its opening left for later.
  function whole() {
    if (E.opening && E.opening.rest()) E.opening = null;
  }

  // Stores the whole document, now or after a pause in which no other change came. Only a
  // change stamps an exam (touch): opening one is no edit, and must not reorder the list.
  function save(now) {
    if (!E.loaded) return;
    clearTimeout(E.saveTimer);
    E.saveTimer = 0;
    if (now) send();
    else E.saveTimer = setTimeout(send, 400);
    signal();
    ExamList.changed();
  }

  // A change still waiting for its pause is sent as the window goes away.
  function leave() {
    if (!E.saveTimer) return;
    E.leaving = true;
    save(true);
    E.leaving = false;
  }

  function touch(e) { if (e) e.updated = Date.now(); }

  // Gives the stored document's size in characters, about its size on the wire.
  function size() { return JSON.stringify(E.D).length; }

  return { cur: cur, err: err, whole: whole, save: save, leave: leave, touch: touch, size: size,
           LIMIT: LIMIT, WARN: WARN };
})();
