#!/usr/bin/python3
"""Package tests of the Word writer: docx_pack writes packages from Doc files, and this reads them
back with real readers (zipfile, an XML parser, python-docx and, when installed, LibreOffice).

Usage: check_package.py PATH/TO/docx_pack
"""
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import docx
from docx.shared import Pt

PACK = None
WHEN = 1741358096  # 2025-03-07T14:34:56Z

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
PARTS = ["[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml",
         "word/styles.xml", "word/footer1.xml", "docProps/core.xml"]
PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
JPEG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k="

_tmp = tempfile.mkdtemp(prefix="docx-pack-")


def build(doc, name="t"):
    """Gives (exit status, package bytes or None) for doc, a dict or raw JSON text."""
    src = os.path.join(_tmp, name + ".json")
    out = os.path.join(_tmp, name + ".docx")
    if os.path.exists(out):
        os.remove(out)
    with open(src, "w", encoding="utf-8") as f:
        f.write(doc if isinstance(doc, str) else json.dumps(doc, ensure_ascii=False))
    rc = subprocess.run([PACK, src, out, str(WHEN)]).returncode
    if rc != 0:
        return rc, None
    with open(out, "rb") as f:
        return rc, f.read()


def package(doc, name="t"):
    rc, data = build(doc, name)
    if rc != 0:
        raise AssertionError("docx_pack exited %d" % rc)
    return data


def run(text, **kw):
    return dict(text=text, **kw)


def para(*runs, **kw):
    return dict(t="p", runs=list(runs), **kw)


