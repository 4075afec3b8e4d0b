// The main window's preview of the printed sheet: how large it is drawn (fitted to its panel or at
// a zoom the teacher chose, in the panel or over the whole window; the choice is kept by the page's
// local storage, never in the exam document), and how the sheet is put into its frame so that a
// long exam is drawn at about the cost of the screen that shows it. The print never passes here.
var View = (function () {
  "use strict";

  // The page's Core; under Node, the module beside this one.
  var C = typeof Core !== "undefined" ? Core : typeof require === "function" ? require("./core.js") : null;

  var KEY = "tarsilo.preview";
  var STEPS = [0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.25, 1.5];
  var SHEET = 794;

  // Gives the scale of the sheet in an area of the given width: the zoom when one is set, else
  // the width that fits (never above 1).
  function scale(width, zoom) {
    if (zoom > 0) return zoom;
    var s = Math.min(1, (width - 24) / SHEET);
    return s > 0 ? s : 1;
  }

  // Gives the zoom one step larger (dir 1) or smaller (dir -1) than the scale now shown.
  function step(now, dir) {
    var i;
    if (dir > 0) {
      for (i = 0; i < STEPS.length; i++) if (STEPS[i] > now + 0.001) return STEPS[i];
      return STEPS[STEPS.length - 1];
    }
    for (i = STEPS.length - 1; i >= 0; i--) if (STEPS[i] < now - 0.001) return STEPS[i];
    return STEPS[0];
  }

  // Gives the zoom after one press of + (dir 1) or − (dir -1) in an area of that width: a step
  // that passes the fitting size stops there (zoom 0), so the fitted view can always be had back.
  function next(width, zoom, dir) {
    var fit = scale(width, 0), now = scale(width, zoom), to = step(now, dir);
    if (zoom > 0 && ((now < fit && to >= fit) || (now > fit && to <= fit))) return 0;
    return to;
  }

  // Gives the stored choice, { zoom, full }, from anything a storage may hold.
  function read(store) {
    var v = null;
    try { v = JSON.parse(store && store.getItem(KEY)); } catch (e) { v = null; }
    v = v && typeof v === "object" ? v : {};
    return { zoom: STEPS.indexOf(v.zoom) >= 0 ? v.zoom : 0, full: v.full === true };
  }

  function write(store, v) {
    try { store.setItem(KEY, JSON.stringify({ zoom: v.zoom, full: v.full })); } catch (e) { /* a page without storage forgets */ }
  }

  // ---------- the sheet in the frame ----------

  // The frame's own rules after the print stylesheet: the page margins stand in the body and the
  // credit line in the flow. The questions and key rows of a long exam are laid out and painted
  // only when they come near the view (see frameBody), so that it costs about what its one screen
  // costs; until then each holds the height its content is guessed to take.
  var FRAME_CSS = [
    "html body{margin:0;padding:14mm 15mm}html body .cr{position:static;margin-top:8mm}",
    // An answer sheet is laid out from the paper's own corner, so it takes the whole width.
    "html body.asv{padding:0}html body.asv .pg:not(.as){padding:14mm 15mm}html body.asv .cr{padding-bottom:8mm}",
    ".kg table{table-layout:fixed}",
    ".kg+.kg table,.pvs+.kg table{margin-top:0}"
  ].join("\n");

  // Key rows per group: a group is about half a screen of the sheet.
  var ROWS = 16;
  // The first questions of a sheet (and its first two groups of key rows) are always drawn, so
  // that a short exam is all there even where the frame is out of view (its text can be read and
  // found); those after them are drawn as they come near the view.
  var FIRST = 20, SKIP = "content-visibility:auto;";
  var PX = 96 / 25.4;
  // The text column of a sheet, and the mean advance of a letter of the question text, in mm.
  var COLUMN = 180, LETTER = 2.05, KEY_LETTER = 1.95;

  // Gives the plain text of markup: tags dropped, each character reference one letter.
  function plain(h) {
    return h.replace(/<[^>]*>/g, "").replace(/&[#a-z0-9]+;/gi, "x");
  }

  // Gives the lines that markup h takes in a column of w mm at letters of a mm.
  function lines(h, w, a) {
    var n = 0;
    h.split(/<br>/).forEach(function (part) {
      var len = plain(part).length + (part.split("class=\"bl\"").length - 1) * 17;
      n += Math.max(1, Math.ceil(len * a / w));
    });
    return n;
  }

  // Gives the height in px that a question block's markup is guessed to take on the sheet (without
  // the space under it), used until the block is drawn; size(uri) gives a picture's pixel size.
  // Large print (k > 1) scales it.
  function guess(h, size, k) {
    k = k || 1;
    var L = 24 * k, mm = PX, y = 0;
    var tx = /<div class="tx">([\s\S]*?)<\/div>/.exec(h);
    y += lines(tx ? tx[1] : "", COLUMN - 24, LETTER * k) * L;
    var sec = /<div class="sec">/.test(h);
    if (sec) {
      y += 8 * mm + 30 * k;
      var st = /<div class="stx">([\s\S]*?)<\/div>/.exec(h);
      if (st) y += 2 * mm + lines(st[1], COLUMN, LETTER * k) * 23 * k;
      if (/class="spk"/.test(h)) y += mm + 22 * k;
    }
    var img = /<div class="qi"><img src="([^"]*)" style="width:(\d+)%/.exec(h);
    if (img) {
      var px = size(img[1]), w = (COLUMN - 11) * mm * img[2] / 100;
      y += 2 * mm + Math.min(180 * mm, px && px[0] ? w * px[1] / px[0] : w * 0.75);
    }
    var opts = h.split("<span class=\"c\">").length - 1;
    if (opts) {
      var rows = /class="opts two"/.test(h) ? Math.ceil(opts / 2) : opts;
      y += 1.5 * mm + rows * L + (rows - 1) * mm + (h.split("class=\"oi\"").length - 1) * 30 * mm / (rows < opts ? 2 : 1);
    }
    if (/<div class="tf">/.test(h)) y += 1.5 * mm + L;
    y += (h.split("<div class=\"ln\">").length - 1) * 10.5 * mm;
    var pairs = h.split("<div class=\"a\">").length - 1;
    if (pairs) y += 2 * mm + pairs * Math.max(L, 6.5 * mm) + (pairs - 1) * 1.5 * mm;
    if (/<div class="end">/.test(h)) y += 5 * mm + L;
    return Math.round(y);
  }

  // Gives the widths in mm of a key's question and answer columns, as the browser's table layout
  // would share them out over all its rows (from the length of their longest line and word), so
  // that every group of rows lines up with the others and with the printed key.
  function keyColumns(rows) {
    var room = COLUMN - 28, pad = 4, a = KEY_LETTER;
    // The head cells' words ("שאלה", "תשובה"), in bold.
    var most = [4 * 2.2 + pad, 5 * 2.2 + pad], least = most.slice();
    rows.forEach(function (r) {
      var cells = r.split(/<td[^>]*>/).slice(1);
      if (cells.length < 4) return;
      [1, 2].forEach(function (c, i) {
        cells[c].split(/<br>/).forEach(function (part) {
          var t = plain(part);
          most[i] = Math.max(most[i], t.length * a + pad);
          t.split(/\s+/).forEach(function (w) { least[i] = Math.max(least[i], w.length * a + pad); });
        });
      });
    });
    var sumMax = most[0] + most[1], sumMin = least[0] + least[1], q;
    if (sumMax <= room) q = sumMax ? room * most[0] / sumMax : room / 2;
    else if (sumMin < room && sumMax > sumMin) q = least[0] + (room - sumMin) * (most[0] - least[0]) / (sumMax - sumMin);
    else q = room * least[0] / (sumMin || 1);
    q = Math.round(Math.min(room - 10, Math.max(10, q)) * 10) / 10;
    return [q, Math.round((room - q) * 10) / 10];
  }

  var KEY_OPEN = "<div class=\"key\"><table><thead>", KEY_BODY = "</thead><tbody>", KEY_END = "</tbody></table></div>";

  // Gives a key sheet's markup with its one table cut into groups of rows, each a table of its own
  // on the same column widths, the first with the head row.
  function keyGroups(h) {
    var at = h.indexOf(KEY_OPEN), mid = h.indexOf(KEY_BODY, at), end = h.lastIndexOf(KEY_END);
    if (at < 0 || mid < 0 || end < mid) return h;
    var head = h.slice(at + KEY_OPEN.length, mid), rows = h.slice(mid + KEY_BODY.length, end).split("<tr").slice(1)
      .map(function (r) { return "<tr" + r; });
    var w = keyColumns(rows), a = KEY_LETTER;
    // A row is as tall as its cell of the most lines: 11 pt lines, 1.5 mm above and below, a rule.
    var tall = function (r) {
      var cells = r.split(/<td[^>]*>/).slice(1), n = 1;
      [[1, w[0]], [2, w[1]]].forEach(function (c) {
        if (cells.length < 4) return;
        var k = 0;
        cells[c[0]].split(/<br>/).forEach(function (part) { k += Math.max(1, Math.ceil(plain(part).length * a / (c[1] - 4))); });
        n = Math.max(n, k);
      });
      return n * 22 + 3 * PX + 1;
    };
    var cols = "<colgroup><col style=\"width:12mm\"><col style=\"width:" + w[0] + "mm\"><col style=\"width:" + w[1] +
      "mm\"><col style=\"width:16mm\"></colgroup>";
    var out = h.slice(0, at);
    for (var i = 0; i < rows.length || i === 0; i += ROWS) {
      var part = rows.slice(i, i + ROWS), y = i ? 0 : 2 * PX + 22 + 3 * PX;
      part.forEach(function (r) { y += tall(r); });
      out += "<div class=\"key kg\" style=\"" + (i >= 2 * ROWS ? SKIP : "") + "contain-intrinsic-block-size:auto " +
        Math.round(y) +
        "px\"><table>" + cols + (i ? "" : "<thead>" + head + "</thead>") + "<tbody>" + part.join("") + "</tbody></table></div>";
    }
    return out + h.slice(end + KEY_END.length);
  }

  var QQ = "<div class=\"qq\">";

  // Gives the preview's markup of a printed body: each question block holding the height it is
  // guessed to take until it is drawn, and each key in groups of rows. The print keeps its own.
  function frameBody(body, size) {
    size = size || function () { return null; };
    return body.split(/(?=<div class="pg[ "])/).map(function (pg) {
      if (/^<div class="pg as"/.test(pg)) return pg;
      if (pg.indexOf(KEY_OPEN) >= 0) return keyGroups(pg);
      var k = /^<div class="pg lp"/.test(pg) ? 1.65 : 1;
      return pg.split(QQ).map(function (part, i) {
        if (!i) return part;
        return "<div class=\"qq\" style=\"" + (i > FIRST ? SKIP : "") + "contain-intrinsic-block-size:auto " + guess(part, size, k) +
          "px\">" + part;
      }).join("");
    }).join("");
  }

  // Gives the frame's document for a page set's title, stylesheet and (frame) body; whole is set
  // for answer sheets, which are laid out on the whole paper.
  function frameDoc(title, css, body, whole) {
    var esc = function (t) { return String(t).replace(/[&<>"]/g, function (c) { return "&#" + c.charCodeAt(0) + ";"; }); };
    return "<!doctype html><html lang=\"he\" dir=\"rtl\" translate=\"no\"><head><meta charset=\"utf-8\">" +
      "<title>" + esc(title) + "</title><style>" + css + "\n" + FRAME_CSS + "</style></head><body" +
      (whole ? " class=\"asv\"" : "") + ">" + body + "</body></html>";
  }

  // Gives a frame body cut into its sheets, each { open, head, blocks } (its opening tag, what
  // comes before its first question or key group, and those blocks' markup), and its tail (the
  // credit line). Every user text is escaped, so these tags cannot be forged by one.
  function units(body) {
    var cr = body.lastIndexOf("<div class=\"cr\">");
    if (cr < 0) cr = body.length;
    var sheets = body.slice(0, cr).split(/(?=<div class="pg[ "])/).filter(Boolean).map(function (pg) {
      var open = /^<div class="pg[^"]*"[^>]*>/.exec(pg);
      open = open ? open[0] : "";
      var inner = pg.slice(open.length, pg.length - 6), parts = inner.split(/(?=<div class="(?:qq|key kg)")/);
      var head = /^<div class="(?:qq|key kg)"/.test(parts[0]) ? "" : parts.shift();
      return { open: open, head: head, blocks: parts };
    });
    return { sheets: sheets, tail: body.slice(cr) };
  }

  // Gives the steps that turn the sheets of model a into those of b, one for each sheet of b:
  // whether it is new (none at its place in a, or another kind of sheet), whether its head changed,
  // and the run [from, to) of a's blocks to replace by b's blocks [from, upto); or null without
  // either (a sheet laid out whole has no model).
  function diff(a, b) {
    if (!a || !b) return null;
    return b.sheets.map(function (y, i) {
      var x = a.sheets[i];
      if (!x || x.open !== y.open) return { fresh: true, head: false, from: 0, to: 0, upto: y.blocks.length };
      var p = 0, q = 0, n = x.blocks.length, m = y.blocks.length;
      while (p < n && p < m && x.blocks[p] === y.blocks[p]) p++;
      while (q < n - p && q < m - p && x.blocks[n - 1 - q] === y.blocks[m - 1 - q]) q++;
      return { fresh: false, head: x.head !== y.head, from: p, to: n - q, upto: m - q };
    });
  }

  // ---------- on the page ----------

  // What each preview frame holds: the stylesheet its document was built with, the model of the
  // body it shows, and the scale it is drawn at.
  var frames = typeof WeakMap !== "undefined" ? new WeakMap() : null;

  // Gives the frame the height of its sheets. The body's own box is what is measured: the
  // document's scroll height is never less than the frame itself, so a sheet that grew shorter
  // (a question deleted, the key after an exam) would keep the frame at its tallest.
  function fit(f, st) {
    try {
      var h = Math.ceil(f.contentDocument.body.getBoundingClientRect().bottom);
      if (h === st.h) return;
      st.h = h;
      f.style.height = h + "px";
      f.style.marginBottom = (12 - h * (1 - st.s)) + "px";
    } catch (x) { /* a frame that cannot be measured keeps its last size */ }
  }

  // Formulas come into the sheet a moment after it is drawn, and a question takes its own height
  // once it comes into view (pictures hold their place from the start): the frame follows its
  // document's height. A formula that does not parse shows its source in red.
  function follow(f, d, st) {
    if (!d || !d.body) return;
    var again = function () { if (f.contentDocument === d) fit(f, st); };
    Formula.typeset(d, f.ownerDocument.defaultView, true).then(function (n) { if (n || d.querySelector(".fx.bad")) again(); });
  }

  // The space under a question block, in px.
  var GAP = 4.5 * PX;

  // Gives the height a block of the frame body holds until it is drawn, with the space under it.
  function held(block) {
    var m = /^<div class="(qq|key kg)" style="(?:content-visibility:auto;)?contain-intrinsic-block-size:auto (\d+)px/.exec(block);
    return m ? +m[2] + (m[1] === "qq" ? GAP : 0) : 0;
  }

  // Gives the range [a, b) of blocks (from place `from` on, the first of them at y) that may
  // come into the view [top, bottom] of the frame, by the heights they hold until drawn.
  function near(blocks, from, upto, y, top, bottom) {
    var a = from, b = from;
    for (var i = from; i < upto; i++) {
      var h = held(blocks[i]);
      if (y + h < top) a = i + 1;
      if (y <= bottom) b = i + 1;
      y += h;
    }
    return [Math.min(a, b), b];
  }

  // Puts the blocks still waiting (see put) in the place of their stand-ins.
  function flush(st) {
    var p = st.wait;
    st.wait = null;
    if (!p) return;
    p.forEach(function (w) {
      if (w.el.parentNode) { w.el.insertAdjacentHTML("afterend", w.html); w.el.parentNode.removeChild(w.el); }
    });
    // The formulas of the blocks just put in are typeset like the others.
    if (st.f && st.doc) follow(st.f, st.doc, st);
  }

  // Gives a run of blocks that waits, and the height of its stand-in.
  function stand(blocks) {
    var h = 0;
    blocks.forEach(function (b) { h += held(b); });
    return { html: blocks.join(""), h: Math.round(h * 100) / 100 };
  }

  // Puts body (of the model u) into the frame document d, which holds the model st.u: only the
  // heads and blocks that changed, or the whole body when the sheets differ. When many blocks
  // change, those out of the view come a moment later, once the frame in view is on screen: till
  // then a stand-in of their height keeps their place. view is [top, bottom] in the frame.
  function put(d, st, body, u, view) {
    flush(st);
    var was = st.u, steps = diff(was, u), all = d.body ? d.body.children : [];
    // The frame must still hold its model's sheets and credit line (nothing else writes there).
    var pgs = [], cr = null;
    if (steps) {
      for (var i = 0; i < all.length; i++) {
        if (all[i].classList.contains("cr")) cr = all[i]; else pgs.push(all[i]);
      }
      if (pgs.length !== was.sheets.length || !cr !== !was.tail) steps = null;
      for (i = 0; steps && i < pgs.length; i++) if (pgs[i].children.length < was.sheets[i].blocks.length) steps = null;
    }
    st.u = u;
    if (!steps) { d.body.innerHTML = body; return; }
    for (i = pgs.length - 1; i >= u.sheets.length; i--) d.body.removeChild(pgs.pop());
    if (was.tail !== u.tail) {
      if (cr) d.body.removeChild(cr);
      if (u.tail) d.body.insertAdjacentHTML("beforeend", u.tail);
    }
    var later = [];
    steps.forEach(function (c, k) {
      var x = u.sheets[k], pg = pgs[k];
      if (c.fresh) {
        var at = pg || d.body.querySelector(":scope>.cr");
        if (at) at.insertAdjacentHTML("beforebegin", x.open + x.head + "</div>");
        else d.body.insertAdjacentHTML("beforeend", x.open + x.head + "</div>");
        if (pg) d.body.removeChild(pg);
        pg = pgs[k] = d.body.querySelectorAll(":scope>.pg")[k];
      }
      var heads = c.fresh ? pg.children.length : pg.children.length - was.sheets[k].blocks.length;
      var list = x.blocks.slice(c.from, c.upto), r = [0, list.length];
      if (view && view.win && list.length > 8) {
        var first = pg.children[heads + c.from];
        var y = first ? first.offsetTop : pg.offsetTop + pg.offsetHeight;
        r = near(x.blocks, c.from, c.upto, y, view[0], view[1]);
        r = [r[0] - c.from, r[1] - c.from];
      }
      for (var j = c.to - 1; j >= c.from; j--) pg.removeChild(pg.children[heads + j]);
      var parts = [stand(list.slice(0, r[0])), { html: list.slice(r[0], r[1]).join("") }, stand(list.slice(r[1]))];
      var html = parts.map(function (p) {
        return p.h === undefined ? p.html : p.html ? "<div class=\"pvs\" style=\"height:" + p.h + "px\"></div>" : "";
      }).join("");
      if (html) {
        if (c.from > 0) pg.children[heads + c.from - 1].insertAdjacentHTML("afterend", html);
        else if (pg.children.length > heads) pg.children[heads].insertAdjacentHTML("beforebegin", html);
        else pg.insertAdjacentHTML("beforeend", html);
      }
      if (c.head) {
        for (var h = 0; h < heads; h++) pg.removeChild(pg.firstElementChild);
        pg.insertAdjacentHTML("afterbegin", x.head);
      }
      var pvs = pg.querySelectorAll(":scope>.pvs");
      [parts[0], parts[2]].filter(function (p) { return p.html; }).forEach(function (p, n) { later.push({ el: pvs[n], html: p.html }); });
    });
    if (later.length) {
      st.wait = later;
      // After the frame that shows the view: the page's next animation frame, then a task of its
      // own; a page that draws no frames (hidden) gets them a moment later all the same.
      var win = view.win, go = function () { if (st.wait === later) flush(st); };
      win.requestAnimationFrame(function () { win.requestAnimationFrame(function () { win.setTimeout(go, 0); }); });
      win.setTimeout(go, 250);
    }
  }

  // The preview refers to each picture by a short address of the page's own (an object URL made
  // once per picture) instead of carrying its data in the markup, which keeps a sheet of many
  // pictures quick to draw again at every pause in the typing. A picture larger than it is shown
  // is drawn from a copy made at the size it is shown (made off the page's own thread, the first
  // time the picture is shown at that size), so that the sheet does not decode its full size on
  // every drawing; the print keeps the picture itself.
  var pics = typeof Map !== "undefined" ? new Map() : null;
  // The question picture's column (the text column less its 11 mm indent), and an option picture's
  // bounds (about half the column, 45 mm high), in px.
  var PIC_COLUMN = (COLUMN - 11) * PX, OPT_W = 84 * PX, OPT_H = 45 * PX;

  // Stand-ins for the pictures of the exam being shown: a short data URI for each picture, stable
  // while the picture is there, so that cleaning the exam, building its sheets and comparing them
  // with the sheet shown never walk the pictures' own data (megabytes of it on a sheet of many).
  var stands = typeof Map !== "undefined" ? new Map() : null, standing = {}, serial = 0;

  function standIn(uri) {
    if (!uri) return uri;
    var k = stands.get(uri);
    if (!k) {
      // Only a picture that the exam's cleaning keeps; any other value is left to it.
      if (!C.picture(uri)) return uri;
      k = uri.slice(0, uri.indexOf(",") + 1) + "pv" + (++serial);
      stands.set(uri, k);
      standing[k] = uri;
    }
    return k;
  }

  // Gives a copy of exam record e whose pictures are stand-ins; the preview draws the pictures
  // themselves in their places (see shown).
  function light(e) { return C.mapPictures(e, standIn); }

  function picture(uri, kind) {
    uri = standing[uri] || uri;
    var p = pics.get(uri);
    if (p) return p;
    var bin = atob(uri.slice(uri.indexOf(",") + 1)), bytes = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    var blob = new Blob([bytes], { type: "image/" + kind });
    var size = C.picSize(uri);
    p = { uri: uri, blob: blob, url: URL.createObjectURL(blob), kind: kind, w: size ? size[0] : 0, h: size ? size[1] : 0, small: {} };
    pics.set(uri, p);
    return p;
  }

  // Gives the address to draw picture p from at width w (px on the screen): a copy of that width
  // when there is one, else the picture itself, asking for the copy through want.
  function sized(p, w, want) {
    w = Math.round(w);
    if (!p.w || !p.h || p.w <= w * 1.25 || typeof createImageBitmap === "undefined" || typeof OffscreenCanvas === "undefined") return p.url;
    var c = p.small[w];
    if (c && c.url) return c.url;
    if (!c) { p.small[w] = {}; want(p, w); }
    return p.url;
  }

  // Gives body with its pictures drawn from object URLs: a question's picture with its own aspect
  // (so it takes its place before it has loaded), each at the size it is shown at on a screen of
  // density dpr at scale s. want(p, w) asks for a copy.
  function shown(body, dpr, s, want) {
    var used = new Map();
    var k = (dpr || 1) * Math.max(1, s || 1);
    body = body.indexOf("data:image/") < 0 ? body :
      body.replace(/<img( class="oi")? src="(data:image\/(png|jpeg);base64,[A-Za-z0-9+\/]*={0,2})"( style="width:(\d+)%")?/g,
        function (all, oi, uri, kind, style, pct) {
          var p = used.get(uri) || picture(uri, kind);
          used.set(uri, p);
          var w = oi ? Math.min(OPT_W, p.h ? OPT_H * p.w / p.h : OPT_W) : PIC_COLUMN * (+pct || 50) / 100;
          // A tall picture is held to 180 mm, and so is its copy.
          if (!oi && p.w && p.h && w * p.h / p.w > 180 * PX) w = 180 * PX * p.w / p.h;
          var src = sized(p, Math.min(p.w || w * k, w * k), want);
          return "<img" + (oi || "") + " src=\"" + src + "\"" + (style || "") + (!oi && p.w && p.h ? " width=\"" + p.w + "\" height=\"" + p.h + "\"" : "");
        });
    var real = new Map();
    used.forEach(function (p) { real.set(p.uri, p); });
    stands.forEach(function (k, uri) {
      if (real.has(uri)) return;
      stands.delete(uri);
      delete standing[k];
    });
    pics.forEach(function (p, uri) {
      if (real.has(uri)) return;
      URL.revokeObjectURL(p.url);
      for (var w in p.small) if (p.small[w].url) URL.revokeObjectURL(p.small[w].url);
      pics.delete(uri);
    });
    return body;
  }

  // Gives the part of the frame f (drawn at scale s) that its scrolling area shows, as [top,
  // bottom] in the frame's own pixels, or null when it cannot be told.
  function inView(f, s) {
    var pv = f.parentNode;
    if (!pv || !pv.getBoundingClientRect || !s) return null;
    var a = pv.getBoundingClientRect(), b = f.getBoundingClientRect(), v = [(a.top - b.top) / s, (a.bottom - b.top) / s];
    v.win = f.ownerDocument.defaultView;
    return v;
  }

  // Draws a printed page set's body (the sheets to show, already cut) into the preview frame f at
  // scale s: a new frame document when the stylesheet changed, else, so that the frame does not
  // blink white at every pause in the typing, only what changed in the sheets.
  function show(f, title, css, body, whole, s, size) {
    var st = frames.get(f);
    if (!st) { st = {}; frames.set(f, st); }
    // The frame follows its document's height when that is laid out (see the observer below);
    // only a new scale needs the frame fitted now.
    var rescale = st.s !== s;
    st.s = s;
    st.f = f;
    var win = f.ownerDocument.defaultView;
    st.last = [f, title, css, body, whole, s, size];
    size = size || function (uri) { return C.picSize(standing[uri] || uri); };
    body = shown(frameBody(body, size), win.devicePixelRatio, s,
      function (p, w) { copy(st, p, w); });
    var u = whole ? null : units(body), d = null;
    try { d = f.contentDocument; } catch (x) { d = null; }
    if (st.css === css && d && d.body && st.doc === d) {
      d.title = title;
      d.body.className = whole ? "asv" : "";
      put(d, st, body, u, inView(f, s));
      if (rescale) { st.h = -1; fit(f, st); }
      follow(f, d, st);
      return;
    }
    st.css = null;
    st.u = null;
    st.wait = null;
    f.onload = function () {
      var doc = f.contentDocument;
      st.css = css;
      st.doc = doc;
      st.u = u;
      st.h = -1;
      // A question drawn as it comes into view, a picture or a formula changes the sheet's height.
      if (typeof ResizeObserver !== "undefined") new ResizeObserver(function () { if (f.contentDocument === doc) fit(f, st); }).observe(doc.body);
      fit(f, st);
      follow(f, doc, st);
    };
    f.srcdoc = frameDoc(title, css, body, whole);
  }

  // Makes the copy of picture p at width w, and once no copy is still being made, draws the sheet
  // again from them. A copy that cannot be made leaves the picture itself in its place.
  function copy(st, p, w) {
    st.making = (st.making || 0) + 1;
    var h = Math.max(1, Math.round(w * p.h / p.w));
    Picture.shrink(p.blob, w, h, p.kind).then(function (b) {
      // A picture no longer on the sheet keeps no copy.
      if (pics.get(p.uri) === p) p.small[w].url = URL.createObjectURL(b);
    }, function () { p.small[w] = { url: p.url }; }).then(function () {
      if (--st.making === 0 && st.last) show.apply(null, st.last);
    });
  }

  // Empties the preview frame.
  function clear(f) {
    var st = frames.get(f);
    if (st) { st.css = null; st.u = null; st.wait = null; st.last = null; }
    f.onload = null;
    f.srcdoc = "";
  }

  return { scale: scale, step: step, next: next, read: read, write: write, STEPS: STEPS, show: show, clear: clear,
    FRAME_CSS: FRAME_CSS, ROWS: ROWS, guess: guess, keyColumns: keyColumns, frameBody: frameBody, frameDoc: frameDoc,
    units: units, diff: diff, light: light };
})();
if (typeof module !== "undefined") module.exports = View;
