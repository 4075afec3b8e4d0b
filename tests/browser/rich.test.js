// Pictures, formulas and emphasis through the real window: pasted and dropped pictures, their
// size and removal with undo, files that are no pictures, a formula typed and typeset, bad input
// of every kind, a section's passage, and the PDF and Word files read back (pdfimages,
// pdftotext, pdffonts, python-docx, LibreOffice).
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));
const Picture = require(path.join(L.ROOT, "web", "picture.js"));

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';

// Starts the program on home h holding exam alone, its terms accepted, with a browser for its
// window; both end with test t.
async function startOn(t, h, exam) {
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [exam], cur: exam.id, settings: {} }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), '{\n "accepted": true\n}');
  const app = await H.start(h);
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await H.stop(app); H.remove(h); });
  return { app, browser };
}

// Saves the PDF through the page's print dialog and gives the path of the file it made.
async function savePdf(page, h) {
  const before = fs.existsSync(h.docs) ? fs.readdirSync(h.docs) : [];
  await page.click("#prBtn");
  await page.click("#prPdf");
  await page.waitForSelector("#busy", { state: "hidden", timeout: 120000 });
  return path.join(h.docs, fs.readdirSync(h.docs).find((f) => f.endsWith(".pdf") && !f.includes(".part") && !before.includes(f)));
}
const Q = "[data-q=\"g1\"]";

// Makes a file in the page and hands it to the editor as a paste on sel or a drop on it.
// kind: "drawing" (three flat colours), "photo" (noise), or raw bytes given as text.
async function give(page, how, sel, pic) {
  await page.evaluate(async ({ how, sel, pic }) => {
    let blob;
    if (pic.text !== undefined) blob = new Blob([Uint8Array.from(pic.text, (c) => c.charCodeAt(0) & 255)], { type: pic.type });
    else {
      const c = document.createElement("canvas");
      c.width = pic.w;
      c.height = pic.h;
      const g = c.getContext("2d");
      if (pic.kind === "drawing") {
        g.fillStyle = "#fff"; g.fillRect(0, 0, pic.w, pic.h);
        g.fillStyle = "#1040c0"; g.fillRect(10, 10, pic.w / 2, pic.h / 2);
        g.fillStyle = "#c01010"; g.beginPath(); g.arc(pic.w * 0.7, pic.h * 0.6, pic.h / 4, 0, 7); g.fill();
      } else {
        const d = g.createImageData(pic.w, pic.h);
        let s = 7;
        for (let i = 0; i < d.data.length; i++) { s = (s * 1103515245 + 12345) >>> 0; d.data[i] = i % 4 === 3 ? 255 : s >>> 24; }
        g.putImageData(d, 0, 0);
      }
      blob = await new Promise((r) => c.toBlob(r, pic.type));
    }
    const dt = new DataTransfer();
    dt.items.add(new File([blob], pic.name, { type: pic.type }));
    const el = document.querySelector(sel);
    el.dispatchEvent(how === "paste" ? new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }) :
      new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, { how, sel, pic });
}

