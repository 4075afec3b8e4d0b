// The preview beside the form: which sheet it shows, its size, and drawing the open exam's
// printed page into its frame.
var Preview = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$;
  // The redraws done, for anyone watching the page (its tests): data-drawn on the root element
  // counts the sheets handed to the frame (a new frame document then loads, and formulas and
  // pictures come in, by themselves).
  var drawn = 0;

  // The preview's choices: every version (B even for a one-version exam, to see it), the keys,
  // and with a separate answer sheet the sheets and the grading keys.
  function drawSeg(e) {
    var n = Math.max(2, e ? e.versions : 2), list = [], k;
    for (k = 0; k < n; k++) list.push([String(k), n > 2 ? Core.vname(k) : T.version(Core.vname(k)), T.version(Core.vname(k))]);
    list.push(["k", T.keyShort, T.keyShort]);
    if (e && e.sheet) list.push(["s", T.sheetShort, T.sheetLong], ["g", T.gradeShort, T.gradeLong]);
    if (!list.some(function (x) { return x[0] === E.PV; })) E.PV = "0";
    var h = "";
    list.forEach(function (x) {
      h += "<label title=\"" + x[2] + "\"><input type=\"radio\" name=\"pv\" value=\"" + x[0] + "\"" + (x[0] === E.PV ? " checked" : "") +
        (x[1] !== x[2] ? " aria-label=\"" + x[2] + "\"" : "") + "><span>" + x[1] + "</span></label>";
    });
    var seg = $("pvSeg");
    if (seg.innerHTML !== h) { seg.innerHTML = h; seg.style.setProperty("--n", list.length); }
  }

  function sched() {
    clearTimeout(E.pvTimer);
    E.pvTimer = setTimeout(draw, 160);
  }

  // Gives the sheet blocks of a printed body, the credit line staying with the last one.
  function sheets(body) {
    var at = [], i = -1, mark = "<div class=\"pg\"";
    while ((i = body.indexOf(mark, i + 1)) >= 0) at.push(i);
    return at.map(function (s, k) { return body.slice(s, k + 1 < at.length ? at[k + 1] : body.length); });
  }

  function showLook() {
    $("pvFull").setAttribute("aria-pressed", E.look.full ? "true" : "false");
    document.querySelector(".prev").classList.toggle("full", E.look.full);
  }

  function setLook(zoom, full) {
    E.look = { zoom: zoom, full: full };
    View.write(window.localStorage, E.look);
    showLook();
    draw();
  }

  function draw() {
    clearTimeout(E.pvTimer);
    E.pvTimer = 0;
    var f = $("pvf"), e = Doc.cur(), PV = E.PV, look = E.look;
    f.hidden = !e;
    if (!e) { View.clear(f); done(); return; }
    var c = Core.exam(View.light(e)), v = /^\d$/.test(PV) ? +PV : -1;
    if (v >= c.versions) c.versions = v + 1;
    var part = v >= 0 ? "exam" : PV === "k" ? "key" : PV === "s" ? "sheet" : "grade";
    var set = Core.kitParts({ exam: c, parts: [part], sheetCopies: 1 });
    var body = set.body, whole = PV === "s" || PV === "g";
    // The key view shows every version's key, one under the other; a version view its own sheet.
    if (c.versions > 1 && v >= 0) {
      var b = sheets(body);
      if (b.length) body = b[Math.min(v, b.length - 1)];
    }
    var s = View.scale($("pv").clientWidth, look.zoom);
    f.style.transform = s < 1 ? "scale(" + s + ")" : "";
    // The layout box stays 794 px wide; pulling its far edge in keeps the area from overflowing
    // sideways. Over the whole window the sheet stands in the middle.
    var side = look.full ? Math.max(12, ($("pv").clientWidth - 794 * s) / 2) : 12;
    f.style.marginRight = side + "px";
    f.style.marginLeft = (side - 794 * (1 - s)) + "px";
    View.show(f, set.title, set.css, body, whole, s);
    done();
  }

  function done() { document.documentElement.dataset.drawn = String(++drawn); }

  return { drawSeg: drawSeg, sched: sched, draw: draw, showLook: showLook, setLook: setLook };
})();
