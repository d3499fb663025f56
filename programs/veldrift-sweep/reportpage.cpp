/*
 * Builds a sweep's report as one HTML page, with its table's rows, style and script inside it and
 * the thumbnails as files beside it. open comes first and makes the directories; add then turns
 * each line into a row of text collected in rows, leaving a thumbnail's bytes in thumbpng and its
 * place in thumbpath; write puts the page together at the end from the summary and those rows. In
 * the browser the script builds the table from the rows, so their keys must match its columns. The
 * methods return "" or the text of an error.
 */
#include "reportpage.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "image/outfile.h"
#include "image/pngfile.h"
#include "sheet.h"

namespace {

// A member as a JSON value for the table: numbers as written, strings quoted, and
// what is missing null.
std::string cell(const flatline& l, const char* member)
{
    const jvalue* v = l.find(member);
    // An object or an array has no single value to sort or filter by, so it shows as missing.
    if (!v || v->k == jvalue::null || v->k == jvalue::object || v->k == jvalue::array)
        return "null";
    if (v->k == jvalue::string)
        return jsonstring(v->str);
    // A boolean's value is kept in num, like a number's.
    if (v->k == jvalue::boolean)
        return v->num != 0 ? "true" : "false";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.10Lg", v->num);
    return buf;
}

// Text inside HTML.
std::string html(const std::string& s)
{
    // Works character by character, so the & of an entity just written is not escaped again: a<b
    // gives a&lt;b.
    std::string t;
    for (char c : s)
        t += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return t;
}

// JSON inside a <script>: no "</" can end it early.
std::string inscript(const std::string& json)
{
    std::string t;
    for (char c : json)
        t += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return t;
}

// A histogram as an SVG of bars, one a bin from the first filled to the last.
std::string histogramsvg(const summary::histogram& h)
{
    // first comes down only when a filled bin is found; first above last afterwards means that
    // there is none. most starts at 1, so it can be divided by.
    size_t first = h.bins.size(), last = 0;
    uint64_t most = 1;
    for (size_t k = 0; k < h.bins.size(); k++)
        if (h.bins[k]) {
            first = std::min(first, k);
            last = k;
            most = std::max(most, h.bins[k]);
        }
    std::string s = "<figure><figcaption>" + std::string(h.member) + " (" + std::to_string(h.count) +
                    " rules; bins by powers of two)</figcaption>";
    if (first > last)
        return s + "<p>none</p></figure>";
    // Each bin takes 28 pixels and 5 are left at either side: three bins make a drawing 94 wide.
    const int barw = 28, height = 120, n = static_cast<int>(last - first + 1);
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(n * barw + 10) + "\" height=\"" +
         std::to_string(height + 40) + "\" role=\"img\">";
    for (size_t k = first; k <= last; k++) {
        const int x = 5 + static_cast<int>(k - first) * barw;
        // Multiplied before dividing, as whole numbers: with most at 8 a bin of 2 gives 2 * 120 /
        // 8 = 30, and the fullest gives 120. A bin under 1/120 of the fullest gets a bar of height
        // 0, but its count is still written.
        const int bar = static_cast<int>(h.bins[k] * height / most);
        // SVG's y grows downwards, so a bar starts at height - bar + 14 and every bar ends at 134:
        // one of 30 starts at 104, with its count just above at 101.
        s += "<g><title>" + binrange(k) + ": " + std::to_string(h.bins[k]) + " rules</title><rect x=\"" +
             std::to_string(x) + "\" y=\"" + std::to_string(height - bar + 14) + "\" width=\"" +
             std::to_string(barw - 4) + "\" height=\"" + std::to_string(bar) + "\" fill=\"#c84\"/>";
        s += "<text x=\"" + std::to_string(x + (barw - 4) / 2) + "\" y=\"" + std::to_string(height - bar + 11) +
             "\" font-size=\"9\" text-anchor=\"middle\">" + std::to_string(h.bins[k]) + "</text>";
        // The label is a power of two one below the bin's number: bin 1 shows 2^0 and bin 5 shows
        // 2^4, with bin 0 apart as 0.
        s += "<text x=\"" + std::to_string(x + (barw - 4) / 2) + "\" y=\"" + std::to_string(height + 28) +
             "\" font-size=\"9\" text-anchor=\"middle\">" + (k == 0 ? std::string("0") : "2^" + std::to_string(k - 1)) +
             "</text></g>";
    }
    return s + "</svg></figure>";
}

// The browser page built beside the programs (build-web/ next to build/), as a file
// address; else a name beside the report, where a copy of the page can go.
std::string foundpage()
{
    std::error_code ec;
    // The link to the running program, as Linux gives it. With ec passed, a failure leads to the
    // fallback name and throws nothing.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two steps up leave the program's name and its directory: /x/build/sweep gives
        // /x/build-web/index.html.
        const std::filesystem::path page = exe.parent_path().parent_path() / "build-web" / "index.html";
        if (std::filesystem::exists(page, ec))
            return "file://" + std::filesystem::canonical(page, ec).string();
    }
    return "veldrift/index.html";
}

