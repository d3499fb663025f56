// What all the programs do alike with what they are given and what they write: the
// command line's refusals, outputs that would overwrite inputs, echoed words,
// standard output that cannot be written, and the ends of threads and memory.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "proc.h"

namespace fs = std::filesystem;

namespace {

const std::string sweepbin = SWEEP_BIN, rulebin = RULE_BIN, renderbin = RENDER_BIN, veldriftbin = VELDRIFT_BIN;
const std::string examples = EXAMPLES_DIR;

// A folder of its own for a test, with copies of two example program files.
struct folder {
    std::string path = tempname("io");
    folder()
    {
        fs::create_directories(path);
        fs::copy_file(examples + "/langton.tm", at("a.tm"));
        fs::copy_file(examples + "/llrr.tm", at("b.tm"));
    }
    ~folder() { fs::remove_all(path); }
    std::string at(const std::string& name) const { return path + "/" + name; }
    // The names in the folder that are temporaries of an output.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> t;
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (e.path().filename().string().ends_with(".tmp"))
                t.push_back(e.path().string());
        return t;
    }
};

// Refused before anything is written, with exit 2 and a line saying why; every input
// stays as it was.
TEST(ProgramIo, RefusedOutputsLeaveTheInputs)
{
    folder d;
    const std::string a = d.at("a.tm"), b = d.at("b.tm"), before = slurp(a), kept = d.at("kept");
    fs::create_hard_link(a, d.at("hard.tm"));
    fs::create_symlink(a, d.at("link.tm"));
    fs::create_directories(kept);
    fs::copy_file(a, kept + "/rule-0.tm");
    fs::copy_file(b, kept + "/rule-1.tm");
    const std::string keptbefore = slurp(kept + "/rule-1.tm");
    struct want {
        std::string bin;
        std::vector<std::string> args;
        std::string err;  // the start of standard error
    };
    const want cases[] = {
        {sweepbin, {"--steps", "100", "--output=", a, b}, "--output: an empty value"},
        {sweepbin, {"--steps", "100", "--sheet=", a, b}, "--sheet: an empty value"},
        {sweepbin, {"--steps", "100", "-o", "", a}, "--output: an empty name"},
        {rulebin, {"ant", "RL", "--output=", a}, "--output: an empty value"},
        {rulebin, {"describe", ""}, "programfile: an empty name"},
        {sweepbin, {"--steps", "100", "-o", a, a}, "veldrift-sweep: --output: would overwrite its input " + a},
        {sweepbin, {"--steps", "100", "--sheet", a, a}, "veldrift-sweep: --sheet: would overwrite its input"},
        {sweepbin, {"--steps", "100", "--sheet", d.at("hard.tm"), a}, "veldrift-sweep: --sheet: would overwrite"},
        {sweepbin, {"--steps", "100", "-o", d.at("link.tm"), a}, "veldrift-sweep: --output: would overwrite"},
        {sweepbin, {"--space", "ant:2", "--picture", a, "-o", a}, "veldrift-sweep: --output: would overwrite"},
        {sweepbin, {"--space", "ant:2", "--resume", a, "--sheet", a}, "veldrift-sweep: --resume and --sheet: would both"},
        {sweepbin, {"--space", "ant:2", "-o", d.at("x"), "--sheet", d.at("x")},
         "veldrift-sweep: --output and --sheet: would both write"},
        {sweepbin, {"--merge", a, "-o", d.at("hard.tm")}, "veldrift-sweep: --output: would overwrite"},
        {sweepbin, {"--steps", "2000", "--keep", "all", kept, kept + "/rule-0.tm", kept + "/rule-1.tm"},
         "veldrift-sweep: --keep: would overwrite " + kept + "/rule-0.tm"},
        {sweepbin, {"--steps", "2000", "--keep", "all", kept, b, kept + "/rule-0.tm"},
         "veldrift-sweep: --keep: would overwrite"},
        {sweepbin, {"--space", "ant:2", "--keep", "all", d.at("new"), "--sheet", d.at("new/rule-1.tm")},
         "veldrift-sweep: --sheet and --keep: would both write"},
        {sweepbin, {"--space", "ant:2", "--raw", d.at("new"), "-o", d.at("new/rule-0.raw")},
         "veldrift-sweep: --output and --raw: would both write"},
        {rulebin, {"ant", "RL", "--picture", a, "-o", d.at("link.tm")}, "veldrift-rule: --output: would overwrite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1] + " " + c.err);
        result r = runprog(c.bin, c.args, nullptr);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.err.starts_with("veldrift") ? 1 : 2) << r.err;
        EXPECT_EQ(slurp(a), before);
        EXPECT_EQ(slurp(b), slurp(examples + "/llrr.tm"));
        EXPECT_EQ(slurp(kept + "/rule-1.tm"), keptbefore);
        EXPECT_FALSE(fs::exists(d.at("x")));
        EXPECT_FALSE(fs::exists(d.at("new")));
    }
    // Outputs beside the inputs that name none of them are written.
    result r = runprog(sweepbin, {"--steps", "2000", "--keep", "all", d.at("other"), kept + "/rule-1.tm"}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(d.at("other/rule-0.tm")), keptbefore);
}

