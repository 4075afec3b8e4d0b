// The reading of a class's files for the grading screen (page only): images and the pages of
// PDFs read one after another by the reader in its worker, each reading kept in the session with
// the images the review shows, each bad file given its message while the others go on.
/* global Grade */
(function (I) {
  "use strict";

  var G = typeof Grade !== "undefined" ? Grade : require("./grade.js");
  var message = I._.message, later = I._.later;

  // The screen's state, asked for at each use: opening another exam's screen replaces it.
  function st() { return I.state(); }

  var pdfLib = null;

  function worker() {
    if (!st().worker) {
      st().worker = new Worker("/lib/gradework.js");
      st().worker.onmessage = function (ev) {
        var d = ev.data;
        if (d.view) { var to = st().viewFor[d.id]; delete st().viewFor[d.id]; if (to) to(d.view); return; }
        var job = st().waiting[d.id];
        delete st().waiting[d.id];
        if (job) job(d.result, d.id);
      };
      st().viewFor = {};
      st().waiting = {};
      st().next = 1;
    }
    return st().worker;
  }

  // Gives the reading of one image (a blob, or pixels of a PDF page) through the worker.
  function readOne(msg) {
    var w = worker(), id = st().next++;
    return new Promise(function (resolve) {
      st().waiting[id] = function (r) { r.job = id; resolve(r); };
      msg.id = id;
      msg.exam = st().e;
      w.postMessage(msg);
    });
  }

  // Reads the files one after another; each bad file gets its message and the others go on.
  function addFiles(files) {
    var chain = Promise.resolve();
    st().pages += files.length;
    files.forEach(function (f) {
      chain = chain.then(function () {
        var isPdf = /\.pdf$/i.test(f.name) || f.type === "application/pdf";
        return (isPdf ? readPdf(f) : readOne({ blob: f }).then(function (r) { took(f.name, r); })).catch(function () {
          message(f.name, G.MSG.image);
        }).then(function () { st().done++; later(); });
      });
    });
    return chain;
  }

  // Keeps one reading: into the session when it read, else a message for its file.
  function took(name, r) {
    if (r.ms >= 0) { st().times.push(r.ms); st().steps.push(r.steps); }
    if (!r.ok) { message(name, r.error); return; }
    var sh = I.add(st().s, name, r), key = sh.id + "/" + r.page;
    st().viewFor[r.job] = function (blob) {
      st().views[key] = { url: URL.createObjectURL(blob), w: r.work.w, h: r.work.h, H: r.H };
      if (st().s.sheets[st().cur] === sh) later();
    };
    if (r.page === 0 && r.name) st().views[sh.id + "/name"] = nameURL(r.name);
    for (var q in r.boxes || {}) if (Object.prototype.hasOwnProperty.call(r.boxes, q)) st().views[sh.id + "/box/" + q] = nameURL(r.boxes[q]);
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

  // Renders a PDF's pages one at a time, each a sheet, and reads them in order; the page count
  // grows by the PDF's pages so that the progress tells the whole.
  function readPdf(f) {
    var load = pdfLib ? Promise.resolve(pdfLib) : import("/lib/pdf.min.mjs").then(function (m) {
      m.GlobalWorkerOptions.workerSrc = "/lib/pdf.worker.min.mjs";
      pdfLib = m;
      return m;
    });
    return Promise.all([load, f.arrayBuffer()]).then(function (x) {
      return x[0].getDocument({ data: new Uint8Array(x[1]), isEvalSupported: false }).promise;
    }).then(function (doc) {
      // The file counted one page and its end counts one more done: the pages count themselves.
      st().pages += doc.numPages - 1;
      st().done--;
      var p = Promise.resolve();
      for (var i = 1; i <= doc.numPages; i++) {
        (function (n) {
          p = p.then(function () {
            return doc.getPage(n).then(function (page) {
              // About 4.4 pixels a millimetre: plenty for the bubbles, and drawing the page
              // is most of the time a scanned page takes.
              var vp0 = page.getViewport({ scale: 1 }), k = 1300 / Math.max(vp0.width, vp0.height);
              var vp = page.getViewport({ scale: k }), cv = document.createElement("canvas");
              cv.width = Math.round(vp.width);
              cv.height = Math.round(vp.height);
              var cx = cv.getContext("2d");
              return page.render({ canvasContext: cx, viewport: vp }).promise.then(function () {
                var px = cx.getImageData(0, 0, cv.width, cv.height);
                page.cleanup();
                return readOne({ pixels: px });
              });
            }).then(function (r) { took(f.name + " · " + n, r); }, function () { message(f.name + " · " + n, G.MSG.image); })
              .then(function () { st().done++; later(); });
          });
        })(i);
      }
      return p.then(function () { return doc.destroy(); });
    });
  }

  Object.assign(I, { addFiles: addFiles });
})(typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js"));
