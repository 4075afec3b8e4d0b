// Brings together the document of this window and the one another window of the same copy stored
// meanwhile, exam by exam, so that neither window's work is lost. What each side changed is read
// from the exams' stamps as they were at the revision this window based its document on: a window
// keeps those stamps, never a copy of the document, which grows large once questions carry pictures.
var Merge = (function () {
  "use strict";

  // Gives what a window notes of the document it based its changes on: each exam's stamp by id,
  // from exams (records or the opening's list heads, anything with id and updated), and the
  // settings, which are small, as text.
  function base(exams, settings) {
    var stamps = {};
    (exams || []).forEach(function (e) { if (e) stamps[e.id] = e.updated; });
    return { stamps: stamps, settings: JSON.stringify(settings || {}) };
  }

  function byId(list) {
    var m = {};
    list.forEach(function (e) { m[e.id] = e; });
    return m;
  }

  function same(a, b) { return a === b || JSON.stringify(a) === JSON.stringify(b); }

  // Gives the document that keeps both sides' work: b is what base gave at the revision mine was
  // based on, mine this window's document, stored the one now stored. how.id() gives a new exam id
  // and how.title(t) the title of a copy. An exam changed on one side only comes from that side; an
  // exam changed on both stays as stored, and this window's joins it as a copy right after it; an
  // exam one side deleted and the other changed is kept; one side's new exams are kept. A setting
  // is this window's where it changed it, else the stored one. The open exam stays this window's.
  // An exam neither side changed keeps this window's record, so that nothing of it is drawn anew.
  // Gives { doc, changed (the result differs from stored, so it is to be stored), copies }.
  function merge(b, mine, stored, how) {
    var S = b.stamps, mineBy = byId(mine.exams), storedBy = byId(stored.exams);
    var out = [], copies = 0, changed = false;
    function moved(e) { return !Object.prototype.hasOwnProperty.call(S, e.id) || S[e.id] !== e.updated; }
    stored.exams.forEach(function (s) {
      var m = mineBy[s.id];
      if (!m) {
        // Deleted here: it stays only when the other side changed it (or made it).
        if (moved(s)) out.push(s);
        else changed = true;
        return;
      }
      var cm = moved(m), cs = moved(s);
      if (cm && cs && !same(m, s)) {
        var c = JSON.parse(JSON.stringify(m));
        c.id = how.id();
        c.title = how.title(m.title);
        out.push(s, c);
        copies++;
        changed = true;
      } else if (cm && !same(m, s)) {
        out.push(m);
        changed = true;
      } else out.push(cm || cs ? s : m);
    });
    // Exams the stored document lacks: made here, or changed here and deleted there.
    mine.exams.forEach(function (m) {
      if (storedBy[m.id] || !moved(m)) return;
      out.push(m);
      changed = true;
    });
    var was = JSON.parse(b.settings), ms = mine.settings || {}, ss = stored.settings || {}, settings = {};
    Object.keys(ss).concat(Object.keys(ms)).forEach(function (k) {
      if (Object.prototype.hasOwnProperty.call(settings, k)) return;
      var v = same(ms[k], was[k]) ? ss[k] : ms[k];
      if (v !== undefined) settings[k] = v;
    });
    if (!same(settings, ss)) changed = true;
    var ids = byId(out);
    var cur = ids[mine.cur] ? mine.cur : ids[stored.cur] ? stored.cur : out.length ? out[0].id : "";
    return { doc: { exams: out, cur: cur, settings: settings }, changed: changed, copies: copies };
  }

  // Gives what an undo step must note to take back putting doc's exams, open exam and settings in
  // place of what they are now: the list, and each exam that keeps its id but not its record.
  function watch(now, exams) {
    var had = byId(now.exams), values = [["cur"], ["settings"]];
    exams.forEach(function (e) {
      if (had[e.id] && had[e.id] !== e) values.push(["exams", { id: e.id }]);
    });
    return { values: values, lists: [["exams"]] };
  }

  var Merge = { base: base, merge: merge, watch: watch };
  if (typeof module !== "undefined") module.exports = Merge;
  return Merge;
})();
