// Formulas typeset on the page: MathJax loaded from the program itself only when a sheet holds a
// formula, each formula's source replaced by its drawing, and pictures of formulas for Word.
var Formula = (function () {
  "use strict";

  // The typesetter reads TeX with the base and AMS commands only, so nothing can ask it to read
  // a file or open an address (\input, \href and the like are not there), and a formula that
  // does not parse throws instead of drawing an error box.
  var CONFIG = {
    loader: { load: [] },
    startup: { typeset: false },
    tex: { packages: ["base", "ams"], formatError: function (jax, err) { throw err; } },
    svg: { fontCache: "none" }
  };
  var SRC = "/lib/tex-svg.js";
  var loading = null;

  // Gives a promise of the typesetter in window win, loading it the first time.
  function load(win) {
    if (win.MathJax && win.MathJax.tex2svg) return Promise.resolve(win.MathJax);
    if (loading && loading.win === win) return loading.p;
    win.MathJax = JSON.parse(JSON.stringify(CONFIG));
    win.MathJax.tex.formatError = CONFIG.tex.formatError;
    var p = new Promise(function (ok, fail) {
      var s = win.document.createElement("script");
      s.src = SRC;
      s.async = true;
      s.onload = function () { win.MathJax.startup.promise.then(function () { ok(win.MathJax); }, fail); };
      s.onerror = function () { fail(new Error("typesetter")); };
      win.document.head.appendChild(s);
    });
    loading = { win: win, p: p };
    return p;
  }

  // Gives the formulas of doc still waiting for their drawing.
  function pending(doc) {
    return doc.querySelectorAll ? doc.querySelectorAll(".fx[data-tex]:not(.done)") : [];
  }

  // Draws every formula of doc with the typesetter of window win; one that does not parse keeps
  // its source, marked bad when mark is set (red in the editor's preview, plain on paper).
  // Gives a promise that settles when all are drawn, or at once when there are none.
  function typeset(doc, win, mark) {
    if (!pending(doc).length) return Promise.resolve(0);
    return load(win).then(function (MJ) {
      var list = pending(doc), n = 0;
      for (var i = 0; i < list.length; i++) {
        var el = list[i];
        try {
          var out = MJ.tex2svg(el.getAttribute("data-tex"), { display: false });
          var svg = out.querySelector("svg");
          if (!svg) throw new Error("no drawing");
          el.textContent = "";
          el.appendChild(doc.importNode ? doc.importNode(svg, true) : svg);
          el.classList.add("done");
          n++;
        } catch (x) {
          el.classList.add("done");
          if (mark) el.classList.add("bad");
        }
      }
      return n;
    }, function () { return 0; });
  }

  // Gives a promise of a picture of formula src for Word: a PNG data URI drawn at print
  // resolution, and its size in points at 12-point type; null when it does not parse.
  function picture(win, src) {
    return load(win).then(function (MJ) {
      var svg;
      try { svg = MJ.tex2svg(src, { display: false }).querySelector("svg"); } catch (x) { return null; }
      if (!svg) return null;
      // MathJax sizes its drawing in ex; at 12 points an ex is about 6 points.
      var ex = function (a) { return parseFloat(svg.getAttribute(a)) || 1; };
      var w = Math.max(1, ex("width") * 6), h = Math.max(1, ex("height") * 6), scale = 300 / 72;
      svg.setAttribute("width", Math.round(w * scale));
      svg.setAttribute("height", Math.round(h * scale));
      var text = new win.XMLSerializer().serializeToString(svg);
      return new Promise(function (ok) {
        var img = new win.Image();
        img.onload = function () {
          var c = win.document.createElement("canvas");
          c.width = Math.round(w * scale);
          c.height = Math.round(h * scale);
          c.getContext("2d").drawImage(img, 0, 0, c.width, c.height);
          ok({ img: c.toDataURL("image/png"), w: Math.round(w), h: Math.round(h) });
        };
        img.onerror = function () { ok(null); };
        img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(text);
      });
    }, function () { return null; });
  }

  // Gives a promise that settles once every picture of doc has loaded (or failed), so that
  // what measures the sheets measures them with their pictures.
  function pictures(doc) {
    var imgs = doc.querySelectorAll ? doc.querySelectorAll("img") : [], all = [];
    // Loaded is enough for their size; waiting for a decode can stall a page printed headless.
    Array.prototype.forEach.call(imgs, function (img) {
      if (img.complete) return;
      all.push(new Promise(function (ok) {
        img.addEventListener("load", ok, { once: true });
        img.addEventListener("error", ok, { once: true });
      }));
    });
    return Promise.all(all);
  }

  return { CONFIG: CONFIG, load: load, typeset: typeset, picture: picture, pictures: pictures };
})();
if (typeof module !== "undefined") module.exports = Formula;
