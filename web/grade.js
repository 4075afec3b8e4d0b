// The reader of filled answer sheets: from a photo's or a scan's pixels to the code, the version and
// every bubble's reading, relying only on the sheet's layout in millimetres that Core gives.
// It touches no page element and keeps no state, so Node's test runner and a worker load this file.
var Grade = (function () {
  "use strict";

  var CoreRef = typeof Core !== "undefined" ? Core : typeof require === "function" ? require("./core.js") : null;

  // Messages for a sheet that cannot be read; each belongs to one file of a class and the others go on.
  var MSG = {
    marks: "לא נמצאו ארבעת סימני הפינה של גיליון תשובות",
    two: "בתמונה יש יותר מגיליון אחד",
    code: "לא ניתן לקרוא את קוד הגיליון",
    other: "הגיליון שייך למבחן אחר",
    changed: "המבחן השתנה אחרי שהגיליון הודפס",
    page: "לעמוד הזה אין מקום בגרסה שנבחרה",
    image: "לא ניתן לפתוח את הקובץ"
  };

  // The working size: enough for a bubble of 4.6 mm to span some 25 pixels, small enough that a
  // 40 MP photo is read in a fraction of a second.
  var WORK = 1600;

  // Fill levels as a share of full ink, above the sheet's own empty bubbles: at or above HI a mark,
  // under LO empty, between them a reading a person must look at.
  var HI = 0.38, LO = 0.14;

  // How far a letter's empty level may stand from the sheet's, above and below; and ink beyond the sheet's noise:
  // NOISE_K times its spread, and never less than a dot a little wider than the printed ring's
  // line (INK_MIN) or a letter's worth of print gone (GONE_MIN), each as a share of the bubble's
  // inside; a point of it counts past EDGE, a third of the way from paper to print.
  // Below FLAT mm of bend anywhere the sheet counts as flat.
  var FLAT = 0.7;
  // A letter printed fewer than FEW times a sheet cannot count on most of its bubbles being empty.
  // BARE_MIN is the least level of the sheet's empty bubbles at which their print is sure to show.
  var FEW = 12, BARE_MIN = 0.06;
  // The paper around a bubble is lit unevenly when one eighth of it is under UNEVEN of another's.
  var UNEVEN = 0.8;
  var NEAR_UP = 0.06, NEAR = 0.12, NOISE_K = 6, INK_MIN = 0.008, GONE_MIN = 0.03, EDGE = 0.1;

  // Centres of the corner marks in millimetres, top-left, top-right, bottom-right, bottom-left.
  function markCentres(pg) {
    var m = pg.marks, c = function (k) { return [m[k].x + m[k].size / 2, m[k].y + m[k].size / 2]; };
    return [c(0), c(1), c(3), c(2)];
  }

  // ---------- pixels ----------

  // The most pixels a picture may have to be decoded: a 60 MP photo takes 240 MB as RGBA, and a
  // small file can claim far more (a 0.4 MB PNG of 20000 x 20000 pixels would take 1.6 GB).
  var MAX_PIXELS = 60e6;

  // Gives a picture file's width and height from its first bytes, without decoding it: PNG, JPEG,
  // GIF, BMP and WebP; null for anything else or a header that does not hold together.
  function size(b) {
    if (!b || b.length < 26) return null;
    var u16 = function (i) { return b[i] << 8 | b[i + 1]; }, le16 = function (i) { return b[i] | b[i + 1] << 8; };
    var u32 = function (i) { return (b[i] * 16777216) + (b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]); };
    var le32 = function (i) { return b[i] + b[i + 1] * 256 + b[i + 2] * 65536 + b[i + 3] * 16777216; };
    if (b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) return { w: u32(16), h: u32(20) };
    if (b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) return { w: le16(6), h: le16(8) };
    if (b[0] === 0x42 && b[1] === 0x4d) {
      var bh = le32(22);
      return { w: Math.abs(le32(18) | 0), h: Math.abs(bh | 0) };
    }
    if (b[0] === 0x52 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x46 && b[8] === 0x57 && b[9] === 0x45 && b[10] === 0x42 && b[11] === 0x50) {
      var kind = String.fromCharCode(b[12], b[13], b[14], b[15]);
      if (kind === "VP8 " && b.length >= 30) return { w: le16(26) & 0x3fff, h: le16(28) & 0x3fff };
      if (kind === "VP8L") return { w: 1 + (b[21] | (b[22] & 0x3f) << 8), h: 1 + ((b[22] >> 6) | b[23] << 2 | (b[24] & 0x0f) << 10) };
      if (kind === "VP8X" && b.length >= 30) return { w: 1 + (b[24] | b[25] << 8 | b[26] << 16), h: 1 + (b[27] | b[28] << 8 | b[29] << 16) };
      return null;
    }
    if (b[0] === 0xff && b[1] === 0xd8) {
      // The frame header of any of the coding processes gives the size; the markers before it
      // are skipped by their lengths.
      for (var i = 2; i + 9 < b.length;) {
        if (b[i] !== 0xff) return null;
        var m = b[i + 1];
        if (m === 0xff) { i++; continue; }
        if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc) return { w: u16(i + 7), h: u16(i + 5) };
        if (m === 0xd8 || (m >= 0xd0 && m <= 0xd7) || m === 0x01) { i += 2; continue; }
        i += 2 + u16(i + 2);
      }
    }
    return null;
  }

  // Gives whether a picture file may be decoded whole: its size is known from its header and
  // within MAX_PIXELS.
  function decodable(bytes) {
    var d = size(bytes);
    return !!d && d.w > 0 && d.h > 0 && d.w * d.h <= MAX_PIXELS;
  }

  // Gives the image as gray levels no larger than max on its long side, averaging whole blocks:
  // { w, h, g, f } with f the block size in source pixels. Takes RGBA (4 bytes a pixel) or gray.
  function grayOf(img, max) {
    var W = img.width, H = img.height, d = img.data;
    if (!(W > 0 && H > 0) || !d || (d.length !== W * H * 4 && d.length !== W * H)) return null;
    var rgba = d.length === W * H * 4;
    var f = Math.max(1, Math.ceil(Math.max(W, H) / (max || WORK)));
    var w = Math.floor(W / f), h = Math.floor(H / f), g = new Uint8Array(w * h);
    var acc = new Uint32Array(w), n = f * f;
    for (var y = 0; y < h; y++) {
      acc.fill(0);
      for (var yy = y * f; yy < y * f + f; yy++) {
        var row = yy * W;
        for (var x = 0; x < w; x++) {
          var s = 0, p = row + x * f;
          if (rgba) {
            for (var k = 0, q = p * 4; k < f; k++, q += 4) s += (d[q] * 77 + d[q + 1] * 150 + d[q + 2] * 29) >> 8;
          } else {
            for (k = 0; k < f; k++) s += d[p + k];
          }
          acc[x] += s;
        }
      }
      for (x = 0; x < w; x++) g[y * w + x] = acc[x] / n;
    }
    return { w: w, h: h, g: g, f: f };
  }

  // Gives the image at half its size, each pixel the mean of four.
  function half(G) {
    var w = G.w >> 1, h = G.h >> 1, g = new Uint8Array(w * h), s = G.g, W = G.w;
    for (var y = 0; y < h; y++) {
      var p = 2 * y * W;
      for (var x = 0; x < w; x++, p += 2) g[y * w + x] = (s[p] + s[p + 1] + s[p + W] + s[p + W + 1] + 2) >> 2;
    }
    return { w: w, h: h, g: g, f: G.f * 2 };
  }

  // Gives the dark blobs of the image: pixels darker than their neighbourhood, joined into
  // components with their area, centre and second moments. The neighbourhood is wide compared with
  // a corner mark, so that a mark stays dark against it in a shadow as in full light.
  function blobs(G) {
    var w = G.w, h = G.h, g = G.g, I = new Float64Array((w + 1) * (h + 1)), x, y;
    for (y = 0; y < h; y++) {
      var s = 0;
      for (x = 0; x < w; x++) {
        s += g[y * w + x];
        I[(y + 1) * (w + 1) + x + 1] = I[y * (w + 1) + x + 1] + s;
      }
    }
    var R = Math.max(7, Math.round(Math.min(w, h) / 16)), dark = new Uint8Array(w * h);
    for (y = 0; y < h; y++) {
      var y0 = Math.max(0, y - R), y1 = Math.min(h, y + R + 1);
      for (x = 0; x < w; x++) {
        var x0 = Math.max(0, x - R), x1 = Math.min(w, x + R + 1);
        var sum = I[y1 * (w + 1) + x1] - I[y0 * (w + 1) + x1] - I[y1 * (w + 1) + x0] + I[y0 * (w + 1) + x0];
        var mean = sum / ((x1 - x0) * (y1 - y0)), v = g[y * w + x];
        if (v < mean * 0.62 && v < mean - 24) dark[y * w + x] = 1;
      }
    }
    var out = [], stack = new Int32Array(w * h);
    for (var start = 0; start < w * h; start++) {
      if (dark[start] !== 1) continue;
      var top = 0, a = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      stack[top++] = start;
      dark[start] = 2;
      while (top) {
        var p = stack[--top], px = p % w, py = (p - px) / w;
        a++; sx += px; sy += py; sxx += px * px; syy += py * py; sxy += px * py;
        if (px > 0 && dark[p - 1] === 1) { dark[p - 1] = 2; stack[top++] = p - 1; }
        if (px < w - 1 && dark[p + 1] === 1) { dark[p + 1] = 2; stack[top++] = p + 1; }
        if (py > 0 && dark[p - w] === 1) { dark[p - w] = 2; stack[top++] = p - w; }
        if (py < h - 1 && dark[p + w] === 1) { dark[p + w] = 2; stack[top++] = p + w; }
      }
      if (a < 20) continue;
      var cx = sx / a, cy = sy / a, vxx = sxx / a - cx * cx, vyy = syy / a - cy * cy, vxy = sxy / a - cx * cy;
      var tr = vxx + vyy, det = vxx * vyy - vxy * vxy, disc = Math.sqrt(Math.max(0, tr * tr / 4 - det));
      var l1 = tr / 2 + disc, l2 = tr / 2 - disc;
      out.push({ a: a, x: cx, y: cy, l1: l1, l2: l2 });
    }
    return out;
  }

  // A solid square under any turn has equal second moments whose product's root is its area over 12;
  // letters, rings and merged strip squares are far from that.
  function squarish(b) {
    if (b.l2 <= 0) return false;
    var solid = b.a / Math.sqrt(b.l1 * b.l2);
    return b.l1 / b.l2 < 1.8 && solid > 10.4 && solid < 13.2;
  }

  // Gives the corners of the best quadrilateral of marks among the blobs, clockwise on the image,
  // with its score; null when no four blobs look like the marks of one sheet.
  function bestQuad(cands, skip) {
    var mm = markCentres({ marks: CoreRef.answerLayout({ id: "", questions: [], versions: 1 }, 0).pages[0].marks });
    var shortMM = mm[1][0] - mm[0][0], longMM = mm[3][1] - mm[0][1], markMM = 8;
    var list = cands.filter(function (b) { return !skip || skip.indexOf(b) < 0; }).slice(0, 14), best = null;
    var n = list.length, i, j, k, l;
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) for (k = j + 1; k < n; k++) for (l = k + 1; l < n; l++) {
      var q = [list[i], list[j], list[k], list[l]];
      var amin = Math.min(q[0].a, q[1].a, q[2].a, q[3].a), amax = Math.max(q[0].a, q[1].a, q[2].a, q[3].a);
      if (amax > amin * 2.5) continue;
      var cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4, cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
      q.sort(function (a, b) { return Math.atan2(a.y - cy, a.x - cx) - Math.atan2(b.y - cy, b.x - cx); });
      if (!convex(q)) continue;
      var d = [];
      for (var t = 0; t < 4; t++) d.push(Math.hypot(q[(t + 1) % 4].x - q[t].x, q[(t + 1) % 4].y - q[t].y));
      var side = Math.sqrt((q[0].a + q[1].a + q[2].a + q[3].a) / 4);
      // Which pair of opposite sides is the short one decides where the sheet's top can be.
      var rot = d[0] + d[2] < d[1] + d[3] ? 0 : 1;
      var sh = (d[rot] + d[rot + 2]) / 2, lg = (d[1 - rot] + d[3 - rot]) / 2;
      var r1 = Math.log((lg / sh) / (longMM / shortMM)), r2 = Math.log((sh / side) / (shortMM / markMM));
      var r3 = Math.log(d[rot] / d[rot + 2]), r4 = Math.log(d[1 - rot] / d[3 - rot]);
      if (Math.abs(r1) > 0.35 || Math.abs(r2) > 0.45 || Math.abs(r3) > 0.5 || Math.abs(r4) > 0.5) continue;
      var score = Math.abs(r1) + Math.abs(r2) + 0.5 * (Math.abs(r3) + Math.abs(r4)) + 0.3 * Math.log(amax / amin);
      if (!best || score < best.score) best = { score: score, pts: rot ? [q[1], q[2], q[3], q[0]] : q, blobs: [list[i], list[j], list[k], list[l]] };
    }
    return best;
  }

  function convex(q) {
    var sign = 0;
    for (var t = 0; t < 4; t++) {
      var a = q[t], b = q[(t + 1) % 4], c = q[(t + 2) % 4];
      var z = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
      if (z === 0 || (sign && (z > 0) !== (sign > 0))) return false;
      sign = z;
    }
    return true;
  }

  // ---------- geometry ----------

  // Gives the homography taking the four points src to dst as a row-major 3x3 list, or null.
  function homography(src, dst) {
    var A = [], i;
    for (i = 0; i < 4; i++) {
      var x = src[i][0], y = src[i][1], u = dst[i][0], v = dst[i][1];
      A.push([x, y, 1, 0, 0, 0, -u * x, -u * y, u]);
      A.push([0, 0, 0, x, y, 1, -v * x, -v * y, v]);
    }
    for (var c = 0; c < 8; c++) {
      var p = c;
      for (i = c + 1; i < 8; i++) if (Math.abs(A[i][c]) > Math.abs(A[p][c])) p = i;
      if (Math.abs(A[p][c]) < 1e-12) return null;
      var tmp = A[c]; A[c] = A[p]; A[p] = tmp;
      for (i = 0; i < 8; i++) {
        if (i === c) continue;
        var m = A[i][c] / A[c][c];
        for (var k = c; k < 9; k++) A[i][k] -= m * A[c][k];
      }
    }
    var h = [];
    for (i = 0; i < 8; i++) h.push(A[i][8] / A[i][i]);
    h.push(1);
    return h;
  }

  // Gives where point (x, y) goes under homography H.
  function apply(H, x, y) {
    var z = H[6] * x + H[7] * y + H[8];
    return [(H[0] * x + H[1] * y + H[2]) / z, (H[3] * x + H[4] * y + H[5]) / z];
  }

  // Gives the gray level at image point (x, y), interpolated; -1 outside the image.
  function at(G, x, y) {
    if (!(x >= 0 && y >= 0 && x <= G.w - 1 && y <= G.h - 1)) return -1;
    var x0 = Math.min(G.w - 2, Math.floor(x)), y0 = Math.min(G.h - 2, Math.floor(y)), fx = x - x0, fy = y - y0;
    var p = y0 * G.w + x0, g = G.g;
    return (g[p] * (1 - fx) + g[p + 1] * fx) * (1 - fy) + (g[p + G.w] * (1 - fx) + g[p + G.w + 1] * fx) * fy;
  }

  // Points of a disc of radius r (mm) on a 0.3 mm grid, and of a ring between r0 and r1.
  function disc(r) {
    var pts = [], s = 0.3;
    for (var y = -r; y <= r + 1e-9; y += s) for (var x = -r; x <= r + 1e-9; x += s) if (x * x + y * y <= r * r) pts.push([x, y]);
    return pts;
  }
  function ring(r0, r1) {
    var pts = [];
    for (var k = 0; k < 24; k++) {
      var t = k * Math.PI / 12;
      pts.push([r0 * Math.cos(t), r0 * Math.sin(t)], [r1 * Math.cos(t), r1 * Math.sin(t)]);
    }
    return pts;
  }
  var INNER = disc(1.55), AROUND = ring(3.0, 3.25), SQUARE = disc(0.75), DOT = disc(0.35);
  var RING_ON = circle(2.13, 20), RING_OUT = circle(2.85, 20), NEXT = INNER.map(function (p) {
    var out = [];
    INNER.forEach(function (q, j) { var d = Math.hypot(p[0] - q[0], p[1] - q[1]); if (d > 0 && d < 0.45) out.push(j); });
    return out;
  });
  function circle(r, n) {
    var pts = [];
    for (var k = 0; k < n; k++) pts.push([r * Math.cos(2 * Math.PI * k / n), r * Math.sin(2 * Math.PI * k / n)]);
    return pts;
  }

  function mean(G, H, cx, cy, pts) {
    var s = 0, n = 0;
    for (var i = 0; i < pts.length; i++) {
      var p = apply(H, cx + pts[i][0], cy + pts[i][1]), v = at(G, p[0], p[1]);
      if (v >= 0) { s += v; n++; }
    }
    return n ? s / n : -1;
  }

  // The paper's level around a point: a high share of the ring's samples, so that a letter or a
  // neighbour's edge in the ring does not pass for shade.
  function paper(G, H, cx, cy, pts) {
    var vs = [];
    for (var i = 0; i < pts.length; i++) {
      var p = apply(H, cx + pts[i][0], cy + pts[i][1]), v = at(G, p[0], p[1]);
      if (v >= 0) vs.push(v);
    }
    if (!vs.length) return -1;
    vs.sort(function (a, b) { return a - b; });
    return vs[Math.floor(vs.length * 0.75)];
  }


  // ---------- the sheet's bend ----------

  // Gives a smooth field of offsets (mm) through points { x, y, dx, dy, w }: a polynomial of the
  // degree given in the sheet's coordinates (in x alone when line is set), fitted by weighted
  // least squares, twice more without the points far off the fit, so that a row that locked on
  // its neighbour does not bend the rest.
  function fitField(pts, deg, line) {
    var terms = function (x, y) {
      var u = (x - 105) / 100, v = line ? 0 : (y - 148.5) / 140, t = [1];
      if (deg >= 1) { t.push(u); if (!line) t.push(v); }
      if (deg >= 2) { t.push(u * u); if (!line) t.push(u * v, v * v); }
      if (deg >= 3) { t.push(u * u * u); if (!line) t.push(u * u * v, u * v * v, v * v * v); }
      return t;
    };
    var use = pts.slice(), cx = null, cy = null;
    for (var round = 0; round < 3; round++) {
      cx = solve(use, terms, "dx");
      cy = solve(use, terms, "dy");
      if (!cx || !cy) return function () { return [0, 0]; };
      var res = pts.map(function (p) { var t = terms(p.x, p.y); return Math.hypot(dot(cx, t) - p.dx, dot(cy, t) - p.dy); });
      var lim = Math.max(0.8, 3 * median(res.filter(function (r, i) { return !pts[i].anchor; })));
      var next = pts.filter(function (p, i) { return p.anchor || res[i] <= lim; });
      if (next.length === use.length) break;
      use = next;
    }
    return function (x, y) { var t = terms(x, y); return [dot(cx, t), dot(cy, t)]; };
  }

  function dot(a, b) {
    var s = 0;
    for (var i = 0; i < a.length; i++) s += a[i] * b[i];
    return s;
  }

  // Gives the coefficients of the weighted least squares fit of member k of the points, or null.
  function solve(pts, terms, k) {
    var n = terms(0, 0).length, A = [], i, j, r;
    for (i = 0; i < n; i++) { A.push([]); for (j = 0; j <= n; j++) A[i].push(i === j ? 1e-6 : 0); }
    for (r = 0; r < pts.length; r++) {
      var t = terms(pts[r].x, pts[r].y), w = pts[r].w;
      for (i = 0; i < n; i++) {
        for (j = 0; j < n; j++) A[i][j] += w * t[i] * t[j];
        A[i][n] += w * t[i] * pts[r][k];
      }
    }
    for (var c = 0; c < n; c++) {
      var p = c;
      for (i = c + 1; i < n; i++) if (Math.abs(A[i][c]) > Math.abs(A[p][c])) p = i;
      if (Math.abs(A[p][c]) < 1e-12) return null;
      var tmp = A[c]; A[c] = A[p]; A[p] = tmp;
      for (i = 0; i < n; i++) {
        if (i === c) continue;
        var m = A[i][c] / A[c][c];
        for (j = c; j <= n; j++) A[i][j] -= m * A[c][j];
      }
    }
    var out = [];
    for (i = 0; i < n; i++) out.push(A[i][n] / A[i][i]);
    return out;
  }

  // Gives the sums of the image's gray levels as a table one larger each way, for box means.
  function sums(G) {
    var w = G.w, h = G.h, g = G.g, I = new Float64Array((w + 1) * (h + 1));
    for (var y = 0; y < h; y++) {
      var s = 0;
      for (var x = 0; x < w; x++) {
        s += g[y * w + x];
        I[(y + 1) * (w + 1) + x + 1] = I[y * (w + 1) + x + 1] + s;
      }
    }
    return I;
  }

  function boxMean(G, I, x0, y0, x1, y1) {
    x0 = Math.max(0, Math.round(x0)); y0 = Math.max(0, Math.round(y0));
    x1 = Math.min(G.w, Math.round(x1)); y1 = Math.min(G.h, Math.round(y1));
    if (x1 <= x0 || y1 <= y0) return -1;
    var W = G.w + 1;
    return (I[y1 * W + x1] - I[y0 * W + x1] - I[y1 * W + x0] + I[y0 * W + x0]) / ((x1 - x0) * (y1 - y0));
  }

  // How much a group of bubbles looks like rings at offset (dx, dy): roughly, the paper around
  // each against the square it stands in, from box sums (wide, for the first search) ...
  function roughScore(G, I, H, pxmm, grp, dx, dy) {
    var s = 0, a = 2.3 * pxmm, b = 3.3 * pxmm;
    for (var i = 0; i < grp.length; i++) {
      var c = apply(H, grp[i][0] + dx, grp[i][1] + dy);
      var inner = boxMean(G, I, c[0] - a, c[1] - a, c[0] + a, c[1] + a), outer = boxMean(G, I, c[0] - b, c[1] - b, c[0] + b, c[1] + b);
      if (inner < 0 || outer < 0) return -1e9;
      // The frame between the two boxes is paper on a sheet in place.
      var frame = (outer * b * b - inner * a * a) / (b * b - a * a);
      s += frame - inner;
    }
    return s;
  }
  // ... and the printed ring itself against the paper just outside it (narrow, for the last).
  function ringScore(G, H, grp, dx, dy) {
    var s = 0;
    for (var i = 0; i < grp.length; i++) s += mean(G, H, grp[i][0] + dx, grp[i][1] + dy, RING_OUT) - mean(G, H, grp[i][0] + dx, grp[i][1] + dy, RING_ON);
    return s;
  }

  function search(f, x0, y0, span, step) {
    var best = -Infinity, bx = x0, by = y0;
    for (var dy = -span; dy <= span + 1e-9; dy += step) for (var dx = -span; dx <= span + 1e-9; dx += step) {
      var v = f(x0 + dx, y0 + dy);
      if (v > best) { best = v; bx = x0 + dx; by = y0 + dy; }
    }
    return { dx: bx, dy: by, score: best };
  }

  // Gives where the bubbles of page pg really stand, as offsets (mm) from where the corner marks
  // put them: a lens bend or a curled sheet moves the middle of an edge by millimetres, which
  // is half the way to the next bubble. Each row is sought widely, a smooth field is laid through
  // the rows, the corners and the strip, and each row is then sought closely around the field.
  // { item: [[dx, dy] per item], sid: [dx, dy] or null, at(x, y) the field }.
  function align(G, H, pg) {
    var I = sums(G), o = apply(H, 105, 148.5), o2 = apply(H, 115, 148.5), pxmm = Math.hypot(o2[0] - o[0], o2[1] - o[1]) / 10;
    var groups = pg.items.map(function (it) { return it.bubbles.map(function (b) { return [b.x, b.y]; }); });
    var pts = [], k;
    for (k = 0; k < 4; k++) {
      var m = pg.marks[k];
      pts.push({ x: m.x + m.size / 2, y: m.y + m.size / 2, dx: 0, dy: 0, w: 4, anchor: true });
    }
    var sq = pg.code.squares, shift = stripShift(G, H, sq);
    for (k = 4; k < 64; k += 8) pts.push({ x: sq[k].x, y: sq[k].y, dx: 0, dy: shift(sq[k].x), w: 1 });
    // A row is sought with its printed number beside its rings: without it, a row shifted one
    // bubble towards its number shows as much print (the number standing in for a ring), and a
    // bend of 3 mm puts that shift within the search.
    var rows = pg.items.map(function (it, i) { return groups[i].length ? groups[i].concat([[it.x, it.y]]) : []; });
    rows.forEach(function (row, i) {
      if (!row.length) return;
      var r = search(function (dx, dy) { return roughScore(G, I, H, pxmm, row, dx, dy); }, 0, 0, 4.5, 0.5);
      pts.push({ x: avgOf(groups[i], 0), y: groups[i][0][1], dx: r.dx, dy: r.dy, w: 1 });
    });
    var n = pts.length - 12, field = fitField(pts, n >= 20 ? 3 : n >= 8 ? 2 : 1);
    var close = function (grp, row) {
      var c = field(avgOf(grp, 0), avgOf(grp, 1));
      var r = search(function (dx, dy) { return roughScore(G, I, H, pxmm, row || grp, dx, dy); }, c[0], c[1], 1.5, 0.5);
      r = search(function (dx, dy) { return ringScore(G, H, grp, dx, dy); }, r.dx, r.dy, 0.75, 0.25);
      r = search(function (dx, dy) { return ringScore(G, H, grp, dx, dy); }, r.dx, r.dy, 0.2, 0.1);
      // A row that drifted off the field took a neighbour's print for its own.
      return Math.hypot(r.dx - c[0], r.dy - c[1]) <= 1.2 ? [r.dx, r.dy] : c;
    };
    // A flat sheet is read where its corners put it: the search is for bends, not for grain.
    var most = 0;
    groups.forEach(function (grp) { if (grp.length) { var c = field(avgOf(grp, 0), avgOf(grp, 1)); most = Math.max(most, Math.hypot(c[0], c[1])); } });
    if (most < FLAT) close = function () { return [0, 0]; };
    var out = { item: groups.map(function (grp, i) { return grp.length ? close(grp, rows[i]) : [0, 0]; }), sid: null, at: field };
    if (pg.sid) out.sid = close(pg.sid.cells.map(function (c) { return [c.x, c.y]; }));
    return out;
  }

  function avgOf(grp, k) {
    var s = 0;
    for (var i = 0; i < grp.length; i++) s += grp[i][k];
    return s / grp.length;
  }

  // ---------- reading ----------

  // Gives the darkness at a point as a share of the marks' own darkness against their paper.
  function darkness(G, H, ink, cx, cy, inner) {
    var p = paper(G, H, cx, cy, AROUND), m = mean(G, H, cx, cy, inner);
    if (p <= 0 || m < 0) return 0;
    return Math.max(0, 1 - m / p) / ink;
  }

  // Gives the 64 bits of the code strip read under H, or null when no reading checks. A lens bend
  // moves the strip's middle by millimetres, so its row is first found along its length; a hard
  // shadow can darken a square but not its paper above while sparing the paper below, so besides
  // the strip's own two levels each square is held against the paper right beside it.
  function code(G, H, pg, ink, exam) {
    var q = pg.code.squares, shift = stripShift(G, H, q), tries = [], j;
    var seen = { A: [], B: [], C: [], D: [] };
    for (j = 0; j < 64; j++) {
      var cx = q[j].x + q[j].size / 2, cy = q[j].y + q[j].size / 2, dy = shift(cx);
      var p = Math.max(mean(G, H, cx, cy + dy - 2.2, SQUARE), mean(G, H, cx, cy + dy - 3.2, SQUARE));
      var m = mean(G, H, cx, cy + dy, SQUARE);
      seen.A.push(p > 0 && m >= 0 ? Math.max(0, 1 - m / p) / ink : 0);
      // The darker of the paper just above and just below: a square's own light lies between them.
      var up = mean(G, H, cx, cy + dy - 2.3, DOT), down = mean(G, H, cx, cy + dy + 1.8, DOT), near = Math.min(up, down);
      seen.B.push(near > 0 && m >= 0 ? Math.max(0, 1 - m / near) : 0);
      var p0 = Math.max(mean(G, H, cx, cy - 2.2, SQUARE), mean(G, H, cx, cy - 3.2, SQUARE)), m0 = mean(G, H, cx, cy, SQUARE);
      var near0 = Math.min(mean(G, H, cx, cy - 2.3, DOT), mean(G, H, cx, cy + 1.8, DOT));
      seen.D.push(near0 > 0 && m0 >= 0 ? Math.max(0, 1 - m0 / near0) : 0);
      seen.C.push(p0 > 0 && m0 >= 0 ? Math.max(0, 1 - m0 / p0) / ink : 0);
    }
    // Where the corners alone put the strip: the middle of the two levels the strip itself shows,
    // then half the marks' darkness; then the same on the row found, then the local reading on
    // the row found and where the corners put it.
    tries.push(otsuBits(seen.C), half(seen.C, 0.5), otsuBits(seen.A), half(seen.A, 0.5), half(seen.B, 0.5), half(seen.D, 0.5));
    // A strip read wrong checks by chance once in 256 tries: a reading that names this exam is
    // taken before one that names another.
    var first = null;
    for (j = 0; j < tries.length; j++) {
      var got = tries[j] && CoreRef.readCode(tries[j]);
      if (got && got.exam === exam) return got;
      first = first || got;
    }
    return first;
    function half(vals, cut) { return vals.map(function (v) { return v > cut ? 1 : 0; }); }
  }

  // Gives the strip's offset across its length (mm) as a function of x: each eighth of the strip
  // is sought up and down for the row where its squares' tops and bottoms both stand, and a
  // smooth curve is laid through the eighths that showed squares.
  function stripShift(G, H, q) {
    var pts = [];
    for (var s = 0; s < 8; s++) {
      var best = 0, at0 = 0;
      for (var dy = -4; dy <= 4.001; dy += 0.25) {
        var sc = 0;
        for (var j = s * 8; j < s * 8 + 8; j++) {
          var cx = q[j].x + q[j].size / 2, top = q[j].y + dy, bot = top + q[j].size;
          var a = mean(G, H, cx, top - 0.55, DOT), b = mean(G, H, cx, top + 0.55, DOT);
          var c = mean(G, H, cx, bot - 0.55, DOT), d = mean(G, H, cx, bot + 0.55, DOT);
          // A square is black through: print beside the strip is neither as dark nor as wide. Its
          // edges count by their contrast, not their depth, so that a shadowed eighth counts as
          // much as one in full light.
          if (b < 0.5 * a && c < 0.5 * d) sc += Math.min(1 - b / a, 1 - c / d);
        }
        if (sc > best) { best = sc; at0 = dy; }
      }
      pts.push({ x: q[s * 8 + 4].x, y: q[s * 8].y, dx: 0, dy: at0, w: best });
    }
    var top = Math.max.apply(null, pts.map(function (p) { return p.w; }));
    pts = pts.filter(function (p) { return p.w > top * 0.3 && p.w > 0; });
    if (!pts.length) return function () { return 0; };
    var f = fitField(pts, pts.length >= 5 ? 2 : pts.length >= 2 ? 1 : 0, true);
    return function (x) { return f(x, q[0].y)[1]; };
  }

  function otsuBits(vals) {
    var s = vals.slice().sort(function (a, b) { return a - b; }), best = -1, cut = 0.5;
    for (var i = 1; i < s.length; i++) {
      var lo = s.slice(0, i), hi = s.slice(i), ml = avg(lo), mh = avg(hi);
      var v = lo.length * hi.length * (mh - ml) * (mh - ml);
      if (v > best) { best = v; cut = (s[i - 1] + s[i]) / 2; }
    }
    if (s[s.length - 1] - s[0] < 0.3) return null;
    return vals.map(function (v) { return v > cut ? 1 : 0; });
  }

  function avg(a) {
    var s = 0;
    for (var i = 0; i < a.length; i++) s += a[i];
    return a.length ? s / a.length : 0;
  }

  // Gives the reading of one row of bubbles from their fills above the empty level: the value
  // (-1 for none), and doubt: "" when sure, else "two" (two marks), "erased" (a mark beside a
  // lighter one), "light" (only a light one). A doubtful reading keeps the likeliest value as a
  // suggestion for the teacher, who decides. base is the empty level, one for the row or one a
  // bubble; odd, when given, says of each bubble whether it differs from an empty one of its
  // letter beyond the sheet's own noise: 1 ink, 2 its printed letter gone. Such a bubble is never
  // taken for paper.
  function decide(fills, base, odd) {
    var strong = [], weak = [], top = -1, gone = -1, i;
    var dd = function (k) { var b = typeof base === "number" ? base : base[k]; return (fills[k] - b) / (1 - b); };
    for (i = 0; i < fills.length; i++) {
      // Measured over what is left between the empty level and full ink, so that a coarse photo,
      // whose empty rings look darker, keeps a light mark apart from them.
      var d = dd(i);
      if (d >= HI) strong.push(i);
      else if (d >= LO || (odd && odd[i] === 1)) weak.push(i);
      else if (odd && odd[i] === 2 && gone < 0) gone = i;
      if (top < 0 || d > dd(top)) top = i;
    }
    if (strong.length === 1 && !weak.length && gone < 0) return { value: strong[0], doubt: "" };
    if (!strong.length && !weak.length && gone < 0) return { value: -1, doubt: "" };
    if (strong.length > 1) return { value: top, doubt: "two" };
    if (strong.length === 1) return { value: strong[0], doubt: "erased" };
    // The suggestion is the darkest of the bubbles that hold something, not of the row.
    var pick = weak.reduce(function (a, k) { return a < 0 || dd(k) > dd(a) ? k : a; }, -1);
    return { value: pick >= 0 ? pick : gone, doubt: "light" };
  }

  function median(a) {
    if (!a.length) return 0;
    var s = a.slice().sort(function (x, y) { return x - y; });
    return s[Math.floor(s.length / 2)];
  }

  // Tries the sheet's two ways up on the found corners (an upside-down sheet has its marks in the
  // same places) and keeps the one whose code checks.
  function orient(G, pts, L0) {
    var pg = L0.pages[0], mm = markCentres(pg), px = pts.map(function (b) { return [b.x, b.y]; }), other = null;
    for (var turn = 0; turn < 2; turn++) {
      var order = turn ? [px[2], px[3], px[0], px[1]] : px;
      var H = homography(mm, order);
      if (!H) continue;
      var ink = inkOf(G, H, pg);
      if (ink <= 0.2) continue;
      var c = code(G, H, pg, ink, L0.exam), got = c && { H: H, ink: ink, code: c, upside: turn === 1 };
      if (c && c.exam === L0.exam) return got;
      other = other || got;
    }
    return other;
  }

  // The marks' darkness against the paper beside them, the full scale for every fill.
  function inkOf(G, H, pg) {
    var s = 0;
    for (var k = 0; k < 4; k++) {
      var m = pg.marks[k], cx = m.x + m.size / 2, cy = m.y + m.size / 2;
      var p = paper(G, H, cx, cy, ring(m.size / 2 + 1.5, m.size / 2 + 2.5)), v = mean(G, H, cx, cy, disc(2.5));
      s += p > 0 && v >= 0 ? 1 - v / p : 0;
    }
    return s / 4;
  }

  // Gives what a bubble at (x, y) mm shows: its fill (darkness as a share of the marks') and the
  // darkness at each point of its inside, for comparing it with the empty ones of its letter.
  function seen(G, H, x, y, ink) {
    var p = paper(G, H, x, y, AROUND), t = new Float32Array(INNER.length), s = 0, n = 0, i;
    // A shadow's hard edge across a bubble lights part of the paper around it and not the rest:
    // then each point is held against the paper under it, as the sheet's paper without its print
    // shows it, instead of against the lit part.
    var P = uneven(G, H, x, y) ? background(G, H, x, y) : null;
    for (i = 0; i < INNER.length; i++) {
      var q = apply(H, x + INNER[i][0], y + INNER[i][1]), v = at(G, q[0], q[1]), pp = P ? Math.min(p, paperAt(P, q[0], q[1])) : p;
      t[i] = v >= 0 && pp > 0 ? Math.max(0, 1 - v / pp) / ink : 0;
      if (v >= 0) { s += P ? v / pp : v; n++; }
    }
    // Each point as the mean of itself and its neighbours: a photo's grain is not ink.
    var sm = new Float32Array(INNER.length);
    for (i = 0; i < INNER.length; i++) {
      var a = t[i];
      for (var j = 0; j < NEXT[i].length; j++) a += t[NEXT[i][j]];
      sm[i] = a / (NEXT[i].length + 1);
    }
    var fill = !(p > 0 && n) ? 0 : P ? Math.max(0, 1 - s / n) / ink : Math.max(0, 1 - s / n / p) / ink;
    return { fill: fill, t: sm };
  }

  // Gives whether the paper around a bubble is lit unevenly: the lightest of some eighth of the
  // ring around it well under the lightest of another. Each eighth's lightest sample is its paper,
  // whatever letter, line or stray stroke crosses it.
  function uneven(G, H, x, y) {
    var lo = Infinity, hi = 0;
    for (var k = 0; k < AROUND.length; k += 6) {
      var top = -1;
      for (var j = k; j < k + 6 && j < AROUND.length; j++) {
        var q = apply(H, x + AROUND[j][0], y + AROUND[j][1]);
        top = Math.max(top, at(G, q[0], q[1]));
      }
      if (top < 0) return false;
      lo = Math.min(lo, top);
      hi = Math.max(hi, top);
    }
    return hi > 0 && lo < hi * UNEVEN;
  }

  // Gives the paper without its print around the bubble at (x, y) mm, in blocks of about a
  // millimetre: each block's lightest pixel, then the lightest over a reach wider than a filled
  // bubble and back the darkest over the same reach (a closing), which keeps a shadow's edge
  // where it is. Only the square the bubble's inside needs is worked out.
  function background(G, H, x, y) {
    var o = apply(H, x, y), o2 = apply(H, x + 1, y), o3 = apply(H, x, y + 1);
    var pxmm = Math.max(Math.hypot(o2[0] - o[0], o2[1] - o[1]), Math.hypot(o3[0] - o[0], o3[1] - o[1]));
    var b = Math.max(1, Math.round(pxmm)), R = Math.ceil(3.2 * pxmm / b), half = Math.ceil(2 * pxmm / b) + 2 * R;
    var bx0 = Math.floor(o[0] / b) - half, by0 = Math.floor(o[1] / b) - half, n = 2 * half + 1, m = new Float32Array(n * n), i, j;
    for (j = 0; j < n; j++) for (i = 0; i < n; i++) {
      var top = 0;
      for (var py = (by0 + j) * b; py < (by0 + j + 1) * b; py++) for (var px = (bx0 + i) * b; px < (bx0 + i + 1) * b; px++) {
        if (px >= 0 && py >= 0 && px < G.w && py < G.h && G.g[py * G.w + px] > top) top = G.g[py * G.w + px];
      }
      m[j * n + i] = top;
    }
    m = spread(spread(m, n, R, 1, true), n, R, n, true);
    m = spread(spread(m, n, R, 1, false), n, R, n, false);
    return { x0: bx0, y0: by0, n: n, b: b, g: m };
  }

  // Gives the lightest (or darkest) of each cell's neighbours up to R steps along one direction
  // of a square of n by n cells.
  function spread(m, n, R, step, light) {
    var out = new Float32Array(m.length);
    for (var line = 0; line < n; line++) {
      var first = step === 1 ? line * n : line;
      for (var i = 0; i < n; i++) {
        var v = m[first + i * step];
        for (var d = Math.max(0, i - R); d <= Math.min(n - 1, i + R); d++) {
          var u = m[first + d * step];
          if (light ? u > v : u < v) v = u;
        }
        out[first + i * step] = v;
      }
    }
    return out;
  }

  function paperAt(P, px, py) {
    var x = Math.max(0, Math.min(P.n - 1, px / P.b - 0.5 - P.x0)), y = Math.max(0, Math.min(P.n - 1, py / P.b - 0.5 - P.y0));
    var x0 = Math.min(P.n - 2, Math.floor(x)), y0 = Math.min(P.n - 2, Math.floor(y)), fx = x - x0, fy = y - y0, i = y0 * P.n + x0;
    return (P.g[i] * (1 - fx) + P.g[i + 1] * fx) * (1 - fy) + (P.g[i + P.n] * (1 - fx) + P.g[i + P.n + 1] * fx) * fy;
  }

  // Gives each bubble's empty level (its letter's, over the sheet) and which bubbles differ from
  // an empty one of their letter beyond the sheet's own noise (see decide). The empty look of a
  // letter is, point by point, the middle of its bubbles on this sheet, held near the sheet's
  // level so that a letter most students marked does not pass its marks off as print.
  function oddOnes(looks, labels, base) {
    var by = {}, k, i;
    for (k = 0; k < looks.length; k++) (by[labels[k]] = by[labels[k]] || []).push(k);
    var tmpl = {}, lvl = {};
    for (var lb in by) {
      if (!Object.prototype.hasOwnProperty.call(by, lb)) continue;
      var ks = by[lb];
      // A letter seen in few bubbles keeps the sheet's level: some of them may all be marked.
      lvl[lb] = ks.length >= 8 ? Math.min(base + NEAR_UP, Math.max(base - NEAR, median(ks.map(function (q) { return looks[q].fill; })))) : base;
      if (ks.length < 4) continue;
      // Ink is held against the middle look and the darkest of each point's neighbours, so that
      // print a grid step off is still print; a letter gone is held against the lighter looks,
      // so that a letter some students marked does not make the empty ones look bare. Where the
      // letter is printed only a few times a sheet (true and false) and all of them may be marked
      // alike, the middle look gives way to the lightest, point by point, of those that kept their
      // print: a student's marks stand each in another place, the print in the same.
      var scarce = ks.length < FEW, kept = ks.filter(function (q) { return looks[q].fill >= base / 3; });
      var from = scarce && kept.length ? kept : ks;
      var t = new Float32Array(INNER.length), light = new Float32Array(INNER.length), col = new Array(ks.length), use = new Array(from.length);
      for (i = 0; i < INNER.length; i++) {
        for (var j = 0; j < ks.length; j++) col[j] = looks[ks[j]].t[i];
        for (j = 0; j < from.length; j++) use[j] = looks[from[j]].t[i];
        col.sort(function (x, y) { return x - y; });
        use.sort(function (x, y) { return x - y; });
        t[i] = Math.min(scarce ? use[0] : use[use.length >> 1], lvl[lb] + NEAR * 4);
        light[i] = col[(col.length - 1) >> 2];
      }
      var hi = new Float32Array(INNER.length);
      for (i = 0; i < INNER.length; i++) {
        hi[i] = t[i];
        for (var nb = 0; nb < NEXT[i].length; nb++) hi[i] = Math.max(hi[i], t[NEXT[i][nb]]);
      }
      tmpl[lb] = { hi: hi, t: light };
    }
    // Ink beyond the letter, and letter gone, each as a share of the inside; a point counts only
    // past a margin, so that the letter's own edges, a fraction of a millimetre off, do not.
    var more = [], less = [], base2 = [];
    for (k = 0; k < looks.length; k++) {
      base2.push(lvl[labels[k]]);
      var T = tmpl[labels[k]], a = 0, b = 0;
      if (T) for (i = 0; i < INNER.length; i++) {
        var up = looks[k].t[i] - T.hi[i], down = T.t[i] - looks[k].t[i];
        if (up > EDGE) a += up; else if (down > EDGE) b += down;
      }
      more.push(a / INNER.length);
      less.push(b / INNER.length);
    }
    var cut = function (xs, least) {
      var mid = median(xs), spread = 1.4826 * median(xs.map(function (v) { return Math.abs(v - mid); }));
      return Math.max(least, mid + NOISE_K * spread);
    };
    var inkCut = cut(more, INK_MIN), goneCut = cut(less, GONE_MIN);
    // A bubble that holds hardly a third of what its letter's bubbles show has lost its letter,
    // however the print is broken up by a copier's one-bit grid. A letter printed a few times a
    // sheet may have as many of its bubbles marked or wiped as plain, so the sheet's level stands
    // for it.
    var ref = {};
    for (lb in by) if (Object.prototype.hasOwnProperty.call(by, lb)) ref[lb] = by[lb].length < FEW ? base : median(by[lb].map(function (q) { return looks[q].fill; }));
    var bare = function (q) { return ref[labels[q]] >= BARE_MIN && looks[q].fill < ref[labels[q]] / 3; };
    return { base: base2, odd: more.map(function (a, q) { return a >= inkCut ? 1 : less[q] >= goneCut || bare(q) ? 2 : 0; }) };
  }

  // Gives which way up the found corners put a sheet of layout page pg whose code could not say it:
  // the way under which the printed rings stand where the layout puts them.
  function upright(G, pts, pg) {
    var mm = markCentres(pg), px = pts.map(function (b) { return [b.x, b.y]; }), best = null;
    var rings = [];
    pg.items.forEach(function (it) { it.bubbles.forEach(function (b) { rings.push([b.x, b.y]); }); });
    if (pg.sid) pg.sid.cells.forEach(function (c) { rings.push([c.x, c.y]); });
    for (var turn = 0; turn < 2; turn++) {
      var H = homography(mm, turn ? [px[2], px[3], px[0], px[1]] : px);
      if (!H) continue;
      var ink = inkOf(G, H, pg), score = rings.length ? ringScore(G, H, rings, 0, 0) : 0;
      if (ink > 0.2 && (!best || score > best.score)) best = { H: H, ink: ink, upside: turn === 1, score: score };
    }
    return best;
  }

  // Gives the reading of one sheet image of exam e (a cleaned exam):
  // { ok: true, version, page, count, upside, H (mm to image pixels), sid, items, work, form,
  // printed, stale } or { ok: false, error, hand }. items hold, per question row of the page, the
  // number, the question's place in the version, its type, the bubbles' fills, the value read, its
  // doubt, and at, the offset (mm) from the layout at which the row was found, so that the
  // reading is drawn where it was made (sid has its own). form is the strip's ("now", "old", or
  // "hand" for a sheet read as the teacher named it); printed, when set, is { layout, key } of a
  // sheet printed with a key mended since, graded by the key as it is now; stale marks a sheet of
  // the older strip whose key was mended since, to be graded only once the teacher agrees; hand
  // marks a refusal the teacher may overrule by naming the version and page (see read's by).
  // by, when given, is the teacher's word for a sheet whose code was refused: { version, page },
  // read with that page of that version's layout whatever its strip says.
  function read(img, e, by) {
    var G = img && img.g ? img : grayOf(img || {}, WORK);
    if (!G) return { ok: false, error: MSG.image };
    // The marks are large enough to be found at half the size, which is a quarter of the work.
    var k = G.w * G.h > 1e6 ? 2 : 1, all = blobs(k === 2 ? half(G) : G).filter(squarish).map(function (b) {
      return k === 1 ? b : { a: b.a * 4, x: b.x * 2 + 0.5, y: b.y * 2 + 0.5, l1: b.l1 * 4, l2: b.l2 * 4 };
    }).sort(function (a, b) { return b.a - a.a; });
    var q = bestQuad(all);
    if (!q) return { ok: false, error: MSG.marks };
    var L0 = CoreRef.answerLayout(e, 0), L, c, o;
    if (by) {
      if (!(by.version >= 0 && by.version < e.versions)) return { ok: false, error: MSG.changed };
      L = CoreRef.answerLayout(e, by.version);
      if (!(by.page >= 0 && by.page < L.pages.length)) return { ok: false, error: MSG.page };
      o = upright(G, q.pts, L.pages[by.page]);
      if (!o) return { ok: false, error: MSG.marks };
      c = { exam: L.exam, version: by.version, page: by.page, count: L.pages.length, form: "hand" };
    } else {
      o = orient(G, q.pts, L0);
      if (!o) {
        // Another quadrilateral may be the sheet, the first one made of marks from two sheets.
        var q2 = bestQuad(all, q.blobs);
        o = q2 && orient(G, q2.pts, L0);
        if (!o) return { ok: false, error: MSG.code, hand: true };
      } else {
        // A second sheet counts only when its own code names an exam: four blobs and a code that
        // checks by chance are not a sheet.
        var other = bestQuad(all, q.blobs), o2 = other && orient(G, other.pts, L0);
        if (o2 && o2.code.exam === o.code.exam) return { ok: false, error: MSG.two };
      }
      c = o.code;
      if (c.exam !== L0.exam) return { ok: false, error: MSG.other, hand: true };
      if (c.version >= e.versions) return { ok: false, error: MSG.changed, hand: true };
      L = c.version ? CoreRef.answerLayout(e, c.version) : L0;
      if (c.count !== L.pages.length || c.page >= L.pages.length) return { ok: false, error: MSG.changed, hand: true };
      // A sheet of the layout as it is now is graded by the key as it is now, whatever key it was
      // printed with; an older sheet cannot tell its layout from its key, so the teacher says.
      if (c.form === "now" && c.layout !== L.layout) return { ok: false, error: MSG.changed, hand: true };
    }
    var printed = c.form === "now" && c.key !== L.key ? { layout: c.layout, key: c.key } : null;
    var stale = c.form === "old" && c.grading !== L.grading;
    var pg = L.pages[c.page], H = o.H, ink = o.ink, fills = [], labels = [], looks = [], items = [], i, j;
    var at = align(G, H, pg);
    var look = function (x, y) {
      var v = seen(G, H, x, y, ink);
      looks.push(v);
      return v.fill;
    };
    for (i = 0; i < pg.items.length; i++) {
      var it = pg.items[i], f = [], sh = at.item[i];
      for (j = 0; j < it.bubbles.length; j++) {
        f.push(look(it.bubbles[j].x + sh[0], it.bubbles[j].y + sh[1]));
        labels.push(it.bubbles[j].label);
      }
      fills.push.apply(fills, f);
      items.push({ n: it.n, q: it.q, type: it.type, right: it.right, fills: f, at: [sh[0], sh[1]] });
    }
    var sidFills = [];
    if (pg.sid) {
      for (i = 0; i < pg.sid.cells.length; i++) {
        sidFills.push(look(pg.sid.cells[i].x + at.sid[0], pg.sid.cells[i].y + at.sid[1]));
        labels.push(String(pg.sid.cells[i].value));
      }
    }
    // The empty level is the sheet's own: most bubbles of a sheet are empty, so their middle value is
    // the printed ring and letter as this photo shows them.
    // A sheet with more marks than empty bubbles cannot give it, so it stays at or below what a
    // coarse, blurred photo shows for an empty ring with its letter.
    var all = fills.concat(sidFills), base = Math.min(0.5, median(all));
    var odd = oddOnes(looks, labels, base), per = odd.base;
    for (i = 0, k = 0; i < items.length; i++) {
      var nb = items[i].fills.length;
      if (!nb) { items[i].value = -1; items[i].doubt = ""; continue; }
      var r = decide(items[i].fills, per.slice(k, k + nb), odd.odd.slice(k, k + nb));
      k += nb;
      items[i].value = r.value;
      items[i].doubt = r.doubt;
    }
    var sid = null;
    if (pg.sid) {
      var digits = [], txt = "";
      for (var d = 0; d < pg.sid.digits; d++) {
        var from = fills.length + d * 10;
        var r2 = decide(sidFills.slice(d * 10, d * 10 + 10), per.slice(from, from + 10), odd.odd.slice(from, from + 10));
        // A student number has every digit, so an empty column is a reading to check.
        if (r2.value < 0) r2.doubt = "blank";
        digits.push(r2);
        txt += r2.value >= 0 && !r2.doubt ? String(r2.value) : "?";
      }
      sid = { text: txt, digits: digits, fills: sidFills, at: [at.sid[0], at.sid[1]] };
    }
    // The fill-in boxes come out as images too, for the teacher to read beside the points.
    var boxes = {};
    for (i = 0; i < pg.items.length; i++) {
      var bx = pg.items[i].box;
      if (bx) boxes[pg.items[i].q] = cut(G, H, { x: bx.x - 1, y: bx.y - 1, w: bx.w + 2, h: bx.h + 2 }, 4);
    }
    var nf = pg.fields.name;
    return { ok: true, version: c.version, page: c.page, count: c.count, upside: o.upside, H: H, base: base,
      form: c.form, printed: printed, stale: stale,
      ink: ink, sid: sid, items: items, work: { w: G.w, h: G.h, f: G.f },
      name: cut(G, H, { x: nf.x, y: nf.y - 1, w: nf.w, h: nf.h + 2.5 }, 4), boxes: boxes };
  }

  // Gives the part of the sheet inside rect (mm) cut out upright at scale pixels a millimetre, as
  // gray levels { width, height, data }: the name field, kept beside the result instead of read.
  function cut(G, H, rect, scale) {
    scale = scale || 4;
    var w = Math.round(rect.w * scale), h = Math.round(rect.h * scale), out = new Uint8ClampedArray(w * h);
    for (var y = 0; y < h; y++) for (var x = 0; x < w; x++) {
      var p = apply(H, rect.x + (x + 0.5) / scale, rect.y + (y + 0.5) / scale), v = at(G, p[0], p[1]);
      out[y * w + x] = v < 0 ? 255 : v;
    }
    return { width: w, height: h, data: out };
  }

  // Gives what grading version v of exam e needs, computed once for a whole class: the right
  // bubble (-1 where none) and the full points of each of the version's entries, and its sections
  // answered "pick out of n": { id, pick, points (as printed), entries (in the sheet's order) }.
  function key(e, v) {
    var L = CoreRef.answerLayout(e, v), list = CoreRef.version(e, v), right = [], points = [], secs = [];
    for (var p = 0; p < L.pages.length; p++) for (var i = 0; i < L.pages[p].items.length; i++) {
      var it = L.pages[p].items[i];
      right[it.q] = it.right;
    }
    for (var k = 0; k < list.length; k++) points.push(+list[k].q.points || 0);
    var S = Array.isArray(e.sections) ? e.sections : [];
    for (k = 0; k < S.length; k++) {
      var sp = CoreRef.sectionPoints(e, k);
      if (!S[k].pick || S[k].pick >= sp.n) continue;
      var entries = [];
      for (var j = 0; j < list.length; j++) if (list[j].sec === k) entries.push(j);
      secs.push({ id: S[k].id, pick: S[k].pick, points: sp.points, entries: entries });
    }
    return { right: right, points: points, secs: secs };
  }

  // Gives the entries of a pick section that count: by "first", the first pick answered in the
  // sheet's order (the rule of matriculation exams), filled up with the first unanswered ones; by
  // "best", the pick whose points are the largest share of their full points, which with scaling
  // is the best score the section can give (found by Dinkelbach's iteration, exact in a few steps).
  function counted(sec, per, full, answered, rule) {
    var m = sec.entries, n = sec.pick, i;
    if (rule !== "best") {
      var yes = m.filter(function (k) { return answered[k]; }), no = m.filter(function (k) { return !answered[k]; });
      return yes.slice(0, n).concat(no.slice(0, Math.max(0, n - yes.length)));
    }
    var lam = 0, pickd = m.slice(0, n);
    for (var round = 0; round < 50; round++) {
      var by = m.slice().sort(function (a, b) { return (per[b] - lam * full[b]) - (per[a] - lam * full[a]) || a - b; }).slice(0, n);
      var got = 0, of = 0;
      for (i = 0; i < by.length; i++) { got += per[by[i]]; of += full[by[i]]; }
      var next = of > 0 ? got / of : 0;
      pickd = by;
      if (Math.abs(next - lam) < 1e-12) break;
      lam = next;
    }
    return pickd.sort(function (a, b) { return a - b; });
  }

  // Gives the points of one student's answers in version v of exam e: values[k] is the bubble taken
  // for the version's k-th entry (-1 for none), typed[k] the points typed for an entry the sheet has
  // no bubbles for. { points, total, per, skip } with per[k] the entry's own points and skip[k] set
  // for the entries of a pick section that do not count; total is the exam's printed total. A pick
  // section counts its counted entries' points scaled to the section's printed points, so that a
  // full score is the printed total; rules[id] = "best" counts a section's best instead of its
  // first answered. K is key(e, v) when the caller has it already.
  function score(e, v, values, typed, K, rules) {
    K = K || key(e, v);
    var per = [], answered = [], skip = [], pts = 0, total = 0, k, i;
    var inSec = {};
    for (i = 0; i < K.secs.length; i++) for (k = 0; k < K.secs[i].entries.length; k++) inSec[K.secs[i].entries[k]] = true;
    for (k = 0; k < K.points.length; k++) {
      var full = K.points[k], got = 0, t = typed && typed[k];
      if (K.right[k] >= 0) {
        got = values && values[k] === K.right[k] ? full : 0;
        answered[k] = !!values && values[k] >= 0;
      } else {
        got = Math.max(0, Math.min(full, +t || 0));
        // Points typed count as an answer, 0 included; an empty box is no answer.
        answered[k] = typeof t === "number" && isFinite(t);
      }
      per.push(got);
      if (inSec[k]) continue;
      pts += got;
      total += full;
    }
    for (i = 0; i < K.secs.length; i++) {
      var sec = K.secs[i], use = counted(sec, per, K.points, answered, rules && rules[sec.id]), sum = 0, of = 0, on = {};
      for (k = 0; k < use.length; k++) { sum += per[use[k]]; of += K.points[use[k]]; on[use[k]] = true; }
      for (k = 0; k < sec.entries.length; k++) if (!on[sec.entries[k]]) skip[sec.entries[k]] = true;
      pts += of > 0 ? sum * sec.points / of : 0;
      total += sec.points;
    }
    return { points: Math.round(pts * 100) / 100, total: Math.round(total * 100) / 100, per: per, skip: skip };
  }

  return {
    key: key, score: score, MSG: MSG, HI: HI, LO: LO, MAX_PIXELS: MAX_PIXELS, size: size, decodable: decodable, read: read, cut: cut, grayOf: grayOf, decide: decide,
    homography: homography, apply: apply,
    _: { blobs: blobs, squarish: squarish, bestQuad: bestQuad }
  };
})();
if (typeof module !== "undefined") module.exports = Grade;
