// veldrift-sweep as a user runs it: the lines, the shards and their merge, the
// resume, and the final screens against veldrift-render's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "filter.h"
#include "pngread.h"
#include "proc.h"

namespace {

const std::string sweepbin = SWEEP_BIN, rulebin = RULE_BIN, renderbin = RENDER_BIN;

// The lines without the seconds each took, which no two runs share.
std::string timeless(const std::string& lines)
{
    return std::regex_replace(lines, std::regex("\"seconds\":[0-9.]+,"), "");
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST(SweepCli, MirrorPairRunsOnceAndBothAreReported)
{
    const std::string in = "RL\nLR\n";
    result r = runprog(sweepbin, {"--steps", "1.6e4"}, &in);  // a count as people write one
    ASSERT_EQ(r.status, 0) << r.err;
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NE(l[0].find("\"settings\":{\"steps\":16000,"), std::string::npos) << l[0];
    EXPECT_NE(l[0].find("\"n\":0,\"rule\":\"{{{1,2,0},{0,8,0}}}\",\"ant\":\"RL\""), std::string::npos);
    EXPECT_NE(l[0].find("\"as\":\"itself\""), std::string::npos);
    EXPECT_NE(l[1].find("\"as\":\"mirror\""), std::string::npos);
    // The mirror image turns the other way over a period, on the same highway.
    const std::string id = ",\"id\":\"185eedf9430160b4\"}";
    EXPECT_NE(l[0].find("\"highway\":{\"start\":9977,\"period\":104,\"dx\":-2,\"dy\":2,\"rotation\":12" + id),
              std::string::npos);
    EXPECT_NE(l[1].find("\"highway\":{\"start\":9977,\"period\":104,\"dx\":2,\"dy\":2,\"rotation\":-12" + id),
              std::string::npos);
    EXPECT_NE(l[0].find("\"class\":\"highway\""), std::string::npos);
    // One run for the two: the same seconds.
    std::smatch a, b;
    std::regex secs("\"seconds\":([0-9.]+)");
    ASSERT_TRUE(std::regex_search(l[0], a, secs) && std::regex_search(l[1], b, secs));
    EXPECT_EQ(a[1], b[1]);
}

// A rule run as its canonical form's mirror image or renaming gets every figure its
// own run gives. The torus is one column nearer one edge of the start than the
// other, so a mirror image wraps at another step: the sample holds such rules.
TEST(SweepCli, EveryFigureIsTheRulesOwn)
{
    auto own = [](const std::string& text) {
        std::string t = timeless(text);
        t = std::regex_replace(t, std::regex(",\"canonical\":\"[^\"]*\",\"as\":\"[^\"]*\""), "");
        t = std::regex_replace(t, std::regex(",\"settings\":\\{[^}]*\\}"), "");
        return std::regex_replace(t, std::regex("\"sweep\":\"[0-9a-f]+\","), "");
    };
    // On standard input, an absolute turmite (no mirror form) first in the group
    // that runs together.
    const std::string mixed = "{{{1,'E',1},{0,'W',0}},{{1,'S',0},{0,'N',1}}}\nLR\n"
                              "{{{0,8,1},{0,8,0}},{{0,1,1},{0,8,0}}}\nRL\nLLR\nRRL\n";
    const struct {
        std::vector<std::string> args;
        const std::string* input;
    } cases[] = {
        {{"--space", "turmite:2,2", "--turns", "LRNU", "--sample", "400", "--seed", "7", "--threads", "3"}, nullptr},
        {{"--space", "ant:8", "--threads", "3"}, nullptr},
        {{"--threads", "1"}, &mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--steps", "20000"});
        result alike = runprog(sweepbin, args, c.input);
        args.push_back("--no-canonical");
        result each = runprog(sweepbin, args, c.input);
        ASSERT_EQ(alike.status, 0) << alike.err;
        ASSERT_EQ(each.status, 0) << each.err;
        ASSERT_NE(alike.out.find("\"as\":\"mirror"), std::string::npos);
        const auto a = lines(own(alike.out)), b = lines(own(each.out));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_EQ(a[i], b[i]);
    }
    // 160 columns west of the start, 159 east: the mirror image going west wraps a
    // step later than its canonical form going east.
    const std::string in = "{{{0,8,1},{0,8,0}},{{0,1,1},{0,8,0}}}\n";
    result r = runprog(sweepbin, {"--steps", "1000"}, &in);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"as\":\"mirror\""), std::string::npos);
    EXPECT_NE(r.out.find("\"wrap\":161,\"highway\":{\"start\":1,\"period\":1,\"dx\":-1,\"dy\":0,"),
              std::string::npos)
        << r.out;
}

// A starting picture that is not its own mirror image keeps mirror images apart, and
// one that is not blank keeps renamed colours apart.
TEST(SweepCli, APictureDecidesWhatIsAlike)
{
    std::string pic = tempname("pic.tm"), sym = tempname("sym.tm");
    std::ofstream(pic) << "pixel 150 90 15\nend\n";
    std::ofstream(sym) << "pixel 150 90 15\npixel 170 90 15\nend\n";
    const std::string in = "RL\nLR\n{{{1,2,0},{2,8,0},{0,2,0}}}\n{{{2,2,0},{0,2,0},{1,8,0}}}\n";
    struct want {
        std::string picture;
        const char* as[4];
    };
    const want cases[] = {
        {"", {"itself", "mirror", "itself", "renamed"}},
        {sym, {"itself", "mirror", "itself", "itself"}},
        {pic, {"itself", "itself", "itself", "itself"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--steps", "3000"};
        if (!c.picture.empty())
            args.insert(args.end(), {"--picture", c.picture});
        result r = runprog(sweepbin, args, &in);
        ASSERT_EQ(r.status, 0) << r.err;
        auto l = lines(r.out);
        ASSERT_EQ(l.size(), 4u);
        for (size_t i = 0; i < 4; i++)
            EXPECT_NE(l[i].find(std::string("\"as\":\"") + c.as[i] + "\""), std::string::npos) << c.picture << " " << l[i];
    }
    std::filesystem::remove(pic);
    std::filesystem::remove(sym);
}

TEST(SweepCli, DiamondWithItsPicture)
{
    // The file's own table, run as the file.
    result r = runprog(sweepbin, {"--steps", "140000", EXAMPLES_DIR "/diamond.tm"}, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"outcome\":\"cycle\",\"mu\":67296,\"lambda\":16"), std::string::npos) << r.out;
}

TEST(SweepCli, FinalScreensEqualTheRenderers)
{
    // A sample of a space (mirror images among them, some cycling), and rules on
    // standard input made from their canonical forms by renaming colours.
    const std::string renamed = "{{{1,2,0},{2,8,0},{0,2,0}}}\n{{{2,2,0},{0,2,0},{1,8,0}}}\n"
                                "{{{1,2,1},{2,8,0},{0,2,0}},{{2,1,0},{0,4,1},{1,8,1}}}\n"
                                "{{{2,2,1},{0,2,0},{1,8,0}},{{0,4,1},{1,1,0},{2,8,1}}}\n";
    const std::vector<std::string> sample = {"--space", "turmite:2,2", "--turns", "LRNU", "--sample", "6", "--seed", "3"};
    for (const auto* input : {static_cast<const std::string*>(nullptr), &renamed}) {
        std::string dir = tempname("sweepraw");
        std::vector<std::string> args = input ? std::vector<std::string>{} : sample;
        args.insert(args.end(), {"--steps", "30000", "--raw", dir, "--threads", "2"});
        result r = runprog(sweepbin, args, input);
        ASSERT_EQ(r.status, 0) << r.err;
        auto l = lines(r.out);
        ASSERT_EQ(l.size(), input ? 4u : 6u);
        if (input) {
            EXPECT_NE(r.out.find("\"as\":\"renamed\""), std::string::npos) << r.out;
        }
        for (size_t i = 0; i < l.size(); i++) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(l[i], m, std::regex("\"rule\":\"([^\"]+)\"")));
            std::string tm = dir + "/r.tm", raw = dir + "/r.raw";
            ASSERT_EQ(runprog(rulebin, {"turmite", m[1], "-o", tm}, nullptr).status, 0);
            ASSERT_EQ(runprog(renderbin, {"--steps", "30000", "--raw", raw, tm}, nullptr).status, 0);
            EXPECT_EQ(slurp(dir + "/rule-" + std::to_string(i) + ".raw"), slurp(raw)) << l[i];
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(SweepCli, ShardsMergedEqualOneRunAndResumeEqualsUninterrupted)
{
    const std::vector<std::string> base = {"--space", "ant:6", "--turns", "LRN", "--steps", "3000", "--threads", "3"};
    result whole = runprog(sweepbin, base, nullptr);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(lines(whole.out).size(), 9u + 27 + 81 + 243 + 729);

    std::string dir = tempname("shards");
    std::filesystem::create_directories(dir);
    std::vector<std::string> merge = {"--merge"};
    for (int i = 0; i < 3; i++) {
        auto args = base;
        std::string part = dir + "/part" + std::to_string(i);
        args.insert(args.end(), {"--shard", std::to_string(i) + "/3", "-o", part});
        ASSERT_EQ(runprog(sweepbin, args, nullptr).status, 0);
        merge.push_back(part);
    }
    result merged = runprog(sweepbin, merge, nullptr);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(timeless(merged.out), timeless(whole.out));

    // A run killed while writing a line: the lines before it and half of one.
    std::string partial = dir + "/resumed";
    size_t cut = 0;
    for (int k = 0; k < 400; k++)
        cut = whole.out.find('\n', cut) + 1;
    std::ofstream(partial) << whole.out.substr(0, cut + 40);
    auto args = base;
    args.insert(args.end(), {"--resume", partial});
    result resumed = runprog(sweepbin, args, nullptr);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(timeless(slurp(partial)), timeless(whole.out));
    std::filesystem::remove_all(dir);
}

// --merge and --resume join only lines of one sweep, each rule once, all of them for
// a merge; a file they cannot read is a reason, not an abort.
TEST(SweepCli, MergeAndResumeCheckWhatTheyJoin)
{
    const std::string dir = tempname("joins");
    std::filesystem::create_directories(dir);
    const std::vector<std::string> base = {"--space", "ant:5", "--steps", "2000", "--threads", "2"};
    auto shard = [&](const std::vector<std::string>& how, const std::string& name) {
        std::vector<std::string> args = how;
        args.insert(args.end(), {"-o", dir + "/" + name});
        EXPECT_EQ(runprog(sweepbin, args, nullptr).status, 0) << name;
        return dir + "/" + name;
    };
    std::vector<std::string> p;
    for (int i = 0; i < 3; i++) {
        auto how = base;
        how.insert(how.end(), {"--shard", std::to_string(i) + "/3"});
        std::string name = "p";  // appended: g++ 12 warns wrongly (-Wrestrict) on "p" + a number here
        name += std::to_string(i);
        p.push_back(shard(how, name));
    }
    const std::string other = shard({"--space", "ant:5", "--steps", "3000", "--shard", "1/3"}, "other");
    const std::string moved = shard({"--space", "ant:5", "--steps", "2000", "--start", "100,100,east"}, "moved");
    // the same sweep by another version, and by one that wrote no settings
    const std::string older = dir + "/older", unset = dir + "/unset";
    std::ofstream(older) << std::regex_replace(slurp(p[1]), std::regex("\"version\":\"[^\"]*\""),
                                               "\"version\":\"0.9\"");
    std::ofstream(unset) << std::regex_replace(slurp(p[1]), std::regex(",\"settings\":\\{[^}]*\\}"), "");
    const std::string nomark = dir + "/nomark", twice = dir + "/twice";
    std::ofstream(nomark) << "{\"n\":0}\n";
    // shard 1 with shard 0's third line after its own
    const auto l0 = lines(slurp(p[0])), l1 = lines(slurp(p[1]));
    std::ofstream(twice) << slurp(p[1]) << l0[2] << "\n";
    const std::string again = ": line " + std::to_string(l1.size() + 1) + ": rule ";
    struct want {
        std::vector<std::string> args;
        int status;
        std::string err;  // what the message holds
    } cases[] = {
        {{"--merge", p[0], p[2]}, 2, " of the sweep's 60 rules have no line: "},
        {{"--merge", p[0], twice}, 2, twice + again},
        {{"--merge", p[0], twice}, 2, " again, after " + p[0] + ": line 3\n"},
        {{"--merge", p[0], other, p[2]}, 2, other + ": line 1 is of another sweep: steps 3000 against 2000 of " + p[0] + ": line 1\n"},
        {{"--merge", p[0], moved}, 2, "start [100,100,\"east\"] against [160,100,\"north\"] of"},
        {{"--merge", p[0], older, p[2]}, 2, older + ": line 1 is of another sweep: version 0.9 against "},
        {{"--resume", moved}, 2, moved + ": line 1 is of another sweep: start [100,100,\"east\"] against [160,100,\"north\"] of this run\n"},
        {{"--merge", nomark}, 2, nomark + ": line 1 does not say which sweep it is of"},
        {{"--merge", dir}, 1, "veldrift-sweep: cannot read " + dir + ": Is a directory\n"},
        {{"--merge", "/proc/self/mem"}, 1, "veldrift-sweep: cannot read /proc/self/mem: Input/output error\n"},
        {{"--resume", nomark}, 2, nomark + ": line 1 does not say which sweep it is of"},
        {{"--resume", other}, 2, other + ": line 1 is of another sweep: steps 3000 against 2000 of this run\n"},
        {{"--resume", older}, 2, older + ": line 1 is of another sweep: version 0.9 against "},
        {{"--resume", dir}, 1, "veldrift-sweep: cannot read " + dir + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "--resume")
            args.insert(args.begin(), base.begin(), base.end());
        SCOPED_TRACE(args[args.size() - 1]);
        result r = runprog(sweepbin, args, nullptr);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(lines(slurp(nomark)).size(), 1u) << "a refused resume leaves its file";
    // Lines that say no settings (an older version's) join by their sweep alone.
    result r = runprog(sweepbin, {"--merge", p[0], unset, p[2]}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    std::filesystem::remove_all(dir);
}

// A sample names every rule's number in the space, the largest too; a sample of
// none and a space too large to number are refused, and say so truly.
TEST(SweepCli, SamplesAndTheirSpaces)
{
    result r = runprog(sweepbin, {"--space", "ant:63", "--sample", "8", "--seed", "3", "--steps", "10"}, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 8u);
    bool large = false;
    for (const auto& line : l) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex("^\\{\"n\":[0-9]+,\"index\":([0-9]+),"))) << line;
        large = large || std::stoull(m[1]) >= (uint64_t{1} << 63);
    }
    EXPECT_TRUE(large) << "a number of 2^63 or more among them";

    const std::string huge = "veldrift-sweep: --space turmite:4,4: 2^64 rules or more, too many to number or to "
                             "draw a sample from\n";
    struct want {
        std::vector<std::string> args;
        std::string err;  // what the message holds
    } cases[] = {
        {{"--space", "ant:3", "--sample", "0"}, "--sample: expected a whole number of at least 1, got 0"},
        {{"--space", "turmite:4,4"}, huge},
        {{"--space", "turmite:4,4", "--sample", "10"}, huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        result x = runprog(sweepbin, c.args, nullptr);
        EXPECT_EQ(x.status, 2);
        EXPECT_NE(x.err.find(c.err), std::string::npos) << x.err;
        EXPECT_EQ(x.out, "");
    }
}

// A rule's line is the same alone as after others in the run, on one thread: the
// rule's and N's alone (its cycle, 863,391 + 200, is not proven within 10^6 steps).
TEST(SweepCli, ALineIsTheRulesAlone)
{
    const std::string a = "{{{1,1,1},{1,1,0}},{{0,2,0},{1,1,1}}}";
    const std::vector<std::string> args = {"--steps", "1000000", "--no-canonical", "--threads", "1"};
    auto body = [](const std::string& line) {  // from the rule on, without the seconds and the sweep's mark
        return std::regex_replace(timeless(line.substr(line.find(",\"rule\""))),
                                  std::regex(",\"sweep\":\"[0-9a-f]+\",\"of\":[0-9]+"), "");
    };
    const std::string one = a + "\n", after = "RL\nLLRR\nRRL\nLRL\n" + a + "\n";
    result alone = runprog(sweepbin, args, &one), beside = runprog(sweepbin, args, &after);
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(beside.status, 0) << beside.err;
    const auto l = lines(beside.out);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(body(l[4]), body(lines(alone.out)[0]));
    EXPECT_NE(l[4].find("\"outcome\":\"running\""), std::string::npos) << l[4];
}

TEST(SweepCli, SheetAndKeptProgramFiles)
{
    std::string dir = tempname("sweepkeep"), sheet = tempname("sheet.png");
    result r = runprog(sweepbin, {"--space", "ant:3", "--steps", "2000", "--sheet", sheet, "--keep", "cycle", dir},
                       nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    // Twelve screens at half size, eight to a row, each with a label under it.
    std::string png = slurp(sheet);
    ASSERT_GT(png.size(), 24u);
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    };
    // One of each mirror pair: six screens at half size, each with two lines under it.
    EXPECT_EQ(be32(16), 6u * 162 + 2);
    EXPECT_EQ(be32(20), 1u * 118 + 2);
    // A program file for each rule that cycled, and only for those, with its rule.
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 12u);
    for (size_t i = 0; i < l.size(); i++) {
        const std::string tm = dir + "/rule-" + std::to_string(i) + ".tm";
        const bool cycled = l[i].find("\"outcome\":\"cycle\"") != std::string::npos;
        EXPECT_EQ(std::filesystem::exists(tm), cycled) << l[i];
        if (!cycled)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l[i], m, std::regex("\"rule\":\"([^\"]+)\"")));
        result d = runprog(rulebin, {"describe", tm}, nullptr);
        EXPECT_NE(d.out.find("turmite: " + m[1].str() + "\n"), std::string::npos) << d.out;
    }
    std::filesystem::remove_all(dir);
    std::filesystem::remove(sheet);
}