test("pictures, formulas and emphasis, on screen, on paper and in Word", { timeout: 300000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  const exam = Core.exam({ id: "geo", title: "גאומטריה", updated: 9000, questions: [
    { id: "g1", type: "mc", text: "", points: 50, options: ["", "", "", ""], correct: 1 },
    { id: "g2", type: "open", text: "כמה זה $5 או $10 בלי נוסחה?", points: 50 },
  ] });
  const { app, browser } = await startOn(t, h, exam);
  // Every address the window asks for, with its answer: the typesetter's fonts come from the
  // program and nothing from anywhere else.
  const asked = [];
  const page = await L.openWindow(browser, app, undefined, (p) => p.on("response", (r) => asked.push([r.url(), r.status()])));
  await page.waitForSelector(Q);
  const stored = () => JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")).exams[0].questions[0];
  const wait = (pred, what) => L.until(() => {
    try { const q = stored(); return pred(q) ? q : undefined; } catch (e) { return undefined; }
  }, 8000, what);

  await t.test("a pasted drawing is a PNG, a dropped photograph a JPEG, a huge one scaled down", async () => {
    await give(page, "paste", Q + " [data-k=text]", { kind: "drawing", w: 300, h: 200, type: "image/png", name: "a.png" });
    await wait((q) => /^data:image\/png;base64,/.test(q.img || ""), "the question's picture");
    await give(page, "drop", Q + " [data-o='1']", { kind: "photo", w: 800, h: 600, type: "image/jpeg", name: "b.jpg" });
    await wait((q) => /^data:image\/jpeg;base64,/.test((q.oimg || [])[1] || ""), "option B's picture");
    await give(page, "paste", Q + " [data-o='2']", { kind: "photo", w: 5000, h: 3000, type: "image/png", name: "big.png" });
    const q = await wait((x) => (x.oimg || [])[2], "option C's picture");
    const size = Core.picSize(q.oimg[2]);
    assert.deepEqual(size, [1600, 960], "scaled to 1600 px on its longest side");
    assert.ok(q.oimg[2].length <= 340000, "about 250 KB at most: " + q.oimg[2].length);
    assert.deepEqual(q.oimg.map((x) => x.slice(0, 15)), ["", "data:image/jpeg", "data:image/jpeg", ""]);
    assert.equal(await page.locator(Q + " .opv img").count(), 2);
  });

  await t.test("size and removal, each one step of undo", async () => {
    await page.evaluate((sel) => {
      const r = document.querySelector(sel);
      r.value = "80";
      r.dispatchEvent(new Event("input", { bubbles: true }));
      r.dispatchEvent(new Event("change", { bubbles: true }));
    }, Q + " [data-k=imgw]");
    await wait((q) => q.imgw === 80, "the size");
    await page.click(Q + " [data-picrm]");
    await wait((q) => q.img === undefined && q.imgw === undefined, "the picture removed");
    assert.equal(await page.textContent("#toastText"), "התמונה הוסרה.");
    await page.keyboard.press("Control+z");
    await wait((q) => q.img && q.imgw === 80, "the picture back with its size");
    await page.click(Q + " [data-opicrm='1']");
    await wait((q) => q.oimg[1] === "" && q.oimg[2], "option B's picture removed");
  });

  await t.test("what is no picture gets a plain message and changes nothing", async () => {
    const cases = [
      [{ text: "hello", type: "image/png", name: "fake.png" }, "הקובץ הזה אינו תמונה. אפשר לבחור תמונה מסוג PNG או JPEG."],
      [{ text: "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>", type: "image/svg+xml", name: "x.svg" },
        "הקובץ הזה אינו תמונה. אפשר לבחור תמונה מסוג PNG או JPEG."],
      [{ text: "\x89PNG\r\n\x1a\n broken", type: "image/png", name: "broken.png" }, "לא הצלחנו לפתוח את התמונה. אולי הקובץ פגום."],
    ];
    const before = JSON.stringify(stored());
    for (const [pic, want] of cases) {
      await give(page, "paste", Q + " [data-o='3']", pic);
      await L.until(async () => (await page.textContent("#toastText")) === want || undefined, 4000, pic.name);
      await page.click("#toastX");
    }
    await L.saved(page);
    assert.equal(JSON.stringify(stored()), before);
  });

  await t.test("bold and underline with the keys, a formula typed and typeset, a broken one in red", async () => {
    // The formula button opens the formula editor; what it gives goes in between dollar signs.
    await page.click(Q + " [data-fmt=m]");
    await page.waitForFunction(() => MathEdit.shown() && document.activeElement.id === "meField");
    await page.keyboard.type("x");
    await page.keyboard.press("Enter");
    await wait((q) => q.rich === true && q.text === "$x$", "a formula put in");
    await page.fill(Q + " [data-k=text]", "מה השטח? $\\frac{3}{4}+27$ סמ״ר, לא פחות");
    await page.fill(Q + " [data-o='0']", "חצי");
    await page.focus(Q + " [data-o='0']");
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+b");
    await page.fill(Q + " [data-o='2']", "$x^2-5x+6=0$");
    await page.fill(Q + " [data-o='3']", "$\\frac{1$");
    await page.focus(Q + " [data-k=text]");
    await page.evaluate((sel) => { const a = document.querySelector(sel); a.setSelectionRange(a.value.length - 4, a.value.length); }, Q + " [data-k=text]");
    await page.keyboard.press("Control+u");
    const q = await wait((x) => x.options[0] === "**חצי**" && / __פחות__$/.test(x.text) && x.options[3] === "$\\frac{1$", "the marks");
    assert.equal(q.rich, true);
    const frame = page.frameLocator("#pvf");
    await frame.locator(".fx.done mjx-container").first().waitFor({ timeout: 10000 });
    await frame.locator(".fx.bad").first().waitFor({ timeout: 5000 });
    assert.equal(await frame.locator(".fx.bad").first().textContent(), "\\frac{1");
    assert.equal(await frame.locator(".opts b").first().textContent(), "חצי");
    assert.equal(await frame.locator(".tx u").first().textContent(), "פחות");
    // Commands that would read files are not there: the formula shows its source, in red.
    await page.fill(Q + " [data-o='1']", "$\\input{/etc/passwd}$");
    await L.until(async () => (await frame.locator(".fx.bad").count()) === 2 || undefined, 8000, "two formulas refused");
    assert.deepEqual(await frame.locator(".fx.bad").allTextContents(), ["\\input{/etc/passwd}", "\\frac{1"]);
    const fonts = asked.filter(([u]) => u.startsWith(app.url + "lib/mathjax/"));
    assert.ok(fonts.length >= 2 && fonts.every(([, st]) => st === 200), "the fonts from the program: " + JSON.stringify(fonts));
    assert.deepEqual(asked.filter(([u]) => !u.startsWith(app.url) && !/^(data|blob):/.test(u)), [], "nothing from outside");
    assert.ok(await frame.locator("body").evaluate((b) => [...b.ownerDocument.fonts].some((f) => f.family.startsWith("MJX") && f.status === "loaded")),
      "the typesetter's fonts are in the preview");
    // The question without rich keeps its dollar signs as typed.
    assert.ok((await frame.locator("body").innerText()).includes("$5 או $10"));
    await L.shot(page, "rich-editor");
  });

  await t.test("the PDF holds the pictures and the formula", async () => {
    const file = await savePdf(page, h);
    fs.copyFileSync(file, path.join(L.OUT, "rich.pdf"));
    const list = execFileSync("pdfimages", ["-list", file], { encoding: "utf8" }).trim().split("\n").slice(2);
    const big = list.map((l) => l.trim().split(/\s+/)).filter((c) => c[2] === "image" && +c[3] >= 300);
    assert.ok(big.length >= 2, "the question's and option C's pictures:\n" + list.join("\n"));
    const text = execFileSync("pdftotext", [file, "-"], { encoding: "utf8" });
    execFileSync("pdftoppm", ["-png", "-r", "110", "-f", "1", "-l", "1", file, path.join(L.OUT, "rich-pdf")]);
    assert.ok(text.includes("השטח"), "the question's text");
    assert.ok(!text.includes("\\frac{3}{4}"), "the formula is typeset, not its source");
    // The typeset formulas are text in the PDF: the digits of each, in their own lines where a
    // fraction stacks them (direction marks taken off).
    const lines = text.replace(/[\u200e\u200f\u202a-\u202e]/g, "").split("\n").map((l) => l.trim());
    for (const want of ["3", "4", "+ 27", "− 5x + 6 = 0"]) assert.ok(lines.includes(want), "the line " + want + " in:\n" + lines.join("\n"));
    // In the typesetter's own fonts, not the sheet's: borrowed glyphs would mean they never came.
    const fonts = execFileSync("pdffonts", [file], { encoding: "utf8" }).trim().split("\n").slice(2);
    assert.ok(fonts.some((f) => !/^\w+\+(Noto|DejaVu)/.test(f)), "the typesetter's fonts:\n" + fonts.join("\n"));
    assert.ok(text.includes("\\frac{1"), "the broken one prints as its source, plain");
  });

  await t.test("Word holds the pictures, the formula as a picture with its source, the underline", async () => {
    await page.click("#wordBtn");
    await page.click("#wdGo");
    const doc = await L.until(() => fs.readdirSync(h.docs).find((f) => f.endsWith(".docx")), 20000, "the Word file");
    const file = path.join(h.docs, doc);
    const READ = `
import sys, json, zipfile
z = zipfile.ZipFile(sys.argv[1])
x = z.read("word/document.xml").decode()
print(json.dumps({"media": [n for n in z.namelist() if n.startswith("word/media/")], "xml": x}))`;
    const got = JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ, file], { encoding: "utf8" }));
    assert.equal(got.media.length, 4, "question picture, option C's, and the two formulas that parse: " + got.media);
    assert.ok(got.xml.includes('<wp:extent cx="5080000"'), "the question's picture at 80% of 500 pt");
    assert.ok(got.xml.includes('descr="\\frac{3}{4}+27"'), "the formula's source as alternative text");
    assert.ok(got.xml.includes("<w:u w:val=\"single\"/>"), "the underline");
    const out = path.join(h.home, "lo");
    execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(h.home, "lo-profile"), "--headless",
      "--convert-to", "pdf", "--outdir", out, file], { stdio: "ignore", timeout: 180000, env: { ...process.env, HOME: h.home } });
    const pdf = path.join(out, doc.replace(/\.docx$/, ".pdf"));
    const imgs = execFileSync("pdfimages", ["-list", pdf], { encoding: "utf8" }).trim().split("\n").slice(2);
    assert.ok(imgs.length >= 3, "LibreOffice draws every picture:\n" + imgs.join("\n"));
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", pdf, path.join(L.OUT, "rich-word")]);
  });
  assert.deepEqual(page.errors, []);
});

