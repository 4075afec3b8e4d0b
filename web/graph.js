// Graphs a teacher describes instead of drawing: functions of x typed in ordinary notation, a
// coordinate grid with marked points, or a number line with marked points and intervals, cleaned
// like every stored member and drawn to a PNG picture at print resolution. The cleaning and the
// reading of functions need no page, so Node's test runner loads this very file.
var Graph = (function () {
  "use strict";

  // ---------- limits and texts ----------

  // The description's limits and cleaning are Core's, since the stored question is cleaned there.
  var K = typeof Core !== "undefined" && Core.cleanGraph ? Core : require("./core.js");
  var LIMITS = K.GRAPH_LIMITS, clean = K.cleanGraph;
  var TEXTS = {
    noPlot: "לא הצלחנו לשרטט את הפונקציה",
    tooMuch: "הגרף גדול מדי: אפשר עד " + LIMITS.fns + " פונקציות, " + LIMITS.pts + " נקודות ו-" + LIMITS.spans + " קטעים."
  };

  // The picture: its longest side within the picture rule of the page (1600 px), drawn for a
  // question picture printed at half the column, about 85 mm wide, where 1 mm is MM pixels.
  var WIDTH = 1600;
  // About 250 KB of picture as base64 text, the most a stored picture takes.
  var MAX_CHARS = 340000;
  var MM = WIDTH / 85;
  var INK = "#121a33", GRID = "#d5dae6", POINT = "#c0392b";
  var COLOURS = ["#1f4fbf", "#1e8449", "#8e44ad", "#b9770e", "#117a8b", "#6e2c00"];
  var FONT = "\"Segoe UI\", Arial, \"Noto Sans Hebrew\", sans-serif";

  var HAS = Object.prototype.hasOwnProperty;

  // ---------- reading functions ----------

  // The functions a teacher may call, as the school writes them: log is of base 10, ln natural.
  var FNS = {
    sin: Math.sin, cos: Math.cos, tan: Math.tan, cot: function (a) { return 1 / Math.tan(a); },
    asin: Math.asin, acos: Math.acos, atan: Math.atan, arcsin: Math.asin, arccos: Math.acos, arctan: Math.atan,
    sqrt: Math.sqrt, cbrt: Math.cbrt, abs: Math.abs, exp: Math.exp, ln: Math.log, log: Math.log10,
    floor: Math.floor, ceil: Math.ceil, round: Math.round, sign: Math.sign
  };
  var CONSTS = { pi: Math.PI, e: Math.E };
  var OPS = {
    add: function (a, b) { return a + b; },
    subtract: function (a, b) { return a - b; },
    multiply: function (a, b) { return a * b; },
    divide: function (a, b) { return a / b; },
    pow: pow,
    unaryMinus: function (a) { return -a; },
    unaryPlus: function (a) { return a; }
  };

  // A negative number has a real odd root: x^(1/3) of -8 is -2, as on the board.
  function pow(a, b) {
    var r = Math.pow(a, b);
    if (r === r || a >= 0) return r;
    for (var q = 3; q <= 9; q += 2) {
      var p = Math.round(b * q);
      if (Math.abs(b * q - p) < 1e-9) return (p % 2 ? -1 : 1) * Math.pow(-a, b);
    }
    return NaN;
  }

  // Gives the text of function t as the expression parser reads it: the school's signs made its
  // own (−, ×, ÷, ², √, π, |x|), and a leading "y =" or "f(x) =" taken off.
  function normal(t) {
    t = String(t).replace(/[\u2212\u2013\u2014]/g, "-").replace(/[\u00D7\u00B7\u22C5]/g, "*").replace(/\u00F7/g, "/")
      .replace(/\u00B2/g, "^2").replace(/\u00B3/g, "^3").replace(/\u03C0/g, " pi ").replace(/\u221B/g, "cbrt")
      .replace(/^\s*(?:y|[a-z]\s*\(\s*x\s*\))\s*=/i, "");
    t = t.replace(/\u221A\s*(?=\()/g, "sqrt").replace(/\u221A\s*([0-9.]+|[A-Za-z]+)/g, "sqrt($1)")
      .replace(/cbrt\s*([0-9.]+|[A-Za-z]+)(?!\s*\()/g, "cbrt($1)")
      // "sin x" and "ln 2x" as written on the board; "sin x^2" stays unread rather than guessed.
      .replace(/\b(sin|cos|tan|cot|ln|log)\s*([0-9.]*(?:x|pi)|[0-9.]+)(?![\w(^.])/g, "$1($2)");
    return bars(t);
  }

  // Gives t with each |…| made abs(…): a bar opens where an operand could start, else it closes.
  function bars(t) {
    var out = "", open = 0, prev = "";
    for (var i = 0; i < t.length; i++) {
      var c = t[i];
      if (c === "|") {
        var closes = open > 0 && /[0-9A-Za-z.)!]/.test(prev);
        out += closes ? ")" : "abs(";
        open += closes ? -1 : 1;
        prev = closes ? ")" : "(";
        continue;
      }
      out += c;
      if (!/\s/.test(c)) prev = c;
    }
    return out;
  }

  // Turns a parsed expression into a function of x, refusing all but numbers, x, the constants,
  // the operators and the functions above: nothing the parser reads can reach anything else.
  function build(n) {
    var k, a;
    switch (n.type) {
      case "ConstantNode":
        if (typeof n.value !== "number") throw new Error("value");
        k = n.value;
        return function () { return k; };
      case "SymbolNode":
        if (n.name === "x") return function (x) { return x; };
        if (HAS.call(CONSTS, n.name)) { k = CONSTS[n.name]; return function () { return k; }; }
        throw new Error("name");
      case "ParenthesisNode":
        return build(n.content);
      case "OperatorNode":
        if (!HAS.call(OPS, n.fn) || n.args.length < 1 || n.args.length > 2) throw new Error("operator");
        var op = OPS[n.fn];
        a = n.args.map(build);
        if (a.length === 1) return function (x) { return op(a[0](x)); };
        return function (x) { return op(a[0](x), a[1](x)); };
      case "FunctionNode":
        var name = n.fn && n.fn.type === "SymbolNode" ? n.fn.name : "";
        a = n.args.map(build);
        // "x(x-1)" and "2x(x+1)" are products, as they are read on paper.
        if (name === "x" && a.length === 1) return function (x) { return x * a[0](x); };
        if (name === "log" && a.length === 2) return function (x) { return Math.log(a[0](x)) / Math.log(a[1](x)); };
        if (!HAS.call(FNS, name) || a.length !== 1) throw new Error("function");
        var f = FNS[name];
        return function (x) { return f(a[0](x)); };
      default:
        throw new Error("node");
    }
  }

  // Gives function t (as the teacher typed it) as a function of x, read by the expression parser
  // math (the mathjs library), or null when it cannot be read.
  function compile(t, math) {
    var s = normal(t);
    if (!s.trim() || s.length > 4 * LIMITS.fn) return null;
    try {
      return build(math.parse(s));
    } catch (err) {
      return null;
    }
  }

  // Gives the finite values of f at n + 1 evenly spaced points of [lo, hi], as [x, y] pairs,
  // with null where f is undefined.
  function sample(f, lo, hi, n) {
    var out = [];
    for (var i = 0; i <= n; i++) {
      var x = lo + (hi - lo) * i / n, y;
      try { y = f(x); } catch (err) { y = NaN; }
      out.push(typeof y === "number" && isFinite(y) ? [x, y] : null);
    }
    return out;
  }

  // Gives the message that keeps description g (clean) from being drawn, or "" when it can be:
  // each function must be read and defined somewhere in the range of x.
  function problem(g, math) {
    if (!g) return TEXTS.tooMuch;
    if (g.kind !== "plane") return "";
    for (var i = 0; i < g.fns.length; i++) {
      var f = compile(g.fns[i].f, math);
      if (!f || !sample(f, g.x[0], g.x[1], 400).some(Boolean)) return TEXTS.noPlot;
    }
    return "";
  }

  // ---------- drawing ----------

  // Gives a step of 1, 2 or 5 times a power of ten that cuts a span into about n parts.
  function step(span, n) {
    var raw = span / n, p = Math.pow(10, Math.floor(Math.log10(raw))), m = raw / p;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
  }

  // Gives the ticks of step s within [lo, hi].
  function ticks(lo, hi, s) {
    var out = [];
    for (var k = Math.ceil(lo / s - 1e-9); k * s <= hi + s * 1e-9; k++) out.push(Math.round(k * s * 1e9) / 1e9);
    return out;
  }

  // Gives a number as printed on an axis: no trailing zeros, a true minus sign.
  function numText(v) {
    var s = String(Math.round(v * 1e6) / 1e6);
    return s.replace(/^-/, "\u2212");
  }

  // Gives the size [w, h] in pixels of the picture of g: a number line is a strip; a grid keeps
  // its units square where that leaves a sensible shape, else it is stretched to one.
  function size(g) {
    if (g.kind === "line") return [WIDTH, Math.round(WIDTH * 0.16 + Math.min(g.spans.length, 6) * 0.045 * WIDTH)];
    var r = (g.y[1] - g.y[0]) / (g.x[1] - g.x[0]);
    return [WIDTH, Math.round(WIDTH * Math.min(1, Math.max(0.5, r)))];
  }

  // Gives where the plot of g stands in a picture of size w x h: its margins, and the pixel of a
  // value of x (px) and of y (py) or the rows of a number line. The tests find marks through it.
  function frame(g, w, h) {
    var m = 4.5 * MM, left = m, right = w - m, top = g.kind === "line" ? 0 : m, bottom = h - m;
    var f = { left: left, right: right, top: top, bottom: bottom };
    f.px = function (x) { return left + (x - g.x[0]) / (g.x[1] - g.x[0]) * (right - left); };
    if (g.kind === "plane") f.py = function (y) { return bottom - (y - g.y[0]) / (g.y[1] - g.y[0]) * (bottom - top); };
    else {
      // A number line: the row of the line, and the row of interval i above it.
      f.axis = h - 7 * MM;
      f.level = function (i) { return f.axis - (2.4 + i * 2.4) * MM; };
    }
    return f;
  }

  var HEBREW = /[\u0590-\u05FF]/;

  // Writes text t at (x, y); a Hebrew label is laid out right to left, so its words and its
  // numbers stand in the order it is read.
  function label(c, t, x, y, align, base, px) {
    if (!t) return;
    c.font = "600 " + Math.round(px) + "px " + FONT;
    c.direction = HEBREW.test(t) ? "rtl" : "ltr";
    c.textAlign = align;
    c.textBaseline = base;
    // A white halo keeps a label readable where it crosses the grid or a curve.
    c.lineJoin = "round";
    c.lineWidth = px * 0.22;
    c.strokeStyle = "#fff";
    c.strokeText(t, x, y);
    c.fillStyle = INK;
    c.fillText(t, x, y);
  }

  function arrow(c, x, y, dx, dy, s, colour) {
    c.fillStyle = colour || INK;
    c.beginPath();
    c.moveTo(x, y);
    c.lineTo(x - dx * s - dy * s * 0.5, y - dy * s + dx * s * 0.5);
    c.lineTo(x - dx * s + dy * s * 0.5, y - dy * s - dx * s * 0.5);
    c.closePath();
    c.fill();
  }

  function dot(c, x, y, r, open, colour) {
    c.beginPath();
    c.arc(x, y, r, 0, 2 * Math.PI);
    c.fillStyle = open ? "#fff" : colour;
    c.fill();
    c.lineWidth = r * 0.4;
    c.strokeStyle = colour;
    c.stroke();
  }

  // Draws the coordinate grid of g with fs (the read functions) on context c of w x h.
  function drawPlane(c, g, fs, w, h) {
    var F = frame(g, w, h), i, t;
    var sx = step(g.x[1] - g.x[0], 7), sy = step(g.y[1] - g.y[0], 7);
    var xt = ticks(g.x[0], g.x[1], sx), yt = ticks(g.y[0], g.y[1], sy);
    // The axes stand at zero, or at the edge nearest to it when zero is out of the range.
    var ax = F.py(Math.min(Math.max(0, g.y[0]), g.y[1])), ay = F.px(Math.min(Math.max(0, g.x[0]), g.x[1]));
    if (g.grid) {
      c.strokeStyle = GRID;
      c.lineWidth = 0.13 * MM;
      c.beginPath();
      xt.forEach(function (v) { c.moveTo(F.px(v), F.top); c.lineTo(F.px(v), F.bottom); });
      yt.forEach(function (v) { c.moveTo(F.left, F.py(v)); c.lineTo(F.right, F.py(v)); });
      c.stroke();
    }
    c.strokeStyle = INK;
    c.fillStyle = INK;
    c.lineWidth = 0.3 * MM;
    c.beginPath();
    c.moveTo(F.left - 2 * MM, ax); c.lineTo(F.right + 2.5 * MM, ax);
    c.moveTo(ay, F.bottom + 2 * MM); c.lineTo(ay, F.top - 2.5 * MM);
    // Tick marks.
    xt.forEach(function (v) { c.moveTo(F.px(v), ax - 0.8 * MM); c.lineTo(F.px(v), ax + 0.8 * MM); });
    yt.forEach(function (v) { c.moveTo(ay - 0.8 * MM, F.py(v)); c.lineTo(ay + 0.8 * MM, F.py(v)); });
    c.stroke();
    arrow(c, F.right + 3.5 * MM, ax, 1, 0, 2 * MM);
    arrow(c, ay, F.top - 3.5 * MM, 0, -1, 2 * MM);
    var tp = 2.7 * MM;
    xt.forEach(function (v) { if (Math.abs(F.px(v) - ay) > 1) label(c, numText(v), F.px(v), ax + 1.2 * MM, "center", "top", tp); });
    yt.forEach(function (v) { if (Math.abs(F.py(v) - ax) > 1) label(c, numText(v), ay - 1.4 * MM, F.py(v), "right", "middle", tp); });
    if (g.x[0] < 0 && g.x[1] > 0 && g.y[0] < 0 && g.y[1] > 0) label(c, "0", ay - 1.2 * MM, ax + 1.2 * MM, "right", "top", tp);
    label(c, g.xl, F.right + 1 * MM, ax - 2.2 * MM, "right", "bottom", 3.2 * MM);
    label(c, g.yl, ay + 2.2 * MM, F.top - 3.2 * MM, "left", "middle", 3.2 * MM);

    // The curves, cut where a function is undefined or leaps past the grid (an asymptote).
    c.save();
    c.beginPath();
    c.rect(F.left, F.top, F.right - F.left, F.bottom - F.top);
    c.clip();
    var n = Math.round((F.right - F.left) * 2), span = g.y[1] - g.y[0], ends = [];
    for (i = 0; i < fs.length; i++) {
      var pts = sample(fs[i], g.x[0], g.x[1], n), last = null, end = null;
      c.strokeStyle = COLOURS[i % COLOURS.length];
      c.lineWidth = 0.45 * MM;
      c.lineJoin = "round";
      c.lineCap = "round";
      c.setLineDash(i >= 3 ? [2 * MM, 1.2 * MM] : []);
      c.beginPath();
      for (var k = 0; k < pts.length; k++) {
        var p = pts[k];
        if (!p) { last = null; continue; }
        var y = Math.max(g.y[0] - span, Math.min(g.y[1] + span, p[1]));
        // From past the top to past the bottom in one step is a pole, not a line to draw.
        var jump = last && ((p[1] > g.y[1] && last[1] < g.y[0]) || (p[1] < g.y[0] && last[1] > g.y[1]));
        if (last && !jump) c.lineTo(F.px(p[0]), F.py(y)); else c.moveTo(F.px(p[0]), F.py(y));
        last = p;
        if (p[1] >= g.y[0] && p[1] <= g.y[1]) end = p;
      }
      c.stroke();
      ends.push(end);
    }
    c.restore();
    c.setLineDash([]);
    for (i = 0; i < fs.length; i++) {
      t = g.fns[i].label;
      if (!t || !ends[i]) continue;
      label(c, t, F.px(ends[i][0]) - 1 * MM, F.py(ends[i][1]) - 1.2 * MM, "right", "bottom", 3 * MM);
    }
    g.pts.forEach(function (p) {
      if (p.x < g.x[0] || p.x > g.x[1] || p.y < g.y[0] || p.y > g.y[1]) return;
      var x = F.px(p.x), y = F.py(p.y);
      dot(c, x, y, 0.9 * MM, p.open, POINT);
      label(c, p.label, x + 1.5 * MM, y - 1.3 * MM, "left", "bottom", 3 * MM);
    });
  }

  // Draws the number line of g on context c of w x h: the intervals stand above the line, one
  // level each, so that a union or an intersection can be read off.
  function drawLine(c, g, w, h) {
    var F = frame(g, w, h), ax = F.axis, s = step(g.x[1] - g.x[0], 10), tp = 2.7 * MM;
    c.strokeStyle = INK;
    c.fillStyle = INK;
    c.lineWidth = 0.3 * MM;
    c.beginPath();
    c.moveTo(F.left - 3 * MM, ax); c.lineTo(F.right + 3 * MM, ax);
    ticks(g.x[0], g.x[1], s).forEach(function (v) { c.moveTo(F.px(v), ax - 1 * MM); c.lineTo(F.px(v), ax + 1 * MM); });
    c.stroke();
    arrow(c, F.right + 4 * MM, ax, 1, 0, 2 * MM);
    arrow(c, F.left - 4 * MM, ax, -1, 0, 2 * MM);
    ticks(g.x[0], g.x[1], s).forEach(function (v) { label(c, numText(v), F.px(v), ax + 1.6 * MM, "center", "top", tp); });
    g.spans.forEach(function (sp, i) {
      var y = F.level(i), colour = COLOURS[i % COLOURS.length];
      var a = sp.from === null ? F.left - 3 * MM : F.px(Math.max(g.x[0], sp.from));
      var b = sp.to === null ? F.right + 3 * MM : F.px(Math.min(g.x[1], sp.to));
      c.strokeStyle = colour;
      c.fillStyle = colour;
      c.lineWidth = 0.6 * MM;
      c.beginPath();
      c.moveTo(a, y); c.lineTo(b, y);
      c.stroke();
      if (sp.from === null) arrow(c, a - 1 * MM, y, -1, 0, 1.8 * MM, colour);
      else dot(c, F.px(sp.from), y, 0.8 * MM, sp.open[0], colour);
      if (sp.to === null) arrow(c, b + 1 * MM, y, 1, 0, 1.8 * MM, colour);
      else dot(c, F.px(sp.to), y, 0.8 * MM, sp.open[1], colour);
    });
    g.pts.forEach(function (p) {
      if (p.x < g.x[0] || p.x > g.x[1]) return;
      dot(c, F.px(p.x), ax, 0.9 * MM, p.open, POINT);
      label(c, p.label, F.px(p.x), ax - 1.6 * MM - g.spans.length * 2.4 * MM, "center", "bottom", 3 * MM);
    });
  }

  // Draws description g (clean) on a canvas of its size times scale (1 when not given); fs are
  // its read functions.
  function render(canvas, g, fs, scale) {
    var d = size(g), c = canvas.getContext("2d"), k = scale || 1;
    canvas.width = Math.round(d[0] * k);
    canvas.height = Math.round(d[1] * k);
    c.setTransform(k, 0, 0, k, 0, 0);
    // White ground, as on paper: the picture is stored without transparency.
    c.fillStyle = "#fff";
    c.fillRect(0, 0, d[0], d[1]);
    if (g.kind === "line") drawLine(c, g, d[0], d[1]);
    else drawPlane(c, g, fs, d[0], d[1]);
  }

  // ---------- on the page ----------

  var loading = null;

  // Gives a promise of the expression parser in window win, loaded from the program the first
  // time a graph is drawn.
  function load(win) {
    if (win.math && win.math.parse) return Promise.resolve(win.math);
    if (loading) return loading;
    loading = new Promise(function (ok, fail) {
      var s = win.document.createElement("script");
      s.src = "/lib/math.js";
      s.onload = function () { if (win.math && win.math.parse) ok(win.math); else fail(new Error(TEXTS.noPlot)); };
      s.onerror = function () { fail(new Error(TEXTS.noPlot)); };
      win.document.head.appendChild(s);
    });
    loading.catch(function () { loading = null; });
    return loading;
  }

  // Gives a promise of { img, graph } for description v in window win: the picture as a PNG data
  // URI for the question's img, and the clean description for its graph member. It fails with
  // the user's message when v is beyond the limits or one of its functions cannot be drawn.
  function draw(v, win) {
    win = win || window;
    var g = clean(v);
    if (!g) return Promise.reject(new Error(TEXTS.tooMuch));
    return load(win).then(function (math) {
      var why = problem(g, math);
      if (why) throw new Error(why);
      var fs = g.kind === "plane" ? g.fns.map(function (f) { return compile(f.f, math); }) : [];
      // Many curves make a large PNG: such a picture is drawn smaller until it keeps within the
      // size of a stored picture, as a chosen one is.
      var canvas = win.document.createElement("canvas"), img = "";
      for (var k = 1; k > 0.3; k *= 0.8) {
        render(canvas, g, fs, k);
        img = canvas.toDataURL("image/png");
        if (img.length <= MAX_CHARS) break;
      }
      return { img: img, graph: g };
    });
  }

  return { LIMITS: LIMITS, TEXTS: TEXTS, MAX_CHARS: MAX_CHARS, clean: clean, normal: normal, compile: compile, problem: problem,
    sample: sample, size: size, frame: frame, render: render, load: load, draw: draw, COLOURS: COLOURS, POINT: POINT };
})();
if (typeof module !== "undefined") module.exports = Graph;
