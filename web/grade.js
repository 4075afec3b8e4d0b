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
    image: "לא ניתן לפתוח את הקובץ"
  };

  // The working size: enough for a bubble of 4.6 mm to span some 25 pixels, small enough that a
  // 40 MP photo is read in a fraction of a second.
  var WORK = 1600;

  // Fill levels as a share of full ink, above the sheet's own empty bubbles: at or above HI a mark,
  // under LO empty, between them a reading a person must look at.
  var HI = 0.38, LO = 0.14;

  // Centres of the corner marks in millimetres, top-left, top-right, bottom-right, bottom-left.
  function markCentres(pg) {
    var m = pg.marks, c = function (k) { return [m[k].x + m[k].size / 2, m[k].y + m[k].size / 2]; };
    return [c(0), c(1), c(3), c(2)];
  }

  // ---------- pixels ----------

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
  var INNER = disc(1.55), AROUND = ring(3.0, 3.25), SQUARE = disc(0.75);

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

  // ---------- reading ----------

  // Gives the darkness at a point as a share of the marks' own darkness against their paper.
  function darkness(G, H, ink, cx, cy, inner) {
    var p = paper(G, H, cx, cy, AROUND), m = mean(G, H, cx, cy, inner);
    if (p <= 0 || m < 0) return 0;
    return Math.max(0, 1 - m / p) / ink;
  }

  // Gives the 64 bits of the code strip read under H, or null when its check fails.
  function code(G, H, pg, ink) {
    var q = pg.code.squares, vals = [];
    for (var j = 0; j < 64; j++) {
      var cx = q[j].x + q[j].size / 2, cy = q[j].y + q[j].size / 2;
      var p = Math.max(mean(G, H, cx, cy - 2.2, SQUARE), mean(G, H, cx, cy - 3.2, SQUARE));
      var m = mean(G, H, cx, cy, SQUARE);
      vals.push(p > 0 && m >= 0 ? Math.max(0, 1 - m / p) / ink : 0);
    }
    // The middle of the two levels the strip itself shows, then half the marks' darkness.
    var bits = otsuBits(vals), got = bits && CoreRef.readCode(bits);
    if (!got) got = CoreRef.readCode(vals.map(function (v) { return v > 0.5 ? 1 : 0; }));
    return got;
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
  // suggestion for the teacher, who decides.
  function decide(fills, base) {
    var strong = [], weak = [], top = -1, i;
    for (i = 0; i < fills.length; i++) {
      // Measured over what is left between the empty level and full ink, so that a coarse photo,
      // whose empty rings look darker, keeps a light mark apart from them.
      var d = (fills[i] - base) / (1 - base);
      if (d >= HI) strong.push(i);
      else if (d >= LO) weak.push(i);
      if (top < 0 || fills[i] > fills[top]) top = i;
    }
    if (strong.length === 1 && !weak.length) return { value: strong[0], doubt: "" };
    if (!strong.length && !weak.length) return { value: -1, doubt: "" };
    if (strong.length > 1) return { value: top, doubt: "two" };
    if (strong.length === 1) return { value: strong[0], doubt: "erased" };
    return { value: top, doubt: "light" };
  }

  function median(a) {
    if (!a.length) return 0;
    var s = a.slice().sort(function (x, y) { return x - y; });
    return s[Math.floor(s.length / 2)];
  }

  // Tries the sheet's two ways up on the found corners (an upside-down sheet has its marks in the
  // same places) and keeps the one whose code checks.
  function orient(G, pts, L0) {
    var pg = L0.pages[0], mm = markCentres(pg), px = pts.map(function (b) { return [b.x, b.y]; });
    for (var turn = 0; turn < 2; turn++) {
      var order = turn ? [px[2], px[3], px[0], px[1]] : px;
      var H = homography(mm, order);
      if (!H) continue;
      var ink = inkOf(G, H, pg);
      if (ink <= 0.2) continue;
      var c = code(G, H, pg, ink);
      if (c) return { H: H, ink: ink, code: c, upside: turn === 1 };
    }
    return null;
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

  // Gives the reading of one sheet image of exam e (a cleaned exam):
  // { ok: true, version, page, count, upside, H (mm to image pixels), sid, items, work } or
  // { ok: false, error }. items hold, per question row of the page, the number, the question's
  // place in the version, its type, the bubbles' fills, the value read and its doubt.
  function read(img, e) {
    var G = img && img.g ? img : grayOf(img || {}, WORK);
    if (!G) return { ok: false, error: MSG.image };
    // The marks are large enough to be found at half the size, which is a quarter of the work.
    var k = G.w * G.h > 1e6 ? 2 : 1, all = blobs(k === 2 ? half(G) : G).filter(squarish).map(function (b) {
      return k === 1 ? b : { a: b.a * 4, x: b.x * 2 + 0.5, y: b.y * 2 + 0.5, l1: b.l1 * 4, l2: b.l2 * 4 };
    }).sort(function (a, b) { return b.a - a.a; });
    var q = bestQuad(all);
    if (!q) return { ok: false, error: MSG.marks };
    var L0 = CoreRef.answerLayout(e, 0);
    var o = orient(G, q.pts, L0);
    if (!o) {
      // Another quadrilateral may be the sheet, the first one made of marks from two sheets.
      var q2 = bestQuad(all, q.blobs);
      o = q2 && orient(G, q2.pts, L0);
      if (!o) return { ok: false, error: MSG.code };
    } else {
      // A second sheet counts only when its own code names an exam: four blobs and a code that
      // checks by chance are not a sheet.
      var other = bestQuad(all, q.blobs), o2 = other && orient(G, other.pts, L0);
      if (o2 && o2.code.exam === o.code.exam) return { ok: false, error: MSG.two };
    }
    var c = o.code;
    if (c.exam !== L0.exam) return { ok: false, error: MSG.other };
    if (c.version >= e.versions) return { ok: false, error: MSG.changed };
    var L = c.version ? CoreRef.answerLayout(e, c.version) : L0;
    if (c.grading !== L.grading || c.count !== L.pages.length || c.page >= L.pages.length) return { ok: false, error: MSG.changed };
    var pg = L.pages[c.page], H = o.H, ink = o.ink, fills = [], items = [], i, j;
    for (i = 0; i < pg.items.length; i++) {
      var it = pg.items[i], f = [];
      for (j = 0; j < it.bubbles.length; j++) f.push(darkness(G, H, ink, it.bubbles[j].x, it.bubbles[j].y, INNER));
      fills.push.apply(fills, f);
      items.push({ n: it.n, q: it.q, type: it.type, right: it.right, fills: f });
    }
    var sidFills = [];
    if (pg.sid) {
      for (i = 0; i < pg.sid.cells.length; i++) sidFills.push(darkness(G, H, ink, pg.sid.cells[i].x, pg.sid.cells[i].y, INNER));
    }
    // The empty level is the sheet's own: most bubbles of a sheet are empty, so their middle value is
    // the printed ring and letter as this photo shows them.
    // A sheet with more marks than empty bubbles cannot give it, so it stays at or below what a
    // coarse, blurred photo shows for an empty ring with its letter.
    var base = Math.min(0.5, median(fills.concat(sidFills)));
    for (i = 0; i < items.length; i++) {
      if (!items[i].fills.length) { items[i].value = -1; items[i].doubt = ""; continue; }
      var r = decide(items[i].fills, base);
      items[i].value = r.value;
      items[i].doubt = r.doubt;
    }
    var sid = null;
    if (pg.sid) {
      var digits = [], txt = "";
      for (var d = 0; d < pg.sid.digits; d++) {
        var r2 = decide(sidFills.slice(d * 10, d * 10 + 10), base);
        // A student number has every digit, so an empty column is a reading to check.
        if (r2.value < 0) r2.doubt = "blank";
        digits.push(r2);
        txt += r2.value >= 0 && !r2.doubt ? String(r2.value) : "?";
      }
      sid = { text: txt, digits: digits, fills: sidFills };
    }
    // The fill-in boxes come out as images too, for the teacher to read beside the points.
    var boxes = {};
    for (i = 0; i < pg.items.length; i++) {
      var bx = pg.items[i].box;
      if (bx) boxes[pg.items[i].q] = cut(G, H, { x: bx.x - 1, y: bx.y - 1, w: bx.w + 2, h: bx.h + 2 }, 4);
    }
    var nf = pg.fields.name;
    return { ok: true, version: c.version, page: c.page, count: c.count, upside: o.upside, H: H, base: base,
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
  // bubble (-1 where none) and the full points of each of the version's entries.
  function key(e, v) {
    var L = CoreRef.answerLayout(e, v), list = CoreRef.version(e, v), right = [], points = [];
    for (var p = 0; p < L.pages.length; p++) for (var i = 0; i < L.pages[p].items.length; i++) {
      var it = L.pages[p].items[i];
      right[it.q] = it.right;
    }
    for (var k = 0; k < list.length; k++) points.push(+list[k].q.points || 0);
    return { right: right, points: points };
  }

  // Gives the points of one student's answers in version v of exam e: values[k] is the bubble taken
  // for the version's k-th entry (-1 for none), typed[k] the points typed for an entry the sheet has
  // no bubbles for. { points, total, per } with per[k] the entry's points. K is key(e, v) when the
  // caller has it already.
  function score(e, v, values, typed, K) {
    K = K || key(e, v);
    var per = [], pts = 0, total = 0;
    for (var k = 0; k < K.points.length; k++) {
      var full = K.points[k], got = 0;
      if (K.right[k] >= 0) got = values && values[k] === K.right[k] ? full : 0;
      else got = Math.max(0, Math.min(full, +(typed && typed[k]) || 0));
      per.push(got);
      pts += got;
      total += full;
    }
    return { points: Math.round(pts * 100) / 100, total: Math.round(total * 100) / 100, per: per };
  }

  return {
    key: key, score: score, MSG: MSG, HI: HI, LO: LO, read: read, cut: cut, grayOf: grayOf, decide: decide,
    homography: homography, apply: apply,
    _: { blobs: blobs, squarish: squarish, bestQuad: bestQuad }
  };
})();
if (typeof module !== "undefined") module.exports = Grade;
