// Unit tests of the Word writer: escaping, runs, paragraphs, blocks, pictures, tables, base64, the
// decoding of Doc requests, and the package build's lock and limits.
#include "docx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string fffd = "\xEF\xBF\xBD";
const std::string runHead = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";

// Holds docxLock with an empty picture list, as a package build does.
struct underLock : ::testing::Test {
    std::unique_lock<std::mutex> hold{docxLock};
    underLock() { docPics.clear(); }
};

DocRun textRun(std::string text) {
    DocRun r;
    r.text = std::move(text);
    return r;
}

DocRun picRun(std::string img, std::int64_t w = 0, std::int64_t h = 0) {
    DocRun r;
    r.img = std::move(img);
    r.w = w;
    r.h = h;
    return r;
}

const std::string png1 = "data:image/png;base64,iVBORw0KGgo=";   // 8 bytes of PNG signature
const std::string jpeg1 = "data:image/jpeg;base64,/9j/4AAQ";      // 6 bytes of JPEG header

TEST(xmlText, escapesAndReplaces) {
    const struct {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {"plain שלום", "plain שלום"},
        {"a<b&c>d", "a&lt;b&amp;c&gt;d"},
        {"\"'", "&#34;&#39;"},
        {"\t\n\r", "&#x9;&#xA;&#xD;"},
        {std::string("a\0b", 3), "a" + fffd + "b"},
        {"\x01\x08\x0b\x0c\x0e\x1f", fffd + fffd + fffd + fffd + fffd + fffd},
        {"\x7f", "\x7f"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", fffd + "|" + fffd},   // U+FFFE, U+FFFF
        {fffd, fffd},                                       // kept as it came
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},           // outside the BMP, valid
        {"\xFF", fffd},
        {"\xC0\x80", fffd + fffd},                          // overlong NUL, one per byte
        {"\xED\xA0\x80", fffd + fffd + fffd},               // encoded lone surrogate
        {"\xE2\x82" "a", fffd + fffd + "a"},                // cut-short sequence
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},    // past U+10FFFF
        {"\xD7", fffd},                                     // truncated at the end
        {"]]>", "]]&gt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlText(c.in), c.want) << "input: " << c.in;
}

TEST_F(underLock, runXML) {
    auto sized = [](std::string half) {
        return "<w:sz w:val=\"" + half + "\"/><w:szCs w:val=\"" + half + "\"/><w:rtl/></w:rPr>";
    };
    auto t = [](std::string s) { return "<w:t xml:space=\"preserve\">" + s + "</w:t>"; };
    DocRun bold = textRun("x");
    bold.b = true;
    DocRun under = textRun("x"), boldUnder = textRun("x");
    under.u = true;
    boldUnder.b = boldUnder.u = true;
    DocRun mixed = textRun("x");
    mixed.color = "aB12cD";
    DocRun hash = mixed, five = mixed, seven = mixed;
    hash.color = "#aB12c";
    five.color = "aB12c";
    seven.color = "aB12cD0";
    auto sizedRun = [](std::int64_t size) {
        DocRun r = textRun("x");
        r.size = size;
        return r;
    };
    DocRun both = picRun(png1);
    both.text = "ignored";
    both.b = true;
    const struct {
        const char* name;
        DocRun run;
        std::string want;
    } cases[] = {
        {"empty text", textRun(""), runHead + sized("24") + t("") + "</w:r>"},
        {"two lines", textRun("a\nb"), runHead + sized("24") + t("a") + "<w:br/>" + t("b") + "</w:r>"},
        {"lone line feed", textRun("\n"), runHead + sized("24") + t("") + "<w:br/>" + t("") + "</w:r>"},
        {"trailing line feed", textRun("a\n"), runHead + sized("24") + t("a") + "<w:br/>" + t("") + "</w:r>"},
        {"escapes", textRun("<&\t\r\x01"),
         runHead + sized("24") + t("&lt;&amp;&#x9;&#xD;" + fffd) + "</w:r>"},
        {"bold", bold, runHead + "<w:b/><w:bCs/>" + sized("24") + t("x") + "</w:r>"},
        {"underline", under, runHead + "<w:u w:val=\"single\"/>" + sized("24") + t("x") + "</w:r>"},
        {"bold and underline", boldUnder, runHead + "<w:b/><w:bCs/><w:u w:val=\"single\"/>" + sized("24") + t("x") + "</w:r>"},
        {"colour as received", mixed, runHead + "<w:color w:val=\"aB12cD\"/>" + sized("24") + t("x") + "</w:r>"},
        {"colour with #", hash, runHead + sized("24") + t("x") + "</w:r>"},
        {"colour of five", five, runHead + sized("24") + t("x") + "</w:r>"},
        {"colour of seven", seven, runHead + sized("24") + t("x") + "</w:r>"},
        {"size 0", sizedRun(0), runHead + sized("24") + t("x") + "</w:r>"},
        {"size 1", sizedRun(1), runHead + sized("2") + t("x") + "</w:r>"},
        {"size 96", sizedRun(96), runHead + sized("192") + t("x") + "</w:r>"},
        {"size 97", sizedRun(97), runHead + sized("24") + t("x") + "</w:r>"},
        {"size -4", sizedRun(-4), runHead + sized("24") + t("x") + "</w:r>"},
        {"picture with text", both, picXML(picRun(png1))},
    };
    for (const auto& c : cases) {
        docPics.clear();
        EXPECT_EQ(runXML(12, c.run), c.want) << c.name;
    }
}

TEST_F(underLock, paraXMLKeep) {
    const std::vector<DocRun> none;
    const struct {
        const char* name;
        std::string style, align;
        std::int64_t after;
        bool keep;
        std::string want;
    } cases[] = {
        {"plain", "", "", 6, false, "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>"},
        {"all set", "Heading1", "center", 8, true,
         "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:bidi/><w:spacing w:before=\"0\" "
         "w:after=\"160\"/><w:jc w:val=\"center\"/></w:pPr></w:p>"},
        {"CENTER", "", "CENTER", 0, false, "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>"},
        {"right", "", "right", 0, false, "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr></w:p>"},
    };
    for (const auto& c : cases) EXPECT_EQ(paraXMLKeep(none, c.style, c.align, 12, c.after, c.keep), c.want) << c.name;

    std::string two = paraXMLKeep({textRun("a"), textRun("b")}, "", "", 9, 0, false);
    EXPECT_EQ(two, "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>" + runXML(9, textRun("a")) +
                       runXML(9, textRun("b")) + "</w:p>");
}

TEST_F(underLock, blockDispatch) {
    auto block = [](std::string t, std::int64_t space = 0, bool keep = false, std::string align = "") {
        DocBlock b;
        b.t = std::move(t);
        b.runs = {textRun("x")};
        b.space = space;
        b.keep = keep;
        b.align = std::move(align);
        return b;
    };
    const std::vector<DocRun> x = {textRun("x")};
    const struct {
        const char* name;
        DocBlock block;
        std::string want;
    } cases[] = {
        {"p without space", block("p"), paraXMLKeep(x, "", "", 12, 6, false)},
        {"p space 10 keep", block("p", 10, true), paraXMLKeep(x, "", "", 12, 10, true)},
        {"p space 3 centred", block("p", 3, false, "center"), paraXMLKeep(x, "", "center", 12, 3, false)},
        {"h1 ignores space and keep", block("h1", 10, true), paraXMLKeep(x, "Heading1", "", 22, 8, false)},
        {"h2", block("h2", 10, true, "center"), paraXMLKeep(x, "Heading2", "center", 15, 6, false)},
        {"break", block("break", 10, true), "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>"},
        {"P", block("P"), ""},
        {"para", block("para"), ""},
        {"empty kind", block(""), ""},
        {"h1 with space", block("h1 "), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(blockXML(c.block), c.want) << c.name;

    // The twips written must stay a valid, bounded spacing whatever the integer sent.
    const struct {
        std::int64_t space;
        std::string after;
    } spacings[] = {{3, "60"}, {10, "200"}, {-5, "0"}, {1584, "31680"}, {INT64_MAX, "31680"}, {INT64_MIN, "0"}};
    for (const auto& s : spacings)
        EXPECT_NE(blockXML(block("p", s.space)).find("w:after=\"" + s.after + "\""), std::string::npos) << s.space;
}

TEST(base64Decode, cases) {
    const struct {
        std::string in;
        bool ok;
        std::string want;
    } cases[] = {
        {"", true, ""},
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"TWF", false, ""},
        {"TQ=", false, ""},
        {"T===", false, ""},
        {"TQ==TWFu", false, ""},  // padding only at the end
        {"TW=u", false, ""},
        {"TWF\r", false, ""},
        {"TW u", false, ""},
        {"-_-_", false, ""},      // URL alphabet is not standard base64
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(base64Decode(c.in, out), c.ok) << c.in;
        if (c.ok) EXPECT_EQ(out, c.want) << c.in;
    }
}

std::string picWant(int n, std::string ext, std::int64_t cx, std::int64_t cy) {
    std::string N = std::to_string(n), X = std::to_string(cx), Y = std::to_string(cy);
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + X +
           "\" cy=\"" + Y + "\"/><wp:docPr id=\"" + N + "\" name=\"Picture " + N +
           "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
           N + "\" name=\"pic" + N + "." + ext +
           "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"img" + N +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
           "cx=\"" + X + "\" cy=\"" + Y +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
           "</a:graphic></wp:inline></w:drawing></w:r>";
}

TEST_F(underLock, picXMLRefusesBadImages) {
    const std::string bad[] = {
        "data:image/gif;base64,R0lGODlh",
        "data:image/PNG;base64,iVBORw0KGgo=",
        "data:image/png;base64,",
        "data:image/png;base64,iVBO\nRw0KGgo=",
        "data:image/png;base64,iVBORw0KGgo",   // unpadded
        "data:image/png;base64,====",
        "data:image/jpg;base64,/9j/4AAQ",
        " data:image/png;base64,iVBORw0KGgo=",
        "data:image/png,iVBORw0KGgo=",
    };
    for (const auto& img : bad) {
        EXPECT_EQ(picXML(picRun(img)), "") << img;
        EXPECT_EQ(runXML(12, picRun(img)), "") << img;
    }
    EXPECT_TRUE(docPics.empty());
}

TEST_F(underLock, picXMLSizesAndNumbers) {
    const struct {
        std::int64_t w, h, cx, cy;
    } sizes[] = {
        {0, 0, 1016000, 1016000}, {600, 300, 1016000, 3810000}, {200, 0, 2540000, 2540000},
        {1, 1, 12700, 12700},     {500, 700, 6350000, 8890000}, {501, 701, 1016000, 1016000},
        {-3, -3, 1016000, 1016000},
    };
    int n = 0;
    for (const auto& s : sizes) {
        n++;
        EXPECT_EQ(picXML(picRun(png1, s.w, s.h)), picWant(n, "png", s.cx, s.cy)) << s.w << "x" << s.h;
    }
    ASSERT_EQ(docPics.size(), std::size_t(n));
    EXPECT_EQ(docPics[0].ext, "png");
    EXPECT_EQ(docPics[0].data, "\x89PNG\r\n\x1a\n");
}

TEST_F(underLock, pictureAltTextEscaped) {
    const struct {
        std::string alt;
        std::string want;
    } cases[] = {
        {"", "name=\"Picture 1\"/>"},
        {"\\frac{3}{4}", "name=\"Picture 2\" descr=\"\\frac{3}{4}\"/>"},
        {"a<b & \"c\"", "name=\"Picture 3\" descr=\"a&lt;b &amp; &#34;c&#34;\"/>"},
    };
    for (const auto& c : cases) {
        DocRun r = picRun(png1);
        r.alt = c.alt;
        std::string xml = picXML(r);
        EXPECT_NE(xml.find(c.want), std::string::npos) << c.alt << "\n" << xml;
    }
}

TEST_F(underLock, picturesNumberedInBodyOrderSkippingFailures) {
    DocBlock p;
    p.t = "p";
    p.runs = {picRun(png1), textRun("between"), picRun("data:image/gif;base64,R0lGODlh"), picRun(jpeg1)};
    std::string xml = blockXML(p);
    ASSERT_EQ(docPics.size(), 2u);
    EXPECT_EQ(docPics[1].ext, "jpg");
    EXPECT_EQ(docPics[1].data, std::string("\xff\xd8\xff\xe0\x00\x10", 6));
    EXPECT_NE(xml.find(picWant(1, "png", 1016000, 1016000)), std::string::npos);
    EXPECT_NE(xml.find(picWant(2, "jpg", 1016000, 1016000)), std::string::npos);
    EXPECT_EQ(picRels(),
              "<Relationship Id=\"img1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
              "Target=\"media/pic1.png\"/>\n"
              "<Relationship Id=\"img2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
              "Target=\"media/pic2.jpg\"/>\n");
    docPics.clear();
    EXPECT_EQ(picRels(), "");
}

// Cuts the text of every element named tag, attributes included, in document order.
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = xml.find("<" + tag, at)) != std::string::npos; at++) {
        char next = xml[at + tag.size() + 1];
        if (next != ' ' && next != '>' && next != '/') continue;
        out.push_back(xml.substr(at, xml.find('>', at) - at + 1));
    }
    return out;
}