// veldrift-rule -o writes as every output is written: a name's temporary is its
// own, never a file or link that is there, and devices are written in place.
TEST(ProgramIo, RuleOutputIsWrittenWholeInItsPlace)
{
    folder d;
    const std::string out = d.at("out.tm");
    std::ofstream(out + ".tmp") << "keep me";
    fs::create_symlink(d.at("a.tm"), d.at("planted.tm.tmp"));
    result r = runprog(rulebin, {"ant", "RL", "-o", out}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(out + ".tmp"), "keep me");
    r = runprog(rulebin, {"ant", "RL", "-o", d.at("planted.tm")}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(d.at("a.tm")), slurp(examples + "/langton.tm"));
    EXPECT_EQ(slurp(d.at("planted.tm")), slurp(out));
    // A device node is written, not replaced: a private one (the system's own must
    // never be at stake), where this user may make one.
    if (mknod(d.at("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        r = runprog(rulebin, {"ant", "RL", "-o", d.at("null")}, nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_character_file(d.at("null")));
    }
    // A reader that is there before the writer, and takes what it wrote afterwards
    // (a program file fits in the pipe).
    mkfifo(d.at("pipe").c_str(), 0600);
    const int reader = open(d.at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    r = runprog(rulebin, {"ant", "RL", "-o", d.at("pipe")}, nullptr);
    std::string got;
    char buf[4096];
    for (ssize_t k; (k = read(reader, buf, sizeof buf)) > 0;)
        got.append(buf, size_t(k));
    close(reader);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(d.at("pipe")));
    EXPECT_EQ(got, slurp(out));
    const std::string longname = d.at(std::string(252, 'n') + ".tm");
    r = runprog(rulebin, {"ant", "RL", "-o", longname}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(longname), slurp(out));
    auto left = d.temporaries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{out + ".tmp", d.at("planted.tm.tmp")}));
}

