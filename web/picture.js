// Pictures the teacher chooses, pastes or drops: the file recognised by its bytes, decoded, scaled
// to at most 1600 px and stored as a PNG or JPEG of about 250 KB, since every picture is part of
// the one document that is saved after each change and copied into each daily backup.
var Picture = (function () {
  "use strict";

  var MAX_SIDE = 1600;
  // About 250 KB of picture, as base64 text.
  var MAX_CHARS = 340000;
  // Past this the page would hold a picture larger than it can decode without stalling.
  var MAX_PIXELS = 60e6;
  var MAX_FILE = 60 * 1024 * 1024;

  var NOT_IMAGE = "הקובץ הזה אינו תמונה. אפשר לבחור תמונה מסוג PNG או JPEG.";
  var BROKEN = "לא הצלחנו לפתוח את התמונה. אולי הקובץ פגום.";
  var TOO_BIG = "התמונה גדולה מדי. אפשר להקטין אותה ולנסות שוב.";

  // Gives the kind of picture that bytes (the file's first bytes) begin, or "" for anything the
  // page does not take. SVG is text and may carry scripts, so it is never taken.
  function sniff(b) {
    var at = function (i, list) { for (var k = 0; k < list.length; k++) if (b[i + k] !== list[k]) return false; return true; };
    if (b.length >= 8 && at(0, [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A])) return "png";
    if (b.length >= 3 && at(0, [0xFF, 0xD8, 0xFF])) return "jpeg";
    if (b.length >= 6 && at(0, [0x47, 0x49, 0x46, 0x38])) return "gif";
    if (b.length >= 12 && at(0, [0x52, 0x49, 0x46, 0x46]) && at(8, [0x57, 0x45, 0x42, 0x50])) return "webp";
    if (b.length >= 2 && at(0, [0x42, 0x4D])) return "bmp";
    return "";
  }

  // Gives the size [w, h] that w x h takes when its longest side is at most max.
  function fit(w, h, max) {
    var s = Math.min(1, max / Math.max(w, h, 1));
    return [Math.max(1, Math.round(w * s)), Math.max(1, Math.round(h * s))];
  }

  // Gives whether an RGBA pixel array looks like a drawing (few colours) rather than a photograph;
  // a drawing stays sharp as PNG, a photograph is far smaller as JPEG.
  function drawing(px) {
    var seen = {}, n = 0, step = Math.max(4, Math.floor(px.length / 4 / 20000) * 4);
    for (var i = 0; i < px.length; i += step) {
      var k = (px[i] >> 3) + "," + (px[i + 1] >> 3) + "," + (px[i + 2] >> 3);
      if (!seen[k]) { seen[k] = 1; if (++n > 64) return false; }
    }
    return true;
  }

  // Gives a promise of the picture of file f as a data URI for the question record, or fails
  // with a plain message.
  function read(f, win) {
    win = win || window;
    if (!f || f.size > MAX_FILE) return Promise.reject(new Error(f ? TOO_BIG : NOT_IMAGE));
    return f.slice(0, 16).arrayBuffer().then(function (head) {
      if (!sniff(new Uint8Array(head))) throw new Error(NOT_IMAGE);
      return new Promise(function (ok, fail) {
        var url = win.URL.createObjectURL(f), img = new win.Image();
        img.onload = function () { ok(img); };
        img.onerror = function () { win.URL.revokeObjectURL(url); fail(new Error(BROKEN)); };
        img.src = url;
      });
    }).then(function (img) {
      var w = img.naturalWidth, h = img.naturalHeight;
      win.URL.revokeObjectURL(img.src);
      if (!w || !h) throw new Error(BROKEN);
      if (w * h > MAX_PIXELS) throw new Error(TOO_BIG);
      return encode(img, w, h, win);
    });
  }

  function encode(img, w, h, win) {
    var side = MAX_SIDE, out = "";
    for (var round = 0; round < 6; round++) {
      var d = fit(w, h, side), c = win.document.createElement("canvas");
      c.width = d[0];
      c.height = d[1];
      var g = c.getContext("2d");
      g.drawImage(img, 0, 0, d[0], d[1]);
      var px = g.getImageData(0, 0, d[0], d[1]).data;
      if (drawing(px)) {
        out = c.toDataURL("image/png");
        if (out.length <= MAX_CHARS) return out;
      }
      // JPEG has no transparency: the picture stands on white, as on paper.
      g.globalCompositeOperation = "destination-over";
      g.fillStyle = "#fff";
      g.fillRect(0, 0, d[0], d[1]);
      var qs = [0.86, 0.75, 0.62];
      for (var k = 0; k < qs.length; k++) {
        out = c.toDataURL("image/jpeg", qs[k]);
        if (out.length <= MAX_CHARS) return out;
      }
      side = Math.round(side * 0.75);
    }
    return out;
  }

  // Gives a promise of a copy of picture blob (of kind "png" or "jpeg") at w x h, scaled and
  // encoded off the page's own thread; for the preview, which shows pictures smaller than they print.
  function shrink(blob, w, h, kind) {
    return createImageBitmap(blob, { resizeWidth: w, resizeHeight: h, resizeQuality: "high" }).then(function (bmp) {
      var c = new OffscreenCanvas(w, h);
      c.getContext("bitmaprenderer").transferFromImageBitmap(bmp);
      return c.convertToBlob(kind === "png" ? { type: "image/png" } : { type: "image/jpeg", quality: 0.9 });
    });
  }

  return { sniff: sniff, fit: fit, drawing: drawing, read: read, shrink: shrink, MAX_SIDE: MAX_SIDE, MAX_CHARS: MAX_CHARS,
    NOT_IMAGE: NOT_IMAGE, BROKEN: BROKEN, TOO_BIG: TOO_BIG };
})();
if (typeof module !== "undefined") module.exports = Picture;