// A tile shows its rule's screen at the moment asked for, the renderer's at that
// step, halved; of a mirror pair the first only, mirrored from the run they share.
TEST(SweepCli, SheetTilesAtTheirMoment)
{
    const std::string dir = tempname("sweeptiles");
    std::filesystem::create_directories(dir);
    const std::string in = "LR\nRL\n";
    for (const char* at : {"end", "wrap", "highway"}) {
        SCOPED_TRACE(at);
        const std::string sheet = dir + "/sheet.png";
        result r = runprog(sweepbin, {"--steps", "20000", "--sheet", sheet, "--sheet-at", at}, &in);
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\"wrap\":([0-9]+),\"highway\":\\{\"start\":([0-9]+)")));
        const std::string steps = at == std::string("end") ? "20000" : at == std::string("wrap") ? m[1].str() : m[2].str();
        const std::string tm = dir + "/lr.tm", raw = dir + "/lr.raw";
        ASSERT_EQ(runprog(rulebin, {"ant", "LR", "-o", tm}, nullptr).status, 0);
        ASSERT_EQ(runprog(renderbin, {"--steps", steps, "--raw", raw, tm}, nullptr).status, 0);
        const std::string screen = slurp(raw);
        const picture p = readpng(sheet);
        ASSERT_EQ(p.w, 162u + 2) << p.error;
        int differ = 0;
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 160; x++) {
                char c = 0;
                for (int k = 0; k < 4 && !c; k++)
                    c = screen[static_cast<size_t>((2 * y + k / 2) * 320 + 2 * x + k % 2)];
                differ += p.pix[static_cast<size_t>((2 + y) * p.w + 2 + x)] != c;
            }
        EXPECT_EQ(differ, 0);
    }
    std::filesystem::remove_all(dir);
}

