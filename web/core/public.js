// The exam core shared by the main window, the print page and the grading worker: the exam
// document and its cleaning, versions A to D, the printed sheets with their answer keys, the answer
// sheets' layout, and an exam's Word blocks, gathered into the one global Core.
//
// Its parts are the files of web/core/, one role each, which run before this file in the order
// web/bundles.txt lists them. Each part receives what the ones before it built (in a page the
// global Core, in Node the module it requires) and adds its own; this file then gives the public
// members alone. Core touches no page element and keeps no state, so Node's test runner loads
// these very files, and require("web/core.js") gives the whole of it.
var Core = (function (K) {
  "use strict";

  return {
    esc: K.esc, clean: K.clean, fold: K.fold, runs: K.runs, iso: K.iso, num: K.num, uid: K.uid,
    byId: K.byId, today: K.today, dShow: K.dShow, r2: K.r2, LIMITS: K.LIMITS, TYPES: K.TYPES,
    HEBL: K.HEBL, q: K.q, exam: K.exam, head: K.head, blank: K.blank, normalize: K.normalize,
    opening: K.opening, total: K.total, spread: K.spread, sample: K.sample, version: K.version,
    vname: K.vname, kitParts: K.kitParts, unpack: K.unpack, CSS: K.CSS, CREDIT: K.CREDIT, docx: K.docx,
    wordPics: K.wordPics, docxKey: K.docxKey, formulas: K.formulas, picture: K.picture, mapPictures: K.mapPictures,
    picSize: K.picSize, answerLayout: K.answerLayout, readCode: K.readCode, crossTable: K.crossTable,
    codeBits: K.codeBits, CRC_OLD: K.CRC_OLD, sectionPoints: K.sectionPoints, sheetKeys: K.sheetKeys,
    keyChanges: K.keyChanges,
    SHEET_CSS: K.SHEET_CSS, RICH_CSS: K.RICH_CSS, LANGS: K.LANGS, TEXTS: K.TEXTS, words: K.words,
    langOf: K.langOf, dirOf: K.dirOf, textLang: K.textLang,
    cleanGraph: K.cleanGraph, GRAPH_LIMITS: K.GRAPH_LIMITS,
    // Used inside the parts; reachable so that the tests can pin their exact behaviour.
    _: { str: K.str, bool: K.bool, addDays: K.addDays, rng: K.rng, shuffled: K.shuffled, fmtText: K.fmtText,
      header: K.header, examBody: K.examBody, answer: K.answer, keyBody: K.keyBody, MATCHL: K.MATCHL,
      answerBody: K.answerBody, crossBody: K.crossBody }
  };
})(typeof module !== "undefined" ? require("./word.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
