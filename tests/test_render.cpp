// veldrift-render as a user runs it: the pictures it writes are decoded and
// compared with the screen the reference step makes for the same program; its
// outputs are complete or not there, on a full disk and when it is stopped; bad
// command lines are refused before anything is written.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/machine.h"
#include "core/palette.h"
#include "core/progfile.h"
#include "pngread.h"
#include "proc.h"

namespace {

namespace fs = std::filesystem;

const std::string render = RENDER_BIN;
const std::string examples = EXAMPLES_DIR;

// An ant that leaves four colours on a painted picture, so pictures have detail. It
// starts near a corner, so its trail wraps over every edge.
const std::string ant4 =
    "position 1 1 direction east block 10 10 60 40 14 line 0 0 319 199 4 "
    "table 0 0 0 9 1 0 9 0 10 3 0 10 0 12 3 0 12 0 0 1 0 14 0 0 3 0 4 0 9 1 endtable end";

// The screen after steps of the reference step, as --raw writes it.
std::string reference(const std::string& text, uint64_t steps)
{
    machine m;
    screen s;
    startup(m);
    clearscreen(s);
    EXPECT_TRUE(loadprogram(text.data(), text.size(), m, s).ok());
    for (uint64_t i = 0; i < steps; i++)
        turingstep(m, s);
    return {reinterpret_cast<const char*>(s.pix), sizeof s.pix};
}

// The raw screen enlarged k times, nearest-neighbour.
std::string enlarge(const std::string& raw, int k)
{
    std::string out;
    for (int y = 0; y < 200 * k; y++)
        for (int x = 0; x < 320 * k; x++)
            out += raw[size_t(y / k) * 320 + size_t(x / k)];
    return out;
}

// Every frame of a GIF as a viewer shows it: each drawn over the one before.
struct animation {
    int w = 0, h = 0;
    std::vector<std::string> frames;
    bool palettematches = false;
};

animation readgif(const std::string& path)
{
    animation a;
    int err = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &err);
    if (!g)
        return a;
    if (DGifSlurp(g) == GIF_OK) {
        a.w = g->SWidth;
        a.h = g->SHeight;
        ColorMapObject* map = g->SColorMap;
        a.palettematches = map && map->ColorCount == 256;
        for (int i = 0; a.palettematches && i < 256; i++)
            a.palettematches = map->Colors[i].Red == vgapalette[i][0] && map->Colors[i].Green == vgapalette[i][1] &&
                               map->Colors[i].Blue == vgapalette[i][2];
        std::string canvas(size_t(a.w) * size_t(a.h), '\xff');
        for (int i = 0; i < g->ImageCount; i++) {
            const SavedImage& im = g->SavedImages[i];
            const GifImageDesc& d = im.ImageDesc;
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(g, i, &gcb);
            for (int y = 0; y < d.Height; y++)
                for (int x = 0; x < d.Width; x++) {
                    int c = im.RasterBits[y * d.Width + x];
                    if (c != gcb.TransparentColor)  // a transparent pixel keeps the frame before
                        canvas[size_t(d.Top + y) * size_t(a.w) + size_t(d.Left + x)] = static_cast<char>(c);
                }
            a.frames.push_back(canvas);
        }
    }
    DGifCloseFile(g, &err);
    return a;
}

// A folder of its own, removed with what it holds at the end of the test.
struct tempdir {
    std::string path = tempname("dir");
    tempdir() { fs::create_directory(path); }
    ~tempdir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names it holds, hidden ones (temporaries) too.
    std::set<std::string> names() const
    {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(path))
            n.insert(e.path().filename().string());
        return n;
    }
};

// A tempdir that is a tmpfs of the given size, where the machine lets the test
// mount one (as root); why says why not.
struct smalldisk : tempdir {
    bool mounted = false;
    std::string why;
    explicit smalldisk(const char* size)
    {
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        if (!mounted)
            why = "cannot mount a small tmpfs here (" + std::string(std::strerror(errno)) + "); needs root";
    }
    ~smalldisk()
    {
        if (mounted)
            umount(path.c_str());
    }
};

// Random colours on the top half of the screen: a picture no encoder can shrink
// below 32,000 bytes.
std::string noise()
{
    std::string text;
    uint32_t r = 12345;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 320; x++) {
            r = r * 1103515245 + 12345;
            text += "pixel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((r >> 16) & 255) + " ";
        }
    return text + "end";
}

}  // namespace