// --resume cuts only the torn line a killed sweep leaves; a file whose text no sweep
// wrote is refused and kept.
TEST(ProgramIo, ResumeCutsOnlyATornLine)
{
    folder d;
    const std::string f = d.at("lines");
    struct want {
        std::string text;
        int status;
        std::string after;  // the file's text before the new lines
    };
    const want cases[] = {
        {"{\"settings\":1}", 2, "{\"settings\":1}"},
        {std::string("\x89PNG\r\n\x1a\nxx", 10), 2, std::string("\x89PNG\r\n\x1a\nxx", 10)},
        {"{\"n\":7}", 2, "{\"n\":7}"},
        {"{\"n\":0,\"ru", 0, ""},
        {"{\"n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(f, std::ios::binary | std::ios::trunc) << c.text;
        const std::string in = "RL\n";
        result r = runprog(sweepbin, {"--steps", "100", "--resume", f}, &in);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string now = slurp(f);
        EXPECT_EQ(now.substr(0, c.after.size()), c.after);
        if (c.status)
            EXPECT_EQ(now, c.text);
        else
            EXPECT_TRUE(now.starts_with("{\"n\":0,\"rule\"")) << now;
    }
}

// Words from outside are echoed escaped and cut: no control sequence reaches the
// terminal, and a long one is no long message.
TEST(ProgramIo, EchoedWordsAreEscapedAndCut)
{
    const std::string esc = "\x1b]0;PWNED\a", huge = std::string(100000, 'L') + "Q";
    const std::string hugeline = huge + "\n";
    struct want {
        std::string bin;
        std::vector<std::string> args;
        const std::string* input;
        std::string shows;  // a part of standard error
    };
    const want cases[] = {
        {sweepbin, {"--space", esc}, nullptr, "\\x1b]0;PWNED\\x07"},
        {sweepbin, {"--bogus" + esc}, nullptr, "--bogus\\x1b]0;PWNED\\x07"},
        {rulebin, {"ant", "RL", "--bogus" + esc}, nullptr, "--bogus\\x1b]0;PWNED\\x07"},
        {rulebin, {"describe", esc}, nullptr, "\\x1b]0;PWNED\\x07"},
        {sweepbin, {}, &hugeline, "veldrift-sweep: 1 rule could not be read; its line says why\n"},
        {rulebin, {"ant", huge}, nullptr, "...LLL"},
        {sweepbin, {"--space", huge}, nullptr, "bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        result r = runprog(c.bin, c.args, c.input);
        EXPECT_GE(r.status, 1);
        EXPECT_NE(r.err.find(c.shows), std::string::npos) << r.err.substr(0, 2000);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.err.find('\a'), std::string::npos);
        EXPECT_LT(r.err.size(), 2000u);
    }
    // A rule that cannot be read is given in its line as it came, escaped.
    const std::string bad = "R" + esc + "\n";
    result r = runprog(sweepbin, {"--steps", "10"}, &bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"input\":\"R\\u001b]0;PWNED\\u0007\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Standard output that cannot be written is a failure with its reason, whatever
// was printed there, --help and --version included.
TEST(ProgramIo, AFullStandardOutputIsAFailure)
{
    const std::string rl = "RL\n";
    const tempfile lines(runprog(sweepbin, {"--steps", "10"}, &rl).out, "lines.jsonl");
    struct want {
        std::string bin;
        std::vector<std::string> args;
        const std::string* input;
        std::string program;
    };
    const want cases[] = {
        {rulebin, {"describe", examples + "/langton.tm"}, nullptr, "veldrift-rule"},
        {rulebin, {"ant", "RL"}, nullptr, "veldrift-rule"},
        {rulebin, {"--help"}, nullptr, "veldrift-rule"},
        {rulebin, {"--version"}, nullptr, "veldrift-rule"},
        {sweepbin, {"--help"}, nullptr, "veldrift-sweep"},
        {sweepbin, {"--version"}, nullptr, "veldrift-sweep"},
        {sweepbin, {"--steps", "10"}, &rl, "veldrift-sweep"},
        {sweepbin, {"--merge", lines.path}, nullptr, "veldrift-sweep"},
        {renderbin, {"--version"}, nullptr, "veldrift-render"},
        {veldriftbin, {"--version"}, nullptr, "veldrift"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        result r = runprog(c.bin, c.args, c.input, -1, SIGTERM, false, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.program + ": cannot write standard output: No space left on device\n");
    }
}

// The number of threads a process has now.
int threadsof(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    return -1;
}

// Threads for the work there is, and none at all, or no memory, is told: the process
// ends with 1 and its reason, and leaves no temporary behind.
TEST(ProgramIo, ThreadsAndMemory)
{
    const std::string rl = "RL\n";
    running p = startprog(sweepbin, {"--steps", "100000000000", "--threads", "5000"}, &rl);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int threads = threadsof(p.pid);
    kill(p.pid, SIGTERM);
    waitprog(p);
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, 2);

#ifdef VELDRIFT_SANITIZE
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
#endif
    folder d;
    const std::string a = d.at("a.tm");
    // Limits of the address space in KiB, from none to start a thread with up to
    // enough: each run ends on its own, never by an abort.
    for (int kib : {8000, 12000, 16000, 17000, 24000, 40000, 60000}) {
        SCOPED_TRACE(kib);
        const std::string limit = "ulimit -v " + std::to_string(kib) + "; exec \"$0\" \"$@\"";
        struct {
            std::string bin;
            std::vector<std::string> args;
        } runs[] = {
            {renderbin, {"--steps", "100000000", "--gif", d.at("o.gif"), "--every", "1000000", a}},
            {renderbin, {"--steps", "100000000", "--png", d.at("o.png"), a, }},
            {sweepbin, {"--space", "ant:6", "--steps", "10000", "--sheet", d.at("s.png"), "--keep", "all", d.at("k")}},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.args.back());
            std::vector<std::string> args{"-c", limit, run.bin};
            args.insert(args.end(), run.args.begin(), run.args.end());
            result r = runprog("/bin/sh", args, nullptr);
            EXPECT_LE(r.status, 1) << r.err;
            if (r.status == 1) {
                const std::string name = fs::path(run.bin).filename().string() + ": ";
                EXPECT_EQ(r.err.substr(0, name.size()), name) << r.err;
                EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
            }
            EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
        }
    }
}

// A stop while --keep writes its files leaves none half written; a sheet that cannot
// be written is told before the sweep.
TEST(ProgramIo, SweepOutputsOnStopsAndBadSheets)
{
    folder d;
    for (int delay : {150, 300, 450}) {
        SCOPED_TRACE(delay);
        result r = runprog(sweepbin, {"--space", "ant:14", "--steps", "2000", "--keep", "all", d.at("k"), "-o",
                                      d.at("lines")},
                           nullptr, delay, SIGINT);
        EXPECT_EQ(r.status, 128 + SIGINT);
        EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
        // Each kept file is whole: it ends with its last line.
        for (const auto& e : fs::directory_iterator(d.at("k"))) {
            const std::string text = slurp(e.path().string());
            ASSERT_TRUE(!text.empty() && text.back() == '\n') << e.path() << ": " << text.substr(0, 200);
        }
    }
    fs::create_directories(d.at("dir"));
    struct {
        std::string sheet, err;
    } sheets[] = {
        {d.at("dir"), "veldrift-sweep: " + d.at("dir") + ": Is a directory\n"},
        {d.at("missing/s.png"), "veldrift-sweep: " + d.at("missing/s.png") + ": No such file or directory\n"},
    };
    for (const auto& s : sheets) {
        result r = runprog(sweepbin, {"--space", "ant:14", "--steps", "100000", "--sheet", s.sheet}, nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, s.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

// A soup is one picture whichever program paints it: veldrift-rule's program file
// with --soup renders as veldrift-render --soup does on the file made without it.
TEST(ProgramIo, ASoupIsTheSameFromEveryProgram)
{
    folder f;
    for (auto [rule, soup] : {std::pair{"RRL", "5:0.4:50x30"}, {"LLRR", "6:1:320x200"}, {"RL", "7:0.1:9x9"}}) {
        SCOPED_TRACE(rule);
        for (const char* start : {"160,100,north", "2,197,west"}) {
            SCOPED_TRACE(start);
            result r = runprog(rulebin, {"ant", rule, "--start", start, "--soup", soup, "-o", f.at("with.tm")}, nullptr);
            ASSERT_EQ(r.status, 0) << r.err;
            r = runprog(rulebin, {"ant", rule, "--start", start, "-o", f.at("without.tm")}, nullptr);
            ASSERT_EQ(r.status, 0) << r.err;
            for (const char* steps : {"0", "5000"}) {
                r = runprog(renderbin, {"--steps", steps, "--raw", f.at("with.raw"), f.at("with.tm")}, nullptr);
                EXPECT_EQ(r.status, 0) << r.err;
                r = runprog(renderbin, {"--steps", steps, "--soup", soup, "--raw", f.at("without.raw"), f.at("without.tm")},
                            nullptr);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(slurp(f.at("with.raw")) == slurp(f.at("without.raw"))) << "at step " << steps;
            }
        }
    }
    result r = runprog(rulebin, {"ant", "RL", "--soup", "1:0.5:400x10"}, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--soup: the size is WIDTHxHEIGHT, 1 to 320 columns and 1 to 200 rows, got 1:0.5:400x10"),
              std::string::npos)
        << r.err;
}

namespace {

// The value of "key": in a JSON line, as it stands: a number, or an object or array
// with its brackets (none nested deeper than the line's own).
std::string field(const std::string& line, const std::string& key)
{
    size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    at += key.size() + 3;
    size_t end = at;
    int depth = 0;
    for (; end < line.size(); end++) {
        const char c = line[end];
        if (c == '{' || c == '[')
            depth++;
        else if (c == '}' || c == ']') {
            if (depth == 0)
                break;
            if (--depth == 0) {
                end++;
                break;
            }
        } else if (c == ',' && depth == 0)
            break;
    }
    return line.substr(at, end - at);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> l;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        l.push_back(line);
    return l;
}

}  // namespace

// A screen's colour counts as a sweep's line gives them: {"0":N,"15":M}.
static std::string colorsof(const std::string& raw)
{
    std::map<int, int> counts;
    for (unsigned char c : raw)
        counts[c]++;
    std::string colors = "{";
    for (const auto& [c, n] : counts)
        colors += std::string(colors.size() > 1 ? "," : "") + "\"" + std::to_string(c) + "\":" + std::to_string(n);
    return colors + "}";
}

// The sweep on soups: each rule runs on K soups, seeds SEED and on; its line's own
// figures are the first soup's, its final colours those veldrift-render leaves on the
// same soup, and its tally adds up the runs one soup at a time would give.
TEST(ProgramIo, TheSweepTalliesEachRuleOnSoups)
{
    folder f;
    const std::string soup = "3:0.3:40x40", steps = "150000";
    result all = runprog(sweepbin, {"--space", "ant:2", "--steps", steps, "--soup", soup, "--soups", "6"}, nullptr);
    ASSERT_EQ(all.status, 0) << all.err;
    const auto rules = lines(all.out);
    ASSERT_EQ(rules.size(), 4u);
    // The same tallies, one soup at a time.
    struct tally {
        int runs = 0, cycle = 0, highway = 0;
        std::map<std::string, int> by;  // "period dx dy"
    } one[4];
    for (int seed = 3; seed < 9; seed++) {
        result r = runprog(sweepbin,
                           {"--space", "ant:2", "--steps", steps, "--soup", std::to_string(seed) + ":0.3:40x40"},
                           nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto l = lines(r.out);
        ASSERT_EQ(l.size(), 4u);
        for (size_t i = 0; i < 4; i++) {
            one[i].runs++;
            one[i].cycle += field(l[i], "outcome") == "\"cycle\"";
            const std::string hw = field(l[i], "highway");
            if (hw != "null") {
                one[i].highway++;
                one[i].by[field(hw, "period") + " " + field(hw, "dx") + " " + field(hw, "dy")]++;
            }
        }
    }
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(rules[i]);
        const std::string t = field(rules[i], "soups");
        EXPECT_EQ(field(t, "runs"), "6");
        EXPECT_EQ(field(t, "cycle"), std::to_string(one[i].cycle));
        EXPECT_EQ(field(t, "running"), std::to_string(6 - one[i].cycle));
        EXPECT_EQ(field(t, "highway"), std::to_string(one[i].highway));
        std::string by = "[";
        for (const auto& [hw, n] : one[i].by) {
            std::istringstream parts(hw);
            std::string p, dx, dy;
            parts >> p >> dx >> dy;
            by += std::string(by.size() > 1 ? "," : "") + "{\"period\":" + p + ",\"dx\":" + dx + ",\"dy\":" + dy +
                  ",\"runs\":" + std::to_string(n) + "}";
        }
        EXPECT_EQ(field(t, "highways"), by + "]");

        // The first soup's final colours, as veldrift-render leaves them.
        const std::string ant = field(rules[i], "ant");
        result r = runprog(rulebin, {"ant", ant.substr(1, ant.size() - 2), "-o", f.at("r.tm")}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        r = runprog(renderbin, {"--steps", steps, "--soup", soup, "--raw", f.at("r.raw"), f.at("r.tm")}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(field(rules[i], "colors"), colorsof(slurp(f.at("r.raw"))));
    }
    // A kept program file paints the first soup: it runs to the line's final colours.
    result k = runprog(sweepbin, {"--space", "ant:2", "--steps", steps, "--soup", soup, "--soups", "6", "--keep",
                                  "highway", f.at("kept")},
                       nullptr);
    ASSERT_EQ(k.status, 0) << k.err;
    ASSERT_NE(field(rules[2], "highway"), "null");
    k = runprog(renderbin, {"--steps", steps, "--raw", f.at("k.raw"), f.at("kept/rule-2.tm")}, nullptr);
    ASSERT_EQ(k.status, 0) << k.err;
    EXPECT_EQ(field(rules[2], "colors"), colorsof(slurp(f.at("k.raw"))));
    // Langton's ant builds a highway from most soups.
    EXPECT_GE(std::stoi(field(field(rules[2], "soups"), "highway")), 4) << rules[2];

    // Lines of one soup are not resumed into by a sweep of another.
    std::ofstream(f.at("lines.jsonl")) << all.out;
    result r = runprog(sweepbin, {"--space", "ant:2", "--steps", steps, "--soup", "4:0.3:40x40", "--soups", "6",
                                  "--resume", f.at("lines.jsonl")},
                       nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is of another sweep"), std::string::npos) << r.err;
    r = runprog(sweepbin, {"--space", "ant:2", "--soups", "6"}, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--soups requires --soup"), std::string::npos) << r.err;
}
