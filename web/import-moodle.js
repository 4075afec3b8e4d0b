// Moodle XML, the question bank's own export: read into the review, one group per category, with
// every document type and entity refused, and written from exams.
(function (I) {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var MAXO = C.LIMITS.options, MAXP = C.LIMITS.pairs;
  var trim = I._.trim, htmlText = I.htmlText, textHtml = I.textHtml, catTitle = I._.catTitle, giftName = I._.questionName;

  // Gives the document of an XML text, refusing any declaration of a document type or an entity,
  // so that nothing in it is ever resolved.
  function parseXml(src, Parser) {
    if (/<!DOCTYPE|<!ENTITY/i.test(src)) return { error: T.impEntities };
    var P = Parser || (typeof DOMParser !== "undefined" ? DOMParser : null);
    var doc;
    try { doc = new P().parseFromString(src, "application/xml"); } catch (x) { return { error: T.impBadXml }; }
    if (!doc || !doc.documentElement || doc.getElementsByTagName("parsererror").length) return { error: T.impBadXml };
    return { doc: doc };
  }

  function kids(el, name) {
    var out = [];
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 1 && n.nodeName === name) out.push(n);
    return out;
  }
  function kid(el, name) { return el ? kids(el, name)[0] || null : null; }
  function textOf(el) { return el ? el.textContent || "" : ""; }
  // Gives the text member of a Moodle element as plain text, its format settling how to read it.
  function mtext(el) {
    if (!el) return "";
    var f = el.getAttribute && el.getAttribute("format");
    var t = textOf(kid(el, "text"));
    return f === "html" || f === "moodle_auto_format" && /<[a-z][^>]*>/i.test(t) ? htmlText(t) : trim(t);
  }
  function flag(el, def) {
    var t = trim(textOf(el)).toLowerCase();
    if (!t) return def;
    return !(t === "0" || t === "false" || t === "no");
  }

  // Gives the review of a Moodle XML text: one group per category.
  function readMoodle(src, Parser) {
    var p = parseXml(String(src).replace(/^\uFEFF/, ""), Parser);
    if (p.error) return { error: p.error };
    var root = p.doc.documentElement;
    if (root.nodeName !== "quiz") return { error: T.impBadXml };
    var groups = [], skipped = [], group = null;
    kids(root, "question").forEach(function (el) {
      var type = el.getAttribute("type") || "";
      if (type === "category") {
        group = { title: catTitle(textOf(kid(kid(el, "category"), "text"))), intro: "", items: [] };
        groups.push(group);
        return;
      }
      var name = trim(textOf(kid(kid(el, "name"), "text")));
      var text = mtext(kid(el, "questiontext")) || name;
      var notes = [], guess = {}, x = { text: text, points: C.num(textOf(kid(el, "defaultgrade")), 0, 100, 0) };
      var hasPic = kid(kid(el, "questiontext"), "file") || /<img\b/i.test(textOf(kid(kid(el, "questiontext"), "text")));
      var answers = kids(el, "answer").map(function (a) {
        return { t: mtext(a), w: parseFloat(a.getAttribute("fraction")) || 0 };
      });
      if (type === "multichoice") {
        if (answers.length < 2) { skipped.push({ title: name || text.slice(0, 60), reason: T.impNoAnswers }); return; }
        x.type = "mc";
        x.options = answers.map(function (a) { return a.t; });
        if (answers.length > MAXO) notes.push(T.impMoreOpts);
        var best = 0;
        answers.forEach(function (a, i) { if (a.w > answers[best].w) best = i; });
        var right = answers.filter(function (a) { return a.w > 0; }).length;
        if (right > 1) { guess.correct = true; notes.push(T.impMulti); }
        x.correct = best < MAXO ? best : 0;
        x.keep = !flag(kid(el, "shuffleanswers"), true);
      } else if (type === "truefalse") {
        x.type = "tf";
        var t = answers.filter(function (a) { return a.w > 0; })[0];
        x.correct = t ? !/^(false|לא נכון|שקר)$/i.test(t.t) : true;
        if (!t) guess.correct = true;
      } else if (type === "shortanswer") {
        x.type = "fill";
        var ok = answers.slice().sort(function (a, b) { return b.w - a.w; });
        x.answer = ok.length ? ok[0].t : "";
        if (ok.length > 1) notes.push(T.impMoreAns);
      } else if (type === "essay") {
        x.type = "open";
        x.lines = C.num(textOf(kid(el, "responsefieldlines")), 0, 30, 4);
        x.answer = mtext(kid(el, "graderinfo"));
      } else if (type === "matching") {
        x.type = "match";
        var subs = kids(el, "subquestion");
        x.pairs = subs.map(function (s) { return [mtext(s), htmlText(textOf(kid(kid(s, "answer"), "text")))]; });
        if (subs.length > MAXP) notes.push(T.impMorePairs);
      } else {
        skipped.push({ title: name || text.slice(0, 60), reason: T.impKind + (T.impKinds[type] || type) });
        return;
      }
      if (hasPic) notes.push(T.impPic);
      if (!group) { group = { title: "", intro: "", items: [] }; groups.push(group); }
      group.items.push({ q: C.q(x), guess: guess, notes: notes });
    });
    groups = groups.filter(function (g) { return g.items.length; });
    return { groups: groups, skipped: skipped };
  }

  function xesc(s) {
    return String(s).replace(/[&<>"]/g, function (c) { return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;" }[c]; });
  }
  function xtext(t) { return "<text>" + xesc(t) + "</text>"; }
  function xhtml(tag, t, attrs) { return "<" + tag + (attrs || "") + " format=\"html\">" + xtext(textHtml(t)) + "</" + tag + ">"; }

  // Gives the Moodle XML text of the exams: a category named by each exam's title, then its questions.
  function writeMoodle(exams) {
    var out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<quiz>"];
    exams.forEach(function (e) {
      e = C.exam(e);
      out.push("<question type=\"category\"><category>" + xtext("$course$/" + e.title.replace(/\//g, "//")) + "</category></question>");
      e.questions.forEach(function (q) {
        var type = { mc: "multichoice", tf: "truefalse", fill: "shortanswer", open: "essay", match: "matching" }[q.type];
        if (q.type === "fill" && !q.answer) type = "essay";
        var h = "<question type=\"" + type + "\"><name>" + xtext(giftName(q)) + "</name>" + xhtml("questiontext", q.text) +
          "<defaultgrade>" + q.points + "</defaultgrade>";
        if (q.type === "mc") {
          h += "<single>true</single><shuffleanswers>" + (q.keep ? "false" : "true") + "</shuffleanswers><answernumbering>abc</answernumbering>";
          q.options.forEach(function (o, i) { h += xhtml("answer", o, " fraction=\"" + (i === q.correct ? 100 : 0) + "\""); });
        } else if (q.type === "tf") {
          h += "<answer fraction=\"" + (q.correct ? 100 : 0) + "\" format=\"moodle_auto_format\"><text>true</text></answer>" +
            "<answer fraction=\"" + (q.correct ? 0 : 100) + "\" format=\"moodle_auto_format\"><text>false</text></answer>";
        } else if (type === "shortanswer") {
          h += "<usecase>0</usecase><answer fraction=\"100\" format=\"plain_text\">" + xtext(q.answer) + "</answer>";
        } else if (type === "essay") {
          h += "<responseformat>editor</responseformat><responserequired>1</responserequired><responsefieldlines>" +
            (q.type === "open" ? q.lines : 1) + "</responsefieldlines>" + xhtml("graderinfo", q.type === "open" ? q.answer : "");
        } else {
          h += "<shuffleanswers>true</shuffleanswers>";
          q.pairs.forEach(function (p) {
            if (p[1]) h += "<subquestion format=\"html\">" + xtext(textHtml(p[0])) + "<answer>" + xtext(textHtml(p[1])) + "</answer></subquestion>";
          });
        }
        out.push(h + "</question>");
      });
    });
    out.push("</quiz>", "");
    return out.join("\n");
  }

  Object.assign(I, { parseXml: parseXml, readMoodle: readMoodle, writeMoodle: writeMoodle });
})(typeof Import !== "undefined" ? Import : require("./import.js"));