// The summary as a sweep writes it and as --read makes it from the lines, text and
// JSON alike, its counts and extremes those of the lines; --where narrows both.
TEST(SweepCli, SummariesOfTheLines)
{
    const std::string dir = tempname("sweepsum");
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/l.jsonl", text = dir + "/s.txt", json = dir + "/s.json";
    result r = runprog(sweepbin, {"--space", "ant:5", "--steps", "20000", "-o", out, "--summary", text,
                                  "--summary-json", json}, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines(slurp(out));
    std::map<std::string, uint64_t> classes;
    uint64_t lateststart = 0, latest = 0, highways = 0;
    std::set<std::string> ids;
    for (const std::string& line : l) {
        flatline f;
        ASSERT_TRUE(flatten(line, f));
        classes[f.find("class")->str]++;
        if (const jvalue* s = f.find("highway.start")) {
            highways++;
            ids.insert(f.find("highway.id")->str);
            if (s->num > lateststart) {
                lateststart = static_cast<uint64_t>(s->num);
                latest = static_cast<uint64_t>(f.find("n")->num);
            }
        }
    }
    ASSERT_GT(highways, 4u);
    flatline s;
    ASSERT_TRUE(flatten(slurp(json), s));
    EXPECT_EQ(s.find("rules")->num, l.size());
    for (const auto& [c, k] : classes)
        EXPECT_EQ(s.find("class." + c)->num, k) << c;
    EXPECT_EQ(s.find("highways.distinct")->num, ids.size());
    EXPECT_EQ(s.find("greatest.highway.start.value")->num, lateststart);
    EXPECT_EQ(s.find("greatest.highway.start.n")->num, latest);
    long double inbins = 0;
    for (int k = 0; s.find("histograms.highway.start." + std::to_string(k)); k++)
        inbins += s.find("histograms.highway.start." + std::to_string(k) + ".rules")->num;
    EXPECT_EQ(inbins, highways);
    // The same from the lines alone.
    result again = runprog(sweepbin, {"--read", out, "--summary", "-"}, nullptr);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, slurp(text));
    EXPECT_NE(again.out.find("rules: " + std::to_string(l.size()) + "\n"), std::string::npos) << again.out;
    // --where: the lines chosen, and their summary.
    result some = runprog(sweepbin, {"--read", out, "--where", "class==\"highway\" and highway.period>50"}, nullptr);
    ASSERT_EQ(some.status, 0) << some.err;
    const auto chosen = lines(some.out);
    ASSERT_FALSE(chosen.empty());
    for (const std::string& line : chosen) {
        flatline f;
        ASSERT_TRUE(flatten(line, f));
        EXPECT_GT(f.find("highway.period")->num, 50);
        EXPECT_NE(std::find(l.begin(), l.end(), line), l.end());
    }
    result fewer = runprog(sweepbin, {"--read", out, "--where", "class==\"highway\" and highway.period>50",
                                      "--summary-json", "-"}, nullptr);
    ASSERT_EQ(fewer.status, 0) << fewer.err;
    ASSERT_TRUE(flatten(lines(fewer.out).at(0), s));
    EXPECT_EQ(s.find("rules")->num, chosen.size());
    // What is not a sweep's line, and a filter's mistake, are refused.
    std::ofstream(dir + "/bad.jsonl") << l[0] << "\nnot a line\n";
    struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--read", dir + "/bad.jsonl"}, "bad.jsonl: line 2 is not a line of a sweep"},
        {{"--read", out, "--where", "highway.start>"}, "(see FILTERS in the manual); 'highway.start>' at 15: the filter ends"},
        {{"--read", out, "--sheet", dir + "/s.png"}, "--read runs nothing: it takes no --sheet"},
        {{"--read", out, "--summary", out}, "--summary: would overwrite its input"},
        {{"--read", out, "-o", text, "--summary-json", text}, "--output and --summary-json: would both write"},
    };
    for (const auto& c : refused) {
        result bad = runprog(sweepbin, c.args, nullptr);
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find(c.err), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
    std::filesystem::remove_all(dir);
}