// A document near its size limit: past 30 MB a new picture is taken with a warning; one that would
// pass the limit is refused and nothing changes.
test("the warning past 30 MB and the refusal at the limit", { timeout: 120000 }, async (t) => {
  const filler = (n, len) => Core.exam({ id: "big" + n, title: "תמונות", updated: 1, questions: Array.from({ length: n }, (_, i) => (
    { id: "f" + i, type: "open", text: "תמונה", img: "data:image/png;base64," + "A".repeat(len) })) });
  // [pictures already there, their length, the new picture's side, the message, whether it is taken]
  const cases = [
    [22, 1449996, 600, L.Texts.bigDocument(30), true],
    [28, 1480000, 1600, L.Texts.noRoomForPicture, false],
  ];
  // The page's limit is the program's body limit (src/sizes.h, read by the build) less its margin.
  const m = /maxBody = ([0-9u *]+);/.exec(fs.readFileSync(path.join(L.ROOT, "src", "sizes.h"), "utf8"));
  const limit = m[1].replace(/u/g, "").split("*").reduce((a, x) => a * Number(x), 1) - 256 * 1024;
  const browser = await L.launch();
  t.after(() => browser.close());
  for (const [n, len, side, want, taken] of cases) {
    const small = Core.exam({ id: "small", title: "קטן", updated: 2, questions: [{ id: "s1", type: "open", text: "שאלה" }] });
    const app = await L.startApp({ accepted: true, data: { exams: [small, filler(n, len)], cur: "small", settings: {} } });
    try {
      const page = await L.openWindow(browser, app);
      await page.waitForSelector("[data-q=s1]");
      assert.equal(await page.evaluate(() => Doc.LIMIT), limit, "the page's save limit");
      await give(page, "paste", "[data-q=s1] [data-k=text]", { kind: "photo", w: side, h: side * 0.75, type: "image/jpeg", name: "p.jpg" });
      await L.until(async () => (await page.textContent("#toastText")) === want || undefined, 10000, want);
      if (taken) {
        await L.until(() => (Core.byId(app.stored().exams, "small").questions[0].img ? true : undefined), 20000, "the picture stored");
      } else {
        assert.equal(Core.byId((await L.saved(page, app)).exams, "small").questions[0].img, undefined, "refused: nothing stored");
      }
    } finally {
      await app.stop();
    }
  }
});

