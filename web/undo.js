// Undo and redo for the exam document: each step keeps only what one action changed (the values
// at a few places, and the order of a list with the records that left it or joined it), never a
// copy of the whole document, which grows large once questions carry pictures.
var Undo = (function () {
  "use strict";

  // A place in the document is a path of member names and {id: x} segments; an {id} segment
  // names the record of a list by its id, so a step still finds its question after moves.
  function step(doc, seg) {
    if (doc === null || typeof doc !== "object") return undefined;
    if (typeof seg === "object") {
      if (!Array.isArray(doc)) return undefined;
      for (var i = 0; i < doc.length; i++) if (doc[i] && doc[i].id === seg.id) return doc[i];
      return undefined;
    }
    return doc[seg];
  }

  // Gives the value at path, or undefined when the place is not there.
  function get(doc, path) {
    for (var i = 0; i < path.length && doc !== undefined; i++) doc = step(doc, path[i]);
    return doc;
  }

  // Sets the value at path; an {id} segment at the end replaces that record where it stands.
  function put(doc, path, value) {
    var box = get(doc, path.slice(0, -1)), last = path[path.length - 1];
    if (box === null || typeof box !== "object") return false;
    if (typeof last === "object") {
      for (var i = 0; i < box.length; i++) {
        if (box[i] && box[i].id === last.id) { box[i] = value; return true; }
      }
      return false;
    }
    if (value === undefined) delete box[last];
    else box[last] = value;
    return true;
  }

  function copy(v) {
    return v === undefined ? undefined : JSON.parse(JSON.stringify(v));
  }

  function ids(list) {
    return list.map(function (x) { return x && x.id; });
  }

  // Gives what begin noted at the places it is told of: copies of the values at `values`, and
  // the records of the lists at `lists` as they stand.
  function begin(doc, watch) {
    watch = watch || {};
    var t = { values: [], lists: [] };
    (watch.values || []).forEach(function (p) {
      var v = get(doc, p);
      t.values.push({ path: p, before: JSON.stringify(v === undefined ? null : v), was: v !== undefined });
    });
    (watch.lists || []).forEach(function (p) {
      var l = get(doc, p);
      t.lists.push({ path: p, before: Array.isArray(l) ? l.slice() : null });
    });
    return t;
  }

  // Gives the step from the noted places to the document as it now stands, or null when
  // nothing there changed.
  function end(doc, t) {
    var changes = [];
    t.lists.forEach(function (n) {
      var now = get(doc, n.path);
      if (!Array.isArray(now) || !n.before) return;
      var a = ids(n.before), b = ids(now);
      if (a.length === b.length && a.every(function (x, i) { return x === b[i] && n.before[i] === now[i]; })) return;
      var pool = {}, inA = {}, inB = {};
      a.forEach(function (x) { inA[x] = 1; });
      b.forEach(function (x) { inB[x] = 1; });
      n.before.forEach(function (r) { if (!inB[r.id]) pool[r.id] = r; });
      now.forEach(function (r) { if (!inA[r.id]) pool[r.id] = r; });
      changes.push({ list: n.path, before: a, after: b, pool: pool });
    });
    t.values.forEach(function (n) {
      var v = get(doc, n.path), after = JSON.stringify(v === undefined ? null : v);
      if (after === n.before) return;
      changes.push({ path: n.path, before: n.was ? n.before : undefined, after: v === undefined ? undefined : after });
    });
    return changes.length ? { changes: changes } : null;
  }

  // Brings a list to the order of ids: its records by id, and from the pool those that had left
  // it; records leaving it now go into the pool, so the step can be taken back again.
  function order(doc, c, want) {
    var list = get(doc, c.list);
    if (!Array.isArray(list)) return;
    var here = {}, keep = {};
    list.forEach(function (r) { if (r) here[r.id] = r; });
    want.forEach(function (x) { keep[x] = 1; });
    list.forEach(function (r) { if (r && !keep[r.id]) c.pool[r.id] = r; });
    var next = [];
    want.forEach(function (x) {
      var r = here[x] || c.pool[x];
      if (r) next.push(r);
    });
    list.length = 0;
    Array.prototype.push.apply(list, next);
  }

  // Applies a step backwards (back true) or forwards. Values are put as fresh copies, so the
  // step itself never shares a record with the live document.
  function apply(doc, s, back) {
    var list = s.changes.slice();
    if (back) list.reverse();
    list.forEach(function (c) {
      if (c.list) order(doc, c, back ? c.before : c.after);
      else {
        var v = back ? c.before : c.after;
        put(doc, c.path, v === undefined ? undefined : JSON.parse(v));
      }
    });
  }

  // Gives a history that keeps the last `limit` steps.
  function history(limit) {
    var done = [], undone = [];
    limit = limit || 200;
    return {
      push: function (s) {
        if (!s) return;
        done.push(s);
        if (done.length > limit) done.shift();
        undone.length = 0;
      },
      undo: function (doc) {
        var s = done.pop();
        if (!s) return null;
        apply(doc, s, true);
        undone.push(s);
        return s;
      },
      redo: function (doc) {
        var s = undone.pop();
        if (!s) return null;
        apply(doc, s, false);
        done.push(s);
        return s;
      },
      top: function () { return done.length ? done[done.length - 1] : null; },
      size: function () { return [done.length, undone.length]; },
      clear: function () { done.length = 0; undone.length = 0; }
    };
  }

  return { get: get, put: put, copy: copy, begin: begin, end: end, apply: apply, history: history };
})();
if (typeof module !== "undefined") module.exports = Undo;
