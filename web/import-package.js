// A Word file's way in: the package checked part by part before any reader sees it, so that a
// hostile file cannot hang the page, the Word reader run in a worker of its own, and its HTML
// handed to the recognition of a written exam.
(function (I) {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var MB50 = 50 * 1024 * 1024;

  function u16(b, i) { return b[i] | b[i + 1] << 8; }
  function u32(b, i) { return (b[i] | b[i + 1] << 8 | b[i + 2] << 16) + b[i + 3] * 16777216; }

  // Gives a promise of the inflated size of raw Deflate data and, when keep is set, its bytes;
  // the inflation stops past limit (the size is then limit + 1), so a bomb costs no more than that.
  function inflate(bytes, limit, keep) {
    var ds = new DecompressionStream("deflate-raw");
    var w = ds.writable.getWriter();
    w.write(bytes).catch(function () {});
    w.close().catch(function () {});
    var r = ds.readable.getReader(), n = 0, chunks = [];
    function next() {
      return r.read().then(function (c) {
        if (c.done) return { n: n, chunks: chunks };
        n += c.value.length;
        if (n > limit) { r.cancel().catch(function () {}); return { n: limit + 1, chunks: [] }; }
        if (keep) chunks.push(c.value);
        return next();
      });
    }
    return next();
  }

  // Gives a promise of null when the bytes are a ZIP package whose every part inflates to at most
  // 50 MB and whose XML parts declare no document type, else of the message that refuses it.
  // Each part is inflated for real, since a package's own sizes can lie.
  function checkZip(buf) {
    var b = new Uint8Array(buf);
    if (b.length < 22 || u32(b, 0) !== 0x04034b50) return Promise.resolve(T.impNotZip);
    var e = -1;
    for (var i = b.length - 22; i >= Math.max(0, b.length - 65557); i--) if (u32(b, i) === 0x06054b50) { e = i; break; }
    if (e < 0) return Promise.resolve(T.impNotZip);
    var count = u16(b, e + 10), at = u32(b, e + 16), list = [];
    for (var k = 0; k < count; k++) {
      if (at + 46 > b.length || u32(b, at) !== 0x02014b50) return Promise.resolve(T.impNotZip);
      var method = u16(b, at + 10), csize = u32(b, at + 20), nlen = u16(b, at + 28), xlen = u16(b, at + 30), clen = u16(b, at + 32);
      var off = u32(b, at + 42);
      var name = new TextDecoder().decode(b.subarray(at + 46, at + 46 + nlen));
      if (off + 30 > b.length || u32(b, off) !== 0x04034b50) return Promise.resolve(T.impNotZip);
      var start = off + 30 + u16(b, off + 26) + u16(b, off + 28);
      if (start + csize > b.length) return Promise.resolve(T.impNotZip);
      list.push({ name: name, method: method, data: b.subarray(start, start + csize) });
      at += 46 + nlen + xlen + clen;
    }
    var idx = 0;
    function step() {
      if (idx >= list.length) return null;
      var p = list[idx++];
      var xml = /\.(xml|rels)$/i.test(p.name);
      if (p.method === 0) {
        if (p.data.length > MB50) return T.impTooBig;
        if (xml && /<!DOCTYPE|<!ENTITY/i.test(new TextDecoder().decode(p.data))) return T.impEntities;
        return step();
      }
      if (p.method !== 8) return T.impNotZip;
      return inflate(p.data, MB50, xml).then(function (r) {
        if (r.n > MB50) return T.impTooBig;
        if (xml) {
          var d = new TextDecoder(), t = "";
          for (var j = 0; j < r.chunks.length; j++) t += d.decode(r.chunks[j], { stream: true });
          if (/<!DOCTYPE|<!ENTITY/i.test(t + d.decode())) return T.impEntities;
        }
        return step();
      }, function () { return T.impNotZip; });
    }
    return Promise.resolve().then(step);
  }

  // Gives the Word reader's options for the reader m: underline and highlight kept as marks of a
  // right answer, empty paragraphs kept since they are an open question's answer lines, pictures
  // counted but not carried, since the document has no place for them yet. It must stand alone:
  // the page writes its source into the worker that runs the reader.
  function docxOptions(m) {
    return {
      styleMap: ["u => u", "highlight => mark", "strike => s"],
      ignoreEmptyParagraphs: false,
      convertImage: m.images.imgElement(function () { return Promise.resolve({ src: "" }); })
    };
  }

  // Gives a promise of the review of a .docx file; convert turns the checked package into the
  // Word reader's HTML; stage, when given, hears each step as it starts ("check", "read", "find").
  function readDocx(buf, convert, stage) {
    stage = stage || function () {};
    stage("check");
    return checkZip(buf).then(function (bad) {
      if (bad) return { error: bad };
      stage("read");
      return convert(buf).then(function (html) {
        stage("find");
        // One turn of the event loop first, so that the page can show the step before it runs.
        return new Promise(function (ok) { setTimeout(ok, 0); }).then(function () { return I.recognize(I.htmlBlocks(html)); });
      }, function (e) {
        return { error: e && e.message === T.impSlow ? T.impSlow : T.impNotZip };
      });
    });
  }

  // Gives a promise of the Word reader's source, a library the program carries and sends only
  // when a Word file is first opened.
  var lib = null;
  function library() {
    if (lib) return lib;
    lib = fetch("/lib/mammoth.js").then(function (r) {
      if (!r.ok) throw new Error(T.impNoLib);
      return r.text();
    });
    lib.catch(function () { lib = null; });
    return lib;
  }

  // The reader's worker serves the next file too, until a slow or broken one has it stopped.
  var worker = null;

  // Runs the Word reader in a worker of its own, so that a huge or hostile file never holds up
  // the page; past a minute the worker is stopped.
  function convert(buf) {
    return library().then(function (src) {
      return new Promise(function (ok, no) {
        if (!worker) {
          var glue = "\n;var OPTS=(" + docxOptions.toString() + ")(mammoth);self.onmessage=function(ev){" +
            "mammoth.convertToHtml({arrayBuffer:ev.data},OPTS).then(function(r){postMessage({html:r.value});}," +
            "function(){postMessage({error:1});});};";
          worker = new Worker(URL.createObjectURL(new Blob([src, glue], { type: "text/javascript" })));
        }
        var w = worker;
        var t = setTimeout(function () { w.terminate(); if (worker === w) worker = null; no(new Error(T.impSlow)); }, 60000);
        w.onmessage = function (ev) {
          clearTimeout(t);
          if (ev.data && typeof ev.data.html === "string") ok(ev.data.html); else no(new Error(T.impNotZip));
        };
        w.onerror = function () { clearTimeout(t); w.terminate(); if (worker === w) worker = null; no(new Error(T.impNotZip)); };
        w.postMessage(buf, [buf]);
      });
    });
  }

  Object.assign(I, { checkZip: checkZip, docxOptions: docxOptions, readDocx: readDocx });
  Object.assign(I._, { convert: convert });
})(typeof Import !== "undefined" ? Import : require("./import.js"));