// Gives a PNG file's bytes: w x h, grey at bit depth 1 (mostly white, one black square, small
// however large) or RGB noise (as large as its pixels); stored without compression when raw.
function png(w, h, kind) {
  const zlib = require("node:zlib");
  const table = Array.from({ length: 256 }, (_, n) => { let c = n; for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1; return c >>> 0; });
  const crc = (b) => { let c = 0xffffffff; for (let i = 0; i < b.length; i++) c = table[(c ^ b[i]) & 255] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4), sum = Buffer.alloc(4), body = Buffer.concat([Buffer.from(type), data]);
    len.writeUInt32BE(data.length);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const grey = kind === "blank", row = grey ? Math.ceil(w / 8) : w * 3;
  const raw = Buffer.alloc((row + 1) * h, grey ? 0xff : 0);
  let s = 9;
  for (let y = 0; y < h; y++) {
    raw[y * (row + 1)] = 0;
    if (grey) { if (y > 100 && y < 400) raw.fill(0, y * (row + 1) + 13, y * (row + 1) + 50); }
    else for (let x = 1; x <= row; x++) { s = (s * 1103515245 + 12345) >>> 0; raw[y * (row + 1) + x] = s >>> 24; }
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(w, 0);
  head.writeUInt32BE(h, 4);
  head[8] = grey ? 1 : 8;
  head[9] = grey ? 0 : 2;
  return Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), chunk("IHDR", head),
    chunk("IDAT", zlib.deflateSync(raw, { level: grey ? 9 : 0 })), chunk("IEND", Buffer.alloc(0))]);
}

