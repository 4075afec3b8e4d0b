// The exam document and its saving: the open exam, storing after each change, keeping in step
// with other windows of the same copy, and the page's signal of what its saves are at.
var Doc = (function () {
  "use strict";
  var E = Editor, T = Texts;
  // The program takes a body of at most this many bytes (the build fills in the native side's own
  // figure); the page refuses a picture that would take the document within a margin of it.
  var LIMIT = Number("@MAX_BODY@") - 256 * 1024, WARN = 30 * 1024 * 1024;
  // A program that leaves a save this long without an answer is taken for gone.
  var WAIT = 10000;
  // Saves (and reads of the state) sent and not yet answered, and saves the program acknowledged.
  var sent = 0, saved = 0;
  // The stored document this window's is based on: its revision (rev, "" from a program that
  // names none) and what Merge.base noted of it. Only one exchange with the program runs at a
  // time (busy), so that each save names the revision the one before it stored; a change that
  // comes meanwhile waits for it (again). heard is a revision another window stored, told over
  // the liveness socket while an exchange ran; failing the time since which saves got no answer,
  // pause the wait before the next try; gone once this window's program refused or left it.
  var base = null, busy = false, again = false, heard = "", failing = 0, pause = 0, gone = false;

  function cur() { return Core.byId(E.D.exams, E.D.cur); }

  function err(e) {
    Base.busy("");
    Base.toast(e && e.message ? e.message : String(e), Base.failButtons(e), true);
  }

  // Tells anyone watching the page (its tests) what the saving is at, on the root element:
  // data-pending counts the changes not yet acknowledged (one waiting for its pause or for the
  // exchange before it, or sent and not yet answered), data-saved the saves that the program
  // acknowledged, data-rev the stored revision the window's document is based on.
  function signal() {
    var d = document.documentElement.dataset;
    d.pending = String((E.saveTimer || again ? 1 : 0) + sent);
    d.saved = String(saved);
    d.rev = base ? base.rev : "";
  }

  // Gives a promise of the program's answer: its status (0 for none within WAIT), the revision it
  // names and its JSON. A save (sent, as body gives it) names the revision it was made on, unless
  // blind.
  function call(path, sent, keep, blind) {
    var opt = { method: sent === undefined ? "GET" : "POST",
                headers: { "X-Token": TOKEN, "Content-Type": "application/json" } };
    if (sent !== undefined) {
      // A keep-alive body goes as text, which every browser takes for one.
      opt.body = keep && sent.size < 60000 && typeof sent.body !== "string" ? JSON.stringify(E.D) : sent.body;
      if (base && base.rev && !blind) opt.headers["X-Base-Rev"] = base.rev;
    }
    // The browser refuses keep-alive bodies above 64 KiB; a bigger one goes as an ordinary request.
    if (keep && sent.size < 60000) opt.keepalive = true;
    var stop = typeof AbortController !== "undefined" && !keep ? new AbortController() : null, timer = 0;
    if (stop) {
      opt.signal = stop.signal;
      timer = setTimeout(function () { stop.abort(); }, WAIT);
    }
    return fetch(path, opt).then(function (r) {
      return r.text().then(function (t) {
        var j = null;
        try { j = JSON.parse(t); } catch (e) { j = null; }
        return { status: r.status, ok: r.ok, rev: r.headers.get("X-Rev") || "", json: j };
      });
    }).catch(function () { return { status: 0, ok: false, rev: "", json: null }; }).then(function (a) {
      clearTimeout(timer);
      return a;
    });
  }

  function unsaved() { return !!E.saveTimer || again; }

  // The document's text, made without running the pictures' own characters through the page's
  // thread at each save: each picture goes once into a blob of its own, which the browser keeps
  // and sends from where it lies. Pictures stand in the stringified document as tokens carrying
  // a random mark of this page, which no text of the teacher can hold, and each token is then
  // replaced by its picture's blob. The bytes sent are exactly JSON.stringify's.
  var MARK = "\uE000" + Array.prototype.map.call(crypto.getRandomValues(new Uint32Array(3)), function (n) {
    return n.toString(36);
  }).join("") + ":";
  var TOKEN_AT = new RegExp("\"" + MARK + "(\\d+)\"", "g");
  // Blobs of the pictures the last text held, by the picture's text; a picture is checked once,
  // when its blob is made, to be text that JSON.stringify writes as it stands.
  var blobs = new Map();
  var PICTURE = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+\/]*={0,2}$/;
  // Pictures shorter than this go with the text; only large ones are worth a blob.
  var BLOB_FROM = 4096;

  // Gives the blob of picture u, made now if it has none; null for anything else.
  function blobOf(u) {
    if (typeof u !== "string" || u.length < BLOB_FROM) return null;
    var b = blobs.get(u);
    if (!b && PICTURE.test(u)) {
      b = new Blob(["\"", u, "\""]);
      blobs.set(u, b);
    }
    return b || null;
  }

  // Makes the pictures' blobs in idle moments once the document has come, so that the first save
  // after opening a document of many pictures does not make them all in one task.
  function warm() {
    var todo = [];
    E.D.exams.forEach(function (e) {
      if (!e || !Array.isArray(e.questions)) return;
      e.questions.forEach(function (Q) {
        if (Q && Q.img) todo.push(Q.img);
        if (Q && Array.isArray(Q.oimg)) Array.prototype.push.apply(todo, Q.oimg);
      });
    });
    var idle = window.requestIdleCallback || function (f) {
      return setTimeout(function () { f({ timeRemaining: function () { return 8; } }); }, 50);
    };
    var slice = function (deadline) {
      while (todo.length && deadline.timeRemaining() > 2) blobOf(todo.pop());
      if (todo.length) idle(slice);
    };
    if (todo.length) idle(slice);
  }

  // Gives the document to send: { body (a blob, or the text itself when it holds no large
  // picture), size (its length in characters) }.
  function body() {
    var pics = [], kept = new Map();
    function stand(u) {
      var b = kept.get(u) || blobOf(u);
      if (!b) return u;
      kept.set(u, b);
      pics.push(b);
      return MARK + (pics.length - 1);
    }
    var exams = E.D.exams.map(function (e) { return Core.mapPictures(e, stand); });
    blobs = kept;
    if (!pics.length) {
      var plain = JSON.stringify(E.D);
      return { body: plain, size: plain.length };
    }
    var d = {};
    for (var k in E.D) d[k] = E.D[k];
    d.exams = exams;
    var text = JSON.stringify(d), parts = [], from = 0, size = 0, found = 0, m;
    TOKEN_AT.lastIndex = 0;
    while ((m = TOKEN_AT.exec(text))) {
      var b = pics[+m[1]];
      if (!b) break;
      parts.push(text.slice(from, m.index), b);
      size += m.index - from + b.size;
      from = m.index + m[0].length;
      found++;
    }
    // A token not found where it was put (the document changed its form): the text as it is.
    if (found !== pics.length) {
      var whole = JSON.stringify(E.D);
      return { body: whole, size: whole.length };
    }
    parts.push(text.slice(from));
    size += text.length - from;
    return { body: new Blob(parts, { type: "application/json" }), size: size };
  }

  // Notes the stored document as the base: its revision and its exams' stamps.
  function based(rev, exams, settings) {
    base = Merge.base(exams, settings);
    base.rev = rev || "";
    signal();
  }

  // The stored document the window opened with; exams may be the opening's list heads.
  function begin(rev, exams) {
    based(rev, exams, E.D.settings);
    warm();
  }

  function send() {
    E.saveTimer = 0;
    whole();
    if (gone) { Keep.hold(E.D); signal(); return; }
    if ((busy || pause) && !E.leaving) { again = true; signal(); return; }
    post();
  }

  function post() {
    again = false;
    // A window going away while an exchange runs cannot wait for the revision it brings: its
    // last save replaces the stored document as every save did before saves named their base.
    var leaving = E.leaving, blind = leaving && busy, started = Date.now();
    var out = body(), next = Merge.base(E.D.exams, E.D.settings);
    if (!leaving) busy = true;
    sent++;
    signal();
    call("/api/data", out, leaving, blind).then(function (r) {
      if (r.ok) {
        saved++;
        failing = 0;
        if (!blind) { next.rev = r.rev; base = next; }
      } else if (!leaving) {
        if (r.status === 409) return catchUp;
        if (r.status === 403) lost();
        else if (r.status === 0) unanswered(started);
        else {
          failing = 0;
          var why = r.json && typeof r.json.error === "string" ? r.json.error : T.failed;
          // A refused write comes with the program's own message, which already says so and why.
          Base.toast(why.indexOf(T.saveFailed("").replace(/: $/, "")) === 0 ? why : T.saveFailed(why),
            Base.failButtons(r.json), true);
        }
      }
      return null;
    }).then(function (then) {
      sent--;
      signal();
      if (leaving) return;
      if (then) then();
      else next_();
    });
  }

  // Starts what waits once an exchange has ended: a change made meanwhile, or the reading of what
  // another window stored.
  function next_() {
    busy = false;
    if (gone || pause) return;
    if (again) post();
    else if (heard && base && heard !== base.rev) catchUp();
  }

  // Another window stored a change (its revision rev).
  function onStored(rev) {
    if (!E.loaded || gone || !base || rev === base.rev) return;
    heard = rev;
    if (!busy && !pause) catchUp();
  }

  // Reads the stored document and brings this window's into step with it: taken as it is while
  // the window has no unsaved change, merged with that change otherwise.
  function catchUp() {
    busy = true;
    heard = "";
    sent++;
    signal();
    var started = Date.now();
    call("/api/state").then(function (r) {
      if (r.status === 403) { if (unsaved()) lost(); return; }
      if (r.status === 0) { if (unsaved()) unanswered(started); return; }
      if (!r.ok || !r.json || (r.rev && r.rev === base.rev)) return;
      take(r.json.data, r.rev);
    }).then(function () {
      sent--;
      signal();
      next_();
    });
  }

  // Gives the title of the copy that keeps this window's side of an exam both windows changed.
  function copyTitle(t) {
    var room = Core.LIMITS.title - T.otherWindowCopy("").length;
    return T.otherWindowCopy(String(t || "").slice(0, Math.max(0, room)));
  }

  // Puts what merging the stored document data (at revision rev) gives in place of this window's.
  // A merge that keeps a change of this window is one undo step and is stored at once.
  function take(data, rev) {
    whole();
    Steps.commit();
    var stored = Core.normalize(data), open = cur();
    var r = Merge.merge(base, E.D, stored, { id: Core.uid, title: copyTitle });
    var put = function () {
      E.D.exams.length = 0;
      Array.prototype.push.apply(E.D.exams, r.doc.exams);
      E.D.settings = r.doc.settings;
      E.D.cur = r.doc.cur;
    };
    var at = place();
    if (r.changed) Steps.act(Merge.watch(E.D, r.doc.exams), put);
    else put();
    based(rev, stored.exams, stored.settings);
    if (r.changed) {
      clearTimeout(E.saveTimer);
      E.saveTimer = 0;
      again = true;
      Base.toast(T.mergedWindows);
    }
    // The open exam's form is drawn again only when its record changed.
    if (cur() === open && open) ExamList.draw();
    else {
      Form.drawAll();
      restore(at);
    }
    signal();
  }

  // Gives where the teacher is: the field in use with its selection, and how far each scrolling
  // part of the window is scrolled; restore brings them back after a redraw.
  function place() {
    var a = document.activeElement, f = null;
    if (a && a.closest && a.closest("#editor")) {
      f = { sel: selector(a), from: null, to: null };
      try { f.from = a.selectionStart; f.to = a.selectionEnd; } catch (e) { f.from = null; }
    }
    var boxes = [document.scrollingElement, Base.$("editor"), Base.$("eList")].filter(Boolean);
    return { field: f, boxes: boxes, tops: boxes.map(function (b) { return b.scrollTop; }) };
  }

  function restore(at) {
    var f = at.field && at.field.sel && document.querySelector(at.field.sel);
    if (f) {
      f.focus({ preventScroll: true });
      if (at.field.from !== null && typeof f.setSelectionRange === "function") {
        try { f.setSelectionRange(at.field.from, at.field.to); } catch (e) { /* not a text field */ }
      }
    }
    at.boxes.forEach(function (b, i) { b.scrollTop = at.tops[i]; });
  }

  // Gives a selector that finds a field of the form again once the form is drawn anew: its own
  // data attributes within its question or section.
  function selector(el) {
    if (el.id) return "#" + CSS.escape(el.id);
    var own = [].filter.call(el.attributes, function (x) { return /^data-/.test(x.name); }).map(function (x) {
      return "[" + x.name + "=\"" + CSS.escape(x.value) + "\"]";
    }).join("");
    var box = el.parentElement && el.parentElement.closest("[data-q],[data-sec]"), pre = "#editor ";
    if (box) {
      var k = box.hasAttribute("data-q") ? "data-q" : "data-sec";
      pre = "[" + k + "=\"" + CSS.escape(box.getAttribute(k)) + "\"] ";
    }
    return pre + el.tagName.toLowerCase() + own;
  }

  // A save without an answer is told of and tried again each second; once none has come for
  // WAIT, the program is taken for gone.
  function unanswered(started) {
    if (!failing) {
      failing = started;
      Base.toast(T.saveFailed(T.gone), null, true);
    }
    if (Date.now() - failing >= WAIT) { lost(); return; }
    again = true;
    pause = setTimeout(function () {
      pause = 0;
      next_();
    }, 1000);
  }

  // The program that served this window refused it or went away: nothing more is sent, and the
  // document is kept aside for the next window.
  function lost() {
    if (gone) return;
    gone = true;
    again = false;
    clearTimeout(E.saveTimer);
    E.saveTimer = 0;
    signal();
    Keep.orphan(E.D);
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

  // A change still waiting for its pause, or for the exchange before it, is sent as the window
  // goes away.
  function leave() {
    if (!E.saveTimer && !again) return;
    E.leaving = true;
    save(true);
    E.leaving = false;
  }

  function touch(e) { if (e) e.updated = Date.now(); }

  // Gives the stored document's size in characters, about its size on the wire.
  function size() { return body().size; }

  return { cur: cur, err: err, whole: whole, save: save, leave: leave, touch: touch, size: size,
           begin: begin, onStored: onStored, LIMIT: LIMIT, WARN: WARN };
})();