std::vector<DocCell> cells(int n) {
    std::vector<DocCell> row(n);
    for (int i = 0; i < n; i++) row[i].paras = {{textRun("c" + std::to_string(i))}};
    return row;
}

TEST_F(underLock, tableColumns) {
    auto table = [](std::vector<std::vector<DocCell>> rows, std::vector<std::int64_t> widths = {}) {
        DocBlock b;
        b.t = "table";
        b.rows = std::move(rows);
        b.widths = std::move(widths);
        return b;
    };
    EXPECT_EQ(tableXML(table({})), "");
    EXPECT_EQ(tableXML(table({{}, {}})), "");
    EXPECT_EQ(blockXML(table({{}, {}})), "");

    const struct {
        const char* name;
        DocBlock block;
        std::vector<std::string> want;
    } cases[] = {
        {"three equal", table({cells(3)}), {"3400", "3400", "3400"}},
        {"seven drop the remainder", table({cells(7)}), {"1457", "1457", "1457", "1457", "1457", "1457", "1457"}},
        {"30 and 70", table({cells(2)}, {30, 70}), {"3060", "7140"}},
        {"50 alone on three", table({cells(3)}, {50}), {"5100", "3400", "3400"}},
        {"zero and negative", table({cells(3)}, {0, -20, 25}), {"3400", "3400", "2550"}},
        {"extra widths unused", table({cells(1)}, {10, 20}), {"1020"}},
        {"widest row counts", table({cells(1), cells(2)}), {"5100", "5100"}},
        {"huge per-cent bounded", table({cells(2)}, {INT64_MAX, 100}), {"31680", "10200"}},
    };
    for (const auto& c : cases) {
        std::string xml = tableXML(c.block);
        std::vector<std::string> grid, tcw;
        for (const auto& e : elements(xml, "w:gridCol")) grid.push_back(e.substr(16, e.size() - 19));
        EXPECT_EQ(grid, c.want) << c.name;
        // every cell of every row carries its column's width
        std::size_t k = 0;
        for (const auto& e : elements(xml, "w:tcW")) {
            EXPECT_EQ(e, "<w:tcW w:w=\"" + c.want[k % c.want.size()] + "\" w:type=\"dxa\"/>") << c.name;
            k++;
        }
        EXPECT_EQ(k, c.want.size() * c.block.rows.size()) << c.name;
    }
}