// Bad input through the real window: each case gives a plain result, the page keeps answering,
// and the printed PDF still holds every question, nothing past the paper's edge.
test("bad input: huge pictures, long and hostile formulas, an unbalanced dollar", { timeout: 300000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  // [what, typed into a rich question's text, what is stored, what the preview shows]
  const LONG = "$" + "x+".repeat(998) + "1$";
  const TEXTS = [
    ["an unbalanced dollar", "מחיר $5 בלבד", "מחיר $5 בלבד", { plain: "מחיר $5 בלבד" }],
    ["HTML in a formula", "$<img src=x onerror=alert(1)>$", "$<img src=x onerror=alert(1)>$", { typeset: true }],
    ["a link", "$\\href{https://example.org/}{x}$", "$\\href{https://example.org/}{x}$", { bad: "\\href{https://example.org/}{x}" }],
    ["a style that would fetch", "$\\style{background:url(https://example.org/a.png)}{x}$",
      "$\\style{background:url(https://example.org/a.png)}{x}$", { bad: "\\style{background:url(https://example.org/a.png)}{x}" }],
    ["a file read", "$\\include{/etc/passwd}$", "$\\include{/etc/passwd}$", { bad: "\\include{/etc/passwd}" }],
    ["a package asked for", "$\\require{html}\\class{x}{y}$", "$\\require{html}\\class{x}{y}$", { bad: "\\require{html}\\class{x}{y}" }],
    ["a reference, which would be a link", "$\\eqref{a}+1$", "$\\eqref{a}+1$", { typeset: true }],
    ["an attribute that would make a link", "$\\mmlToken{mi}[href=\"https://example.org/\"]{x}$",
      "$\\mmlToken{mi}[href=\"https://example.org/\"]{x}$", { typeset: true }],
    ["a formula as long as a text may be", LONG, LONG, { typeset: true }],
    ["a formula of 5000 characters: cut at 2000, its closing dollar lost, it reads as typed",
      "$" + "y+".repeat(2499) + "1$", ("$" + "y+".repeat(2499)).slice(0, 2000), { plain: "y+y+y+" }],
  ];
  const exam = Core.exam({ id: "bad", title: "קלט שגוי", updated: 9000, questions: TEXTS.map((c, i) => (
    { id: "b" + i, type: "open", rich: true, text: "שאלה", points: 10 })).concat([{ id: "last", type: "open", text: "השאלה האחרונה" }]) });
  const { app, browser } = await startOn(t, h, exam);
  const asked = [];
  const page = await L.openWindow(browser, app, undefined, (p) => p.on("request", (r) => asked.push(r.url())));
  const dialogs = [];
  page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
  await page.waitForSelector("[data-q=b0]");
  const stored = () => JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")).exams[0];
  const frame = page.frameLocator("#pvf");

  await t.test("formulas and dollars", async () => {
    for (const [i, [, typed]] of TEXTS.entries()) await page.fill(`[data-q=b${i}] [data-k=text]`, typed);
    await L.until(() => {
      try { return stored().questions.every((q, i) => i >= TEXTS.length || q.text === TEXTS[i][2]) || undefined; } catch (e) { return undefined; }
    }, 8000, "the texts stored");
    for (const [i, [what, , , want]] of TEXTS.entries()) {
      const tx = frame.locator(".qq").nth(i).locator(".tx");
      await L.until(async () => (await tx.locator(".fx:not(.done)").count()) === 0 || undefined, 15000, what + ": typeset");
      const fx = tx.locator(".fx");
      if (want.plain) {
        assert.equal(await fx.count(), 0, what + ": no formula");
        assert.ok((await tx.innerText()).includes(want.plain), what + ": as typed");
      } else if (want.bad) {
        assert.equal(await fx.locator("mjx-container").count(), 0, what);
        assert.equal(await tx.locator(".fx.bad").textContent(), want.bad, what + ": its source, in red");
      } else {
        assert.equal(await tx.locator(".fx.done:not(.bad) mjx-container").count(), 1, what + ": typeset");
        // The question's block is as wide as the sheet's column, whatever its lines hold.
        const [f, block] = await tx.evaluate((el) => [el.querySelector(".mx"), el.closest(".qq")].map((x) => {
          const r = x.getBoundingClientRect();
          return [Math.round(r.left), Math.round(r.right)];
        }));
        assert.ok(f[0] >= block[0] - 1 && f[1] <= block[1] + 1, `${what}: within the column (${f} in ${block})`);
      }
    }
    assert.equal(await frame.locator("img").count(), 0, "no element made of a formula's text");
    assert.equal(await frame.locator("a").count(), 0, "no link");
    assert.deepEqual(dialogs, []);
    assert.deepEqual(asked.filter((u) => !u.startsWith(app.url) && !/^(data|blob):/.test(u)), [], "nothing from outside");
  });

  await t.test("the PDF holds every question and nothing past the edge", async () => {
    const file = await savePdf(page, h);
    fs.copyFileSync(file, path.join(L.OUT, "rich-bad.pdf"));
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", file, path.join(L.OUT, "rich-bad")]);
    const text = execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }).replace(/[\u200e\u200f\u202a-\u202e]/g, "");
    for (const want of ["השאלה האחרונה", "מחיר", "$5", "בלבד", "\\include{/etc/passwd}", "\\href{https://example.org/}{x}", "onerror"]) {
      assert.ok(text.includes(want), want);
    }
    assert.ok(!fs.readFileSync(file, "latin1").includes("/URI"), "no link in the PDF");
    const box = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" });
    const page0 = /<page width="([\d.]+)" height="([\d.]+)"/.exec(box);
    // The sheet's side margins are wider than 1 cm; a word pushed into them, or past the edge
    // (where the reader may drop it), tells of a line that did not fit.
    const cm = 72 / 2.54, words = [...box.matchAll(/<word xMin="([\d.-]+)" yMin="[\d.-]+" xMax="([\d.-]+)" yMax="[\d.-]+">([^<]*)/g)];
    assert.ok(words.length > 50, "the reader gives the words' places: " + words.length);
    const out = words.filter((m) => +m[1] < cm || +m[2] > +page0[1] - cm).map((m) => m[3] + " " + m[1] + ".." + m[2]);
    assert.deepEqual(out, [], "words in the side margins");
  });

  await t.test("huge pictures: refused or scaled with a message, the window answering throughout", async () => {
    const huge = png(20000, 20000, "blank"), big = png(3200, 3200, "noise");
    const bigFile = path.join(h.home, "big.png");
    fs.writeFileSync(bigFile, big);
    assert.ok(big.length > 30e6, "a file of 30 MB: " + big.length);
    await page.evaluate(() => {
      window.gaps = [];
      let last = performance.now();
      window.beat = setInterval(() => { const n = performance.now(); window.gaps.push(n - last); last = n; }, 20);
    });
    // [what, how it comes, the picture, the message, whether it is taken]
    const cases = [
      ["20000 x 20000, pasted", "paste", { text: huge.toString("latin1"), type: "image/png", name: "huge.png" }, Picture.TOO_BIG, false],
      ["30 MB, chosen", "choose", bigFile, null, true],
    ];
    for (const [what, how, pic, message, taken] of cases) {
      const sel = "[data-q=last]";
      if (how === "paste") await give(page, "paste", sel + " [data-k=text]", pic);
      else {
        const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click(sel + " [data-pic]")]);
        await chooser.setFiles(pic);
      }
      if (message) {
        await L.until(async () => (await page.textContent("#toastText")) === message || undefined, 20000, what + ": " + message);
        await page.click("#toastX");
      }
      await page.waitForSelector("#busy", { state: "hidden", timeout: 60000 });
      // The window still takes typing, and the document is saved as ever.
      await page.fill("[data-q=last] [data-k=text]", "השאלה האחרונה: " + what);
      const q = await L.until(() => {
        try { const x = stored().questions.at(-1); return x.text.endsWith(what) ? x : undefined; } catch (e) { return undefined; }
      }, 20000, what + ": typing still saved");
      if (taken) {
        const size = Core.picSize(q.img || "");
        assert.ok(size && Math.max(...size) <= 1600 && q.img.length <= 340000, `${what}: scaled, ${size}, ${q.img.length} characters`);
      } else assert.equal(q.img, undefined, what + ": nothing stored");
    }
    const longest = await page.evaluate(() => { clearInterval(window.beat); return Math.max(...window.gaps); });
    t.diagnostic("the longest stall of the window: " + Math.round(longest) + " ms");
    assert.deepEqual(page.errors, []);
  });
});

