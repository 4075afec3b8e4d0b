// The Word document writer: the Doc request records, their decoding from JSON, and the
// WordprocessingML package (a .docx file held in memory) written from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// One run of text, or one picture when img is not empty or pic is set.
struct DocRun {
    std::string text;
    std::string img;    // data URI of a PNG or JPEG image
    std::int64_t pic = -1;  // the picture at this place of the document's table pics, instead of img
    std::int64_t w = 0;
    std::int64_t h = 0;
    bool b = false;
    bool u = false;       // underlined
    std::string alt;      // a picture's alternative text: what it shows, for readers that cannot see it
    std::string color;
    std::int64_t size = 0;
};

// One table cell: its paragraphs, each a list of runs, and an optional fill colour.
struct DocCell {
    std::vector<std::vector<DocRun>> paras;
    std::string shade;
};

// One block of the body: a heading, a paragraph, a page break or a table, by t.
struct DocBlock {
    std::string t;
    std::vector<DocRun> runs;
    std::string align;
    std::vector<std::vector<DocCell>> rows;
    bool head = false;
    std::vector<std::int64_t> widths;
    std::int64_t height = 0;
    std::string border;
    std::int64_t space = 0;
    bool keep = false;
    bool center = false;
};

// The Word document request. pics holds each distinct picture once (data URIs), for the runs
// that point into it: a picture used fifty times is sent, decoded and stored once.
// dir ("rtl" or "ltr") and lang ("he-IL", "en-US" or "ar-SA") are the sheet's direction and
// language; empty, or any other value, is Hebrew's, which gives the file as it always was.
struct Doc {
    std::string title;
    std::string credit;
    std::vector<DocBlock> blocks;
    std::vector<std::string> pics;
    std::string dir;
    std::string lang;
};

// The body of a request to write a Word file.
struct DocxRequest {
    std::string name;
    Doc doc;
};

// One picture collected while a package is built.
struct docPic {
    std::string ext;   // "png" or "jpg"
    std::string data;  // the decoded bytes, unchecked
};

// The picture table of the build under way and, for each of its entries, the number of its
// picture in docPics once made (0: not yet; -1: not a picture). Touch only under docxLock.
extern const std::vector<std::string>* docTable;
extern std::vector<std::int64_t> docTableNumbers;

// The direction and language of the build under way, from its Doc; Hebrew's outside a build, so
// that a piece written alone (runXML, paraXMLKeep) is written as in a Hebrew file. Touch only
// under docxLock.
struct docLook {
    bool rtl = true;
    std::string lang;  // empty: Hebrew, whose files carry their language in the styles alone
};
extern docLook docLooks;

// Gives the look a Doc asks for: left to right only for "ltr", a language only for the two known
// tags other than Hebrew's.
docLook lookOf(const Doc& doc);

// Held for the whole of one package build; guards docPics.
extern std::mutex docxLock;

// The pictures of the build under way, numbered from 1 in body order. Touch only under docxLock.
extern std::vector<docPic> docPics;

// Gives whether j is a Doc, filling out. Missing keys and nulls take the empty value, unknown keys
// are ignored, and any value of the wrong JSON type (a fraction for an integer included) fails.
bool decodeDoc(const nlohmann::json& j, Doc& out);

// Gives whether j is a request body {"name": text, "doc": Doc}, under the rules of decodeDoc.
bool decodeDocxRequest(const nlohmann::json& j, DocxRequest& out);

// Gives whether the JSON text is a request object, decoded by decodeDocxRequest. Invalid UTF-8
// and unpaired surrogate escapes inside its strings read as U+FFFD instead of failing the parse.
bool decodeDocxText(std::string_view jsonText, DocxRequest& out);
// decodeDocxText of a text that saneJSON has already cleaned, parsed as it stands.
bool decodeCleanDocx(std::string_view cleanText, DocxRequest& out);

// Gives the JSON text with every byte that is not valid UTF-8 and every unpaired surrogate escape
// (\uD800 to \uDFFF) replaced by U+FFFD; anything else is unchanged.
std::string saneJSON(std::string_view jsonText);

// Gives the text escaped for XML character data; bytes that are not valid UTF-8 and characters
// that XML cannot hold become U+FFFD.
std::string xmlText(std::string_view text);

// Gives one w:p element: properties (style, keep-with-next, spacing, centring) and its runs.
std::string paraXMLKeep(const std::vector<DocRun>& runs, std::string_view style,
                        std::string_view align, std::int64_t size, std::int64_t spaceAfter,
                        bool keep);

// Gives one w:r element for run, sized size points unless it carries its own size; a picture run
// gives picXML's result. Call under docxLock.
std::string runXML(std::int64_t size, const DocRun& run);

// Gives one w:r holding run's picture inline and appends it to docPics, or nothing when img is not
// a PNG or JPEG data URI with valid base64. Call under docxLock.
std::string picXML(const DocRun& run);

// Gives one relationship line per picture in docPics, each ending in a line feed. Call under
// docxLock.
std::string picRels();

// Gives one table block as a w:tbl followed by an empty paragraph, or nothing when it has no
// columns. Call under docxLock.
std::string tableXML(const DocBlock& block);

// Gives the body XML of one block by its kind; an unknown kind gives nothing. Call under docxLock.
std::string blockXML(const DocBlock& block);

// Gives whether text is standard padded base64 (RFC 4648), filling out with its bytes.
bool base64Decode(std::string_view text, std::string& out);

// Gives whether the whole package for doc was built into out. product is the program's title,
// named in the package's creator; now is the creation time written into it.
bool makeDocx(const Doc& doc, std::string_view product, std::string& out,
              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
