// The graph dialog of a question card: the teacher fills in functions, ranges, points and
// intervals in ordinary notation, and the graph drawn from them becomes the question's picture,
// its description kept beside it so that it can be edited and drawn again.
var GraphDialog = (function () {
  "use strict";
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var E = typeof Editor !== "undefined" ? Editor : null, $ = typeof Base !== "undefined" ? Base.$ : null;
  var ID = "gfDlg";

  // ---------- reading the form (pure) ----------

  var NUM = "[-+\u2212]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)";
  // A point of the grid, "(2,0) A" or "2,0 A", and of a number line, "3 A" or "(3) A".
  var PAIR = new RegExp("^(?:\\(\\s*(" + NUM + ")\\s*[,;]\\s*(" + NUM + ")\\s*\\)|(" + NUM + ")\\s*[,;]\\s*(" + NUM + ")(?=\\s|$))\\s*(.*)$");
  var ONE = new RegExp("^(?:\\(\\s*(" + NUM + ")\\s*\\)|(" + NUM + ")(?=\\s|$))\\s*(.*)$");
  var INF = "[-+\u2212]?(?:\u221E|inf)";
  var SPAN = new RegExp("^([\\[(])\\s*(" + NUM + "|" + INF + ")\\s*[,;]\\s*(" + NUM + "|" + INF + ")\\s*([\\])])$", "i");

  function number(s) {
    return Number(String(s).replace("\u2212", "-"));
  }

  function lines(s) {
    return String(s || "").split(/\n/).map(function (l) { return l.trim(); }).filter(Boolean);
  }

  // Gives the description that the form's values f describe, or { error } with the user's
  // message for the first line that cannot be read. Points are "(2,0) A" on a grid and "3 A" on a
  // number line; intervals are written as in class, "[2,5)" or "(-∞,3]".
  function read(f) {
    var line = f.kind === "line", g = { kind: line ? "line" : "plane", x: [number(f.x0), number(f.x1)], pts: [] };
    if (!(f.x0 !== "" && f.x1 !== "" && isFinite(g.x[0]) && isFinite(g.x[1]) && g.x[0] < g.x[1])) return { error: T.graphBadRange };
    if (!line) {
      g.y = [number(f.y0), number(f.y1)];
      if (!(f.y0 !== "" && f.y1 !== "" && isFinite(g.y[0]) && isFinite(g.y[1]) && g.y[0] < g.y[1])) return { error: T.graphBadRange };
      g.grid = !!f.grid;
      g.xl = f.xl;
      g.yl = f.yl;
      g.fns = lines(f.fns).map(function (t) { return { f: t }; });
    }
    var ps = lines(f.pts);
    for (var i = 0; i < ps.length; i++) {
      var m = (line ? ONE : PAIR).exec(ps[i]), p;
      if (!m || /[()]/.test(m[line ? 3 : 5])) return { error: T.graphBadPoint(ps[i]) };
      if (line) p = { x: number(m[1] !== undefined ? m[1] : m[2]), label: m[3] };
      else p = m[1] !== undefined ? { x: number(m[1]), y: number(m[2]), label: m[5] } : { x: number(m[3]), y: number(m[4]), label: m[5] };
      g.pts.push(p);
    }
    if (line) {
      g.spans = [];
      var ss = lines(f.spans);
      for (i = 0; i < ss.length; i++) {
        var s = SPAN.exec(ss[i].replace(/\s+/g, ""));
        if (!s) return { error: T.graphBadSpan(ss[i]) };
        var a = /\u221E|inf/i.test(s[2]) ? null : number(s[2]), b = /\u221E|inf/i.test(s[3]) ? null : number(s[3]);
        if (a !== null && b !== null && a > b) return { error: T.graphBadSpan(ss[i]) };
        g.spans.push({ from: a, to: b, open: [s[1] === "(", s[4] === ")"] });
      }
    }
    return g;
  }

  // Gives the form's values for clean description g: what read() reads back to the same one.
  function values(g) {
    var n = String;
    var f = { kind: g.kind, x0: n(g.x[0]), x1: n(g.x[1]), y0: "-5", y1: "5", grid: true, xl: "x", yl: "y", fns: "", pts: "", spans: "" };
    if (g.kind === "plane") {
      f.y0 = n(g.y[0]); f.y1 = n(g.y[1]); f.grid = g.grid; f.xl = g.xl; f.yl = g.yl;
      f.fns = g.fns.map(function (x) { return x.f; }).join("\n");
      f.pts = g.pts.map(function (p) { return ("(" + n(p.x) + "," + n(p.y) + ") " + p.label).trim(); }).join("\n");
    } else {
      f.pts = g.pts.map(function (p) { return (n(p.x) + " " + p.label).trim(); }).join("\n");
      f.spans = g.spans.map(function (s) {
        return (s.open[0] || s.from === null ? "(" : "[") + (s.from === null ? "-\u221E" : n(s.from)) + "," +
          (s.to === null ? "\u221E" : n(s.to)) + (s.open[1] || s.to === null ? ")" : "]");
      }).join("\n");
    }
    return f;
  }

  // ---------- the dialog ----------

  var FIELDS = { x0: "gfX0", x1: "gfX1", y0: "gfY0", y1: "gfY1", xl: "gfXl", yl: "gfYl", fns: "gfFns", pts: "gfPts", spans: "gfSpans" };
  var lib = null;

  // Gives a promise of the graph drawer, sent by the program the first time a graph is drawn.
  function load() {
    if (typeof Graph !== "undefined") return Promise.resolve(Graph);
    if (lib) return lib;
    lib = new Promise(function (ok, fail) {
      var s = document.createElement("script");
      s.src = "/lib/graph.js";
      s.onload = function () { ok(Graph); };
      s.onerror = function () { fail(new Error(T.graphNoLib)); };
      document.head.appendChild(s);
    });
    lib.catch(function () { lib = null; });
    return lib;
  }

  function form() {
    var f = { kind: $("gfLine").checked ? "line" : "plane", grid: $("gfGrid").checked };
    for (var k in FIELDS) f[k] = $(FIELDS[k]).value.trim();
    return f;
  }

  function fill(f) {
    $("gfLine").checked = f.kind === "line";
    $("gfPlane").checked = f.kind !== "line";
    $("gfGrid").checked = f.grid;
    for (var k in FIELDS) $(FIELDS[k]).value = f[k];
    kind();
  }

  // Shows the fields of the kind of graph chosen.
  function kind() {
    var line = $("gfLine").checked;
    Array.prototype.forEach.call($(ID).querySelectorAll("[data-gf]"), function (el) {
      el.hidden = el.getAttribute("data-gf") !== (line ? "line" : "plane");
    });
  }

  function say(t) {
    $("gfErr").textContent = t;
    $("gfErr").hidden = !t;
  }

  // Opens the dialog for question Q of exam e, on its graph's description when it has one.
  function open(e, Q) {
    E.graphFor = { e: e.id, q: Q.id };
    var blank = { kind: "plane", x: [-5, 5], y: [-5, 5], grid: true, xl: "x", yl: "y", fns: [], pts: [] };
    fill(values(Q.graph || blank));
    say("");
    Base.open(ID, $(Q.graph && Q.graph.kind === "line" ? "gfLine" : "gfFns"));
  }

  // Draws the graph of the form and makes it the question's picture; a description that cannot
  // be read or drawn leaves the question as it was and says why.
  function go() {
    var e = Doc.cur(), at = E.graphFor, Q = e && at && at.e === e.id ? Core.byId(e.questions, at.q) : null;
    if (!Q) { Base.close(ID); return; }
    var g = read(form());
    if (g.error) { say(g.error); return; }
    say("");
    $("gfGo").disabled = true;
    load().then(function (G) { return G.draw(g); }).then(function (got) {
      $("gfGo").disabled = false;
      if (Doc.cur() !== e || Core.byId(e.questions, Q.id) !== Q) { Base.close(ID); return; }
      if (Doc.size() - (Q.img || "").length + got.img.length > Doc.LIMIT) { say(T.noRoomForPicture); return; }
      Base.close(ID);
      put(e, Q, got.img, got.graph);
    }, function (err) {
      $("gfGo").disabled = false;
      say(err.message);
    });
  }

  // Makes picture img, drawn from description g, question Q's picture, as one step; the
  // description stays its last member, as the stored question keeps it.
  function put(e, Q, img, g) {
    var s = Steps.act(Steps.inExam(e, [Steps.qPath(e, Q)]), function () {
      var ck = Q.check;
      delete Q.check;
      delete Q.graph;
      Q.img = img;
      if (ck) Q.check = ck;
      Q.graph = g;
      Doc.touch(e);
    }, "[data-q=\"" + CSS.escape(Q.id) + "\"] [data-graph]");
    if (!s) return;
    Doc.save();
    var c = document.querySelector("[data-q=\"" + CSS.escape(Q.id) + "\"]");
    if (c) {
      var n = Form.replaceCard(c, e, e.questions.indexOf(Q));
      n.querySelector("[data-graph]").focus();
    }
    Preview.sched();
  }

  function start() {
    $("editor").addEventListener("click", function (ev) {
      var b = ev.target.closest && ev.target.closest("button[data-graph]"), e = Doc.cur();
      var c = b && b.closest("[data-q]"), Q = c && e && Core.byId(e.questions, c.getAttribute("data-q"));
      if (Q) open(e, Q);
    });
    $("gfGo").addEventListener("click", go);
    $("gfPlane").addEventListener("change", kind);
    $("gfLine").addEventListener("change", kind);
  }

  return { read: read, values: values, start: start };
})();
if (typeof module !== "undefined") module.exports = GraphDialog;
