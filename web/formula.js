// Formulas typeset on the page: MathJax loaded from the program itself only when a sheet holds a
// formula, each formula's source replaced by its typeset text, and pictures of formulas for Word.
var Formula = (function () {
  "use strict";

  // The typesetter reads TeX with the base and AMS commands only, so nothing can ask it to read
  // a file or open an address (\input, \href and the like are not there), and a formula that
  // does not parse throws instead of drawing an error box.
  //
  // Sheets get MathJax's HTML output: its glyphs are letters of its own fonts, carried under
  // /lib/mathjax/, so a PDF holds them as text that readers find and search. Word gets a picture
  // of the SVG output, which draws glyphs as paths and so looks the same in any program; the two
  // outputs cannot share one window, so the pictures are drawn in a hidden frame of their own.
  var CONFIG = {
    loader: { load: [] },
    startup: { typeset: false },
    // No menu (it offers links out of the program) and no hidden copy of each formula: screen
    // readers get its source from the box around it, and a PDF holds each formula's text once.
    options: { enableMenu: false, enableAssistiveMml: false, menuOptions: { settings: { assistiveMml: false } } },
    tex: { packages: ["base", "ams"], formatError: function (jax, err) { throw err; } },
    chtml: { fontURL: "/lib/mathjax", adaptiveCSS: true },
    svg: { fontCache: "none" }
  };
  var SRC = { chtml: "/lib/tex-chtml.js", svg: "/lib/tex-svg.js" };
  var STYLE_ID = "mjx-sheet";
  // The loading typesetter of each window, so that two sheets drawn at once load it once.
  var loads = new WeakMap();

  // Gives a promise of the typesetter in window win, loading it the first time: out is "chtml"
  // (the default) or "svg".
  function load(win, out) {
    out = out || "chtml";
    var fn = out === "svg" ? "tex2svg" : "tex2chtml";
    if (win.MathJax && win.MathJax[fn]) return Promise.resolve(win.MathJax);
    if (loads.has(win)) return loads.get(win);
    var c = { loader: CONFIG.loader, startup: CONFIG.startup, options: CONFIG.options, tex: CONFIG.tex };
    c[out] = CONFIG[out];
    // Made in win's own realm: MathJax takes for settings only objects made by its own Object.
    win.MathJax = win.JSON.parse(JSON.stringify(c));
    win.MathJax.tex.formatError = CONFIG.tex.formatError;
    var p = new Promise(function (ok, fail) {
      var s = win.document.createElement("script");
      s.src = SRC[out];
      s.async = true;
      s.onload = function () { win.MathJax.startup.promise.then(function () { ok(win.MathJax); }, fail); };
      s.onerror = function () { fail(new Error("typesetter")); };
      win.document.head.appendChild(s);
    });
    loads.set(win, p);
    p.catch(function () { loads.delete(win); });
    return p;
  }

  // Gives the formulas of doc still waiting for their typesetting.
  function pending(doc) {
    return doc.querySelectorAll ? doc.querySelectorAll(".fx[data-tex]:not(.done)") : [];
  }

  // Gives the text of the typesetter's stylesheet for what it has set so far. It grows with each
  // new character, and lives in the typesetter's own window, which need not be doc's.
  function sheetText(MJ, win) {
    var s = MJ.chtmlStylesheet();
    if (!s.parentNode) win.document.head.appendChild(s);
    if (!s.sheet) return s.textContent;
    return Array.prototype.map.call(s.sheet.cssRules, function (r) { return r.cssText; }).join("\n");
  }

  // Takes the links out of a typeset formula, keeping what they hold: \ref and \eqref make
  // one to a label, and a sheet has no place to go.
  function unlink(node) {
    Array.prototype.forEach.call(node.querySelectorAll("a"), function (a) {
      while (a.firstChild) a.parentNode.insertBefore(a.firstChild, a);
      a.parentNode.removeChild(a);
    });
  }

  // Gives the first box around el that is not inline: the width a formula has to fit in.
  function box(el) {
    var win = el.ownerDocument.defaultView;
    for (var p = el.parentElement; p; p = p.parentElement) {
      if (win.getComputedStyle(p).display !== "inline") return p;
    }
    return null;
  }

  // Shrinks each typeset formula of list that is wider than the line it stands in, so a long one
  // never runs past its column or the page: it keeps every glyph, only smaller. The room is
  // measured with the formulas out of the way, since a box may have grown to hold one, and a
  // formula shrunk before (in a layout since changed) is fitted again from its own width.
  function fit(list) {
    var boxes = list.map(box);
    list.forEach(function (el) { el.style.display = "none"; });
    var room = boxes.map(function (b) { return b ? b.clientWidth : 0; });
    list.forEach(function (el) { el.style.display = ""; });
    var zooms = list.map(function (el, i) {
      var z = parseFloat(el.style.zoom) || 1, w = el.getBoundingClientRect().width / z;
      return room[i] > 0 && w > room[i] ? Math.max(0.01, Math.floor(room[i] / w * 1000) / 1000) : 1;
    });
    list.forEach(function (el, i) { el.style.zoom = zooms[i] < 1 ? zooms[i] : ""; });
  }

  // Fits every typeset formula of doc to its line again, once the page has laid its sheets out
  // anew (the print page cuts them into pages of the paper's width).
  function refit(doc) {
    fit([].slice.call(doc.querySelectorAll(".fx.done:not(.src)")));
  }

  // Typesets every formula of doc with the typesetter of window win; one that does not parse
  // keeps its source, marked bad when mark is set (red in the editor's preview, plain on
  // paper). Gives a promise that settles once all are set and the fonts they use have loaded,
  // or at once when there are none.
  function typeset(doc, win, mark) {
    if (!pending(doc).length) return Promise.resolve(0);
    return load(win).then(function (MJ) {
      var list = pending(doc), n = 0, set = [];
      for (var i = 0; i < list.length; i++) {
        var el = list[i];
        try {
          var node = MJ.tex2chtml(el.getAttribute("data-tex"), { display: false });
          unlink(node);
          el.textContent = "";
          el.appendChild(doc === win.document ? node : doc.importNode(node, true));
          el.classList.add("done");
          el.setAttribute("role", "math");
          el.setAttribute("aria-label", el.getAttribute("data-tex"));
          set.push(el);
          n++;
        } catch (x) {
          // Its source, which may be long, wraps like words.
          el.classList.add("done", "src");
          if (mark) el.classList.add("bad");
        }
      }
      if (!n) return 0;
      var css = sheetText(MJ, win);
      if (doc !== win.document) {
        var st = doc.getElementById(STYLE_ID);
        if (!st) {
          st = doc.createElement("style");
          st.id = STYLE_ID;
          doc.head.appendChild(st);
        }
        st.textContent = css;
      }
      // Laying the formulas out asks for their fonts. A glyph's width is its font's, so they are
      // measured once the fonts are in, as is a sheet before it is cut into pages or printed.
      void doc.body.offsetWidth;
      return (doc.fonts ? doc.fonts.ready : Promise.resolve()).then(function () {
        fit(set.filter(function (el) { return el.isConnected; }));
        return n;
      });
    }, function () { return 0; });
  }

  // Gives the window of a hidden frame in win where the SVG output lives.
  function svgWindow(win) {
    var f = win.document.getElementById("formula-svg");
    if (!f) {
      f = win.document.createElement("iframe");
      f.id = "formula-svg";
      f.hidden = true;
      f.setAttribute("aria-hidden", "true");
      f.tabIndex = -1;
      win.document.body.appendChild(f);
    }
    return f.contentWindow;
  }

  // Gives a promise of a picture of formula src for Word: a PNG data URI drawn at print
  // resolution, and its size in points at 12-point type; null when it does not parse.
  function picture(win, src) {
    var fw = svgWindow(win);
    return load(fw, "svg").then(function (MJ) {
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

  // Gives the markup of text t of question Q for a list on the page (the bank, the import
  // review): in a rich one its bold, underline and formulas, which typeset() then sets; any
  // other as typed. Line breaks are kept.
  function html(Q, t) {
    var R = typeof Rich !== "undefined" ? Rich : typeof require === "function" ? require("./rich.js") : null;
    var escape = (typeof Core !== "undefined" ? Core : require("./core.js")).esc;
    var text = function (x) { return escape(x).replace(/\n/g, "<br>"); };
    t = String(t == null ? "" : t);
    if (!Q || !Q.rich || !R) return text(t);
    return R.html(t, { text: text, bad: escape,
      tex: function (src) { return "<span class=\"fx\" data-tex=\"" + escape(src) + "\">" + escape(src) + "</span>"; } });
  }

  return { CONFIG: CONFIG, load: load, typeset: typeset, refit: refit, picture: picture, pictures: pictures, html: html };
})();
if (typeof module !== "undefined") module.exports = Formula;