TEST_F(underLock, tableExactXML) {
    DocBlock b;
    b.t = "table";
    b.rows = {cells(2), {}};
    b.rows[0][1].shade = "FfEe00";
    b.head = true;
    b.height = 20;
    b.keep = true;
    b.center = true;
    b.border = "dashed";
    std::string side = "w:val=\"dashed\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>";
    std::string want =
        "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders><w:top " + side +
        "<w:left " + side + "<w:bottom " + side + "<w:right " + side + "<w:insideH " + side + "<w:insideV " + side +
        "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/><w:left "
        "w:w=\"100\" w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/><w:right w:w=\"100\" "
        "w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"5100\"/><w:gridCol "
        "w:w=\"5100\"/></w:tblGrid>"
        // first row: header, height, kept with the next row
        "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/><w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/></w:trPr>"
        "<w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr>" +
        paraXMLKeep({textRun("c0")}, "", "center", 11, 2, true) +
        "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" "
        "w:fill=\"FfEe00\"/><w:vAlign w:val=\"center\"/></w:tcPr>" +
        paraXMLKeep({textRun("c1")}, "", "center", 11, 2, true) +
        "</w:tc></w:tr>"
        // last row: no cells of its own, so two empty ones, not kept
        "<w:tr><w:trPr><w:cantSplit/><w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/></w:trPr>"
        "<w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:pPr><w:bidi/>"
        "<w:spacing w:before=\"0\" w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr></w:p></w:tc>"
        "<w:tc><w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:pPr><w:bidi/>"
        "<w:spacing w:before=\"0\" w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr></w:p></w:tc></w:tr>"
        "</w:tbl><w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/></w:pPr></w:p>";
    EXPECT_EQ(tableXML(b), want);
}