// The classes t and thumb are set by pagescript and the id shown is written by write(), so a name
// changed here must change there too.
const char* const pagestyle = R"(
body { font: 14px sans-serif; margin: 1em 2em; background: #fafafa; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.5em; }
figure { display: inline-block; margin: 0 1.5em 1em 0; vertical-align: top; }
figcaption { font-weight: bold; margin-bottom: .3em; }
table { border-collapse: collapse; font-size: 12px; }
th, td { border: 1px solid #ccc; padding: 2px 5px; text-align: right; white-space: nowrap; }
th { background: #eee; cursor: pointer; position: sticky; top: 0; }
th input { width: 6em; font-size: 11px; display: block; }
td.t { text-align: left; }
img.thumb { width: 160px; height: 100px; image-rendering: pixelated; background: #000; display: block; }
#shown { margin: .5em 0; }
)";

// The table: sorting by a column (again: the other way) and a filter a column: for
// numbers a comparison (>100, <=4, =104, !=1) or a number, for text a part of it.
const char* const pagescript = R"(
const columns = [
  ['n', 'n'], ['thumb', 'picture'], ['rule', 'rule'], ['class', 'class'], ['outcome', 'outcome'],
  ['mu', 'mu'], ['lambda', 'lambda'], ['start', 'highway start'], ['period', 'period'],
  ['rotation', 'rotation'], ['id', 'highway id'], ['wrap', 'wrap'], ['touched', 'touched'],
  ['visits', 'visits'], ['returns', 'returns'], ['symmetric', 'symmetric'],
];
let order = { key: 'n', dir: 1 };
const filters = {};

function test(v, f) {
  f = f.trim();
  if (f === '') return true;
  const m = /^(<=|>=|!=|==|<|>|=)?\s*(-?[0-9.eE+]+)$/.exec(f);
  if (m && (typeof v === 'number' || v === null)) {
    if (v === null) return false;
    const x = parseFloat(m[2]), op = m[1] || '=';
    return op === '<' ? v < x : op === '<=' ? v <= x : op === '>' ? v > x : op === '>=' ? v >= x
      : op === '!=' ? v !== x : v === x;
  }
  return v !== null && String(v).toLowerCase().includes(f.toLowerCase());
}

function compare(a, b) {
  if (a === b) return 0;
  if (a === null) return 1;
  if (b === null) return -1;
  return (typeof a === 'number' && typeof b === 'number' ? a - b : String(a).localeCompare(String(b))) * order.dir;
}

function draw() {
  const body = document.getElementById('rows');
  const shown = rows.filter((r) => columns.every(([k]) => test(r[k], filters[k] || '')));
  shown.sort((a, b) => compare(a[order.key], b[order.key]) || a.n - b.n);
  const out = [];
  for (const r of shown) {
    const tr = document.createElement('tr');
    for (const [k] of columns) {
      const td = document.createElement('td');
      if (k === 'thumb') {
        if (r.thumb) {
          const img = document.createElement('img');
          img.className = 'thumb';
          img.loading = 'lazy';
          img.src = r.thumb;
          img.alt = 'rule ' + r.n;
          td.append(img);
        }
      } else if (k === 'rule' && r.link) {
        const a = document.createElement('a');
        a.href = r.link;
        a.textContent = r.rule;
        a.title = 'open it in the browser page';
        td.append(a);
      } else {
        td.textContent = r[k] === null || r[k] === undefined ? '' : r[k];
      }
      if (typeof r[k] !== 'number') td.className = 't';
      tr.append(td);
    }
    out.push(tr);
  }
  body.replaceChildren(...out);
  document.getElementById('shown').textContent = shown.length + ' of ' + rows.length + ' rules shown';
}

function head() {
  const tr = document.getElementById('head');
  for (const [k, title] of columns) {
    const th = document.createElement('th');
    th.dataset.key = k;
    const name = document.createElement('span');
    name.textContent = title;
    th.append(name);
    th.addEventListener('click', (e) => {
      if (e.target.tagName === 'INPUT') return;
      order = { key: k, dir: order.key === k ? -order.dir : 1 };
      draw();
    });
    if (k !== 'thumb') {
      const box = document.createElement('input');
      box.placeholder = 'filter';
      box.dataset.key = k;
      box.addEventListener('input', () => {
        filters[k] = box.value;
        draw();
      });
      th.append(box);
    }
    tr.append(th);
  }
}

head();
draw();
)";

}  // namespace

std::string linkpacked(const std::string& bytes)
{
    // First wraps the bytes as a raw deflate stream without compressing them, then writes that in
    // the URL-safe base64 alphabet without padding. "A" becomes the bytes 01 01 00 FE FF 41 and
    // then AQEA_v9B.
    std::string raw;
    size_t at = 0;
    // The test comes last so that empty input still gives one final block, 01 00 00 FF FF. 65,536
    // bytes give two blocks, of 65,535 and 1.
    do {  // stored blocks of at most 65,535 bytes, the last marked final
        const size_t n = std::min<size_t>(65535, bytes.size() - at);
        // The lowest bit marks the final block and the two above it, 0, a stored one. Stored
        // blocks end on a whole byte, so the next header can start with a fresh one.
        raw += static_cast<char>(at + n == bytes.size() ? 1 : 0);
        raw += static_cast<char>(n & 0xff);
        raw += static_cast<char>(n >> 8);
        // Deflate wants the length twice, low byte first, the second time with its bits inverted;
        // a reader rejects a block where they do not match.
        raw += static_cast<char>(~n & 0xff);
        raw += static_cast<char>((~n >> 8) & 0xff);
        raw.append(bytes, at, n);
        at += n;
    } while (at < bytes.size());
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : raw) {
        // Old bits run off the top of acc, which does no harm: at most 5 are still waiting when a
        // byte comes in, and the mask drops those already written.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += digits[(acc >> bits) & 63];
        }
    }
    // The 2 or 4 bits left over are filled up with zeros on the right: 5 bytes, 40 bits, give 6
    // digits and a seventh from the last 4.
    if (bits > 0)
        out += digits[(acc << (6 - bits)) & 63];
    return out;
}

