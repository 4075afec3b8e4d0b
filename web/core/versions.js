// Versions A to D of an exam: the seeded shuffles of its questions, options and matching columns,
// drawn so that a version printed again is the very one printed before.
var Core = (function (K) {
  "use strict";

  var filled = K.filled;

  // Gives a Mulberry32 generator whose state starts at the 31-multiplier hash of the seed text.
  function rng(seed) {
    var s = 0;
    for (var i = 0; i < seed.length; i++) s = (Math.imul(s, 31) + seed.charCodeAt(i)) | 0;
    return function () {
      s = (s + 0x6D2B79F5) | 0;
      var t = Math.imul(s ^ (s >>> 15), s | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // Gives a Fisher-Yates shuffled copy of list, drawing from the end.
  function shuffled(list, next) {
    var a = list.slice();
    for (var i = a.length - 1; i > 0; i--) {
      var j = Math.floor(next() * (i + 1)), t = a[i];
      a[i] = a[j];
      a[j] = t;
    }
    return a;
  }

  // Gives the printed entries of version v of a cleaned exam. The draws from the main generator
  // come in a fixed order (question order first, then each shuffled option list in printed order),
  // so a version B printed next week is the one printed today.
  function version(e, v) {
    var main = rng(e.id + ":" + v);
    var list = [], i, k;
    for (i = 0; i < e.questions.length; i++) list.push({ q: e.questions[i], order: null, match: null });
    var groups = sectionGroups(e, list);
    if (v > 0 && e.shuffleQ) {
      // With sections, the questions before the first section are shuffled first, then each
      // section's questions in section order, all from the main generator; a section never gives
      // a question to another. Without sections this is the one shuffle of the whole list.
      list = [];
      for (k = 0; k < groups.length; k++) list = list.concat(shuffled(groups[k], main));
    }
    for (i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      if (Q.type === "mc") {
        // Empty options after the right one drop out; those before it stay, so the right
        // option keeps its editor letter in version A.
        var idx = [];
        for (k = 0; k < Q.options.length; k++) {
          if (k <= Q.correct || filled(Q, k)) idx.push(k);
        }
        en.order = v > 0 && e.shuffleA && !Q.keep ? shuffled(idx, main) : idx;
      } else if (Q.type === "match") {
        var pairs = [], n = [];
        for (k = 0; k < Q.pairs.length; k++) {
          var p = Q.pairs[k];
          if (p[0].trim() !== "" || p[1].trim() !== "") pairs.push(p);
        }
        for (k = 0; k < pairs.length; k++) n.push(k);
        // Matching shuffles in every version, from a generator of its own, or each item
        // would stand beside its answer.
        en.match = shuffled(n, rng(e.id + ":m:" + v + ":" + Q.id));
        en.pairs = pairs;
      }
    }
    return list;
  }

  // Gives the entries split where sections begin: the questions before the first section (perhaps
  // none), then one list per section. Entries of an exam with sections learn their section's
  // index in sec (-1 before the first section).
  function sectionGroups(e, list) {
    var secs = e.sections || [];
    if (!secs.length) return [list];
    var starts = {}, groups = [[]], cur = -1, i;
    for (i = 0; i < secs.length; i++) starts["#" + secs[i].first] = i;
    for (i = 0; i < list.length; i++) {
      var at = starts["#" + list[i].q.id];
      // A repeated question id starts its section only once, where it first stands.
      if (at !== undefined && at > cur) {
        cur = at;
        groups.push([]);
      }
      list[i].sec = cur;
      groups[groups.length - 1].push(list[i]);
    }
    return groups;
  }

  // Gives the display letter of version v.
  function vname(v) {
    return v >= 0 && v < 4 && v === Math.floor(v) ? ["א׳", "ב׳", "ג׳", "ד׳"][v] : "";
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.rng = rng; K.shuffled = shuffled; K.version = version; K.vname = vname;
  return K;
})(typeof module !== "undefined" ? require("./records.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
