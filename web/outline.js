// The editor's changes to an exam's sections: the exam read as one row of section marks and
// questions, changed there, and written back so that every section's `first` stays true.
var Outline = (function () {
  "use strict";

  // Gives the exam as a row of items, {s: section} marks and {q: question}: the questions
  // before the first section, then each section's mark followed by its questions.
  function items(e) {
    var secs = e.sections || [], starts = {}, out = [], i;
    for (i = 0; i < secs.length; i++) starts["#" + secs[i].first] = secs[i];
    for (i = 0; i < e.questions.length; i++) {
      var s = starts["#" + e.questions[i].id];
      if (s) { out.push({ s: s }); delete starts["#" + e.questions[i].id]; }
      out.push({ q: e.questions[i] });
    }
    return out;
  }

  // Writes a row back into the exam: the questions in the row's order, and each mark that a
  // question follows as a section starting there. A mark with no question before the next mark
  // has nothing to start at and is left out; an exam left without sections loses the member, as
  // one that never had any.
  function write(e, row) {
    var qs = [], secs = [], open = null;
    for (var i = 0; i < row.length; i++) {
      if (row[i].s) { open = row[i].s; continue; }
      if (open) { open.first = row[i].q.id; secs.push(open); open = null; }
      qs.push(row[i].q);
    }
    e.questions.length = 0;
    Array.prototype.push.apply(e.questions, qs);
    if (secs.length) e.sections = secs; else delete e.sections;
  }

  function at(row, pred) {
    for (var i = 0; i < row.length; i++) if (pred(row[i])) return i;
    return -1;
  }

  // Gives the question's section: the mark of the block it stands in, or null before the first.
  function sectionOf(e, id) {
    var row = items(e), s = null;
    for (var i = 0; i < row.length; i++) {
      if (row[i].s) s = row[i].s;
      else if (row[i].q.id === id) return s;
    }
    return null;
  }

  // Gives how many questions section sec holds.
  function size(e, sec) {
    var row = items(e), n = 0, inside = false;
    for (var i = 0; i < row.length; i++) {
      if (row[i].s) inside = row[i].s === sec;
      else if (inside) n++;
    }
    return n;
  }

  // Gives whether question id can take one step in direction dir (-1 up, 1 down). A step over a
  // section's mark moves the question into the neighbouring section and keeps its number; the
  // only question of a section cannot leave it (the section moves as a whole instead).
  function canMove(e, id, dir) {
    var row = items(e), i = at(row, function (x) { return x.q && x.q.id === id; }), j = i + dir;
    if (i < 0 || j < 0 || j >= row.length) return false;
    if (row[j].s) {
      var s = sectionOf(e, id);
      if (s && size(e, s) === 1) return false;
    }
    return true;
  }

  // Moves question id one step; gives false when it cannot.
  function move(e, id, dir) {
    if (!canMove(e, id, dir)) return false;
    var row = items(e), i = at(row, function (x) { return x.q && x.q.id === id; }), j = i + dir;
    var t = row[i];
    row[i] = row[j];
    row[j] = t;
    write(e, row);
    return true;
  }

  // Removes question id; its section's start passes to the next question of the section.
  // Gives the section that went with it (its only question), or null.
  function remove(e, id) {
    var s = sectionOf(e, id), gone = s && size(e, s) === 1 ? s : null;
    var row = items(e).filter(function (x) { return !(x.q && x.q.id === id); });
    write(e, row);
    return gone;
  }

  // Puts question Q into the exam right after question id (at the end when there is none), in
  // the same section.
  function insertAfter(e, id, Q) {
    var row = items(e), i = at(row, function (x) { return x.q && x.q.id === id; });
    row.splice(i < 0 ? row.length : i + 1, 0, { q: Q });
    write(e, row);
  }

  // Adds section sec to start at question id. Gives false when a section already starts there.
  function addBefore(e, id, sec) {
    var row = items(e), i = at(row, function (x) { return x.q && x.q.id === id; });
    if (i < 0 || (i > 0 && row[i - 1].s)) return false;
    row.splice(i, 0, { s: sec });
    write(e, row);
    return true;
  }

  // Gives the section blocks of a row: [from, to) places of each mark with its questions.
  function blocks(row) {
    var out = [];
    for (var i = 0; i < row.length; i++) {
      if (row[i].s) out.push([i, row.length]);
      if (out.length > 1 && row[i].s) out[out.length - 2][1] = i;
    }
    return out;
  }

  // Moves section sid with all its questions past the neighbouring section (dir -1 or 1).
  // Gives false when there is none that way.
  function moveSection(e, sid, dir) {
    var row = items(e), b = blocks(row), k = at(b, function (x) { return row[x[0]].s.id === sid; });
    var o = k + dir;
    if (k < 0 || o < 0 || o >= b.length) return false;
    var lo = Math.min(k, o), hi = Math.max(k, o);
    var head = row.slice(0, b[lo][0]), first = row.slice(b[lo][0], b[lo][1]),
      second = row.slice(b[hi][0], b[hi][1]), tail = row.slice(b[hi][1]);
    write(e, head.concat(second, first, tail));
    return true;
  }

  // Removes section sid; its questions stay where they are, in the section above.
  function removeSection(e, sid) {
    var row = items(e), k = at(row, function (x) { return x.s && x.s.id === sid; });
    if (k < 0) return false;
    row.splice(k, 1);
    write(e, row);
    return true;
  }

  return { items: items, sectionOf: sectionOf, size: size, canMove: canMove, move: move, remove: remove,
    insertAfter: insertAfter, addBefore: addBefore, moveSection: moveSection, removeSection: removeSection };
})();
if (typeof module !== "undefined") module.exports = Outline;