// A section's passage takes emphasis and formulas from the editor as a question's text does, and
// shows them in the preview, the PDF and Word.
test("a section's passage with emphasis and a formula, on screen, on paper and in Word", { timeout: 300000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  const exam = Core.exam({ id: "ps", title: "הבנת הנקרא", updated: 9000,
    questions: [{ id: "p1", type: "open", text: "שאלה על הקטע", points: 10 }],
    sections: [{ id: "s1", title: "פרק א׳", text: "קראו את הקטע", first: "p1" }] });
  const { app, browser } = await startOn(t, h, exam);
  const page = await L.openWindow(browser, app);
  const S = "[data-sec=s1]", field = S + " textarea[data-sk=text]";
  await page.waitForSelector(field);
  const section = () => { try { return JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")).exams[0].sections[0]; } catch (e) { return {}; } };
  const wait = (pred, what) => L.until(() => (pred(section()) ? section() : undefined), 8000, what);

  await page.focus(field);
  await page.evaluate((sel) => { const a = document.querySelector(sel); a.setSelectionRange(a.value.length - 4, a.value.length); }, field);
  await page.keyboard.press("Control+b");
  await wait((s) => s.rich === true && s.text === "קראו את **הקטע**", "the passage bold and rich");
  // The marks and the switch that makes them count are one step of undo.
  await page.keyboard.press("Control+z");
  await wait((s) => s.rich === undefined && s.text === "קראו את הקטע", "both taken back");
  await page.focus(field);
  await page.evaluate((sel) => { const a = document.querySelector(sel); a.setSelectionRange(a.value.length - 4, a.value.length); }, field);
  await page.keyboard.press("Control+b");
  await wait((s) => s.rich === true && s.text === "קראו את **הקטע**", "bold again");
  await page.evaluate((sel) => { const a = document.querySelector(sel); a.setSelectionRange(a.value.length, a.value.length); }, field);
  await page.click(S + " [data-fmt=m]");
  await page.waitForFunction(() => MathEdit.shown() && document.activeElement.id === "meField");
  await page.keyboard.type("y");
  await page.keyboard.press("Enter");
  await wait((s) => s.text === "קראו את **הקטע**$y$", "a formula put in the passage");
  await page.fill(field, "קראו את **הקטע**: $\\frac{7}{9}$ ו-__לא__ אחרת");
  await wait((s) => s.text.endsWith("אחרת"), "the passage typed");
  const frame = page.frameLocator("#pvf");
  await frame.locator(".stx .fx.done mjx-container").waitFor({ timeout: 10000 });
  assert.equal(await frame.locator(".stx b").textContent(), "הקטע");
  assert.equal(await frame.locator(".stx u").textContent(), "לא");
  assert.ok(await page.locator(S + " .hint").isVisible(), "the card tells how the marks read");

  const pdf = await savePdf(page, h);
  execFileSync("pdftoppm", ["-png", "-r", "80", "-f", "1", "-l", "1", pdf, path.join(L.OUT, "rich-passage")]);
  const lines = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/[\u200e\u200f\u202a-\u202e]/g, "").split("\n").map((l) => l.trim());
  for (const want of ["7", "9"]) assert.ok(lines.includes(want), "the fraction's digit " + want + " in:\n" + lines.join("\n"));
  assert.ok(!lines.join(" ").includes("**") && !lines.join(" ").includes("\\frac"), "no marks, no source");

  await page.click("#wordBtn");
  await page.click("#wdGo");
  const doc = await L.until(() => fs.readdirSync(h.docs).find((f) => f.endsWith(".docx")), 20000, "the Word file");
  const READ = `
import sys, json, docx
d = docx.Document(sys.argv[1])
p = [p for p in d.paragraphs if "קראו" in p.text][0]
print(json.dumps({"runs": [[r.text, bool(r.bold), bool(r.underline)] for r in p.runs], "xml": p._p.xml}))`;
  const got = JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ, path.join(h.docs, doc)], { encoding: "utf8" }));
  const marked = got.runs.filter((r) => r[1] || r[2]).map((r) => [r[0].replace(/[\u200e\u200f]/g, ""), r[1], r[2]]);
  assert.deepEqual(marked, [["הקטע", true, false], ["לא", false, true]]);
  assert.ok(got.xml.includes('descr="\\frac{7}{9}"'), "the formula as a picture with its source");
  assert.deepEqual(page.errors, []);
});