// In a sweep, --where chooses the lines and --keep, in the same language, the files
// among them.
TEST(SweepCli, WhereAndKeepInOneLanguage)
{
    const std::string dir = tempname("sweepwhere");
    result all = runprog(sweepbin, {"--space", "ant:4", "--steps", "20000"}, nullptr);
    result r = runprog(sweepbin, {"--space", "ant:4", "--steps", "20000", "--where", "highway or lambda>100",
                                  "--keep", "highway.period>50", dir}, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want;
    for (const std::string& line : lines(all.out)) {
        flatline f;
        ASSERT_TRUE(flatten(line, f));
        const jvalue* lambda = f.find("lambda");
        if (f.find("highway.period") || (lambda && lambda->num > 100))
            want.push_back(timeless(line));
    }
    const auto got = lines(r.out);
    ASSERT_EQ(got.size(), want.size());
    int kept = 0;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(timeless(got[i]), want[i]);
        flatline f;
        ASSERT_TRUE(flatten(got[i], f));
        const jvalue* p = f.find("highway.period");
        const std::string tm = dir + "/rule-" + std::to_string(static_cast<int>(f.find("n")->num)) + ".tm";
        EXPECT_EQ(std::filesystem::exists(tm), p && p->num > 50) << got[i];
        kept += p && p->num > 50;
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(static_cast<size_t>(kept), got.size());
    std::filesystem::remove_all(dir);
}

// --show N FILE: line N's rule as a program file from the sweep's start and picture,
// which the renderer runs to the sweep's own final screen.
TEST(SweepCli, ShowWritesTheLinesRule)
{
    const std::string dir = tempname("sweepshow");
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/l.jsonl", in = "RL\nLLRR\n{{{1,2,1},{0,8,0}},{{1,1,0},{1,4,1}}}\n";
    const std::vector<std::string> setting = {"--start", "100,50,east", "--picture", EXAMPLES_DIR "/framed-ant.tm"};
    std::vector<std::string> args = {"--steps", "3000", "--raw", dir, "-o", out};
    args.insert(args.end(), setting.begin(), setting.end());
    result r = runprog(sweepbin, args, &in);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int n = 0; n < 3; n++) {
        // The start comes from the line's settings; the picture, of which the line
        // keeps only a fingerprint, must be given.
        std::vector<std::string> show = {"--show", std::to_string(n), out, "--picture", EXAMPLES_DIR "/framed-ant.tm"};
        result s = runprog(sweepbin, show, nullptr);
        ASSERT_EQ(s.status, 0) << s.err;
        const std::string raw = dir + "/shown.raw";
        result rr = runprog(renderbin, {"--steps", "3000", "--raw", raw, "-"}, &s.out);
        ASSERT_EQ(rr.status, 0) << rr.err << s.out;
        EXPECT_EQ(slurp(raw), slurp(dir + "/rule-" + std::to_string(n) + ".raw")) << n;
    }
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refused[] = {
        {{"--show", "3", out}, 2, "has no line 3"},
        {{"--show", "x", out}, 2, "--show: expected N FILE"},
        {{"--show", "0", dir + "/none"}, 1, "cannot read"},
        {{"--show", "0", out}, 2, "line 0 was run on a picture ("},
        {{"--show", "0", out, "--picture", EXAMPLES_DIR "/squares.tm"}, 2, "--picture: not the picture"},
    };
    for (const auto& c : refused) {
        result bad = runprog(sweepbin, c.args, nullptr);
        EXPECT_EQ(bad.status, c.status);
        EXPECT_NE(bad.err.find(c.err), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
    std::filesystem::remove_all(dir);
}

// A sheet with nothing to show never leaves an older one standing: an empty sheet,
// said so, or a refusal that writes nothing.
TEST(SweepCli, ASheetOfNothing)
{
    const std::string sheet = tempname("old.png");
    struct want {
        std::vector<std::string> args;
        int status;
        std::string err;  // what the message holds
        uint32_t width;   // of the sheet; 0: the old one stays
    } cases[] = {
        {{"--sheet-of", "wrap"}, 0, "veldrift-sweep: no rule went on the sheet: " + sheet + " is an empty sheet\n", 2},
        {{"--sheet-max", "0"}, 2, "--sheet-max: expected a whole number of at least 1, got 0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::ofstream(sheet) << "an older sheet";
        std::vector<std::string> args = {"--space", "ant:3", "--steps", "100", "--sheet", sheet};
        args.insert(args.end(), c.args.begin(), c.args.end());
        result r = runprog(sweepbin, args, nullptr);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        const std::string png = slurp(sheet);
        if (c.width == 0) {
            EXPECT_EQ(png, "an older sheet");
            continue;
        }
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(uint8_t(png[19]), c.width);
    }
    std::filesystem::remove(sheet);
}

// Every line is JSON in well-formed UTF-8, whatever bytes a file's name holds:
// controls escaped, C1 ones too, and bytes that are not UTF-8 as U+FFFD.
TEST(SweepCli, FileNamesInTheLinesAreWellFormed)
{
    const std::string dir = tempname("names");
    std::filesystem::create_directories(dir);
    struct want {
        std::string name, json;  // the bytes of the name; as the line quotes it
    } cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                   // well-formed: as it is
        {"a\xff\xfe", "a\\ufffd\\ufffd"},                 // bytes that are never UTF-8
        {"csi\xc2\x9b", "csi\\u009b"},                     // a C1 control in UTF-8
        {"sur\xed\xa0\x80", "sur\\ufffd\\ufffd\\ufffd"},  // a surrogate's encoding
        {"cut\xe2\x82", "cut\\ufffd\\ufffd"},              // a sequence cut short
        {"tab\tdel\x7f", "tab\\u0009del\\u007f"},
    };
    std::vector<std::string> args = {"--steps", "10"};
    for (const auto& c : cases) {
        args.push_back(dir + "/" + c.name);
        std::ofstream(args.back()) << "position 160 100\nend\n";
    }
    result r = runprog(sweepbin, args, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), std::size(cases));
    for (size_t i = 0; i < l.size(); i++)
        EXPECT_NE(l[i].find(",\"file\":\"" + dir + "/" + cases[i].json + "\","), std::string::npos) << l[i];
    std::filesystem::remove_all(dir);
}

// A rule on standard input that cannot be read gets a line that says why, the rest
// run as ever, and the sweep ends with status 1; a resumed sweep counts the line
// as done, and shards and their merge keep it.
TEST(SweepCli, AnUnreadRuleGetsALineAndTheRestRun)
{
    const std::string in = "RL\nRQ\n\n# a comment\n{{{1,2,0}\nLR\n";
    result r = runprog(sweepbin, {"--steps", "500"}, &in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "veldrift-sweep: 2 rules could not be read; their lines say why\n");
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 4u) << r.out;
    EXPECT_NE(l[0].find("\"ant\":\"RL\""), std::string::npos);
    EXPECT_TRUE(l[1].starts_with("{\"n\":1,\"input\":\"RQ\",\"error\":\"not a turn: each letter is L, R")) << l[1];
    EXPECT_NE(l[1].find("at character 2\",\"sweep\":\""), std::string::npos) << l[1];
    EXPECT_TRUE(l[2].starts_with("{\"n\":2,\"input\":\"{{{1,2,0}\",\"error\":\"")) << l[2];
    EXPECT_NE(l[3].find("\"n\":3,\"rule\":\"{{{1,8,0},{0,2,0}}}\",\"ant\":\"LR\""), std::string::npos);
    EXPECT_NE(l[3].find(",\"of\":4,"), std::string::npos);

    const std::string dir = tempname("unread");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/cut") << l[0] << "\n" << l[1] << "\n";
    result resumed = runprog(sweepbin, {"--steps", "500", "--resume", dir + "/cut"}, &in);
    EXPECT_EQ(resumed.status, 1) << "the one unread rule not yet in the file";
    EXPECT_EQ(resumed.err, "veldrift-sweep: 1 rule could not be read; its line says why\n");
    EXPECT_EQ(timeless(slurp(dir + "/cut")), timeless(r.out));
    std::vector<std::string> parts;
    for (int i = 0; i < 2; i++) {
        parts.push_back(dir + "/part" + std::to_string(i));
        runprog(sweepbin, {"--steps", "500", "--shard", std::to_string(i) + "/2", "-o", parts.back()}, &in);
    }
    result merged = runprog(sweepbin, {"--merge", parts[0], parts[1]}, nullptr);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(timeless(merged.out), timeless(r.out));
    std::filesystem::remove_all(dir);
}