std::string reportpage::open(const std::string& d, const std::string& page)
{
    dir = d;
    pageurl = page.empty() ? foundpage() : page;
    on = true;
    std::error_code ec;
    // Makes dir on the way to thumbs. Directories already there are no error, so a report can go
    // where an earlier one is.
    std::filesystem::create_directories(std::filesystem::path(dir) / "thumbs", ec);
    if (ec)
        return dir + ": " + ec.message();
    return "";
}

std::string reportpage::add(const flatline& l, const screen* thumb, const std::string& program)
{
    // Rows past the limit are passed over without an error; write() then says how many the table
    // holds.
    if (!on || count >= reportrows)
        return "";
    count++;
    const jvalue* nv = l.find("n");
    // A line without a number gets its row's place instead, counted from 0.
    const std::string n = nv ? cell(l, "n") : std::to_string(count - 1);
    std::string thumbname;
    // Cleared for every row, so that one without a thumbnail does not leave the previous row's
    // picture for the caller.
    thumbpath.clear();
    thumbpng.clear();
    if (thumb && thumbs < reportthumbs) {
        // The page uses this name relative to itself, so the report's directory can be moved
        // whole; thumbpath is the same file as seen from here.
        thumbname = "thumbs/rule-" + n + ".png";
        const std::vector<uint8_t> half = halved(*thumb);  // as on the contact sheet
        thumbpath = (std::filesystem::path(dir) / thumbname).string();
        if (std::string err = pngbytes(half.data(), scrw / 2, scrh / 2, thumbpng); !err.empty())
            return thumbpath + ": " + err;
        thumbs++;
    }
    std::string link;
    // The program travels in the part after the #, which a browser does not send to a server.
    // linkpacked's digits need no escaping there.
    if (!program.empty())
        link = pageurl + "#name=rule-" + n + ".tm&p=" + linkpacked(program);
    // The separator goes before each row but the first. Members the line lacks become null, which
    // the script sorts last in both directions.
    rows += std::string(rows.empty() ? "" : ",\n") + "{\"n\":" + n + ",\"rule\":" + jsonstring(ruleof(l)) +
            ",\"class\":" + cell(l, "class") + ",\"outcome\":" + cell(l, "outcome") + ",\"mu\":" + cell(l, "mu") +
            ",\"lambda\":" + cell(l, "lambda") + ",\"start\":" + cell(l, "highway.start") +
            ",\"period\":" + cell(l, "highway.period") + ",\"rotation\":" + cell(l, "highway.rotation") +
            ",\"id\":" + cell(l, "highway.id") + ",\"wrap\":" + cell(l, "wrap") + ",\"touched\":" +
            cell(l, "touched") + ",\"visits\":" + cell(l, "visits") + ",\"returns\":" + cell(l, "returns") +
            ",\"symmetric\":" + cell(l, "symmetric") + ",\"thumb\":" + (thumbname.empty() ? "null" : jsonstring(thumbname)) +
            ",\"link\":" + (link.empty() ? "null" : jsonstring(link)) + "}";
    return "";
}

