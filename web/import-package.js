// A Word file's way in: the package read part by part in the Word reader's worker, checked as it
// is read, so that a hostile file cannot hang the page or make the reader see parts the check did
// not; the reader then gets a package rebuilt from the checked parts alone, and its HTML goes to
// the recognition of a written exam.
(function (I) {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");

  // What the reading of a package can end in, by the code the worker sends.
  var REFUSALS = { zip: T.impNotZip, big: T.impTooBig, entities: T.impEntities };

  // Gives a promise of {parts: [{name, data}]} for the bytes of a ZIP package, each part inflated,
  // or of {error: code} ("zip", "big", "entities"). The central directory is taken only where its
  // classic and ZIP64 records agree and it sits where both say, on the one disk; at most 5,000
  // parts, 50 MB a part and 200 MB in all are inflated, each for real, since a package's own
  // sizes can lie. It runs in the worker, so it must stand alone.
  function unpack(buf) {
    var PART = 50 * 1024 * 1024, TOTAL = 200 * 1024 * 1024, COUNT = 5000;
    var b = new Uint8Array(buf), M16 = 0xFFFF, M32 = 0xFFFFFFFF;
    function u16(i) { return b[i] | b[i + 1] << 8; }
    function u32(i) { return (b[i] | b[i + 1] << 8 | b[i + 2] << 16) + b[i + 3] * 16777216; }
    function u64(i) { return u32(i) + u32(i + 4) * 4294967296; }
    function bad(code) { return Promise.resolve({ error: code }); }
    if (b.length < 22 || u32(0) !== 0x04034b50) return bad("zip");
    var e = -1;
    for (var i = b.length - 22; i >= Math.max(0, b.length - 65557); i--) if (u32(i) === 0x06054b50) { e = i; break; }
    if (e < 0) return bad("zip");
    var d = { disk: u16(e + 4), cdDisk: u16(e + 6), here: u16(e + 8), count: u16(e + 10), size: u32(e + 12), at: u32(e + 16) };
    var end = e;
    var wide = d.disk === M16 || d.cdDisk === M16 || d.here === M16 || d.count === M16 || d.size === M32 || d.at === M32;
    if (wide || (e >= 20 && u32(e - 20) === 0x07064b50)) {
      // ZIP64: every classic field that is not its "see ZIP64" value must say what the ZIP64 record says.
      if (e < 20 || u32(e - 20) !== 0x07064b50 || u32(e - 16) !== 0 || u32(e - 4) !== 1) return bad("zip");
      var z = u64(e - 12);
      if (z + 56 > e - 20 || u32(z) !== 0x06064b50) return bad("zip");
      var w = { disk: u32(z + 16), cdDisk: u32(z + 20), here: u64(z + 24), count: u64(z + 32), size: u64(z + 40), at: u64(z + 48) };
      for (var k in d) if (d[k] !== (k === "size" || k === "at" ? M32 : M16) && d[k] !== w[k]) return bad("zip");
      d = w;
      end = z;
    }
    if (d.disk !== 0 || d.cdDisk !== 0 || d.here !== d.count) return bad("zip");
    if (d.count > COUNT) return bad("big");
    if (d.at + d.size !== end) return bad("zip");
    var list = [], names = {}, at = d.at;
    for (var n = 0; n < d.count; n++) {
      if (at + 46 > end || u32(at) !== 0x02014b50) return bad("zip");
      var flags = u16(at + 8), method = u16(at + 10), csize = u32(at + 20), usize = u32(at + 24);
      var nlen = u16(at + 28), xlen = u16(at + 30), clen = u16(at + 32), disk = u16(at + 34), off = u32(at + 42);
      if (at + 46 + nlen + xlen + clen > end) return bad("zip");
      // Sizes and offsets too large for their fields are in the ZIP64 extra field, in this order.
      if (usize === M32 || csize === M32 || off === M32 || disk === M16) {
        var x = at + 46 + nlen, xe = x + xlen, found = false;
        while (x + 4 <= xe) {
          var id = u16(x), len = u16(x + 2), p = x + 4;
          if (id === 1) {
            found = true;
            if (usize === M32) { if (p + 8 > x + 4 + len) return bad("zip"); usize = u64(p); p += 8; }
            if (csize === M32) { if (p + 8 > x + 4 + len) return bad("zip"); csize = u64(p); p += 8; }
            if (off === M32) { if (p + 8 > x + 4 + len) return bad("zip"); off = u64(p); p += 8; }
            if (disk === M16) { if (p + 4 > x + 4 + len) return bad("zip"); disk = u32(p); }
            break;
          }
          x += 4 + len;
        }
        if (!found) return bad("zip");
      }
      var name = new TextDecoder().decode(b.subarray(at + 46, at + 46 + nlen));
      if (disk !== 0 || flags & 1 || Object.prototype.hasOwnProperty.call(names, name)) return bad("zip");
      names[name] = 1;
      if (off + 30 > end || u32(off) !== 0x04034b50) return bad("zip");
      var start = off + 30 + u16(off + 26) + u16(off + 28);
      if (start + csize > end) return bad("zip");
      if (method !== 0 && method !== 8) return bad("zip");
      list.push({ name: name, method: method, data: b.subarray(start, start + csize) });
      at += 46 + nlen + xlen + clen;
    }
    if (at !== end) return bad("zip");

    // Inflates raw Deflate data, giving up past limit bytes so that a bomb costs no more than that.
    function inflate(data, limit) {
      var ds = new DecompressionStream("deflate-raw"), wr = ds.writable.getWriter();
      wr.write(data).catch(function () {});
      wr.close().catch(function () {});
      var r = ds.readable.getReader(), got = 0, chunks = [];
      function next() {
        return r.read().then(function (c) {
          if (c.done) {
            var out = new Uint8Array(got), o = 0;
            for (var j = 0; j < chunks.length; j++) { out.set(chunks[j], o); o += chunks[j].length; }
            return out;
          }
          got += c.value.length;
          if (got > limit) { r.cancel().catch(function () {}); return null; }
          chunks.push(c.value);
          return next();
        });
      }
      return next();
    }
    var parts = [], total = 0, idx = 0;
    // One part after another in a loop of promises, never a call within a call, so that
    // twenty thousand parts cost no stack.
    function step() {
      for (;;) {
        if (idx >= list.length) return Promise.resolve({ parts: parts });
        var q = list[idx++];
        var room = Math.min(PART, TOTAL - total);
        if (q.method === 8) return inflate(q.data, room).then(took(q), function () { return { error: "zip" }; });
        var r = took(q)(q.data.length > room ? null : q.data);
        if (r) return Promise.resolve(r);
      }
    }
    function took(q) {
      return function (data) {
        if (!data) return { error: "big" };
        total += data.length;
        if (/\.(xml|rels)$/i.test(q.name) && /<!DOCTYPE|<!ENTITY/i.test(new TextDecoder().decode(data))) return { error: "entities" };
        parts.push({ name: q.name, data: data });
        return q.method === 8 ? step() : null;
      };
    }
    return step();
  }

  // Gives a stored (uncompressed) ZIP package of parts, for the Word reader to read: it then has
  // no directory but the one the check read.
  function pack(parts) {
    var table = new Uint32Array(256);
    for (var n = 0; n < 256; n++) {
      var c = n;
      for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ c >>> 1 : c >>> 1;
      table[n] = c >>> 0;
    }
    function crc(d) {
      var c = 0xFFFFFFFF;
      for (var i = 0; i < d.length; i++) c = table[(c ^ d[i]) & 255] ^ c >>> 8;
      return (c ^ 0xFFFFFFFF) >>> 0;
    }
    var enc = new TextEncoder(), names = parts.map(function (p) { return enc.encode(p.name); });
    var size = 22;
    parts.forEach(function (p, i) { size += 30 + 46 + 2 * names[i].length + p.data.length; });
    var out = new Uint8Array(size), v = new DataView(out.buffer), o = 0, dir = [];
    parts.forEach(function (p, i) {
      var sum = crc(p.data), nm = names[i];
      dir.push({ at: o, sum: sum });
      v.setUint32(o, 0x04034b50, true); v.setUint16(o + 4, 20, true); v.setUint16(o + 6, 0x800, true);
      v.setUint32(o + 14, sum, true); v.setUint32(o + 18, p.data.length, true); v.setUint32(o + 22, p.data.length, true);
      v.setUint16(o + 26, nm.length, true);
      out.set(nm, o + 30);
      out.set(p.data, o + 30 + nm.length);
      o += 30 + nm.length + p.data.length;
    });
    var cd = o;
    parts.forEach(function (p, i) {
      var nm = names[i];
      v.setUint32(o, 0x02014b50, true); v.setUint16(o + 4, 20, true); v.setUint16(o + 6, 20, true); v.setUint16(o + 8, 0x800, true);
      v.setUint32(o + 16, dir[i].sum, true); v.setUint32(o + 20, p.data.length, true); v.setUint32(o + 24, p.data.length, true);
      v.setUint16(o + 28, nm.length, true); v.setUint32(o + 42, dir[i].at, true);
      out.set(nm, o + 46);
      o += 46 + nm.length;
    });
    v.setUint32(o, 0x06054b50, true); v.setUint16(o + 8, parts.length, true); v.setUint16(o + 10, parts.length, true);
    v.setUint32(o + 12, o - cd, true); v.setUint32(o + 16, cd, true);
    return out.buffer;
  }

  // Gives the text of the document's part with the marks the Word reader does not see written
  // as ones it does: bold set for complex script alone (w:bCs, what Hebrew runs carry) as bold, a
  // coloured run as small capitals (which Hebrew never uses), a shaded table row as a header row.
  function marks(xml) {
    var ON = "(?:\\s+w:val=\"(?:1|true|on)\")?\\s*/>";
    xml = xml.replace(/<w:rPr>([\s\S]*?)<\/w:rPr>/g, function (all, inner) {
      var add = "";
      if (new RegExp("<w:bCs" + ON).test(inner) && !/<w:b[\s/>]/.test(inner)) add += "<w:b/>";
      var col = /<w:color\s+w:val="([0-9A-Fa-f]{6})"/.exec(inner);
      if (col && !/^(000000|auto)$/i.test(col[1]) && !/<w:smallCaps/.test(inner)) add += "<w:smallCaps/>";
      return add ? "<w:rPr>" + inner + add + "</w:rPr>" : all;
    });
    return xml.replace(/<w:tr(\s[^>]*)?>([\s\S]*?)<\/w:tr>/g, function (all, attrs, inner) {
      if (/<w:tbl[\s>]/.test(inner) || /<w:tblHeader/.test(inner)) return all;
      var cells = inner.match(/<w:tc[\s>]/g) || [], shaded = inner.match(/<w:shd\b[^>]*w:fill="(?!auto|FFFFFF|ffffff)[0-9A-Fa-f]{6}"/g) || [];
      if (!cells.length || shaded.length < cells.length) return all;
      var head = /<w:trPr>/.test(inner) ? inner.replace("<w:trPr>", "<w:trPr><w:tblHeader/>") : "<w:trPr><w:tblHeader/></w:trPr>" + inner;
      return "<w:tr" + (attrs || "") + ">" + head + "</w:tr>";
    });
  }

  // Gives the Word reader's options for the reader m: underline, highlight and colour kept as
  // marks of a right answer, empty paragraphs kept since they are an open question's answer
  // lines, PNG and JPEG pictures carried as data for the review to scale. It stands alone too.
  function docxOptions(m) {
    return {
      styleMap: ["u => u", "highlight => mark", "small-caps => mark.c", "strike => s"],
      ignoreEmptyParagraphs: false,
      convertImage: m.images.imgElement(function (image) {
        if (!/^image\/(png|jpeg)$/.test(image.contentType)) return Promise.resolve({ src: "" });
        return image.read("base64").then(function (s) { return { src: "data:" + image.contentType + ";base64," + s }; });
      })
    };
  }

  // Gives a promise of {html} or {error: code} for the bytes of a Word file, read by the Word
  // reader m; checked tells when the package has passed. This is the worker's whole work.
  function docxWork(m, buf, checked) {
    return unpack(buf).then(function (r) {
      if (r.error) return r;
      checked();
      var dec = new TextDecoder();
      r.parts.forEach(function (p) {
        if (p.name === "word/document.xml") p.data = new TextEncoder().encode(marks(dec.decode(p.data)));
      });
      var zip = pack(r.parts);
      r = null;
      return m.convertToHtml({ arrayBuffer: zip }, docxOptions(m)).then(function (x) { return { html: x.value }; },
        function () { return { error: "zip" }; });
    });
  }

  // Gives a promise of the review of a .docx file; convert turns the file's bytes into the Word
  // reader's {html} or {error}; stage, when given, hears each step as it starts ("check", "read",
  // "find"). Nothing of a refused file is kept.
  function readDocx(buf, convert, stage) {
    stage = stage || function () {};
    stage("check");
    return convert(buf, function () { stage("read"); }).then(function (r) {
      if (r.error) return { error: REFUSALS[r.error] || T.impNotZip };
      stage("find");
      // One turn of the event loop first, so that the page can show the step before it runs.
      return new Promise(function (ok) { setTimeout(ok, 0); }).then(function () { return I.recognize(I.htmlBlocks(r.html)); });
    }, function (e) {
      return { error: e && e.message === T.impSlow ? T.impSlow : T.impNotZip };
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

  // Runs the check and the Word reader in a worker of their own, so that a huge or hostile file
  // never holds up the page, which inflates nothing itself; past a minute the worker is stopped.
  function convert(buf, checked) {
    return library().then(function (src) {
      return new Promise(function (ok, no) {
        if (!worker) {
          var glue = "\n;" + [unpack, pack, marks, docxOptions, docxWork].map(String).join("\n") +
            "\nself.onmessage=function(ev){docxWork(mammoth,ev.data,function(){postMessage({checked:1});})" +
            ".then(function(r){postMessage(r);},function(){postMessage({error:\"zip\"});});};";
          worker = new Worker(URL.createObjectURL(new Blob([src, glue], { type: "text/javascript" })));
        }
        var w = worker;
        function stop() { w.terminate(); if (worker === w) worker = null; }
        var t = setTimeout(function () { stop(); no(new Error(T.impSlow)); }, 60000);
        // The handlers go once the file is answered: they hold the promise, which holds what the
        // reader gave, a document's worth of markup kept for as long as the worker waits.
        function end(r) { clearTimeout(t); w.onmessage = w.onerror = null; ok(r); }
        w.onmessage = function (ev) {
          var r = ev.data || {};
          if (r.checked) { checked(); return; }
          end(typeof r.html === "string" ? { html: r.html } : { error: r.error || "zip" });
        };
        // A reader that broke (its stack or its memory) is not trusted with the next file.
        w.onerror = function () { stop(); end({ error: "zip" }); };
        w.postMessage(buf, [buf]);
      });
    });
  }

  Object.assign(I, { unpack: unpack, pack: pack, docxOptions: docxOptions, docxWork: docxWork, readDocx: readDocx });
  Object.assign(I._, { convert: convert, marks: marks });
})(typeof Import !== "undefined" ? Import : require("./import.js"));