TEST_F(underLock, tableFlags) {
    auto table = [](int rows) {
        DocBlock b;
        b.t = "table";
        for (int i = 0; i < rows; i++) b.rows.push_back(cells(1));
        return b;
    };
    auto count = [](const std::string& xml, const std::string& what) {
        int n = 0;
        for (std::size_t at = 0; (at = xml.find(what, at)) != std::string::npos; at++) n++;
        return n;
    };
    DocBlock plain = table(3);
    std::string xml = tableXML(plain);
    EXPECT_EQ(count(xml, "w:val=\"single\""), 6);
    EXPECT_EQ(count(xml, "<w:cantSplit/>"), 3);
    for (const char* absent : {"<w:tblHeader/>", "<w:trHeight", "<w:keepNext/>", "<w:jc ", "<w:vAlign", "<w:shd"})
        EXPECT_EQ(count(xml, absent), 0) << absent;

    for (const char* border : {"Dashed", "dotted", ""}) {
        DocBlock b = table(1);
        b.border = border;
        EXPECT_EQ(count(tableXML(b), "w:val=\"single\""), 6) << border;
    }
    DocBlock one = table(1);
    one.keep = true;
    one.head = true;
    EXPECT_EQ(count(tableXML(one), "<w:keepNext/>"), 0);
    EXPECT_EQ(count(tableXML(one), "<w:tblHeader/>"), 1);

    DocBlock three = table(3);
    three.keep = true;
    three.head = true;
    three.height = 20;
    xml = tableXML(three);
    EXPECT_EQ(count(xml, "<w:keepNext/>"), 2);
    EXPECT_LT(xml.rfind("<w:keepNext/>"), xml.rfind("<w:tr>"));  // not in the last row
    EXPECT_EQ(count(xml, "<w:tblHeader/>"), 1);
    EXPECT_EQ(count(xml, "<w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/>"), 3);
    three.height = INT64_MAX;
    EXPECT_EQ(count(tableXML(three), "<w:trHeight w:val=\"31680\" w:hRule=\"atLeast\"/>"), 3);
    three.height = -1;
    EXPECT_EQ(count(tableXML(three), "<w:trHeight"), 0);

    DocBlock shaded = table(1);
    shaded.rows[0][0].shade = "#A0A0A0";
    EXPECT_EQ(count(tableXML(shaded), "<w:shd"), 0);
}

