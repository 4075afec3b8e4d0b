// Graph descriptions as the document stores them: the limits of one, and its cleaning, which the
// question's cleaning calls and the graph drawer reuses, so that both keep exactly the same.
var Core = (function (K) {
  "use strict";

  var GRAPH_LIMITS = {
    fns: 6,         // functions on one grid
    pts: 20,        // marked points
    spans: 6,       // intervals of a number line
    range: 10000,   // largest |value| of a range end, a point or an interval end
    fn: 120,        // characters of a function as typed
    label: 30,      // characters of a label
    axis: 12        // characters of an axis label
  };

  var LIMITS = GRAPH_LIMITS;

  function rec(x) {
    return x !== null && typeof x === "object" && !Array.isArray(x) ? x : null;
  }

  // Gives v as a finite number within the range limit, or def.
  function num(v, def) {
    var n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
    if (!isFinite(n)) return def;
    var R = LIMITS.range;
    return Math.round((n < -R ? -R : n > R ? R : n) * 1e6) / 1e6;
  }

  // Gives v as one line of at most max characters, without control characters or direction
  // marks (which could reorder what the picture shows).
  function line(v, max) {
    if (typeof v !== "string") return "";
    return v.replace(/[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g, "").replace(/[\u0000-\u001F\u007F]/g, " ")
      .replace(/\s+/g, " ").trim().slice(0, max).trim();
  }

  // Gives a range [lo, hi] from v, lo below hi, or def.
  function range(v, def) {
    if (!Array.isArray(v) || v.length !== 2) return def.slice();
    var a = num(v[0], NaN), b = num(v[1], NaN);
    if (a !== a || b !== b) return def.slice();
    if (a > b) { var t = a; a = b; b = t; }
    if (b - a < 1e-3) return def.slice();
    return [a, b];
  }

  // Gives the clean description of a graph built from anything, or null when v is no
  // description or holds more than the limits allow: such a one is dropped whole rather than
  // cut, since a graph with some of its functions missing would print a wrong picture.
  function clean(v) {
    v = rec(v);
    if (!v) return null;
    var fns = Array.isArray(v.fns) ? v.fns : [], pts = Array.isArray(v.pts) ? v.pts : [];
    var spans = Array.isArray(v.spans) ? v.spans : [];
    if (fns.length > LIMITS.fns || pts.length > LIMITS.pts || spans.length > LIMITS.spans) return null;
    var kind = v.kind === "line" ? "line" : "plane";
    var g = { kind: kind, x: range(v.x, [-5, 5]) };
    if (kind === "plane") {
      g.y = range(v.y, [-5, 5]);
      g.grid = typeof v.grid === "boolean" ? v.grid : true;
      g.xl = line(v.xl === undefined ? "x" : v.xl, LIMITS.axis);
      g.yl = line(v.yl === undefined ? "y" : v.yl, LIMITS.axis);
      g.fns = [];
      fns.forEach(function (f) {
        f = rec(f) || {};
        var t = line(f.f, LIMITS.fn);
        if (t) g.fns.push({ f: t, label: line(f.label, LIMITS.label) });
      });
    }
    g.pts = [];
    pts.forEach(function (p) {
      p = rec(p) || {};
      var x = num(p.x, NaN), y = kind === "plane" ? num(p.y, NaN) : 0;
      if (x !== x || y !== y) return;
      var c = { x: x };
      if (kind === "plane") c.y = y;
      c.label = line(p.label, LIMITS.label);
      c.open = p.open === true;
      g.pts.push(c);
    });
    if (kind === "line") {
      g.spans = [];
      spans.forEach(function (s) {
        s = rec(s) || {};
        // A missing end is a ray that goes on past the drawn line.
        var a = s.from === null || s.from === undefined ? null : num(s.from, NaN);
        var b = s.to === null || s.to === undefined ? null : num(s.to, NaN);
        if (a !== a || b !== b || (a === null && b === null)) return;
        if (a !== null && b !== null && a > b) { var t = a; a = b; b = t; }
        var o = Array.isArray(s.open) ? s.open : [];
        g.spans.push({ from: a, to: b, open: [o[0] === true, o[1] === true] });
      });
    }
    return g;
  }

  K.GRAPH_LIMITS = GRAPH_LIMITS; K.cleanGraph = clean;
  return K;
})(typeof module !== "undefined" ? require("./lang.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
