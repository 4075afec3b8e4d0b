// The reading of a class's files for the grading screen (page only): images read by a pool of
// workers, the pages of PDFs drawn one after another while the pages before are read, each
// reading kept in the session in the order the files were given, with the images the review
// shows; each bad file gets its message, and a sheet refused for its code can be read again as a
// version and page the teacher names.
/* global Grade, Texts */
(function (I) {
  "use strict";

  var G = typeof Grade !== "undefined" ? Grade : require("./grade.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var message = I._.message;

  // The screen's state, asked for at each use: opening another exam's screen replaces it.
  function st() { return I.state(); }

  var pdfLib = null;

  // Gives the pool of readers: as many workers as the machine has cores less one, the page keeping
  // the last, and never fewer than one. Twice as many readings may wait as there are workers, so
  // that none stands idle between two and a long PDF is not drawn far ahead of its reading.
  function pool() {
    var S = st();
    if (!S.workers) {
      var n = Math.max(1, ((typeof navigator !== "undefined" && navigator.hardwareConcurrency) || 2) - 1);
      S.workers = [];
      S.waiting = {};
      S.viewFor = {};
      S.next = 1;
      S.free = 2 * n;
      S.queue = [];
      S.seq = 0;
      S.applied = 0;
      S.ready = {};
      S.refused = {};
      S.notes = S.notes || {};
      S.older = [];
      for (var i = 0; i < n; i++) {
        var w = new Worker("/lib/gradework.js");
        w.jobs = 0;
        w.onmessage = answer(w);
        S.workers.push(w);
      }
    }
    return S.workers;
  }

  function answer(w) {
    return function (ev) {
      var d = ev.data, S = st();
      if (d.up) { S.up = (S.up || 0) + 1; return; }
      if (d.view) { var to = S.viewFor[d.id]; delete S.viewFor[d.id]; if (to) to(d.view); return; }
      var job = S.waiting[d.id];
      delete S.waiting[d.id];
      w.jobs--;
      release();
      if (job) job(d.result, d.id);
    };
  }

  function slot() {
    return new Promise(function (resolve) {
      if (st().free > 0) { st().free--; resolve(); } else st().queue.push(resolve);
    });
  }

  function release() {
    var next = st().queue.shift();
    if (next) next(); else st().free++;
  }

  // Gives the reading of one image (a blob, or pixels of a PDF page) by the least busy worker,
  // once a place in the pool is free.
  function readOne(msg) {
    var ws = pool();
    return slot().then(function () {
      var w = ws.reduce(function (a, b) { return b.jobs < a.jobs ? b : a; }), id = st().next++;
      w.jobs++;
      return new Promise(function (resolve) {
        st().waiting[id] = function (r) { r.job = id; resolve(r); };
        msg.id = id;
        msg.exam = st().e;
        w.postMessage(msg);
      });
    });
  }

  // Gives a place in the order the session takes readings in: the files as given, a PDF's pages
  // in their order. fill(place, fn) hands over what to do there; the places are done in order.
  function place() { pool(); return st().seq++; }
  function fill(k, fn) {
    var S = st();
    S.ready[k] = fn;
    while (Object.prototype.hasOwnProperty.call(S.ready, S.applied)) {
      var f = S.ready[S.applied];
      delete S.ready[S.applied];
      S.applied++;
      f();
      S.done++;
      progress();
    }
  }

  function progress() {
    var S = st(), p = document.getElementById("grProg");
    if (p) p.textContent = !S.pages ? "" : S.done < S.pages ? T.gradeReading + " " + S.done + " " + T.gradeOf + " " + S.pages : T.gradeFinished;
    if (S.done >= S.pages) I._.settle();
  }

  // Reads the files: images at once, as the pool takes them, a PDF's pages as they are drawn,
  // and a PDF holds back the files after it until its pages are all drawn, so that every reading
  // keeps the place of its file. Each bad file gets its message and the others go on.
  function addFiles(files) {
    var chain = Promise.resolve();
    st().pages += files.length;
    pool();
    files.forEach(function (f) {
      chain = chain.then(function () {
        var isPdf = /\.pdf$/i.test(f.name) || f.type === "application/pdf";
        if (isPdf) {
          var k = place();
          return readPdf(f, k).catch(function () { fill(k, function () { message(f.name, G.MSG.image); }); });
        }
        var at = place(), msg = { blob: f };
        readOne(msg).then(function (r) { fill(at, function () { took(f.name, r, msg); }); },
          function () { fill(at, function () { message(f.name, G.MSG.image); }); });
        return null;
      });
    });
    return chain;
  }

  // Keeps one reading: into the session when it read, aside for the teacher when its sheet was
  // printed before its key was mended, else its message. msg is what was read, kept for a sheet
  // the teacher may name by hand.
  function took(name, r, msg) {
    if (r.ms >= 0) { st().times.push(r.ms); st().steps.push(r.steps); }
    if (!r.ok) { refuse({ name: name, r: r, msg: msg }, r.error); return; }
    var item = { name: name, r: r, msg: msg, view: null };
    st().viewFor[r.job] = function (blob) {
      if (item.put) item.put(blob); else item.view = blob;
    };
    if (r.stale) { I._.older(item, keep, refuse); return; }
    keep(item);
  }

  function keep(item) {
    var r = item.r, sh = I.add(st().s, item.name, r), key = sh.id + "/" + r.page;
    item.put = function (blob) {
      st().views[key] = { url: URL.createObjectURL(blob), w: r.work.w, h: r.work.h, H: r.H };
      if (st().s.sheets[st().cur] === sh) I._.grew(sh);
    };
    if (item.view) item.put(item.view);
    // The crops become images only when their sheet is reviewed: encoding them costs the page's
    // thread more than the rest of a reading, and most sheets of a class are never opened.
    var crops = st().crops = st().crops || {};
    if (r.page === 0 && r.name) crops[sh.id + "/name"] = r.name;
    for (var q in r.boxes || {}) if (Object.prototype.hasOwnProperty.call(r.boxes, q)) crops[sh.id + "/box/" + q] = r.boxes[q];
    if (r.printed) I._.mended(r.version, r.printed);
    I._.grew(sh);
  }

  // Shows why a sheet was not read; one refused for its code keeps what was read, so that the
  // teacher can name its version and page and have it read as that.
  function refuse(item, why) {
    var hand = !!(item.r && (item.r.hand || item.r.stale) && item.msg), id = "";
    if (hand) {
      id = String(st().next++);
      st().refused[id] = item;
    }
    var box = document.getElementById("grMsgs"), tmp = document.createElement("div");
    if (!box) return;
    tmp.innerHTML = I._.refusedHTML(id, item.name, why, hand);
    box.appendChild(tmp.firstChild);
  }

  // Reads a refused sheet again as the version and page the teacher named: by = { version, page }.
  function readByHand(id, by) {
    var item = st().refused[id];
    if (!item) return Promise.resolve();
    delete st().refused[id];
    var line = document.querySelector("[data-refused=\"" + id + "\"]");
    if (line) line.remove();
    var msg = { blob: item.msg.blob, pixels: item.msg.pixels, by: by };
    st().pages++;
    var at = place();
    return readOne(msg).then(function (r) { fill(at, function () { took(item.name, r, msg); }); });
  }

  // Makes the images of sheet sh's crops that are not made yet, before its review is drawn.
  function cropsOf(sh) {
    var crops = st().crops || {};
    if (!sh) return;
    for (var k in crops) {
      if (!Object.prototype.hasOwnProperty.call(crops, k) || k.indexOf(sh.id + "/") !== 0) continue;
      st().views[k] = nameURL(crops[k]);
      delete crops[k];
    }
  }

  function nameURL(n) {
    var cv = document.createElement("canvas");
    cv.width = n.width;
    cv.height = n.height;
    var cx = cv.getContext("2d"), img = cx.createImageData(n.width, n.height);
    for (var i = 0; i < n.data.length; i++) {
      img.data[4 * i] = img.data[4 * i + 1] = img.data[4 * i + 2] = n.data[i];
      img.data[4 * i + 3] = 255;
    }
    cx.putImageData(img, 0, 0);
    return cv.toDataURL("image/png");
  }

  // Draws a PDF's pages in order, each sent to the pool as soon as it is drawn, so that the next
  // pages are drawn while the ones before are read; the page count grows by the PDF's pages so
  // that the progress tells the whole. first is the file's own place in the order, taken by its
  // first page.
  function readPdf(f, first) {
    var load = pdfLib ? Promise.resolve(pdfLib) : import("/lib/pdf.min.mjs").then(function (m) {
      m.GlobalWorkerOptions.workerSrc = "/lib/pdf.worker.min.mjs";
      pdfLib = m;
      return m;
    });
    return Promise.all([load, f.arrayBuffer()]).then(function (x) {
      return x[0].getDocument({ data: new Uint8Array(x[1]), isEvalSupported: false }).promise;
    }).then(function (doc) {
      st().pages += doc.numPages - 1;
      // Two pages are drawn at a time: while one is painted here, pdfjs's own worker takes the
      // next one apart; each page keeps its place, taken in page order.
      var next = 1, live = 0;
      return new Promise(function (done) {
        function pump() {
          while (live < DRAWING && next <= doc.numPages) {
            var n = next++, at = n === 1 ? first : place();
            live++;
            drawPage(doc, n, at, f.name + " · " + n).then(function () {
              live--;
              if (next > doc.numPages && !live) done(); else pump();
            });
          }
        }
        pump();
      }).then(function () { return doc.destroy(); });
    });
  }

  var DRAWING = 2;

  // Draws page n of a PDF and hands it to the pool, not waiting for its reading; at is its place.
  function drawPage(doc, n, at, name) {
    return doc.getPage(n).then(function (page) {
      // About 4.4 pixels a millimetre: plenty for the bubbles, and drawing the page
      // is most of the time a scanned page takes.
      var vp0 = page.getViewport({ scale: 1 }), k = 1300 / Math.max(vp0.width, vp0.height);
      var vp = page.getViewport({ scale: k }), cv = document.createElement("canvas");
      cv.width = Math.round(vp.width);
      cv.height = Math.round(vp.height);
      var cx = cv.getContext("2d", { willReadFrequently: true });
      return page.render({ canvasContext: cx, viewport: vp }).promise.then(function () {
        var msg = { pixels: cx.getImageData(0, 0, cv.width, cv.height) };
        page.cleanup();
        readOne(msg).then(function (r) { fill(at, function () { took(name, r, msg); }); },
          function () { fill(at, function () { message(name, G.MSG.image); }); });
      });
    }).catch(function () { fill(at, function () { message(name, G.MSG.image); }); });
  }

  Object.assign(I, { addFiles: addFiles, readByHand: readByHand });
  I._.cropsOf = cropsOf;
  // The workers start with the screen, so that the first file chosen does not wait for them.
  I._.warm = pool;
})(typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js"));