TEST(decodeDoc, acceptsAndRefuses) {
    const struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({})", true},
        {R"(null)", true},
        {R"({"blocks":null,"title":null})", true},
        {R"({"blocks":[{"t":"p","color":"FF0000","extra":[1,{}]}],"other":1})", true},
        {R"({"blocks":[null,{"runs":[null],"rows":[null,[null]],"widths":[null,3]}]})", true},
        {R"({"blocks":[{"space":-7,"height":9223372036854775807}]})", true},
        {R"({"blocks":[{"space":2.5}]})", false},
        {R"({"blocks":[{"space":2.0}]})", false},
        {R"({"blocks":[{"space":1e2}]})", false},
        {R"({"blocks":[{"space":9223372036854775808}]})", false},
        {R"({"blocks":[{"runs":[{"w":"80"}]}]})", false},
        {R"({"blocks":[{"runs":{"text":"x"}}]})", false},
        {R"({"blocks":[{"runs":[[]]}]})", false},
        {R"({"blocks":[{"rows":[{}]}]})", false},
        {R"({"blocks":[{"rows":[[{"paras":[{"text":"x"}]}]]}]})", false},
        {R"({"blocks":[{"rows":[[{"shade":1}]]}]})", false},
        {R"({"blocks":[{"widths":[1.5]}]})", false},
        {R"({"blocks":[{"keep":1}]})", false},
        {R"({"blocks":[{"t":["p"]}]})", false},
        {R"({"blocks":{}})", false},
        {R"({"blocks":[5]})", false},
        {R"({"title":5})", false},
        {R"({"credit":false})", false},
        {R"([])", false},
        {R"("doc")", false},
    };
    for (const auto& c : cases) {
        Doc d;
        EXPECT_EQ(decodeDoc(nlohmann::json::parse(c.json), d), c.ok) << c.json;
    }
}

