// The question bank and the import in the real program: a search across exams and three questions
// copied into another exam; a Word exam brought in, a guessed answer fixed in the review, added,
// and printed to a real PDF; the export saved in the output folder. Then a bank of exams in
// Hebrew, English and Arabic, large enough to be folded after it opens.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));
const Import = require(path.join(L.ROOT, "web", "import.js"));
const Texts = require(path.join(L.ROOT, "web", "texts.js"));
// The toast of a saved export, the program's title filled in as the page gets it.
// The export's message, the output folder named by its path as on Linux.
const saved = (app) => Texts.expSaved.replace("__DOCS__", app.docs);

const strip = (q) => { const c = { ...q }; delete c.id; return c; };

test("question bank, import and export", { timeout: 240000 }, async (t) => {
  const a = Core.exam({ id: "a", title: "מבחן בתנ״ך", subject: "תנ״ך", cls: "ח׳2", updated: 3, questions: [
    { id: "a1", type: "mc", text: "מי הוביל את בני ישראל במדבר?", options: ["משה", "אהרן", "יהושע"], correct: 0, points: 10 },
    { id: "a2", type: "tf", text: "משה היה כהן גדול", correct: false, points: 5 },
    { id: "a3", type: "open", text: "הסבירו מה פירוש המילה שָׁלוֹם", lines: 3, answer: "שלמות" },
  ] });
  const b = Core.exam({ id: "b", title: "מבחן במדעים", subject: "מדעים", cls: "ט׳", updated: 2, questions: [
    { id: "b1", type: "fill", text: "המים רותחים ב-___ מעלות", answer: "100" },
    { id: "b2", type: "match", text: "התאימו", pairs: [["ברזל", "Fe"], ["זהב", "Au"]] },
  ] });
  const c = Core.exam({ id: "c", title: "מבחן חדש", updated: 1, questions: [{ id: "c1", type: "mc", text: "שאלה ראשונה", options: ["כן", "לא"] }] });
  const app = await L.startApp({ accepted: true, data: { exams: [a, b, c], cur: "c", settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-bank-"));
  t.after(async () => { await browser.close(); await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const stored = (pred, what) => L.until(() => { const d = app.stored(); return d && pred(d) ? d : undefined; }, 5000, what);

  await t.test("the page carries the bank and import scripts; the Word reader is a library sent on demand", async () => {
    const html = await (await fetch(app.url)).text();
    assert.ok(html.indexOf("var Bank = (function") > 0 && html.indexOf("var Import = (function") > 0);
    assert.ok(!html.includes("/*bundle:"), "no bundle placeholder is left");
    assert.ok(!html.includes("mammoth.convertToHtml = ") && html.length < 2e6, "the reader is not in the page");
    const want = fs.readFileSync(path.join(L.ROOT, "node_modules", "mammoth", "mammoth.browser.min.js"));
    const lib = Buffer.from(await (await fetch(new URL("/lib/mammoth.js", app.url))).arrayBuffer());
    assert.ok(lib.equals(want), "the reader is the npm file, byte for byte");
  });

  await t.test("search the bank and copy three questions into another exam", async () => {
    await page.click("#bankBtn");
    await page.waitForSelector("#bankDlg:not([hidden])");
    assert.equal(await page.isVisible("#bankLang"), false, "no language menu where every exam is Hebrew");
    const cases = [
      ["שלום", "", ["הסבירו מה פירוש המילה שָׁלוֹם"]],
      ["fe", "", ["התאימו"]],
      ["", "תנ״ך", ["מי הוביל את בני ישראל במדבר?", "משה היה כהן גדול", "הסבירו מה פירוש המילה שָׁלוֹם"]],
      ["משה", "תנ״ך", ["מי הוביל את בני ישראל במדבר?", "משה היה כהן גדול"]],
      ["רותחים", "תנ״ך", []],
    ];
    for (const [q, sub, want] of cases) {
      await page.selectOption("#bankSub", sub);
      await page.fill("#bankQ", q);
      const got = await page.$$eval("#bankList .bqt", (els) => els.map((e) => e.firstChild ? e.firstChild.textContent.trim() : ""));
      assert.deepEqual(got, want, JSON.stringify([q, sub]));
    }
    await page.selectOption("#bankSub", "");
    await page.fill("#bankQ", "");
    // Newest exam first: a's three questions, then b's two, then c's own.
    for (const i of [0, 2, 3]) await page.check(`[data-bk="${i}"]`);
    assert.equal(await page.textContent("#bankAdd"), Texts.bankCopyPicked(3));
    await page.click("#bankAdd");
    assert.equal(await page.textContent("#toastText"), Texts.bankCopied(3));
    const d = await stored((x) => x.exams[2].questions.length === 4, "the copies to be stored");
    const got = d.exams[2].questions;
    assert.deepEqual(got.slice(1).map(strip), [a.questions[0], a.questions[2], b.questions[0]].map(strip));
    assert.equal(new Set(got.map((q) => q.id).concat(["a1", "a3", "b1"])).size, 7, "each copy has an id of its own");
    assert.deepEqual(d.exams[0].questions, a.questions, "the source exam is unchanged");
    await page.click("#bankDlg [data-close=bankDlg]");
  });

  await t.test("import a Word exam, fix a guessed answer, add it and print its PDF", async () => {
    execFileSync("/usr/bin/python3", [path.join(L.ROOT, "tests", "core", "bank-fixtures.py"), dir]);
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(dir, "auto.docx"));
    await page.waitForSelector("#impRev:not([hidden])", { timeout: 20000 });
    assert.equal(await page.textContent("#impSum"), Texts.impSummary(3, 3));
    assert.equal(await page.locator("[data-i='1'] .guess").count(), 1, "the true/false answer is marked as guessed");
    assert.equal(await page.locator("[data-i='0'] .guess").count(), 0, "the bold option is no guess");
    await page.check("[data-i='1'] [data-tf='0']");
    assert.equal(await page.locator("[data-i='1'] .guess").count(), 0, "a fixed answer is no longer marked");
    await page.click("#impNew");
    const d = await stored((x) => x.exams.length === 4, "the imported exam to be stored");
    const e = d.exams[3];
    assert.equal(d.cur, e.id);
    assert.equal(e.title, "בוחן בטבע");
    assert.deepEqual(e.questions.map(strip), [
      { type: "mc", text: "איזה בעל חיים הוא יונק?", points: 0, options: ["כריש", "לווייתן", "תמנון"], correct: 1, keep: false },
      { type: "tf", text: "לצמחים יש שורשים.", points: 0, correct: false },
      { type: "open", text: "תארו את מחזור המים.", points: 0, lines: 2, answer: "" },
    ]);
    assert.equal(await page.isVisible("#bkDlg"), false);

    // Headless runs of the stand-in browser go to the real Chromium, so the PDF is a real one.
    fs.writeFileSync(path.join(app.home, "bin", "microsoft-edge"),
      "#!/bin/sh\ncase \"$1\" in --headless*) exec /usr/bin/chromium \"$@\" ;; esac\nexit 0\n", { mode: 0o755 });
    await page.click("#prBtn");
    await page.check("#prK");
    await page.click("#prPdf");
    await L.until(async () => ((await page.textContent("#toastText")) || "").includes("PDF") || undefined, 120000, "the PDF");
    const file = path.join(app.home, "Documents", "Tarsilo", "בוחן בטבע.pdf");
    const text = execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }).replace(/[\u202A-\u202E]/g, "");
    for (const w of ["יונק", "לווייתן", "שורשים", "מחזור", "מפתח"]) assert.ok(text.includes(w), w + " in the PDF");
  });

  await t.test("a file that is not a Word file gives a message and changes nothing", async () => {
    const before = JSON.stringify(app.stored());
    fs.writeFileSync(path.join(dir, "fake.docx"), "not a package");
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(dir, "fake.docx"));
    await L.until(async () => (await page.textContent("#toastText")) === Texts.impNotZip || undefined, 5000, "the message");
    assert.equal(await page.isVisible("#busy"), false);
    assert.equal(JSON.stringify(app.stored()), before);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
  });

  await t.test("a refused wide bomb leaves the page's heap under 50 MB", async () => {
    const { rawZip } = require(path.join(L.ROOT, "tests", "core", "zips.js"));
    const ns = "http://schemas.openxmlformats.org/";
    const parts = [
      ["[Content_Types].xml", `<?xml version="1.0"?><Types xmlns="${ns}package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>`],
      ["_rels/.rels", `<?xml version="1.0"?><Relationships xmlns="${ns}package/2006/relationships"><Relationship Id="r1" Type="${ns}officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>`],
      ["word/document.xml", `<?xml version="1.0"?><w:document xmlns:w="${ns}wordprocessingml/2006/main"><w:body/></w:document>`],
    ].map(([name, text]) => ({ name, data: Buffer.from(text) }));
    // A hundred parts of 49 MB each, every one under the cap of a part, 4.9 GB in all, in a file of about 5 MB.
    const zeros = Buffer.alloc(49 * 1024 * 1024);
    const bomb = rawZip(parts.concat(Array.from({ length: 100 }, (_, i) => ({ name: "word/media/z" + i + ".bin", data: zeros, deflate: true }))));
    fs.writeFileSync(path.join(dir, "wide.docx"), Buffer.from(bomb));
    const cdp = await page.context().newCDPSession(page);
    const before = JSON.stringify(app.stored());
    // Import is on the top bar, not in the backups' dialog.
    if (await page.isVisible("#bkDlg")) await page.keyboard.press("Escape");
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(dir, "wide.docx"));
    await L.until(async () => (await page.textContent("#toastText")) === Texts.impTooBig || undefined, 60000, "the refusal");
    assert.equal(JSON.stringify(app.stored()), before);
    await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    console.log(`page heap after a refused wide bomb: ${(usedSize / 1048576).toFixed(1)} MB`);
    assert.ok(usedSize < 50 * 1048576, `the page's heap is ${(usedSize / 1048576).toFixed(1)} MB`);
    await cdp.detach();
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
  });

  await t.test("Moodle XML read by the page's own parser; declarations refused; pasted GIFT added to the exam", async () => {
    const xml = '<?xml version="1.0" encoding="UTF-8"?><quiz>' +
      '<question type="category"><category><text>$course$/top/כימיה</text></category></question>' +
      '<question type="multichoice"><name><text>n</text></name><questiontext format="html"><text><![CDATA[<p>מהו <b>מים</b>?</p>]]></text></questiontext>' +
      '<defaultgrade>4</defaultgrade><single>true</single><answer fraction="0"><text>O2</text></answer><answer fraction="100"><text>H2O</text></answer></question>' +
      '<question type="numerical"><name><text>מספר</text></name><questiontext format="html"><text>כמה?</text></questiontext></question></quiz>';
    fs.writeFileSync(path.join(dir, "quiz.xml"), xml);
    fs.writeFileSync(path.join(dir, "evil.xml"), '<?xml version="1.0"?><!DOCTYPE quiz [<!ENTITY e SYSTEM "file:///etc/hostname">]><quiz>&e;</quiz>');
    const before = JSON.stringify(app.stored());
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(dir, "evil.xml"));
    await L.until(async () => (await page.textContent("#toastText")) === Texts.impEntities || undefined, 5000, "the refusal");
    assert.equal(JSON.stringify(app.stored()), before);
    await page.setInputFiles("#impChoose", path.join(dir, "quiz.xml"));
    await page.waitForSelector("#impRev:not([hidden])");
    assert.equal(await page.textContent("#impSum"), Texts.impSummary(1, 1));
    assert.equal(await page.textContent("#impSkip"), Texts.impSkipped("מספר", Texts.impKind + Texts.impKinds.numerical));
    assert.equal(await page.textContent("[data-i='0'] .itext"), "מהו מים?");
    assert.equal(await page.locator(".igrp").count(), 0, "one exam needs no title over its questions");
    await page.click("#impBack");
    await page.fill("#impText", "::א::השמש זורחת במזרח {T}\n\n::ב::שתיים ועוד שתיים {=ארבע}");
    await page.click("#impRead");
    await page.waitForSelector("#impRev:not([hidden])");
    await page.click("#impBack");
    await page.fill("#impText", "$CATEGORY: $course$/אחד\n\nשאלה {T}\n\n$CATEGORY: $course$/שניים\n\nעוד {F}\n\nושוב {}");
    await page.click("#impRead");
    assert.deepEqual(await page.$$eval(".igrp", (h) => h.map((x) => x.textContent)), ["אחד · " + Texts.impCount(1), "שניים · " + Texts.impCount(2)]);
    await page.click("#impBack");
    await page.fill("#impText", "::א::השמש זורחת במזרח {T}\n\n::ב::שתיים ועוד שתיים {=ארבע}");
    await page.click("#impRead");
    await page.waitForSelector("#impRev:not([hidden])");
    const n = app.stored().exams.find((e) => e.id === app.stored().cur).questions.length;
    assert.equal(await page.inputValue("[data-i='1'] [data-ans]"), "ארבע");
    await page.fill("[data-i='1'] [data-ans]", "4");
    await page.click("#impCur");
    assert.equal(await page.textContent("#toastText"), Texts.impAdded(2));
    const d = await stored((x) => x.exams.find((e) => e.id === x.cur).questions.length === n + 2, "the pasted questions");
    assert.deepEqual(d.exams.find((e) => e.id === d.cur).questions.slice(n).map(strip), [
      { type: "tf", text: "השמש זורחת במזרח", points: 0, correct: true },
      { type: "fill", text: "שתיים ועוד שתיים", points: 0, answer: "4" },
    ]);
  });

  await t.test("copies go after the question last worked on", async () => {
    await page.click("[data-e=c]");
    await page.click(".qc[data-q=c1] textarea[data-k=text]");
    await page.click("#bankBtn");
    await page.fill("#bankQ", "כהן גדול");
    await page.click("[data-bcopy='0']");
    assert.equal(await page.textContent("#bankWhere"), Texts.bankWhereAfter("מבחן חדש", 2));
    const d = await stored((x) => x.exams[2].questions.length === 5, "the copy");
    assert.deepEqual(d.exams[2].questions.map((q) => q.text),
      ["שאלה ראשונה", "משה היה כהן גדול", "מי הוביל את בני ישראל במדבר?", "הסבירו מה פירוש המילה שָׁלוֹם", "המים רותחים ב-___ מעלות"]);
    await page.click("#bankDlg [data-close=bankDlg]");
  });

  await t.test("ten thousand Moodle questions: the review shows them a page at a time and they come in as exams of 200", async () => {
    let xml = '<?xml version="1.0"?><quiz><question type="category"><category><text>$course$/גדול</text></category></question>';
    for (let i = 0; i < 10000; i++) {
      xml += `<question type="essay"><name><text>q${i}</text></name><questiontext format="html"><text>שאלה ${i}</text></questiontext>` +
        "<responsefieldlines>3</responsefieldlines></question>";
    }
    fs.writeFileSync(path.join(dir, "big.xml"), xml + "</quiz>");
    const exams = app.stored().exams.length;
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(dir, "big.xml"));
    await page.waitForSelector("#impRev:not([hidden])", { timeout: 20000 });
    assert.equal(await page.textContent("#impSum"), Texts.impSummary(10000, 10000));
    // The first rows are drawn at once, more as the list is scrolled towards its end, and a
    // page more by the button.
    const count = () => page.locator(".irow").count();
    const first = await count();
    assert.ok(first > 0 && first < 300, `${first} rows drawn at first`);
    while (await count() < 600) {
      const had = await count();
      await page.$eval("#impMore", (b) => b.scrollIntoView({ block: "end" }));
      await page.waitForFunction((n) => document.querySelectorAll(".irow").length > n, had);
    }
    assert.equal(await page.textContent("[data-i='599'] .itext"), "שאלה 599");
    const had = await count();
    await page.$eval("#impMore", (b) => b.click());
    assert.ok(await count() >= had + 300, "the button draws a page more");
    await page.uncheck("[data-i='0'] [data-keep]");
    await page.click("#impNew");
    const d = await stored((x) => x.exams.length === exams + 50, "fifty new exams");
    assert.equal(await page.locator("#impList > *").count(), 0, "the closed review's rows are let go");
    const added = d.exams.slice(exams);
    assert.deepEqual(added.map((e) => e.questions.length), [...Array(49).fill(200), 199]);
    assert.deepEqual([added[0].title, added[1].title, added[0].questions[0].text], ["גדול", "גדול (2)", "שאלה 1"]);
    assert.equal(d.cur, added[0].id);
  });

  await t.test("export sends the current exam or all of them, in either format", async () => {
    const sent = [];
    await page.route("**/api/export", (r) => {
      sent.push(JSON.parse(r.request().postData()));
      r.fulfill({ status: 200, contentType: "application/json", body: '{"path":"/x"}' });
    });
    const d = app.stored();
    const cur = d.exams.find((e) => e.id === d.cur);
    for (const [what, button, ext] of [["cur", "#expXml", ".xml"], ["all", "#expGift", ".gift"]]) {
      await page.click("#bkBtn");
      await page.click("#expBtn");
      await page.check(`input[name=expWhat][value=${what}]`);
      await page.click(button);
      await L.until(async () => ((await page.textContent("#toastText")) || "") === saved(app) || undefined, 5000, "the toast");
      const body = sent.pop();
      assert.equal(body.ext, ext);
      assert.equal(body.name, what === "all" ? Texts.expAll : cur.title);
      if (ext === ".gift") {
        assert.deepEqual(Import.readGift(body.text).groups.map((g) => g.items.length), d.exams.map((e) => e.questions.length));
      } else {
        // Node has no XML parser of its own here, so the text is read back in the page.
        const n = await page.evaluate((x) => Import.readMoodle(x).groups.map((g) => [g.title, g.items.length]), body.text);
        assert.deepEqual(n, [[cur.title, cur.questions.length]]);
      }
      await page.keyboard.press("Escape");
    }
    await page.unroute("**/api/export");
  });

  await t.test("export to GIFT is saved in the output folder and reads back", async (s) => {
    // The export route belongs to the native side; until it is there this case has nothing to try.
    const probe = await page.evaluate(() => Base.api("/api/export", {}).then(() => "ok", (e) => e.message));
    if (probe === L.Texts.failed) { s.skip("the program has no /api/export yet"); return; }
    await page.click("#bkBtn");
    await page.click("#expBtn");
    await page.check("input[name=expWhat][value=all]");
    await page.click("#expGift");
    // The toast of the case before may still say the same words: the file itself is waited for.
    const out = path.join(app.home, "Documents", "Tarsilo", Texts.expAll + ".gift");
    await L.until(async () => fs.existsSync(out) || undefined, 5000, "the saved file");
    await L.until(async () => (await page.textContent("#toastText")) === saved(app) || undefined, 5000, "the toast");
    const r = Import.readGift(fs.readFileSync(out, "utf8"));
    assert.deepEqual(r.groups.map((g) => g.title), app.stored().exams.map((e) => e.title));
  });

  await t.test("Moodle XML's pictures come in through the page; the export tells what GIFT leaves out and offers Moodle XML", async () => {
    if (await page.isVisible("#bkDlg")) await page.keyboard.press("Escape");
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(L.ROOT, "tests", "core", "fixtures", "moodle-pictures.xml"));
    await page.waitForSelector("#impRev:not([hidden])", { timeout: 20000 });
    const n = app.stored().exams.length;
    await page.click("#impNew");
    const d = await stored((x) => x.exams.length > n, "the imported exam to be stored");
    const e = d.exams[n];
    assert.equal(e.title, "תמונות");
    // The GIFT picture is taken as a pasted one is: decoded and stored as a PNG or JPEG.
    assert.deepEqual(e.questions.map((q) => [q.img ? q.img.slice(0, q.img.indexOf(";")) : "", (q.oimg || []).map((u) => u.slice(0, u.indexOf(";")))]), [
      ["data:image/png", ["data:image/png", "", ""]], ["", ["data:image/png", ""]], ["data:image/png", []], ["data:image/png", []], ["", []],
    ]);
    const sent = [];
    await page.route("**/api/export", (r) => {
      sent.push(JSON.parse(r.request().postData()));
      r.fulfill({ status: 200, contentType: "application/json", body: '{"path":"/x"}' });
    });
    if (!(await page.isVisible("#bkDlg"))) await page.click("#bkBtn");
    await page.click("#expBtn");
    await page.waitForSelector("#expNote:not([hidden])");
    // The question whose right answer is only a picture cannot go into GIFT at all.
    assert.equal(await page.textContent("#expNote"), Texts.expGiftPics(5) + Texts.expGiftLeft(1) + Texts.expLeftOne("תמונות", 2, Texts.expRightEmpty));
    assert.match(await page.getAttribute("#expXml", "class"), /btn--gold/, "Moodle XML is the one offered first");
    // All the exams: the note names each question GIFT would leave out, with its reason.
    await page.check("input[name=expWhat][value=all]");
    const g = Import.giftLosses(app.stored().exams);
    const want = (g.pictures ? Texts.expGiftPics(g.pictures) : "") + (g.left.length ? Texts.expGiftLeft(g.left.length) +
      g.left.map((l) => Texts.expLeftOne(l.title, l.n, l.reason)).join("") : "");
    await L.until(async () => (await page.textContent("#expNote")) === want || undefined, 5000, "the note of all the exams");
    await page.check("input[name=expWhat][value=cur]");
    await page.click("#expXml");
    await L.until(async () => sent.length || undefined, 5000, "the export");
    const xml = sent.pop().text;
    assert.equal((xml.match(/<file name="[^"]+" path="\/" encoding="base64">/g) || []).length, 5, "each picture goes as a file");
    const back = await page.evaluate((x) => {
      const r = Import.readMoodle(x);
      return Import.placePictures(r, (u) => Promise.resolve(u)).then(() => r.groups[0].items.map((it) => [it.q.img || "", it.q.oimg || []]));
    }, xml);
    assert.deepEqual(back, e.questions.map((q) => [q.img || "", q.oimg || []]));
    await page.unroute("**/api/export");
  });

  await t.test("a guessed answer stays marked on its card after a reload, until confirmed", async () => {
    // Import is on the top bar, not in the bank's dialog.
    if (await page.isVisible("#bkDlg")) await page.keyboard.press("Escape");
    await page.click("#impBtn");
    await page.setInputFiles("#impChoose", path.join(dir, "teacher.docx"));
    await page.waitForSelector("#impRev:not([hidden])", { timeout: 20000 });
    const n = app.stored().exams.length;
    await page.click("#impNew");
    const d = await stored((x) => x.exams.length > n, "the imported exam to be stored");
    const e = d.exams.find((x) => x.title === "בוחן במתמטיקה");
    assert.deepEqual(e.questions.map((q, i) => q.check ? i + 1 : 0).filter(Boolean), [2, 6, 10]);
    assert.match(e.questions[1].img, /^data:image\/png;base64,/, "the question's picture came in");
    assert.equal(e.questions[1].oimg.filter(Boolean).length, 2, "so did the options' pictures");
    assert.equal(e.questions[0].options[0], "-2", "no direction marks around the number");
    await page.reload();
    await page.waitForSelector("[data-f=title]");
    await L.until(async () => (await page.locator(".qc .qchk").count()) === 3 || undefined, 5000, "the three marks after a reload");
    assert.equal(await page.textContent(".qc[data-q='" + e.questions[1].id + "'] .qchk"), Texts.chkMark + " " + Texts.chkOk);
    // Printing the key asks first; saying no prints nothing.
    await page.click("#prBtn");
    await page.check("#prK");
    await page.click("#prPdf");
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await page.textContent("#askText"), Texts.chkAsk([2, 6, 10]));
    await page.click("#askNo");
    assert.equal(await page.isVisible("#prDlg"), true, "the print dialog stays open");
    await page.keyboard.press("Escape");
    await page.click(".qc[data-q='" + e.questions[1].id + "'] [data-chkok]");
    await stored((x) => !x.exams.find((y) => y.id === e.id).questions[1].check, "the confirmed answer stored unmarked");
    assert.equal(await page.locator(".qc .qchk").count(), 2);
  });

  await t.test("the page threw nothing", () => assert.deepEqual(page.errors, []));
});

