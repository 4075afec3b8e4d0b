// Moodle XML, the question bank's own export: read into the review, one group per category, with
// every document type and entity refused, and written from exams. Pictures travel as Moodle writes
// them: a <file name="…" path="/" encoding="base64"> beside the text that shows it through
// <img src="@@PLUGINFILE@@/…">, or, from Moodle 1.9, an <image> named beside an <image_base64>.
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
  // Gives a data URI of base64 text b64 when it holds a picture the page can take, else "". The
  // kind is told by the bytes, as a pasted picture's is; the review then scales it.
  function picUri(b64) {
    b64 = String(b64 || "").replace(/\s+/g, "");
    if (b64.length < 16 || !/^[A-Za-z0-9+\/]*={0,2}$/.test(b64)) return "";
    var head;
    try { head = atob(b64.slice(0, 24)); } catch (x) { return ""; }
    // The page's own Picture, found when first needed, since the readers also run where it is not loaded.
    var P = typeof Picture !== "undefined" ? Picture : require("./picture.js");
    var kind = P.sniff(Array.from(head, function (c) { return c.charCodeAt(0); }));
    return kind ? "data:image/" + kind + ";base64," + b64 : "";
  }

  // Gives the pictures that element el (a question text or an answer) shows, in their order: its
  // <img> elements, each through the <file> beside the text it names or its own data URI; and all:
  // how many pictures it refers to, found or not.
  function picsOf(el) {
    var out = { list: [], all: 0 };
    if (!el) return out;
    var files = {};
    kids(el, "file").forEach(function (f) { files[f.getAttribute("name") || ""] = textOf(f); });
    var html = textOf(kid(el, "text")), re = /<img\b[^>]*>/gi, m;
    while ((m = re.exec(html))) {
      out.all++;
      var src = /\bsrc\s*=\s*("([^"]*)"|'([^']*)')/i.exec(m[0]), u = "";
      src = src ? I._.unent(src[2] != null ? src[2] : src[3]) : "";
      var pf = /^@@PLUGINFILE@@\/(.*)$/.exec(src), dm = /^data:image\/[a-z]+;base64,(.*)$/i.exec(src);
      if (pf) {
        var name = pf[1].split("?")[0];
        try { name = decodeURIComponent(name); } catch (x) { /* a name that is not encoded stands as written */ }
        u = Object.prototype.hasOwnProperty.call(files, name) ? picUri(files[name]) : "";
      } else if (dm) u = picUri(dm[1]);
      if (u) out.list.push(u);
    }
    return out;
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
      var qpics = picsOf(kid(el, "questiontext"));
      var old = trim(textOf(kid(el, "image"))) && picUri(textOf(kid(el, "image_base64")));
      if (trim(textOf(kid(el, "image")))) qpics.all++;
      if (old) qpics.list.push(old);
      // A question that is only its picture has no text of its own; any other falls back on its name.
      var text = mtext(kid(el, "questiontext")) || (qpics.list.length ? "" : name);
      var notes = [], guess = {}, x = { text: text, points: C.num(textOf(kid(el, "defaultgrade")), 0, 100, 0) };
      // Pictures found and those referred to, so that any left behind is told.
      var found = qpics.list.length ? 1 : 0, refs = qpics.all, oimg = null;
      var answers = kids(el, "answer").map(function (a) {
        var ap = picsOf(a);
        return { t: mtext(a), w: parseFloat(a.getAttribute("fraction")) || 0, pic: ap.list[0] || "", pics: ap.all };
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
        oimg = answers.slice(0, MAXO).map(function (a) { return a.pic; });
        if (!oimg.some(Boolean)) oimg = null;
        answers.forEach(function (a, i) { refs += a.pics; if (a.pic && i < MAXO) found++; });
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
        subs.forEach(function (s) { refs += picsOf(s).all; });
      } else {
        skipped.push({ title: name || text.slice(0, 60), reason: T.impKind + (T.impKinds[type] || type) });
        return;
      }
      if (refs > found) notes.push(T.impPic);
      var it = { q: C.q(x), guess: guess, notes: notes };
      // Pictures wait beside the question until the review has scaled them as the editor would.
      if (qpics.list.length || oimg) it.pics = { img: qpics.list[0] || "", oimg: oimg };
      if (!group) { group = { title: "", intro: "", items: [] }; groups.push(group); }
      group.items.push(it);
    });
    groups = groups.filter(function (g) { return g.items.length; });
    return { groups: groups, skipped: skipped };
  }

  function xesc(s) {
    return String(s).replace(/[&<>"]/g, function (c) { return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;" }[c]; });
  }
  function xtext(t) { return "<text>" + xesc(t) + "</text>"; }
  // Gives an HTML text member: text t, then the picture pic (a data URI) shown after it and carried
  // as the <file> beside the text, named name.
  function xhtml(tag, t, attrs, pic, name) {
    var h = textHtml(t), file = "";
    var m = pic ? /^data:image\/(png|jpeg);base64,(.*)$/.exec(pic) : null;
    if (m) {
      name += m[1] === "png" ? ".png" : ".jpg";
      h += "<p><img src=\"@@PLUGINFILE@@/" + name + "\" alt=\"\"></p>";
      file = "<file name=\"" + name + "\" path=\"/\" encoding=\"base64\">" + m[2] + "</file>";
    }
    return "<" + tag + (attrs || "") + " format=\"html\">" + xtext(h) + file + "</" + tag + ">";
  }

  // Gives the Moodle XML text of the exams: a category named by each exam's title, then its questions.
  function writeMoodle(exams) {
    var out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<quiz>"];
    exams.forEach(function (e) {
      e = C.exam(e);
      out.push("<question type=\"category\"><category>" + xtext("$course$/" + e.title.replace(/\//g, "//")) + "</category></question>");
      e.questions.forEach(function (q) {
        var type = { mc: "multichoice", tf: "truefalse", fill: "shortanswer", open: "essay", match: "matching" }[q.type];
        if (q.type === "fill" && !q.answer) type = "essay";
        var h = "<question type=\"" + type + "\"><name>" + xtext(giftName(q)) + "</name>" + xhtml("questiontext", q.text, "", q.img, "picture") +
          "<defaultgrade>" + q.points + "</defaultgrade>";
        if (q.type === "mc") {
          h += "<single>true</single><shuffleanswers>" + (q.keep ? "false" : "true") + "</shuffleanswers><answernumbering>abc</answernumbering>";
          q.options.forEach(function (o, i) {
            h += xhtml("answer", o, " fraction=\"" + (i === q.correct ? 100 : 0) + "\"", q.oimg && q.oimg[i], "option" + (i + 1));
          });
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