TEST(lookOf, directionAndLanguageOnlyFromKnownValues) {
    const struct {
        const char *dir, *lang;
        bool rtl;
        std::string want;
    } cases[] = {
        {"", "", true, ""},          {"rtl", "he-IL", true, ""}, {"ltr", "en-US", false, "en-US"},
        {"", "ar-SA", true, "ar-SA"}, {"LTR", "fr-FR", true, ""}, {"ltr", "", false, ""},
    };
    for (const auto& c : cases) {
        Doc d;
        d.dir = c.dir;
        d.lang = c.lang;
        docLook l = lookOf(d);
        EXPECT_EQ(l.rtl, c.rtl) << c.dir << " " << c.lang;
        EXPECT_EQ(l.lang, c.want) << c.dir << " " << c.lang;
    }
}

TEST_F(underLock, leftToRightLookDropsTheMarksAndTagsRuns) {
    docLooks.rtl = false;
    docLooks.lang = "en-US";
    std::string p = paraXMLKeep({textRun("a")}, "", "", 12, 0, false);
    DocBlock t;
    t.t = "table";
    t.rows = {{DocCell{{{textRun("x")}}, ""}}};
    std::string table = tableXML(t), brk = blockXML(DocBlock{"break"});
    docLooks.lang = "ar-SA";
    docLooks.rtl = true;
    std::string ar = runXML(12, textRun("b"));
    docLooks = docLook{};
    EXPECT_EQ(p, "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
                 "w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-US\" "
                 "w:bidi=\"he-IL\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>");
    EXPECT_EQ(table.find("<w:bidi"), std::string::npos) << table;
    EXPECT_EQ(table.find("<w:rtl/>"), std::string::npos) << table;
    EXPECT_EQ(brk, "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    EXPECT_NE(ar.find("<w:rtl/><w:lang w:val=\"ar-SA\" w:bidi=\"ar-SA\"/></w:rPr>"), std::string::npos) << ar;
}

