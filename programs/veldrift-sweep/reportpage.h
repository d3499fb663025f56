// reportpage: --report DIR, a page to look at a sweep's results in a browser, from
// file:// and with no network: DIR/index.html with the summary, its histograms drawn
// as inline SVG, and a table of the rules that sorts by any column and filters with
// the sweep's own filter language; each rule's thumbnail (DIR/thumbs/rule-N.png, at
// half size) and a link that opens the rule in the browser page, its program in the
// page's share link. Every file appears under its name complete or not at all.
// The thumbnails are the caller's to write (a sweep batches them with its others).
#pragma once
#include <cstdint>
#include <string>

#include "core/screen.h"
#include "filter.h"
#include "summary.h"

struct reportpage {
    std::string dir, pageurl;  // the browser page the links open
    std::string rows;          // the table's rows so far, as JSON objects joined by commas
    uint64_t count = 0, thumbs = 0;
    bool on = false;

    // DIR and its thumbs folder made; pageurl "" for the page found beside the programs.
    std::string open(const std::string& d, const std::string& page = "");
    // A rule's row, with its thumbnail when the sweep has a screen for it, and its
    // link when program (its program file's text) is not empty. The thumbnail is
    // left in thumbpath and thumbpng for the caller to write, with other files.
    std::string add(const flatline& l, const screen* thumb, const std::string& program = "");
    std::string thumbpath, thumbpng;
    std::string write(const summary& s);
};

// The share link's packing of a program: raw deflate (stored blocks: the page
// inflates any) in URL-safe base64 without padding.
std::string linkpacked(const std::string& bytes);
// The most rules the table holds and the most thumbnails, so that a page of a large
// sweep still opens.
inline constexpr uint64_t reportrows = 20000, reportthumbs = 2000;