class Container(unittest.TestCase):
    """The ZIP container, checked with Python's own reader."""

    def check_container(self, data, names):
        z = zipfile.ZipFile(io.BytesIO(data))
        self.assertEqual([i.filename for i in z.infolist()], names)
        self.assertIsNone(z.testzip())  # every CRC matches
        self.assertEqual(z.comment, b"")
        for i in z.infolist():
            # Pictures are compressed already and go in as they are; the XML is deflated.
            want = zipfile.ZIP_STORED if i.filename.startswith("word/media/") else zipfile.ZIP_DEFLATED
            self.assertEqual(i.compress_type, want, i.filename)
            self.assertEqual(i.date_time, (1980, 0, 0, 0, 0, 0), i.filename)
            self.assertFalse(i.is_dir())
        return z

    def test_empty_document_has_seven_parts_and_only_section_properties(self):
        z = self.check_container(package({}), PARTS)
        body = ET.fromstring(z.read("word/document.xml")).find(W + "body")
        self.assertEqual([c.tag for c in body], [W + "sectPr"])

    def test_every_part_is_declared_well_formed_xml_with_its_line_layout(self):
        data = package({"title": "x", "credit": "c", "blocks": [para(run("a"))]})
        z = zipfile.ZipFile(io.BytesIO(data))
        lines = {"[Content_Types].xml": 11, "_rels/.rels": 5, "word/_rels/document.xml.rels": 5,
                 "word/document.xml": 2, "word/styles.xml": 7, "word/footer1.xml": 2, "docProps/core.xml": 5}
        for name, count in lines.items():
            text = z.read(name).decode("utf-8")
            self.assertTrue(text.startswith(DECL), name)
            self.assertNotIn("\r", text, name)
            self.assertFalse(text.endswith("\n"), name)
            self.assertEqual(len(text.split("\n")), count, name)
            ET.fromstring(text.encode("utf-8"))

    def test_pictures_follow_the_parts_numbered_in_body_order(self):
        doc = {"blocks": [para(dict(img=PNG), dict(img="data:image/gif;base64,R0lGODlh"),
                               dict(img="data:image/png;base64,!!!!")),
                          {"t": "table", "rows": [[{"paras": [[dict(img=JPEG, w=20, h=30)]]}]]}]}
        data = package(doc)
        z = self.check_container(data, PARTS + ["word/media/pic1.png", "word/media/pic2.jpg"])
        import base64
        self.assertEqual(z.read("word/media/pic1.png"), base64.b64decode(PNG.split(",")[1]))
        self.assertEqual(z.read("word/media/pic2.jpg"), base64.b64decode(JPEG.split(",")[1]))
        rels = ET.fromstring(z.read("word/_rels/document.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels}
        self.assertEqual(targets, {"rStyles": "styles.xml", "rFoot": "footer1.xml",
                                   "img1": "media/pic1.png", "img2": "media/pic2.jpg"})
        embeds = re.findall(r'r:embed="([^"]+)"', z.read("word/document.xml").decode())
        self.assertEqual(embeds, ["img1", "img2"])
        d = docx.Document(io.BytesIO(data))
        shapes = d.inline_shapes
        self.assertEqual(len(shapes), 2)
        self.assertEqual((shapes[0].width, shapes[0].height), (Pt(80), Pt(80)))
        self.assertEqual((shapes[1].width, shapes[1].height), (Pt(20), Pt(30)))

    def test_a_picture_of_the_table_is_stored_once_however_often_it_is_used(self):
        doc = {"pics": [PNG, JPEG, "data:image/gif;base64,R0lGODlh"],
               "blocks": [para(dict(pic=0), dict(pic=0, w=40, h=20), dict(pic=2), dict(pic=9), dict(img=JPEG), dict(pic=1)),
                          {"t": "table", "rows": [[{"paras": [[dict(pic=0, w=20, h=30)]]}]]}]}
        data = package(doc)
        z = self.check_container(data, PARTS + ["word/media/pic1.png", "word/media/pic2.jpg", "word/media/pic3.jpg"])
        import base64
        self.assertEqual(z.read("word/media/pic1.png"), base64.b64decode(PNG.split(",")[1]))
        self.assertEqual(z.read("word/media/pic2.jpg"), base64.b64decode(JPEG.split(",")[1]))
        document = z.read("word/document.xml").decode()
        # The GIF and the index past the table give nothing; the run with its own picture keeps it.
        self.assertEqual(re.findall(r'r:embed="([^"]+)"', document), ["img1", "img1", "img2", "img3", "img1"])
        ids = re.findall(r'<wp:docPr id="(\d+)"', document)
        self.assertEqual(len(set(ids)), 5, "every drawing has a number of its own: %s" % ids)
        shapes = docx.Document(io.BytesIO(data)).inline_shapes
        self.assertEqual([(s.width, s.height) for s in shapes],
                         [(Pt(80), Pt(80)), (Pt(40), Pt(20)), (Pt(80), Pt(80)), (Pt(80), Pt(80)), (Pt(20), Pt(30))])

    def test_more_entries_than_a_classic_end_record_holds(self):
        # Each picture is an entry of its own; past 65535 entries only the ZIP64 end records can
        # carry the count.
        tiny = "data:image/png;base64,AA=="
        n = 65600
        data = package({"blocks": [para(*[dict(img=tiny)] * n)]}, "many")
        z = zipfile.ZipFile(io.BytesIO(data))
        names = z.namelist()
        self.assertEqual(len(names), 7 + n)
        self.assertEqual(names[-1], "word/media/pic%d.png" % n)
        self.assertEqual(z.read(names[-1]), b"\x00")
        self.assertIsNone(z.testzip())


class FixedParts(unittest.TestCase):
    """The fixed parts and properties, byte for byte."""

    @classmethod
    def setUpClass(cls):
        cls.z = zipfile.ZipFile(io.BytesIO(package({"title": 'A<b & "c"\nd', "credit": "", "blocks": []})))

    def text(self, name):
        return self.z.read(name).decode("utf-8")

    def test_content_types(self):
        self.assertEqual(self.text("[Content_Types].xml"), DECL + "\n".join([
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">',
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
            '<Default Extension="xml" ContentType="application/xml"/>',
            '<Default Extension="png" ContentType="image/png"/>',
            '<Default Extension="jpg" ContentType="image/jpeg"/>',
            '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>',
            '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>',
            '<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>',
            '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>',
            "</Types>"]))

    def test_relationships(self):
        rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        head = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        self.assertEqual(self.text("_rels/.rels"), DECL + "\n".join([
            head,
            '<Relationship Id="rId1" Type="%sofficeDocument" Target="word/document.xml"/>' % rel,
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>',
            "</Relationships>"]))
        self.assertEqual(self.text("word/_rels/document.xml.rels"), DECL + "\n".join([
            head,
            '<Relationship Id="rStyles" Type="%sstyles" Target="styles.xml"/>' % rel,
            '<Relationship Id="rFoot" Type="%sfooter" Target="footer1.xml"/>' % rel,
            "</Relationships>"]))

    def test_document_root_and_section(self):
        self.assertEqual(self.text("word/document.xml"), DECL +
            '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
            'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><w:body>'
            '<w:sectPr><w:footerReference w:type="default" r:id="rFoot"/><w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="850" w:right="850" w:bottom="850" w:left="850" w:header="400" w:footer="400" '
            'w:gutter="0"/><w:bidi/></w:sectPr></w:body></w:document>')

    def test_styles(self):
        lines = self.text("word/styles.xml").split("\n")
        self.assertEqual(lines[1], '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">')
        self.assertEqual(lines[2], '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" '
                         'w:cs="Arial"/><w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="he-IL" w:bidi="he-IL"/>'
                         '</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:bidi/><w:spacing w:after="120" '
                         'w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>')
        self.assertEqual(lines[3], '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name '
                         'w:val="Normal"/><w:pPr><w:bidi/></w:pPr></w:style>')
        self.assertEqual(lines[4], '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>'
                         '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/>'
                         '<w:bidi/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val="44"/>'
                         '<w:szCs w:val="44"/></w:rPr></w:style>')
        self.assertEqual(lines[5], '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>'
                         '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/>'
                         '<w:bidi/><w:spacing w:before="200"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/>'
                         '<w:bCs/><w:sz w:val="30"/><w:szCs w:val="30"/></w:rPr></w:style>')
        self.assertEqual(lines[6], "</w:styles>")

    def test_empty_credit_gives_one_empty_run_then_the_page_number_in_the_footer(self):
        run = ('<w:r><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial"/><w:color w:val="7A7A86"/>'
               '<w:sz w:val="18"/><w:szCs w:val="18"/><w:rtl/></w:rPr><w:t xml:space="preserve">%s</w:t></w:r>')
        # Every run of a field has the footer's look, so that Word fills in the number at its size.
        look = run.split("<w:t ")[0]
        field = (look + '<w:fldChar w:fldCharType="begin"/></w:r>' + look + '<w:instrText xml:space="preserve"> %s '
                 '</w:instrText></w:r>' + look + '<w:fldChar w:fldCharType="separate"/></w:r>' + run % "1" +
                 look + '<w:fldChar w:fldCharType="end"/></w:r>')
        self.assertEqual(self.text("word/footer1.xml"), DECL +
            '<w:ftr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:pPr><w:bidi/>'
            '<w:spacing w:before="0" w:after="0"/><w:jc w:val="center"/></w:pPr>' + run % "" +
            run % " · עמוד " + field % "PAGE" + run % " מתוך " + field % "NUMPAGES" + '</w:p></w:ftr>')

    def test_core_properties_escape_the_title_and_carry_utc_times(self):
        lines = self.text("docProps/core.xml").split("\n")
        self.assertEqual(lines[1], '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/'
                         'metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" '
                         'xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">')
        self.assertEqual(lines[2], "<dc:title>A&lt;b &amp; &#34;c&#34;&#xA;d</dc:title>"
                         "<dc:creator>Tarsilo \u00b7 Arvendel</dc:creator>")
        self.assertEqual(lines[3], '<dcterms:created xsi:type="dcterms:W3CDTF">2025-03-07T14:34:56Z</dcterms:created>'
                         '<dcterms:modified xsi:type="dcterms:W3CDTF">2025-03-07T14:34:56Z</dcterms:modified>')
        self.assertEqual(lines[4], "</cp:coreProperties>")


class ReadBack(unittest.TestCase):
    """python-docx opens the document and finds what was sent."""

    def test_paragraphs_runs_and_tables(self):
        doc = {"title": "מבחן בהיסטוריה", "credit": "הופק בתוכנה", "blocks": [
            {"t": "h1", "runs": [run("מבחן בהיסטוריה")], "space": 30, "keep": True},
            {"t": "h2", "runs": [run("חלק א")]},
            para(run("1. ", b=True), run("מי היה", b=True), run("  (5 נק׳)", color="6A7390", size=10),
                 keep=True, space=3),
            {"t": "break"},
            {"t": "Table", "rows": [[{"paras": [[run("hidden")]]}]]},
            {"t": "table", "head": True, "widths": [30, 70], "center": True, "rows": [
                [{"paras": [[run("שם")]], "shade": "DDDDDD"}, {"paras": [[run("ציון")]]}],
                [{"paras": [[run("דנה")], [run("שורה שנייה")]]}]]},
            para(run("בהצלחה!", b=True), align="center"),
            para(run("שורה\nשנייה")),
        ]}
        d = docx.Document(io.BytesIO(package(doc)))
        self.assertEqual(d.core_properties.title, "מבחן בהיסטוריה")
        texts = [p.text for p in d.paragraphs]
        # the page break reads as a line break; the table's trailing paragraph is the empty one
        self.assertEqual(texts, ["מבחן בהיסטוריה", "חלק א", "1. מי היה  (5 נק׳)", "\n", "", "בהצלחה!",
                                 "שורה\nשנייה"])
        h1, h2, q = d.paragraphs[0], d.paragraphs[1], d.paragraphs[2]
        self.assertEqual((h1.style.name, h2.style.name, q.style.name), ("Heading 1", "Heading 2", "Normal"))
        self.assertEqual(h1.paragraph_format.space_after, Pt(8))
        self.assertIsNone(h1.paragraph_format.keep_with_next)
        self.assertTrue(q.paragraph_format.keep_with_next)
        self.assertEqual(q.paragraph_format.space_after, Pt(3))
        self.assertEqual(q.paragraph_format.space_before, Pt(0))
        self.assertEqual([r.bold for r in q.runs], [True, True, None])
        self.assertEqual([r.font.size for r in q.runs], [Pt(12), Pt(12), Pt(10)])
        self.assertEqual(str(q.runs[2].font.color.rgb), "6A7390")
        self.assertEqual(h1.runs[0].font.size, Pt(22))
        self.assertEqual(d.paragraphs[5].alignment, 1)  # centre
        self.assertEqual(len(d.tables), 1)
        t = d.tables[0]
        self.assertEqual([[c.text for c in row.cells] for row in t.rows], [["שם", "ציון"], ["דנה\nשורה שנייה", ""]])
        self.assertEqual([c.width for c in t.columns], [3060 * 635, 7140 * 635])
        self.assertEqual(d.sections[0].footer.paragraphs[0].text, "הופק בתוכנה · עמוד 1 מתוך 1")
        self.assertEqual(d.sections[0].page_width, 11906 * 635)

    def test_hostile_text_still_gives_well_formed_xml(self):
        nasty = "\u0001\u0008\u000b\u001f\ufffe\uffff<&>\"'\t\r]]>\U0001F600"
        data = package({"title": nasty, "credit": nasty, "blocks": [para(run(nasty))]}, "nasty")
        z = zipfile.ZipFile(io.BytesIO(data))
        for name in PARTS:
            ET.fromstring(z.read(name))
        d = docx.Document(io.BytesIO(data))
        self.assertEqual(d.paragraphs[0].text, "\ufffd" * 6 + "<&>\"'\t\r]]>\U0001F600")
        self.assertEqual(d.core_properties.title, "\ufffd" * 6 + "<&>\"'\t\r]]>\U0001F600")

    def test_forty_mebibytes_of_text(self):
        # One text node this large is past libxml2's default limit, which python-docx keeps, so
        # this reads the part with expat.
        big = "אבג&<\"" * (40 * 1024 * 1024 // 10)
        data = package({"blocks": [para(run(big))]}, "big")
        z = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(z.testzip())
        root = ET.fromstring(z.read("word/document.xml"))
        self.assertEqual(root.find(W + "body/" + W + "p/" + W + "r/" + W + "t").text, big)

    def test_wrong_shapes_are_refused(self):
        for bad in ['{"blocks":[{"t":"p","space":2.5}]}', '{"blocks":[{"runs":[{"w":"80"}]}]}',
                    '{"blocks":[{"runs":{"text":"x"}}]}', '{"title":1}', '[1]']:
            self.assertEqual(build(bad, "bad")[0], 2, bad)


def hebrewWord(i):
    """Gives a distinct two-letter Hebrew word for i below 484: pdftotext may reorder digits."""
    letters = "אבגדהוזחטיכלמנסעפצקרשת"
    return letters[i // 22] + letters[i % 22]


ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# A Bagrut-style exam of two versions: a section of four questions of which three are answered.
BAGRUT = {"title": "בגרות בהיסטוריה", "versions": 2, "sections": [{"id": "s1", "title": "פרק ראשון", "pick": 3, "first": "q1"}],
          "questions": [{"id": "q%d" % k, "type": "open", "text": "שאלה מספר %d" % k, "points": 40} for k in range(1, 5)]}


def core_requests(exam):
    """Gives Core's Word requests of version A of exam: the exam and its key, as the page sends them."""
    js = ("const C = require(process.argv[1]); const e = C.exam(JSON.parse(process.argv[2]));"
          "process.stdout.write(JSON.stringify([C.docx(e, 0), C.docxKey(e, 0)]));")
    out = subprocess.run(["node", "-e", js, os.path.join(ROOT, "web", "core.js"), json.dumps(exam, ensure_ascii=False)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


class FromCore(unittest.TestCase):
    """The exam and key that Core asks for, read back by python-docx as Word shows them."""

    @classmethod
    def setUpClass(cls):
        exam, key = core_requests(BAGRUT)
        cls.exam = docx.Document(io.BytesIO(package(exam, "core-exam")))
        cls.key = docx.Document(io.BytesIO(package(key, "core-key")))

    def test_the_version_letter_is_in_the_titles_paragraph_held_to_it(self):
        for d, want in ((self.exam, "בגרות בהיסטוריה\u00a0·\u00a0גרסה\u00a0א׳"),
                        (self.key, "מפתח תשובות · בגרות בהיסטוריה\u00a0·\u00a0גרסה\u00a0א׳")):
            title = d.paragraphs[0]
            self.assertEqual(title.style.name, "Heading 1")
            self.assertEqual(title.text, want)

    def test_the_key_keeps_the_section_row(self):
        rows = [[c.text for c in r.cells] for r in self.key.tables[0].rows]
        self.assertEqual(rows[1], ["", "פרק ראשון · ענו על 3 מתוך 4", "", "120"])
        self.assertEqual([r[0] for r in rows[2:]], ["1", "2", "3", "4"])

    def test_no_break_inside_or_before_a_points_label(self):
        points = [r.text for p in self.exam.paragraphs for r in p.runs if "נק׳" in r.text]
        self.assertEqual(len(points), 5, "the section's label and each question's")
        for t in points:
            at = t.index("(")
            self.assertNotIn(" ", t, "a breaking space in %r" % t)
            self.assertEqual(t[at - 1], "\u00a0", t)
        self.assertIn("\u00a0\u00a0(40\u00a0נק׳)", points)

    def test_the_footers_page_numbers_are_at_the_footers_size(self):
        foot = self.exam.sections[0].footer.paragraphs[0]
        runs = foot._p.findall(W + "r")
        fields = [r for r in runs if r.find(W + "fldChar") is not None or r.find(W + "instrText") is not None]
        self.assertEqual(len(fields), 8, "begin, code, separate and end: of PAGE and of NUMPAGES")
        for r in runs:
            sz = r.find(W + "rPr/" + W + "sz")
            self.assertIsNotNone(sz, ET.tostring(r, encoding="unicode"))
            self.assertEqual(sz.get(W + "val"), "18", ET.tostring(r, encoding="unicode"))
        self.assertEqual({r.font.size for r in foot.runs}, {Pt(9)})


@unittest.skipUnless(shutil.which("soffice") and shutil.which("pdftotext"), "LibreOffice not installed")
class LibreOffice(unittest.TestCase):
    """An exam's worth of paragraphs converted by LibreOffice reads back in order."""

    def test_questions_in_order(self):
        blocks = [{"t": "h1", "runs": [run("מבחן גדול")]}]
        words = []
        for i in range(200):
            w = "שאלה" + hebrewWord(i)
            words.append(w)
            blocks.append(para(run("%d. " % (i + 1), b=True), run(w + " מה", b=True), run("", color="6A7390", size=10),
                               keep=True, space=3))
            for k in range(4):
                blocks.append(para(run("      %s. תשובה" % "אבגד"[k]), space=1))
            blocks.append(para(run(""), space=4))
        blocks.append(para(run("בהצלחה!", b=True), align="center"))
        data = package({"title": "מבחן", "credit": "קרדיט", "blocks": blocks}, "exam")
        work = tempfile.mkdtemp(prefix="docx-lo-")
        src = os.path.join(work, "exam.docx")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                        "--convert-to", "pdf", "--outdir", work, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
        text = subprocess.run(["pdftotext", os.path.join(work, "exam.pdf"), "-"], check=True,
                              capture_output=True).stdout.decode("utf-8")
        text = re.sub("[\u200e\u200f\u202a-\u202e]", "", text)
        at = [text.find(w) for w in words]
        self.assertNotIn(-1, at)
        self.assertEqual(at, sorted(at))
        self.assertIn("בהצלחה", text)
        self.assertIn("קרדיט", text)
        shutil.rmtree(work, ignore_errors=True)


CORE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "core.js")
EXAMS = {
    "en": {"id": "en1", "title": "Unit 3 Test", "lang": "en", "cls": "8B", "minutes": 45, "questions": [
        {"id": "a", "type": "mc", "text": "Which word is a verb?", "options": ["run", "table", "blue", "slowly"],
         "correct": 0, "points": 30},
        {"id": "b", "type": "tf", "text": "The word \"שלום\" means peace.", "correct": True, "points": 30},
        {"id": "c", "type": "match", "text": "Match each word to its opposite.",
         "pairs": [["hot", "cold"], ["up", "down"], ["big", "small"]], "points": 40}]},
    "ar": {"id": "ar1", "title": "امتحان في اللغة العربية", "lang": "ar", "cls": "السابع", "questions": [
        {"id": "a", "type": "mc", "text": "ما جمع كلمة كتاب؟", "options": ["كتب", "كاتب", "مكتبة", "كتابة"],
         "correct": 0, "points": 50},
        {"id": "b", "type": "tf", "text": "الشمس نجم.", "correct": True, "points": 50}]}
}


def exam_request(lang, key=False):
    """Gives the Word request Core makes of one of EXAMS, or of its answer key."""
    script = ("const C = require(process.argv[1]); const e = C.exam(JSON.parse(process.argv[2]));"
              "process.stdout.write(JSON.stringify(%s));" % ("C.docxKey(e, 0)" if key else "C.wordPics(C.docx(e, 0))"))
    out = subprocess.run(["node", "-e", script, CORE, json.dumps(EXAMS[lang], ensure_ascii=False)],
                         check=True, capture_output=True).stdout.decode("utf-8")
    return json.loads(out)


def parts(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return {n: z.read(n).decode("utf-8") for n in z.namelist()}


@unittest.skipUnless(shutil.which("node"), "Node not installed")
class Languages(unittest.TestCase):
    """English files read left to right and Arabic ones carry their language; Hebrew ones stay."""

    def test_english_exam_has_no_right_to_left_marks(self):
        req = exam_request("en")
        self.assertEqual((req.get("dir"), req.get("lang")), ("ltr", "en-US"))
        for name, req in (("en", req), ("enkey", exam_request("en", key=True))):
            data = package(req, name)
            p = parts(data)
            for part in ("word/document.xml", "word/styles.xml", "word/footer1.xml"):
                self.assertNotIn("<w:bidi/>", p[part], name + " " + part)
                self.assertNotIn("<w:rtl/>", p[part], name + " " + part)
                self.assertNotIn("bidiVisual", p[part], name + " " + part)
            self.assertIn('<w:lang w:val="en-US" w:bidi="he-IL"/>', p["word/styles.xml"])
            d = docx.Document(io.BytesIO(data))
            for para in d.paragraphs:
                self.assertIsNone(para._p.find(W + "pPr/" + W + "bidi"), para.text)
            for r in d.element.body.iter(W + "r"):
                if r.find(W + "t") is not None:
                    self.assertEqual(r.find(W + "rPr/" + W + "lang").get(W + "val"), "en-US")
            self.assertIn(" · Page ", p["word/footer1.xml"])
        texts = [para.text for para in docx.Document(io.BytesIO(package(exam_request("en"), "en"))).paragraphs]
        self.assertIn("      a. run", texts)
        self.assertIn("Good luck!", texts)
        self.assertTrue(any("True" in t and "False" in t for t in texts), texts)
        self.assertTrue(any(t.startswith("Name: ") for t in texts), texts)

    def test_arabic_exam_carries_arabic_language_and_stays_right_to_left(self):
        data = package(exam_request("ar"), "ar")
        p = parts(data)
        self.assertIn('<w:lang w:val="ar-SA" w:bidi="ar-SA"/>', p["word/styles.xml"])
        self.assertIn("<w:bidi/>", p["word/document.xml"])
        self.assertIn(" · صفحة ", p["word/footer1.xml"])
        d = docx.Document(io.BytesIO(data))
        langs = {r.find(W + "rPr/" + W + "lang").get(W + "bidi") for r in d.element.body.iter(W + "r")
                 if r.find(W + "t") is not None}
        self.assertEqual(langs, {"ar-SA"})
        for r in d.element.body.iter(W + "r"):
            if r.find(W + "t") is not None:
                self.assertEqual(r.find(W + "rPr/" + W + "rFonts").get(W + "cs"), "Arial")
        texts = [para.text for para in d.paragraphs]
        self.assertIn("      أ. كتب", texts)
        self.assertIn("بالتوفيق!", texts)

    def test_hebrew_values_and_unknown_ones_give_the_file_of_a_request_without_them(self):
        doc = {"title": "מבחן", "credit": "קרדיט", "blocks": [
            {"t": "h1", "runs": [run("כותרת")]}, para(run("שאלה")), {"t": "break"},
            {"t": "table", "head": True, "rows": [[{"paras": [[run("א")]]}]]}]}
        plain = package(doc, "he")
        for extra in ({"dir": "rtl", "lang": "he-IL"}, {"dir": "sideways", "lang": "fr-FR"}, {"lang": ""}):
            self.assertEqual(package(dict(doc, **extra), "he2"), plain, extra)

    @unittest.skipUnless(shutil.which("soffice") and shutil.which("pdftotext"), "LibreOffice not installed")
    def test_libreoffice_opens_both(self):
        work = tempfile.mkdtemp(prefix="docx-lang-")
        for lang, words in (("en", ["Unit 3 Test", "Good luck!", "Which word is a verb?"]),
                            ("ar", ["بالتوفيق", "كتب"])):
            src = os.path.join(work, lang + ".docx")
            with open(src, "wb") as f:
                f.write(package(exam_request(lang), lang))
            subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                            "--convert-to", "pdf", "--outdir", work, src],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
            text = subprocess.run(["pdftotext", os.path.join(work, lang + ".pdf"), "-"], check=True,
                                  capture_output=True).stdout.decode("utf-8")
            text = re.sub("[\u200e\u200f\u202a-\u202e]", "", text)
            for w in words:
                self.assertIn(w, text, lang)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    PACK = os.path.abspath(sys.argv.pop(1))
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(_tmp, ignore_errors=True)