TEST(decodeDoc, readsEveryField) {
    auto j = nlohmann::json::parse(R"({
        "title": "מבחן", "credit": "c", "dir": "ltr", "lang": "en-US",
        "blocks": [
          {"t": "p", "align": "center", "space": 3, "keep": true,
           "runs": [{"text": "a", "img": "i", "w": 5, "h": -6, "b": true, "u": true, "alt": "x^2", "color": "ABCDEF", "size": 10}]},
          {"t": "table", "head": true, "widths": [30, 70], "height": 20, "border": "dashed", "center": true,
           "keep": true, "rows": [[{"paras": [[{"text": "x"}], []], "shade": "000000"}], []]}
        ]})");
    Doc d;
    ASSERT_TRUE(decodeDoc(j, d));
    EXPECT_EQ(d.title, "מבחן");
    EXPECT_EQ(d.credit, "c");
    EXPECT_EQ(d.dir, "ltr");
    EXPECT_EQ(d.lang, "en-US");
    ASSERT_EQ(d.blocks.size(), 2u);
    const DocBlock& p = d.blocks[0];
    EXPECT_EQ(p.t, "p");
    EXPECT_EQ(p.align, "center");
    EXPECT_EQ(p.space, 3);
    EXPECT_TRUE(p.keep);
    ASSERT_EQ(p.runs.size(), 1u);
    const DocRun& r = p.runs[0];
    EXPECT_EQ(r.text, "a");
    EXPECT_EQ(r.img, "i");
    EXPECT_EQ(r.w, 5);
    EXPECT_EQ(r.h, -6);
    EXPECT_TRUE(r.b);
    EXPECT_TRUE(r.u);
    EXPECT_EQ(r.alt, "x^2");
    EXPECT_EQ(r.color, "ABCDEF");
    EXPECT_EQ(r.size, 10);
    const DocBlock& t = d.blocks[1];
    EXPECT_TRUE(t.head);
    EXPECT_TRUE(t.center);
    EXPECT_TRUE(t.keep);
    EXPECT_EQ(t.widths, (std::vector<std::int64_t>{30, 70}));
    EXPECT_EQ(t.height, 20);
    EXPECT_EQ(t.border, "dashed");
    ASSERT_EQ(t.rows.size(), 2u);
    ASSERT_EQ(t.rows[0].size(), 1u);
    EXPECT_TRUE(t.rows[1].empty());
    EXPECT_EQ(t.rows[0][0].shade, "000000");
    ASSERT_EQ(t.rows[0][0].paras.size(), 2u);
    EXPECT_EQ(t.rows[0][0].paras[0][0].text, "x");
    EXPECT_TRUE(t.rows[0][0].paras[1].empty());
}

TEST(decodeDocxRequest, nameAndDoc) {
    const struct {
        const char* json;
        bool ok;
        std::string name;
        std::size_t blocks;
    } cases[] = {
        {R"({"name":"מבחן א","doc":{"blocks":[{"t":"p"}]}})", true, "מבחן א", 1},
        {R"({"doc":null})", true, "", 0},
        {R"({"name":null,"x":1})", true, "", 0},
        {R"({"name":3,"doc":{}})", false, "", 0},
        {R"({"name":"a","doc":[]})", false, "", 0},
        {R"({"name":"a","doc":{"blocks":[{"space":0.5}]}})", false, "", 0},
        {R"(7)", false, "", 0},
    };
    for (const auto& c : cases) {
        DocxRequest req;
        ASSERT_EQ(decodeDocxRequest(nlohmann::json::parse(c.json), req), c.ok) << c.json;
        if (!c.ok) continue;
        EXPECT_EQ(req.name, c.name) << c.json;
        EXPECT_EQ(req.doc.blocks.size(), c.blocks) << c.json;
    }
}