TEST(RenderPictures, StateLineAndRawScreen)
{
    const std::string ant = examples + "/langton.tm";
    std::string raw = tempname("screen.raw");
    result r = runprog(render, {"--steps", "11000", "--state", "--raw", raw, ant}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "x=126 y=114 dir=2 state=0 steps=11000\n");
    EXPECT_TRUE(slurp(raw) == reference(slurp(ant), 11000)) << "the raw screen is not the reference's";
    unlink(raw.c_str());

    // Values outside the screen and the tables are printed as the machine holds them.
    tempfile odd("position -5 32767 state 70 end");
    r = runprog(render, {"--state", odd.path}, nullptr);
    EXPECT_EQ(r.out, "x=-5 y=32767 dir=0 state=70 steps=0\n");
}

// --save-program: the moment saved, loaded and rendered, is the renderer's own
// screen at that step, and it carries the run on (N + M steps of the program are M
// of the saved file), also through a jump to a far step.
TEST(RenderPictures, TheSavedMomentIsThatStepAndCarriesTheRunOn)
{
    tempfile painted(ant4);
    struct {
        std::string file;
        uint64_t steps, more;
    } cases[] = {
        {examples + "/langton.tm", 11000, 5000},
        {painted.path, 250000, 1000},
        {examples + "/diamond.tm", 1000000000000000, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string saved = tempname("moment.tm"), at = tempname("at.raw"), on = tempname("on.raw");
        result r = runprog(render, {"--steps", std::to_string(c.steps), "--raw", at, "--save-program", saved, c.file},
                           nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string again = tempname("again.raw");
        r = runprog(render, {"--raw", again, saved}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(slurp(again) == slurp(at)) << "the saved moment is not the screen at that step";
        std::string further = tempname("further.raw");
        r = runprog(render, {"--steps", std::to_string(c.more), "--raw", further, saved}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        r = runprog(render, {"--steps", std::to_string(c.steps + c.more), "--raw", on, c.file}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(slurp(further) == slurp(on)) << "the saved moment does not carry the run on";
        for (const auto& f : {saved, at, on, again, further})
            unlink(f.c_str());
    }
    // One file only, and never over the program file.
    tempfile self(ant4), other(ant4);
    std::string x = tempname("x.tm");
    result r = runprog(render, {"--save-program", x, self.path, other.path}, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--save-program"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(x));
    r = runprog(render, {"--save-program", self.path, self.path}, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(slurp(self.path), ant4);
}

// A machine that enters a cycle reaches any step at once, exactly: step 10^15 is the
// screen of step mu + (10^15 - mu) mod lambda, and the state line names the cycle.
TEST(RenderPictures, ACyclingMachineJumpsToAnyStep)
{
    const std::string diamond = examples + "/diamond.tm";
    const uint64_t mu = 67296, lambda = 16, n = 1000000000000000;
    std::string raw = tempname("far.raw");
    result r = runprog(render, {"--steps", std::to_string(n), "--state", "--raw", raw, diamond}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" steps=1000000000000000 cycle=67296+16\n"), std::string::npos) << r.out;
    EXPECT_TRUE(slurp(raw) == reference(slurp(diamond), mu + (n - mu) % lambda)) << "not the reference's screen";
    unlink(raw.c_str());
}

TEST(RenderPictures, ScaleEnlargesThePngNearestNeighbour)
{
    tempfile prog(ant4);
    const std::string raw = reference(ant4, 3000);
    for (int k : {1, 2, 5}) {
        SCOPED_TRACE(k);
        std::string png = tempname("scaled.png");
        result r = runprog(render, {"--steps", "3000", "--scale", std::to_string(k), "--png", png, prog.path}, nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        picture p = readpng(png);
        unlink(png.c_str());
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.w, 320u * k);
        EXPECT_EQ(p.h, 200u * k);
        EXPECT_EQ(p.badentry, -1) << "the palette is not the default palette";
        EXPECT_TRUE(p.pix == enlarge(raw, k)) << "the pixels differ from the reference screen";
    }
}

TEST(RenderPictures, GifHasAFrameEveryKStepsAndTheFinalScreen)
{
    tempfile prog(ant4);
    struct {
        uint64_t steps, every;
        int scale;
        size_t frames;
    } cases[] = {
        {0, 10, 1, 1},        // only the starting picture
        {2000, 500, 1, 5},    // 0, 500, ..., 2000: the last multiple is the final screen
        {2100, 500, 1, 6},    // 0, 500, ..., 2000, then 2100
        {7, 1000, 1, 2},      // fewer steps than one interval: start and end
        {900, 300, 2, 4},     // enlarged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps every " << c.every << " scale " << c.scale);
        std::string gif = tempname("anim.gif");
        result r = runprog(render,
                           {"--steps", std::to_string(c.steps), "--gif", gif, "--every", std::to_string(c.every),
                            "--scale", std::to_string(c.scale), prog.path},
                           nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        animation a = readgif(gif);
        unlink(gif.c_str());
        EXPECT_EQ(a.w, 320 * c.scale);
        EXPECT_EQ(a.h, 200 * c.scale);
        EXPECT_TRUE(a.palettematches);
        ASSERT_EQ(a.frames.size(), c.frames);
        EXPECT_TRUE(a.frames.front() == enlarge(reference(ant4, 0), c.scale)) << "first frame";
        EXPECT_TRUE(a.frames.back() == enlarge(reference(ant4, c.steps), c.scale)) << "last frame";
        if (c.frames > 2) {
            EXPECT_TRUE(a.frames[1] == enlarge(reference(ant4, c.every), c.scale)) << "second frame";
        }
    }
}

TEST(RenderPictures, SeveralFilesEachGetAPngAndAFailureStopsOnlyItself)
{
    const std::string text2 = "position 10 10 table 0 0 0 1 1 0 1 0 0 3 endtable end";
    tempfile good1(ant4, "good1.tm");
    tempfile good2(text2, "good2.tm");
    tempfile bad("position 1 2\nbogus end", "bad.tm");
    const std::string missing = "/nonexistent/gone.tm";
    tempdir dir;
    result r = runprog(render,
                       {"--steps", "1500", "--state", "--png-dir", dir.path, good1.path, bad.path, missing, good2.path},
                       nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Turing machine initialization program error!\nbad command: bogus\n" + bad.path +
                         ":2:1: here\nfile not found:  " + missing + "\n");
    // One state line for each file that ran, in command-line order, named.
    EXPECT_EQ(r.out.find(good1.path + ": x="), 0u) << r.out;
    EXPECT_NE(r.out.find("\n" + good2.path + ": x="), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    std::string stem1 = fs::path(good1.path).stem().string(), stem2 = fs::path(good2.path).stem().string();
    EXPECT_TRUE(readpng(dir / (stem1 + ".png")).pix == reference(ant4, 1500));
    EXPECT_TRUE(readpng(dir / (stem2 + ".png")).pix == reference(text2, 1500));
    EXPECT_EQ(dir.names(), (std::set<std::string>{stem1 + ".png", stem2 + ".png"}));
}

// With more program files than threads, a thread steps several GIF runs side by
// side. Each file's GIF, PNG, state line and message are those it gets on its own,
// byte for byte: for machines the fast loops take and ones they do not, a file that
// is missing or wrong, and a GIF that fails mid-run and drops out of its group.
TEST(RenderPictures, GifRunsSideBySideMakeWhatEachMakesAlone)
{
    tempdir dir;
    const std::string many = dir / "many", alone = dir / "alone";
    fs::create_directory(many);
    fs::create_directory(alone);
    // A device is written in place, so this GIF fails once it outgrows the writer's
    // buffer: a picture of noise with an ant on it gets there partway through.
    fs::create_symlink("/dev/full", many + "/full.gif");
    std::string noisyant = noise();
    noisyant.resize(noisyant.size() - 3);
    std::ofstream(dir / "full.tm") << noisyant + "position 160 50 table 0 0 0 1 1 0 1 0 0 3 endtable end";
    std::ofstream(dir / "bad.tm") << "position 1 2 bogus end";
    std::vector<std::string> files;
    for (const char* e : {"langton", "cabinets", "dos-turmite", "pyramid", "rainbow-eater", "snowflake"})
        files.push_back(examples + "/" + e + ".tm");
    files.insert(files.begin() + 2, dir / "full.tm");
    files.insert(files.begin() + 4, dir / "bad.tm");
    files.push_back(dir / "missing.tm");

    struct {
        const char* what;
        std::string steps, every;
    } cases[] = {
        {"many frames", "100000", "2000"},
        {"chunks longer than frames and shorter", "2500000", "1500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> common{"--steps", c.steps, "--every", c.every, "--state"};
        std::string out, err;
        int status = 0;
        for (const auto& f : files) {
            const std::string stem = fs::path(f).stem().string();
            const std::string gif = stem == "full" ? many + "/full.gif" : alone + "/" + stem + ".gif";
            std::vector<std::string> args = common;
            args.insert(args.end(), {"--gif", gif, "--png", alone + "/" + stem + ".png", f});
            result r = runprog(render, args, nullptr);
            err += r.err;
            if (!r.out.empty())
                out += f + ": " + r.out;
            status = std::max(status, r.status);
        }
        ASSERT_EQ(status, 1);
        ASSERT_NE(err.find("full.gif: No space left on device"), std::string::npos) << err;
        for (const char* threads : {"1", "2", "3"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            std::vector<std::string> args = common;
            args.insert(args.end(), {"--threads", threads, "--gif-dir", many, "--png-dir", many});
            args.insert(args.end(), files.begin(), files.end());
            result r = runprog(render, args, nullptr);
            EXPECT_EQ(r.status, status);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.out, out);
            for (const auto& f : files) {
                const std::string stem = fs::path(f).stem().string();
                if (stem == "full" || stem == "bad" || stem == "missing")
                    continue;
                for (const char* ending : {".gif", ".png"}) {
                    const std::string name = stem + ending;
                    ASSERT_TRUE(fs::exists(alone + "/" + name)) << name;
                    EXPECT_TRUE(slurp(many + "/" + name) == slurp(alone + "/" + name)) << name << " differs";
                    fs::remove(many + "/" + name);
                }
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(many), fs::directory_iterator()), 1) << "only full.gif";
        }
    }
}

// Runs without a GIF search for their cycles side by side: each file's PNG and state
// line (with the cycle it jumped through) are those it gets on its own, for machines
// that cycle and that do not, by tiles and by pixels, and a file that is missing.
TEST(RenderPictures, JumpRunsSideBySideMakeWhatEachMakesAlone)
{
    tempdir dir;
    const std::string many = dir / "many", alone = dir / "alone";
    fs::create_directory(many);
    fs::create_directory(alone);
    std::vector<std::string> files;
    for (const char* e : {"diamond", "langton", "snowflake", "framed-ant", "llrrrlrlrllr", "turmite-spiral"})
        files.push_back(examples + "/" + e + ".tm");
    files.push_back(dir / "missing.tm");
    const std::vector<std::string> common{"--steps", "6000000", "--state"};
    std::string out, err;
    for (const auto& f : files) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--png", alone + "/" + fs::path(f).stem().string() + ".png", f});
        result r = runprog(render, args, nullptr);
        err += r.err;
        if (!r.out.empty())
            out += f + ": " + r.out;
    }
    ASSERT_NE(out.find("cycle="), std::string::npos) << out;
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--threads", threads, "--png-dir", many});
        args.insert(args.end(), files.begin(), files.end());
        result r = runprog(render, args, nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, out);
        for (const auto& f : files) {
            const std::string name = fs::path(f).stem().string() + ".png";
            if (name == "missing.png")
                continue;
            EXPECT_TRUE(slurp(many + "/" + name) == slurp(alone + "/" + name)) << name << " differs";
        }
    }
}

// A file's cycle= is its own: a machine whose cycle (863,391 + 200) the search
// alone does not find within 10^6 steps reports none beside three others either.
TEST(RenderPictures, ACycleReportedIsTheFilesAlone)
{
    tempdir dir;
    const std::string a = dir / "a.tm";
    std::ofstream(a) << "position 160 100\nstate 0\ndirection north\ntable\n"
                        "  0 0 1 15 0\n  0 15 0 15 0\n  1 0 0 0 1\n  1 15 1 15 0\nendtable\nend\n";
    const std::vector<std::string> common{"--steps", "1000000", "--state", "--threads", "1"};
    std::vector<std::string> args = common;
    args.push_back(a);
    const result one = runprog(render, args, nullptr);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* e : {"langton", "snowflake", "framed-ant"})
        args.push_back(examples + "/" + e + ".tm");
    const result four = runprog(render, args, nullptr);
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(four.out.substr(0, four.out.find('\n') + 1), a + ": " + one.out);
}

TEST(RenderPictures, EveryExampleLoads)
{
    std::vector<std::string> args{"--state"};
    for (const auto& e : fs::directory_iterator(examples))
        if (e.path().extension() == ".tm")
            args.push_back(e.path().string());
    ASSERT_GE(args.size(), 13u);
    result r = runprog(render, args, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::ptrdiff_t(args.size() - 1));
}

// "-" is standard input as a program file and standard output as an output; names
// that are not regular files are written in place, and a link's target is replaced
// (or made).
TEST(RenderOutputs, GoWhereTheirNamesSay)
{
    const std::string text = "pixel 1 2 15 block 300 190 310 195 4 end";
    const std::string screen = reference(text, 0);
    result r = runprog(render, {"--png", "-", "-"}, &text);
    EXPECT_EQ(r.status, 0) << r.err;
    picture p = decodepng(r.out);
    EXPECT_EQ(p.error, "");
    EXPECT_TRUE(p.palettematches());
    EXPECT_TRUE(p.pix == screen) << "a PNG on standard output";
    r = runprog(render, {"--raw", "-", "-"}, &text);
    EXPECT_TRUE(r.out == screen) << "the raw screen on standard output";

    r = runprog(render, {"--png", "/dev/null", "-"}, &text);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";

    tempdir dir;
    std::ofstream(dir / "target.png") << "old";
    fs::create_symlink("target.png", dir / "link.png");
    r = runprog(render, {"--png", dir / "link.png", "-"}, &text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(readpng(dir / "target.png").pix == screen) << "the link's target";
    EXPECT_EQ(dir.names(), (std::set<std::string>{"link.png", "target.png"}));

    // A link to a file not there yet makes it; one into a missing folder is an error
    // and stays a link.
    fs::create_symlink("new.png", dir / "tonew.png");
    r = runprog(render, {"--png", dir / "tonew.png", "-"}, &text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "tonew.png"));
    EXPECT_TRUE(readpng(dir / "new.png").pix == screen) << "the link's new target";
    fs::create_symlink("nowhere/x.png", dir / "lost.png");
    r = runprog(render, {"--png", dir / "lost.png", "-"}, &text);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "lost.png"));
}

// On a full disk each output fails with the system's reason, the old file of that
// name stays as it was and no temporary is left behind.
TEST(RenderOutputs, AFullDiskKeepsTheOldFile)
{
    smalldisk disk("20k");
    if (!disk.mounted)
        GTEST_SKIP() << disk.why;
    tempfile prog(noise());
    struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"out.png", {"--png"}},
        {"out.raw", {"--raw"}},
        {"out.gif", {"--every", "1", "--gif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = disk / c.name;
        std::ofstream(out) << "old";
        std::vector<std::string> args = c.options;
        args.push_back(out);
        args.push_back(prog.path);
        result r = runprog(render, args, nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "veldrift-render: " + out + ": No space left on device\n");
        EXPECT_EQ(slurp(out), "old");
        EXPECT_EQ(disk.names(), std::set<std::string>{c.name});
        unlink(out.c_str());
    }
    // What fits replaces the old file whole.
    const std::string out = disk / "small.png";
    std::ofstream(out) << "old";
    tempfile small("pixel 1 2 15 end");
    result r = runprog(render, {"--png", out, small.path}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readpng(out).pix == reference("pixel 1 2 15 end", 0));
    EXPECT_EQ(disk.names(), std::set<std::string>{"small.png"});
}

// A stop signal ends the stepping: the GIF is finished with the frames made so far,
// the message says at which step, the PNG and raw screen of the unfinished run are
// not written (an old PNG stays), and the status is 128 + the signal. The moment
// is chosen by the temporary GIF appearing: from then on the run is under way, and
// every later moment gives the same kind of result.
TEST(RenderStops, ASignalFinishesTheGifAndWritesNothingElse)
{
    const std::string ant = examples + "/langton.tm", text = slurp(ant);
    const uint64_t every = 100000;
    for (auto [sig, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(sig);
        tempdir dir;
        std::ofstream(dir / "end.png") << "old";
        running p = startprog(render,
                              {"--steps", "1000000000000", "--every", std::to_string(every), "--gif", dir / "run.gif",
                               "--png", dir / "end.png", "--raw", dir / "end.raw", ant},
                              nullptr);
        ASSERT_GT(p.pid, 0);
        auto started = [&] {
            for (const auto& n : dir.names())
                if (n.rfind(".run.gif.", 0) == 0)
                    return true;
            return false;
        };
        for (int i = 0; i < 10000 && !started(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(p.pid, sig);
        result r = waitprog(p);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "");
        const std::string before = "veldrift-render: " + ant + ": stopped at step ", after = " of 1000000000000\n";
        ASSERT_EQ(r.err.rfind(before, 0), 0u) << r.err;
        ASSERT_GT(r.err.size(), before.size() + after.size());
        ASSERT_EQ(r.err.substr(r.err.size() - after.size()), after) << r.err;
        uint64_t step = std::stoull(r.err.substr(before.size()));
        animation a = readgif(dir / "run.gif");
        ASSERT_EQ(a.frames.size(), step / every + 1) << "a frame every " << every << " steps up to the stop";
        EXPECT_TRUE(a.frames.back() == reference(text, (a.frames.size() - 1) * every)) << "the last frame";
        EXPECT_EQ(slurp(dir / "end.png"), "old");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"end.png", "run.gif"}));
    }
}

// Runs stepped side by side stop together: each GIF is finished with the frames made
// so far and each file's message says where it stopped.
TEST(RenderStops, ASignalFinishesEveryGifOfAGroup)
{
    const uint64_t every = 100000;
    std::vector<std::string> files;
    for (const char* e : {"langton", "cabinets", "llrr", "dos-turmite"})
        files.push_back(examples + "/" + e + ".tm");
    tempdir dir;
    std::vector<std::string> args{"--threads", "1", "--steps", "1000000000000", "--every", std::to_string(every),
                                  "--gif-dir", dir.path};
    args.insert(args.end(), files.begin(), files.end());
    running p = startprog(render, args, nullptr);
    ASSERT_GT(p.pid, 0);
    auto started = [&] {
        size_t n = 0;
        for (const auto& name : dir.names())
            n += name.ends_with(".tmp");
        return n == files.size();
    };
    for (int i = 0; i < 10000 && !started(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // some frames
    kill(p.pid, SIGINT);
    result r = waitprog(p);
    EXPECT_EQ(r.status, 130);
    std::string lines = r.err;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const std::string before = "veldrift-render: " + f + ": stopped at step ", after = " of 1000000000000\n";
        ASSERT_EQ(lines.rfind(before, 0), 0u) << r.err;
        size_t end = lines.find(after);
        ASSERT_NE(end, std::string::npos) << r.err;
        uint64_t step = std::stoull(lines.substr(before.size(), end - before.size()));
        lines.erase(0, end + after.size());
        animation a = readgif(dir / (fs::path(f).stem().string() + ".gif"));
        ASSERT_EQ(a.frames.size(), step / every + 1) << "a frame every " << every << " steps up to the stop";
        EXPECT_TRUE(a.frames.back() == reference(slurp(f), (a.frames.size() - 1) * every)) << "the last frame";
    }
    EXPECT_EQ(lines, "");
    EXPECT_EQ(dir.names().size(), files.size()) << "no temporary left";
}

// A stop while the program file opens or loads ends the run at once, with no
// message and nothing written.
TEST(RenderStops, ASignalDuringTheLoadWritesNothing)
{
    struct {
        const char* what;
        const char* text;  // nullptr: no writer, so the open waits
        int sig, status;
    } cases[] = {
        {"SIGTERM while the open waits", nullptr, SIGTERM, 143},
        {"SIGINT while a read waits", "position 1 2 table 0 0 0 1 1 ", SIGINT, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fifo f(c.text);
        tempdir dir;
        result r = runprog(render, {"--steps", "10", "--every", "1", "--gif", dir / "a.gif", f.path}, nullptr, 300,
                           c.sig);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.names(), std::set<std::string>{});
    }
}

TEST(RenderErrors, LoaderErrorsPointAtTheWordWhereReadingStopped)
{
    struct {
        const char* what;
        std::string text, lines, where;
    } cases[] = {
        {"bad command, after CR LF", "position 1 2\r\n  bogus end",
         "Turing machine initialization program error!\nbad command: bogus\n", "2:3"},
        {"no end: the empty word after the last line", "state 1\n",
         "Turing machine initialization program error!\nbad command: \n", "2:1"},
        {"bad direction", "direction\n\tup end",
         "Turing machine initialization program error:\nbad direction command: direction up\n", "2:2"},
        {"bad table row", "table\n 0 0 0 1 1\n 7 1 1 1 1\nendtable end",
         "Turing machine initialization program error:\nCheck 'table' command(s) for proper syntax.\n", "3:2"},
        {"table colour out of range", "table 0 99 0 1 1 endtable end",
         "Turing machine initialization program error:\nCheck 'table' command(s) for proper syntax.\n", "1:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tempfile prog(c.text);
        result r = runprog(render, {"--steps", "10", prog.path}, nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.lines + prog.path + ":" + c.where + ": here\n");
        EXPECT_EQ(r.out, "");
    }
}

// A read that fails is no syntax error: the system's reason, and no "here" line.
TEST(RenderErrors, AFailedReadSaysWhy)
{
    result r = runprog(render, {"--state", "/proc/self/mem"}, nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot read the program file: Input/output error\n");
    EXPECT_EQ(r.out, "");
}

TEST(RenderErrors, BadOptionsExitWithTwoAndWriteNothing)
{
    const std::string ant = examples + "/langton.tm", other = examples + "/rllr.tm";
    tempdir dir;
    const std::string a = dir / "a.tm", b = dir / "b.tm", out = dir / "out.png";
    std::ofstream(a) << "end";
    std::ofstream(b) << "end";
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string says;  // part of the message on standard error
    } cases[] = {
        {"scale 0", {"--scale", "0", ant}, "--scale"},
        {"scale 17", {"--scale", "17", ant}, "--scale"},
        {"scale not a number", {"--scale", "big", ant}, "--scale"},
        {"gif without every", {"--gif", out, ant}, "--gif requires --every"},
        {"every without gif", {"--every", "5", ant}, "--every requires --gif"},
        {"every 0", {"--gif", out, "--every", "0", ant}, "--every"},
        {"negative steps", {"--steps", "-1", ant}, "--steps"},
        {"steps beyond 64 bits", {"--steps", "18446744073709551616", ant}, "--steps"},
        {"png with two files", {"--png", out, ant, other}, "--png"},
        {"raw with two files", {"--raw", out, ant, other}, "--raw"},
        {"gif with two files", {"--gif", out, "--every", "9", ant, other}, "--gif"},
        {"two files, one name", {"--png-dir", dir.path, ant, examples + "/../examples/langton.tm"}, "langton.png"},
        {"unknown option", {"--frobnicate", ant}, "frobnicate"},
        {"no file", {"--steps", "5"}, "programfile"},
        // An empty value must not take the next argument, a program file, as its name.
        {"--png=", {"--png=", a, b}, "--png: an empty value"},
        {"--raw=", {"--raw=", a, b}, "--raw: an empty value"},
        {"--gif=", {"--every", "1", "--gif=", a, b}, "--gif: an empty value"},
        {"empty png name", {"--png", "", a}, "--png: an empty name"},
        {"empty raw name", {"--raw", "", a}, "--raw: an empty name"},
        {"empty gif name", {"--gif", "", "--every", "1", a}, "--gif: an empty name"},
        {"empty png-dir", {"--png-dir", "", a}, "--png-dir: an empty name"},
        {"empty program file name", {""}, "an empty name"},
        {"png and png-dir", {"--png", out, "--png-dir", dir.path, a}, "--png excludes --png-dir"},
        {"png and gif in one file", {"--png", out, "--gif", dir.path + "/./out.png", "--every", "5", a},
         "--png and --gif: would both write"},
        {"raw over the program file", {"--raw", dir.path + "/../" + fs::path(dir.path).filename().string() + "/a.tm", a},
         "--raw: would overwrite the program file"},
        {"png-dir over a program file", {"--png-dir", dir.path, dir / "b.tm", dir / "a.png"},
         "--png-dir: would overwrite the program file"},
        {"two outputs on standard output", {"--png", "-", "--raw", "-", a}, "would both write standard output"},
        {"state and an output on standard output", {"--state", "--png", "-", a}, "would both write standard output"},
        {"standard input twice", {"-", "-"}, "standard input (-) can be read only once"},
        {"png-dir on standard output", {"--png-dir", "-", a}, "--png-dir: needs a folder"},
        {"png-dir for standard input", {"--png-dir", dir.path, "-"}, "has no name"},
        {"gif-dir without every", {"--gif-dir", dir.path, a}, "--gif-dir requires --every"},
        {"gif and gif-dir", {"--gif", out, "--gif-dir", dir.path, "--every", "5", a}, "--gif excludes --gif-dir"},
        {"gif-dir on standard output", {"--gif-dir", "-", "--every", "5", a}, "--gif-dir: needs a folder"},
        {"gif-dir for standard input", {"--gif-dir", dir.path, "--every", "5", "-"}, "has no name to name a GIF"},
        {"two files, one gif name", {"--gif-dir", dir.path, "--every", "5", ant, examples + "/../examples/langton.tm"},
         "langton.gif"},
        {"gif-dir over a program file", {"--gif-dir", dir.path, "--every", "5", dir / "a.gif"},
         "--gif-dir: would overwrite the program file"},
        {"threads 0", {"--threads", "0", ant}, "--threads"},
        {"threads not a number", {"--threads", "two", ant}, "--threads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(render, c.args, nullptr);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(a), "end");
        EXPECT_EQ(slurp(b), "end");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"a.tm", "b.tm"}));
    }
    result h = runprog(render, {"--help"}, nullptr);
    EXPECT_EQ(h.status, 0);
    for (const char* opt : {"--steps", "--png", "--png-dir", "--scale", "--raw", "--gif", "--gif-dir", "--every", "--state",
                            "--threads"})
        EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
    result v = runprog(render, {"--version"}, nullptr);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "veldrift-render 1.0\n");
}

// Arguments reach standard error escaped, so a name cannot drive the terminal.
TEST(RenderErrors, ArgumentsAreEscapedInMessages)
{
    const std::string ant = examples + "/langton.tm";
    struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"an output's name", {"--png", "/nonexistent/\033[31mRED.png", ant}, 1,
         "veldrift-render: /nonexistent/\\x1b[31mRED.png: No such file or directory\n"},
        {"a --png-dir", {"--png-dir", "/proc/\033]0;x\a", ant}, 1, "veldrift-render: /proc/\\x1b]0;x\\x07: "},
        {"an option's value", {"--steps", "\033[31mx", ant}, 2, "got \\x1b[31mx\n"},
        {"an unknown option", {"--\x9b" "31m", ant}, 2, "--\\x9b31m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(render, c.args, nullptr);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find_first_of("\033\a\x9b"), std::string::npos) << r.err;
    }
}

