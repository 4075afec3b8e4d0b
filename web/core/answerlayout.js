// The answer sheet's machine contract: where every mark, bubble and box stands on the page, the
// code strip that names exam, version and page, and its reader, so that grading and print agree.
var Core = (function (K) {
  "use strict";

  var HAS = K.HAS, version = K.version, wordsOf = K.wordsOf, dirOf = K.dirOf;

  // The machine contract of an answer sheet: what a reader of scanned or photographed sheets may
  // rely on. It is computed here from the version's entries alone, so the printed sheet is where
  // these numbers say, with no browser measurement in between. Every length is in millimetres on
  // an upright A4 page (210 x 297), x from the page's left edge and y from its top edge; circles
  // are given by centre and radius, boxes and squares by their top-left corner and size.
  //
  // - Corner marks: four solid squares of 8 mm, each 10 mm in from its page corner (so the top-left
  //   one spans 10..18 both ways). They are the same on every page and every sheet.
  // - Head (every page): the title line, and the name, class and version fields as boxes.
  // - Student number (first page only, when the exam's sid is 1..12): one column of ten bubbles
  //   per digit, digits from the left, values 0..9 from the top.
  // - Questions: three columns of rows, filled from the right-hand column (the sheet reads right
  //   to left), top to bottom; a row per question of the version, in the version's order. A row
  //   holds the question's number and, for multiple choice, one bubble per printed option labelled
  //   with its letter, rightmost first; for true/false the bubbles "נ" and "ל"; for fill-in a box
  //   to write in; for open and matching questions only a note that the answer is on the
  //   question sheet. A question never splits across pages; pages follow as the rows need.
  //   Letters and marks are the exam's language's ("T" and "F" in English, "ص" and "خ" in
  //   Arabic). An English sheet reads left to right: every x of the head fields, numbers,
  //   bubbles and boxes is mirrored (x becomes 210 - x, a box's left edge 210 - x - w), so its
  //   columns fill from the left and each row's bubbles run from its number rightwards.
  // - Code strip (every page): 64 squares of 2.5 mm on a 2.7 mm pitch, left to right, square k
  //   black when bit k of the page's code word is 1. Bits, each field lowest bit first:
  //     0-19  the exam hash (FNV-1a, 32-bit, of the exam id's UTF-16 code units), low 20 bits
  //     20-21 the version (0 = A .. 3 = D)
  //     22-26 the page's index (0 = first)
  //     27-31 the page count less one
  //     32-47 the layout hash, low 16 bits: FNV-1a of, for each entry in printed order, the
  //           question id, U+0001, its type, U+0001, for multiple choice the number of printed
  //           options, then U+0002; then for each section U+0003, its first question's id, ":"
  //           and its pick (0 without one); then U+0004, the student number's digits, U+0004 and
  //           the sheet's direction ("rtl" where the exam names none). A fixed right answer or
  //           typo changes nothing here; a question added, moved or given another option does.
  //     48-55 the key hash, low 8 bits: FNV-1a of each entry's right bubble (its printed place,
  //           -1 where the sheet has no bubbles for it) followed by ",". It tells that the key
  //           changed since printing, not where.
  //     56-63 CRC-8 (polynomial 0x07, initial value 0xA5) of bits 0-55 as seven bytes, byte b
  //           made of bits 8b..8b+7 with bit 8b lowest. A blank or all-black strip never checks.
  //   Sheets printed before the strip carried the layout apart hold in bits 32-55 the grading
  //   hash, low 24 bits: FNV-1a of, for each entry, the question id, U+0001, its type, U+0001, and
  //   for multiple choice the number of printed options, ":" and the right option's printed place,
  //   for true/false 1 or 0, then U+0002; their CRC-8 starts from 0xFF. One word checks under one
  //   initial value only, so the check itself tells the two forms apart.
  //   Under the strip the same fields stand in figures for a person: the exam hash in five hex
  //   digits, the version's letter, page/count, and the layout hash in four hex digits followed by
  //   the key hash in two.

  var A4 = { w: 210, h: 297 };
  var MARK = 8, MARK_IN = 10;
  var COLS = 3, COL_W = 60, COL_RIGHT = 195, ROW = 8, BUBBLE_R = 2.3, BUBBLE_STEP = 6.5;
  var GRID_TOP = 58, GRID_BOTTOM = 258, SID_TOP = 60, SID_STEP = 6;
  var STRIP_X = 18.6, STRIP_Y = 262, STRIP_SQ = 2.5, STRIP_STEP = 2.7;

  // Gives the 32-bit FNV-1a hash of a text's UTF-16 code units.
  function fnv(t) {
    var h = 0x811c9dc5;
    for (var i = 0; i < t.length; i++) h = Math.imul(h ^ t.charCodeAt(i), 0x01000193) >>> 0;
    return h;
  }

  // Gives the right answer of an entry as the answer sheet reads it: the printed place of the
  // right option, 0 for true and 1 for false, or -1 where the sheet has no bubbles for it.
  function sheetRight(en) {
    if (en.q.type === "mc") return en.order.indexOf(en.q.correct);
    if (en.q.type === "tf") return en.q.correct ? 0 : 1;
    return -1;
  }

  // Gives the grading hash of a version's entries (see the contract above), all 32 bits.
  function gradingHash(list) {
    var t = "";
    for (var i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      t += Q.id + "\u0001" + Q.type + "\u0001";
      if (Q.type === "mc") t += en.order.length + ":" + sheetRight(en);
      else if (Q.type === "tf") t += Q.correct ? "1" : "0";
      t += "\u0002";
    }
    return fnv(t);
  }

  // Gives the layout hash of a version's entries (see the contract above), all 32 bits.
  function layoutHash(e, list) {
    var t = "", i;
    for (i = 0; i < list.length; i++) {
      var Q = list[i].q;
      t += Q.id + "\u0001" + Q.type + "\u0001" + (Q.type === "mc" ? list[i].order.length : "") + "\u0002";
    }
    var secs = Array.isArray(e.sections) ? e.sections : [];
    for (i = 0; i < secs.length; i++) t += "\u0003" + secs[i].first + ":" + (secs[i].pick || 0);
    return fnv(t + "\u0004" + (e.sid || 0) + "\u0004" + dirOf(e));
  }

  // Gives the key hash of a version's entries (see the contract above), all 32 bits.
  function keyHash(list) {
    var t = "";
    for (var i = 0; i < list.length; i++) t += sheetRight(list[i]) + ",";
    return fnv(t);
  }

  // The CRC's initial values: the code word as printed now, and that of the older sheets.
  var CRC_NOW = 0xa5, CRC_OLD = 0xff;

  function crc8(bytes, init) {
    var c = init;
    for (var i = 0; i < bytes.length; i++) {
      c ^= bytes[i];
      for (var k = 0; k < 8; k++) c = c & 0x80 ? ((c << 1) ^ 0x07) & 0xff : (c << 1) & 0xff;
    }
    return c;
  }

  // Gives the 64 bits of a page's code word, bit k at place k.
  function codeBits(examHash, v, page, count, gradeHash, init) {
    var bits = [], k;
    function put(value, n) {
      for (var j = 0; j < n; j++) bits.push(Math.floor(value / Math.pow(2, j)) % 2);
    }
    put(examHash & 0xfffff, 20);
    put(v & 3, 2);
    put(page & 31, 5);
    put((count - 1) & 31, 5);
    put(gradeHash & 0xffffff, 24);
    var bytes = [];
    for (k = 0; k < 7; k++) {
      var b = 0;
      for (var j = 0; j < 8; j++) b |= bits[8 * k + j] << j;
      bytes.push(b);
    }
    put(crc8(bytes, init === undefined ? CRC_NOW : init), 8);
    return bits;
  }

  // Gives what a code word says, or null when its check fails: the reader's half of codeBits.
  // form says which contract it follows: "now" with its layout and key, or "old" with grading.
  function readCode(bits) {
    if (!Array.isArray(bits) || bits.length !== 64) return null;
    function get(from, n) {
      var x = 0;
      for (var j = n - 1; j >= 0; j--) x = x * 2 + (bits[from + j] ? 1 : 0);
      return x;
    }
    var bytes = [];
    for (var k = 0; k < 7; k++) bytes.push(get(8 * k, 8));
    var check = get(56, 8), out = { exam: get(0, 20), version: get(20, 2), page: get(22, 5), count: get(27, 5) + 1 };
    if (crc8(bytes, CRC_NOW) === check) { out.form = "now"; out.layout = get(32, 16); out.key = get(48, 8); }
    else if (crc8(bytes, CRC_OLD) === check) { out.form = "old"; out.grading = get(32, 24); }
    else return null;
    return out;
  }

  function hex(n, digits) {
    var t = n.toString(16).toUpperCase();
    while (t.length < digits) t = "0" + t;
    return t;
  }

  // Gives the layout of the answer sheet of version v of a cleaned exam (the contract above):
  // { page: {w, h}, exam, version, layout, key, grading, pages: [{ index, count, marks, fields, sid,
  // items, code }] }; grading is the hash older sheets carry in place of layout and key.
  function answerLayout(e, v, list) {
    list = list || version(e, v);
    var examHash = fnv(e.id) & 0xfffff, lHash = layoutHash(e, list) & 0xffff, kHash = keyHash(list) & 0xff;
    var sid = e.sid || 0, pages = [], i, j, W = wordsOf(e);
    // A left-to-right sheet is the right-to-left one in a mirror: columns, numbers, bubbles and
    // boxes from the left. Only x changes, so the reader finds every mark where this says.
    var ltr = dirOf(e) === "ltr";
    var mx = function (x, w) { return ltr ? A4.w - x - (w || 0) : x; };
    // Rows per column on each page: the first page gives room to the student-number grid.
    var firstTop = sid ? SID_TOP + 10 * SID_STEP + 6 : GRID_TOP;
    function rowsFrom(top) { return Math.floor((GRID_BOTTOM - top) / ROW); }
    var at = 0;
    do {
      var top = pages.length ? GRID_TOP : firstTop, rows = rowsFrom(top);
      var items = [];
      for (var slot = 0; slot < COLS * rows && at < list.length; slot++, at++) {
        var en = list[at], Q = en.q, col = Math.floor(slot / rows), row = slot % rows;
        var right = COL_RIGHT - col * COL_W, y = top + row * ROW + ROW / 2;
        var item = { n: at + 1, q: at, type: Q.type, x: mx(right - 4), y: y, bubbles: [], box: null, right: sheetRight(en) };
        var labels = Q.type === "mc" ? W.letters.slice(0, en.order.length) : Q.type === "tf" ? [W.say("yesMark"), W.say("noMark")] : [];
        for (j = 0; j < labels.length; j++) {
          item.bubbles.push({ value: j, label: labels[j], x: mx(right - 11 - j * BUBBLE_STEP), y: y, r: BUBBLE_R });
        }
        if (Q.type === "fill") item.box = { x: mx(right - COL_W + 3, COL_W - 11), y: y - 3, w: COL_W - 11, h: 6 };
        items.push(item);
      }
      pages.push({ index: pages.length, items: items, top: top });
    } while (at < list.length && pages.length < 32);
    var count = pages.length;
    for (i = 0; i < count; i++) {
      var pg = pages[i];
      pg.count = count;
      pg.marks = [
        { x: MARK_IN, y: MARK_IN, size: MARK }, { x: A4.w - MARK_IN - MARK, y: MARK_IN, size: MARK },
        { x: MARK_IN, y: A4.h - MARK_IN - MARK, size: MARK }, { x: A4.w - MARK_IN - MARK, y: A4.h - MARK_IN - MARK, size: MARK }
      ];
      pg.fields = {
        name: { x: mx(105, 90), y: 34, w: 90, h: 9 },
        cls: { x: mx(60, 40), y: 34, w: 40, h: 9 },
        version: { x: mx(15, 40), y: 34, w: 40, h: 9 }
      };
      pg.sid = null;
      if (i === 0 && sid) {
        var cells = [], x0 = 105 - (sid - 1) * 3.5;
        for (var d = 0; d < sid; d++) {
          for (var k = 0; k < 10; k++) cells.push({ digit: d, value: k, x: x0 + d * 7, y: SID_TOP + k * SID_STEP + SID_STEP / 2, r: BUBBLE_R });
        }
        pg.sid = { digits: sid, cells: cells };
      }
      var bits = codeBits(examHash, v, i, count, lHash + kHash * 65536), squares = [];
      for (j = 0; j < 64; j++) squares.push({ x: STRIP_X + j * STRIP_STEP, y: STRIP_Y, size: STRIP_SQ, on: bits[j] === 1 });
      pg.code = { bits: bits, squares: squares,
        text: hex(examHash, 5) + " · " + W.vname(v) + " · " + (i + 1) + "/" + count + " · " + hex(lHash, 4) + hex(kHash, 2) };
      delete pg.top;
    }
    return { page: { w: A4.w, h: A4.h }, exam: examHash, version: v, layout: lHash, key: kHash,
      grading: gradingHash(list) & 0xffffff, pages: pages };
  }

  // Gives, for every version of the exam after A, where each of its questions stands in each
  // other version: rows of [question id, [number in A, number in B, ...]] in version A's order,
  // numbers from 1. Graders of a mixed pile read "גרסה ב׳ שאלה 7 = גרסה א׳ שאלה 3" from it.
  function crossTable(e) {
    var n = e.versions, places = [], rows = [], v, i;
    for (v = 0; v < n; v++) {
      var list = version(e, v), p = {};
      for (i = 0; i < list.length; i++) if (!HAS.call(p, "#" + list[i].q.id)) p["#" + list[i].q.id] = i + 1;
      places.push(p);
    }
    var qs = version(e, 0);
    for (i = 0; i < qs.length; i++) {
      var id = qs[i].q.id, nums = [];
      for (v = 0; v < n; v++) nums.push(places[v]["#" + id]);
      rows.push([id, nums]);
    }
    return rows;
  }

  // Gives the keys of the answer sheets of versions vs (all of them without vs) as they print now,
  // for the program to keep beside the printed sheets: { exam, keys: [{ v, layout, key, right }] },
  // right holding each entry's right bubble in the version's order (-1 where it has none).
  function sheetKeys(e, vs) {
    var out = [];
    for (var v = 0; v < e.versions; v++) {
      if (vs && vs.indexOf(v) < 0) continue;
      var list = version(e, v), L = answerLayout(e, v, list);
      out.push({ v: v, layout: L.layout, key: L.key, right: list.map(sheetRight) });
    }
    return { exam: e.id, keys: out };
  }

  // Gives the sheet numbers (from 1) of version v's questions whose right answers differ from a
  // kept key of the same layout (see sheetKeys), in order; null when the lengths disagree.
  function keyChanges(e, v, kept) {
    var list = version(e, v), out = [];
    if (!kept || !Array.isArray(kept.right) || kept.right.length !== list.length) return null;
    for (var i = 0; i < list.length; i++) if (sheetRight(list[i]) !== kept.right[i]) out.push(i + 1);
    return out;
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.sheetKeys = sheetKeys; K.keyChanges = keyChanges;
  K.A4 = A4; K.STRIP_Y = STRIP_Y; K.STRIP_SQ = STRIP_SQ; K.answerLayout = answerLayout;
  K.readCode = readCode; K.crossTable = crossTable; K.sheetRight = sheetRight; K.codeBits = codeBits; K.CRC_OLD = CRC_OLD;
  return K;
})(typeof module !== "undefined" ? require("./versions.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
