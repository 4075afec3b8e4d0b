// The grading screen's worker: decodes one photo or scanned page at a time, shrinks it to the
// reader's working size and reads it, so that a class of sheets never holds up the page.
/* global importScripts, OffscreenCanvas, createImageBitmap, Grade */
importScripts("/lib/core.js", "/lib/grade.js");
// The screen starts its workers when it opens; this says one is ready before any file is chosen.
self.postMessage({ up: true });

// The long side the page's pixels are brought to: the reader's own working size, so that the
// reading's coordinates are those of the small view sent back.
var SIDE = 1600;

// Gives the pixels of a bitmap or of image data at no more than SIDE on the long side, and the
// canvas they were drawn on.
function scaled(src, w, h) {
  var k = Math.min(1, SIDE / Math.max(w, h)), W = Math.max(1, Math.round(w * k)), H = Math.max(1, Math.round(h * k));
  var cv = new OffscreenCanvas(W, H), cx = cv.getContext("2d");
  cx.fillStyle = "#fff";
  cx.fillRect(0, 0, W, H);
  if (src instanceof ImageData) {
    var tmp = new OffscreenCanvas(w, h);
    tmp.getContext("2d").putImageData(src, 0, 0);
    src = tmp;
  }
  // Plain bilinear shrinking: the reader averages blocks of its own, and the finer filters cost
  // more than the reading itself on a 12 MP photo.
  cx.imageSmoothingQuality = "low";
  cx.drawImage(src, 0, 0, W, H);
  return { canvas: cv, image: cx.getImageData(0, 0, W, H) };
}

self.onmessage = function (ev) {
  var m = ev.data, t0 = Date.now();
  // A photo is decoded only when its header says what it holds and that fits: a picture of more
  // than the reader's limit would take gigabytes as pixels whatever its file's size. The header
  // of a JPEG can stand after large metadata, so more of the file is looked at for one.
  var got = m.pixels ? Promise.resolve(m.pixels) : m.blob.slice(0, 1 << 18).arrayBuffer().then(function (head) {
    if (!Grade.decodable(new Uint8Array(head))) throw new Error("picture");
    return createImageBitmap(m.blob);
  });
  got.then(function (src) {
    var t1 = Date.now(), s = scaled(src, src.width, src.height);
    if (src.close) src.close();
    var t2 = Date.now(), r = Grade.read(s.image, m.exam, m.by);
    r.ms = Date.now() - t0;
    // Where the time went, for the benchmark: decoding, shrinking, reading.
    r.steps = [t1 - t0, t2 - t1, Date.now() - t2];
    // The reading goes first; the small image for the review follows once it is encoded.
    self.postMessage({ id: m.id, result: r });
    if (!r.ok) return null;
    return s.canvas.convertToBlob({ type: "image/jpeg", quality: 0.85 }).then(function (view) {
      self.postMessage({ id: m.id, view: view });
    });
  }).catch(function () {
    self.postMessage({ id: m.id, result: { ok: false, error: Grade.MSG.image } });
  });
};