std::string reportpage::write(const summary& s)
{
    std::string p = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<title>VELDRIFT sweep report</title><style>" +
                    std::string(pagestyle) + "</style></head><body>\n<h1>Sweep report</h1>\n";
    p += "<h2>Summary</h2>\n<pre id=\"summary\">" + html(s.text()) + "</pre>\n";
    p += "<h2>Histograms</h2>\n<div id=\"plots\">";
    for (const summary::histogram& h : s.histograms)
        p += histogramsvg(h);
    p += "</div>\n<h2>Rules</h2>\n";
    // count stops at the table's limit while the summary's rules can go on, hence the note.
    if (s.rules > count)
        p += "<p>The table holds the first " + std::to_string(count) + " of the " + std::to_string(s.rules) +
             " rules.</p>\n";
    p += "<p>Click a heading to sort by it; type in a column's box to filter: a comparison for numbers "
         "(&gt;100, &lt;=4, =104, !=1), a part of the text for the rest. A rule's name opens it in the browser "
         "page.</p>\n<div id=\"shown\"></div>\n<table><thead><tr id=\"head\"></tr></thead><tbody id=\"rows\">"
         "</tbody></table>\n";
    // The script comes after the markup because its last lines, head() and draw(), run at once and
    // look up the elements by id. rows must be declared before pagescript for the same reason;
    // without any it is an empty array.
    p += "<script>\nconst summary = " + inscript(s.json()) + ";\nconst rows = [\n" + inscript(rows) + "];\n" +
         pagescript + "</script>\n</body></html>\n";
    const std::string path = (std::filesystem::path(dir) / "index.html").string();
    return writewhole(path, p.data(), p.size());
}