TEST(saneJSON, replacesWhatNoParserTakes) {
    const struct {
        std::string in, want;
    } cases[] = {
        {R"({"a":"שלום"})", R"({"a":"שלום"})"},
        {"{\"a\":\"x\xFFy\"}", "{\"a\":\"x" + fffd + "y\"}"},
        {"\"\xED\xA0\x80\"", "\"" + fffd + fffd + fffd + "\""},
        {R"("\ud800")", R"("\uFFFD")"},
        {R"("\udc00x")", R"("\uFFFDx")"},
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},          // a pair stays
        {R"("\ud83d\u0041")", R"("\uFFFD\u0041")"},          // high then no low
        {R"("\ud83d\ud83d\ude00")", R"("\uFFFD\ud83d\ude00")"},
        {R"("\\ud800")", R"("\\ud800")"},                    // an escaped backslash, then text
        {R"("\"\ud800")", R"("\"\uFFFD")"},                   // the quote is escaped: still a string
        {R"({"\ud800":1} \ud800)", R"({"\uFFFD":1} \ud800)"},  // outside strings: untouched
        {R"("\u12")", R"("\u12")"},
    };
    for (const auto& c : cases) EXPECT_EQ(saneJSON(c.in), c.want) << c.in;
}

TEST(decodeDocxText, oddTextStillDecodes) {
    DocxRequest req;
    ASSERT_TRUE(decodeDocxText("{\"name\":\"a\\ud800b\",\"doc\":{\"blocks\":[{\"t\":\"p\",\"runs\":[{\"text\":\"\xC0\"}]}]}}", req));
    EXPECT_EQ(req.name, "a" + fffd + "b");
    EXPECT_EQ(req.doc.blocks.at(0).runs.at(0).text, fffd);
    for (const char* bad : {"", "{", "null", "[]", "\"x\"", R"({"doc":{"blocks":[{"space":2.5}]}})"})
        EXPECT_FALSE(decodeDocxText(bad, req)) << bad;
}

// A small request can describe a table whose cells grow with rows times columns; the build must
// fail cleanly instead of exhausting memory, and leave the lock free for the next build.
TEST(makeDocx, oversizedDocumentFailsAndReleasesTheLock) {
    Doc huge;
    DocBlock t;
    t.t = "table";
    t.rows.resize(20000);
    t.rows[0].resize(20000);
    huge.blocks.push_back(t);
    std::string out = "untouched";
    EXPECT_FALSE(makeDocx(huge, "Tarsilo", out));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(docxLock.try_lock());
    docxLock.unlock();

    Doc small;
    small.blocks.push_back(DocBlock{.t = "p"});
    EXPECT_TRUE(makeDocx(small, "Tarsilo", out));
    EXPECT_EQ(out.substr(0, 4), "PK\x03\x04");
}

TEST(makeDocx, sameInputSameBytes) {
    Doc d;
    d.title = "t";
    d.blocks.push_back(DocBlock{.t = "p", .runs = {picRun(png1)}});
    auto at = std::chrono::system_clock::from_time_t(1700000000);
    std::string a, b;
    ASSERT_TRUE(makeDocx(d, "Tarsilo", a, at));
    ASSERT_TRUE(makeDocx(d, "Tarsilo", b, at));
    EXPECT_EQ(a, b);
    std::lock_guard<std::mutex> hold(docxLock);
    EXPECT_EQ(docPics.size(), 1u);  // the last build's pictures stay until the next build
}

}  // namespace