test("the bank of exams in three languages and of 4000 questions", { timeout: 120000 }, async (t) => {
  // 4000 Hebrew questions, more than the bank folds as it opens, so that the search goes on in
  // tasks after the first; four of them hold the words searched for.
  const filler = Array.from({ length: 200 }, (_, k) => Core.exam({ id: "f" + k, title: "מבחן " + k, updated: 10 + k,
    questions: Array.from({ length: 20 }, (_, i) => ({ type: "tf", text: `שאלה ${i} במבחן ${k}` + (k % 50 === 7 && i === 3 ? " על כוכב לכת" : "") })) }));
  const en = Core.exam({ id: "en", title: "Science", lang: "en", updated: 1000, questions: [
    { id: "en1", type: "mc", text: "Which planet is red?", options: ["Mars", "Venus"], correct: 0, points: 5 },
  ] });
  const ar = Core.exam({ id: "ar", title: "علوم", lang: "ar", updated: 999, questions: [
    { id: "ar1", type: "tf", text: "الشمس نجم", correct: true },
  ] });
  const he = Core.exam({ id: "he", title: "מבחן פתוח", updated: 998, questions: [{ id: "he1", type: "open", text: "מהו כוכב?" }] });
  const app = await L.startApp({ accepted: true, data: { exams: [he, en, ar].concat(filler), cur: "he", settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const texts = () => page.$$eval("#bankList .bqt", (els) => els.map((e) => e.firstChild.textContent.trim()));

  await t.test("a query typed as the bank opens shows the search going on, then every hit once the folding is done", async () => {
    // Opened and typed into in one go, before any task of the folding can run.
    const [busy, info, rows] = await page.evaluate(() => {
      document.getElementById("bankBtn").click();
      const q = document.getElementById("bankQ");
      q.value = "כוכב לכת";
      q.dispatchEvent(new Event("input", { bubbles: true }));
      return [document.getElementById("bankDlg").hasAttribute("data-busy"), document.getElementById("bankInfo").textContent,
        document.querySelectorAll("#bankList .bhit").length];
    });
    assert.equal(busy, true, "the dialog is busy while questions wait to be folded");
    assert.ok(rows < 4, `${rows} hits before the folding is done`);
    assert.equal(info, Texts.bankSearching(rows));
    await page.waitForSelector("#bankDlg:not([data-busy])");
    assert.deepEqual(await texts(), [157, 107, 57, 7].map((k) => `שאלה 3 במבחן ${k} על כוכב לכת`));
    assert.equal(await page.textContent("#bankInfo"), Texts.bankFound(4));
  });

  await t.test("each question shows its exam's language, and the language menu narrows them", async () => {
    await page.fill("#bankQ", "");
    assert.deepEqual(await page.$$eval("#bankLang option", (o) => o.map((x) => [x.value, x.textContent])),
      [["", Texts.bankAllLangs], ["he", "עברית"], ["en", "English"], ["ar", "العربية"]]);
    assert.equal(await page.isVisible("#bankLang"), true);
    // Newest first: the English question, the Arabic one, then the Hebrew ones, which name no language.
    const rows = () => page.$$eval("#bankList .bhit", (els) => els.slice(0, 3).map((r) => {
      const c = r.children[1], l = r.querySelector(".blang");
      return [c.getAttribute("lang"), c.getAttribute("dir"), l ? l.textContent : "", r.querySelector(".bopts b") ? r.querySelector(".bopts b").textContent : ""];
    }));
    assert.deepEqual(await rows(), [["en", "ltr", "English", "a"], ["ar", "rtl", "العربية", ""], [null, null, "", ""]]);
    const cases = [
      ["en", "", ["Which planet is red?"]],
      ["ar", "", ["الشمس نجم"]],
      ["he", "כוכב", ["מהו כוכב?"].concat([157, 107, 57, 7].map((k) => `שאלה 3 במבחן ${k} על כוכב לכת`))],
      ["en", "כוכב", []],
      ["", "planet", ["Which planet is red?"]],
    ];
    for (const [lang, q, want] of cases) {
      await page.selectOption("#bankLang", lang);
      await page.fill("#bankQ", q);
      assert.deepEqual(await texts(), want, JSON.stringify([lang, q]));
    }
  });

  await t.test("questions copied into an exam of another language keep their texts", async () => {
    await page.selectOption("#bankLang", "");
    await page.fill("#bankQ", "");
    await page.check("[data-bk='0']");
    await page.check("[data-bk='1']");
    await page.click("#bankAdd");
    const d = await L.until(() => { const x = app.stored(); return x && x.exams[0].questions.length === 3 ? x : undefined; }, 5000, "the copies");
    assert.deepEqual(d.exams[0].questions.slice(1).map(strip), [en.questions[0], ar.questions[0]].map(strip));
    assert.equal(d.exams[0].lang, undefined, "the exam copied into keeps its own language");
    await page.click("#bankDlg [data-close=bankDlg]");
    assert.equal(await page.locator("#bankList > *").count(), 0, "the closed bank lets its rows go");
    assert.deepEqual(await page.$$eval(".qc textarea[data-k=text]", (els) => els.map((e) => e.value)), ["מהו כוכב?", "Which planet is red?", "الشمس نجم"]);
  });

  await t.test("the page threw nothing", () => assert.deepEqual(page.errors, []));
});