// What cannot reach standard output is a failure, told on standard error.
TEST(RenderErrors, AFailedWriteToStandardOutputIsAFailure)
{
    const std::string ant = examples + "/langton.tm";
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* stdoutto;
        std::string err;
    } cases[] = {
        {"the state line", {"--state", ant}, "/dev/full",
         "veldrift-render: cannot write standard output: No space left on device\n"},
        {"the help", {"--help"}, "/dev/full", "veldrift-render: cannot write standard output: No space left on device\n"},
        {"the version", {"--version"}, "", "veldrift-render: cannot write standard output: Bad file descriptor\n"},
        {"a PNG", {"--png", "-", ant}, "/dev/full", "veldrift-render: standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(render, c.args, nullptr, -1, SIGTERM, false, c.stdoutto);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// With no thread to be had (a user at the limit of processes), a message and 1, not
// an abort. The limit binds only users other than root, so the renderer runs as
// nobody; elsewhere the test cannot set it up.
TEST(RenderErrors, NoThreadIsAMessage)
{
    if (geteuid() != 0 || access("/usr/sbin/runuser", X_OK) != 0 || access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "needs root and runuser to run the renderer as another user at its limit";
    const std::string ant = examples + "/langton.tm";
    // LeakSanitizer's check at exit needs a thread of its own, which the limit forbids.
    result r = runprog("/usr/sbin/runuser",
                       {"-u", "nobody", "--", "/bin/bash", "-c",
                        "ulimit -u 1 && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec \"$0\" --state \"$1\"",
                        render, ant},
                       nullptr);
    if (r.err.find("cannot access") != std::string::npos || r.err.find("denied") != std::string::npos)
        GTEST_SKIP() << "nobody cannot reach the build: " << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "veldrift-render: cannot start a thread: Resource temporarily unavailable\n");
    EXPECT_EQ(r.out, "");
}