TEST(SweepCli, RefusedCommandLinesAndInput)
{
    struct want {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    };
    const want cases[] = {
        {{"--space", "ant:1"}, "", 2, "veldrift-sweep: --space ant:N: N is the longest string"},
        {{"--space", "ant:3", "--turns", "LQ"}, "", 2, "veldrift-sweep: --turns: Q is not one of N, R, U, L\n"},
        {{"--space", "ant:3", "--shard", "3/3"}, "", 2, "veldrift-sweep: --shard: expected I/N"},
        {{"--sample", "3"}, "RL\n", 2, "veldrift-sweep: --sample draws from a --space\n"},
        {{"/nonexistent.tm"}, "", 1, "veldrift-sweep: file not found:  /nonexistent.tm\n"},
        {{"--space", "ant:3", "--keep", "sometimes", "/tmp"}, "", 2, "veldrift-sweep: --keep: a filter is"},
        {{"--merge", "/nonexistent.jsonl"}, "", 1, "veldrift-sweep: cannot read /nonexistent.jsonl"},
    };
    for (const auto& c : cases) {
        result r = runprog(sweepbin, c.args, &c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
}

}  // namespace

namespace {

// A read that fails stopped at no word: the programs that load rules from files say
// why and show no place (veldrift-render's own tests check it too).
TEST(SweepCli, AFailedReadShowsNoPlace)
{
    const std::string why = "cannot read the program file: Input/output error\n";
    struct {
        std::string bin;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {sweepbin, {"/proc/self/mem"}, "veldrift-sweep: " + why},
        {rulebin, {"describe", "/proc/self/mem"}, "veldrift-rule: " + why},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        result r = runprog(c.bin, c.args, nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
