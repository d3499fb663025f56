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
    std::vector<int> delays;  // each frame's, in hundredths of a second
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
            a.delays.push_back(gcb.DelayTime);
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
                              {"--steps", "1000000000000", "--every", std::to_string(every), "--max-frames", "1e8",
                               "--gif", dir / "run.gif",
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
    std::vector<std::string> args{"--threads",  "1",       "--steps",      "1000000000000", "--every",
                                  std::to_string(every), "--max-frames", "100,000,000", "--gif-dir",     dir.path};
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
        result r = runprog(render, {"--steps", "10", "--state", prog.path}, nullptr);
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
        {"standard input twice", {"--state", "-", "-"}, "standard input (-) can be read only once"},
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

namespace {

// Runs prog and gives it ms to end by itself; then it is stopped with SIGINT (and so
// ends with 130), which a test that expects it to end sooner sees as its fault.
result endswithin(const std::vector<std::string>& args, int ms)
{
    running p = startprog(render, args, nullptr);
    for (int waited = 0; p.pid > 0 && waited < ms; waited += 10) {
        std::ifstream st("/proc/" + std::to_string(p.pid) + "/stat");
        std::string pid, name, state;
        st >> pid >> name >> state;
        if (state == "Z")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(p.pid, SIGINT);
    return waitprog(p);
}

}  // namespace

// --steps and --every as people write large numbers; what could be read two ways
// is refused.
TEST(RenderChecks, StepCountsAsPeopleWriteThem)
{
    tempfile prog("end");  // no rules: it walks north, fast and without a cycle to search long
    struct {
        const char* steps;
        uint64_t is;  // 0: refused
    } cases[] = {
        {"1000000", 1000000},
        {"1,000,000", 1000000},
        {"1e6", 1000000},
        {"1E6", 1000000},
        {"1e+6", 1000000},
        {"2.5e3", 2500},
        {"1.50e1", 15},
        {"18,446,744,073,709,551,615", 18446744073709551615u},
        {"1.8446744073709551615e19", 18446744073709551615u},
        {"1,00", 0},         // a decimal comma, or a slip
        {"1000,000", 0},     // groups of three only
        {"1,000,00", 0},
        {"1.000", 0},        // a thousands point or a decimal one
        {"1.5e0", 0},        // not whole
        {"1e20", 0},         // more than 64 bits
        {"1.8446744073709551616e19", 0},
        {"1e", 0},
        {",000", 0},
        {"1e6.5", 0},
        {"-1e3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        result r = runprog(render, {"--steps", c.steps, "--state", prog.path}, nullptr);
        if (c.is) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(" steps=" + std::to_string(c.is)), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(std::string("--steps: expected a whole number of at least 0 (such as 1000000, "
                                             "1,000,000 or 1e6), got ") + c.steps),
                      std::string::npos)
                << r.err;
        }
    }
    std::string gif = tempname("every.gif");
    result r = runprog(render, {"--steps", "2e3", "--every", "1,000", "--gif", gif, prog.path}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readgif(gif).frames.size(), 3u);
    unlink(gif.c_str());
}

TEST(RenderChecks, NothingToWriteIsRefused)
{
    const std::string ant = examples + "/langton.tm";
    for (const auto& args : {std::vector<std::string>{ant}, {"--steps", "5", "--scale", "2", ant}}) {
        result r = runprog(render, args, nullptr);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "nothing to write: give --png, --raw, --gif, --state, --trace or --save-program\n"
                         "Run with --help for more information.\n");
        EXPECT_EQ(r.out, "");
    }
    // A saved moment alone is something to write.
    const std::string saved = tempname("alone.tm");
    result r = runprog(render, {"--steps", "5", "--save-program", saved, ant}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(slurp(saved).empty());
    unlink(saved.c_str());
}

// An output that cannot be written fails before the first step, not after a long
// run: each of these would otherwise step Langton's ant for years.
TEST(RenderChecks, OutputsAreCheckedBeforeTheFirstStep)
{
    const std::string ant = examples + "/langton.tm";
    tempdir dir;
    std::ofstream(dir / "file") << "a file";
    fs::create_directory(dir / "folder");
    fs::create_symlink("gone/x.png", dir / "lost.png");
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string bad;  // the name in the message
        const char* why;
    } cases[] = {
        {"png in a missing folder", {"--png", "/nonexistent/dir/a.png"}, "/nonexistent/dir/a.png",
         "No such file or directory"},
        {"raw under a file", {"--raw", dir / "file/x.raw"}, dir / "file/x.raw", "Not a directory"},
        {"gif over a folder", {"--every", "1e16", "--gif", dir / "folder"}, dir / "folder", "Is a directory"},
        {"a link into a missing folder", {"--png", dir / "lost.png"}, dir / "lost.png", "No such file or directory"},
        {"a good png, then a bad raw", {"--png", dir / "good.png", "--raw", "/nonexistent/x.raw"},
         "/nonexistent/x.raw", "No such file or directory"},
    };
    const auto before = dir.names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--steps", "1e19"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(ant);
        result r = endswithin(args, 20000);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "veldrift-render: " + c.bad + ": " + c.why + "\n");
        EXPECT_EQ(dir.names(), before);
    }
    // A folder closed to new files; root may write into it whatever its mode says.
    if (geteuid() != 0) {
        fs::permissions(dir / "folder", fs::perms::owner_read | fs::perms::owner_exec);
        result r = endswithin({"--steps", "1e19", "--png", dir / "folder/a.png", ant}, 20000);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "veldrift-render: " + dir / "folder/a.png" + ": Permission denied\n");
        fs::permissions(dir / "folder", fs::perms::owner_all);
    }
}

// A GIF holds at most 10,000 frames unless --max-frames allows more; each frame
// stays --delay hundredths of a second, the last at least two seconds.
TEST(RenderChecks, GifFramesAreBoundedAndPaced)
{
    tempfile prog(ant4);
    struct {
        std::vector<std::string> args;
        std::string refusal;  // "": made, with these delays
        std::vector<int> delays;
    } cases[] = {
        {{"--steps", "100", "--every", "20"}, "", {4, 4, 4, 4, 4, 200}},
        {{"--steps", "100", "--every", "20", "--delay", "50"}, "", {50, 50, 50, 50, 50, 200}},
        {{"--steps", "30", "--every", "20", "--delay", "300"}, "", {300, 300, 300}},
        {{"--steps", "0", "--every", "20", "--delay", "0"}, "", {200}},
        {{"--steps", "100", "--every", "20", "--max-frames", "6"}, "", {4, 4, 4, 4, 4, 200}},
        {{"--steps", "100", "--every", "20", "--max-frames", "5"}, "--gif: would have 6 frames, more than --max-frames 5",
         {}},
        {{"--steps", "1e6", "--every", "100"},
         "--gif: would have 10,001 frames, more than 10,000; give --max-frames 10,001 if that many are meant, or a "
         "larger --every",
         {}},
        {{"--steps", "1e19", "--every", "1"}, "--gif: would have 10,000,000,000,000,000,001 frames", {}},
        {{"--steps", "10", "--every", "1", "--delay", "65536"}, "--delay", {}},
        {{"--steps", "10", "--every", "1", "--delay", "-1"}, "--delay", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string gif = tempname("paced.gif");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--gif", gif, prog.path});
        result r = runprog(render, args, nullptr);
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readgif(gif).delays, c.delays);
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(gif));
        }
        unlink(gif.c_str());
    }
    tempdir dir;
    result r = runprog(render, {"--steps", "1e6", "--every", "100", "--gif-dir", dir.path, prog.path}, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--gif-dir: would have 10,001 frames"), std::string::npos) << r.err;
    for (const char* opt : {"--max-frames", "--delay"}) {
        r = runprog(render, {opt, "5", "--state", prog.path}, nullptr);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string(opt) + " requires --gif or --gif-dir"), std::string::npos) << r.err;
    }
}

// A run that cannot end soon and has found no cycle says so a couple of seconds in,
// with the speed it makes and the time it would take.
TEST(RenderChecks, ALongRunWithoutACycleIsWarnedOf)
{
    const std::string ant = examples + "/langton.tm";
    std::string raw = tempname("long.raw");
    result r = runprog(render, {"--steps", "1e19", "--raw", raw, ant}, nullptr, 4000, SIGINT);
    EXPECT_EQ(r.status, 130);
    const std::string says = "veldrift-render: at ", after = " years more; no cycle has been found so far to jump "
                                                             "through\nveldrift-render: " + ant + ": stopped at step ";
    EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" steps a second, the run needs about "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(after), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(raw));
}

namespace {

// The trace's rows as plain stepping gives them: after each K-th step of n, the step,
// position, heading, state, colour read and each listed colour's count, as text.
std::string tracereference(const std::string& text, uint64_t n, uint64_t every, const std::vector<int>& colors)
{
    machine m;
    screen s;
    startup(m);
    clearscreen(s);
    EXPECT_TRUE(loadprogram(text.data(), text.size(), m, s).ok());
    std::string rows = "step,x,y,heading,state,read";
    for (int c : colors)
        rows += ",c" + std::to_string(c);
    rows += "\n";
    for (uint64_t i = 1; i <= n; i++) {
        turingstep(m, s);
        if (i % every)
            continue;
        rows += std::to_string(i);
        for (int v : {m.x, m.y, m.dir, m.state, m.input})
            rows += "," + std::to_string(v);
        for (int c : colors)
            rows += "," + std::to_string(std::count(s.pix, s.pix + scrsize, uint8_t(c)));
        rows += "\n";
    }
    return rows;
}

// The binary trace read back as the text one, with what its header says.
struct binarytrace {
    std::string error;  // "" when it reads
    uint64_t every = 0, first = 0;
    std::string text;
};

binarytrace readbinary(const std::string& b)
{
    binarytrace t;
    auto le = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; i--)
            v = v << 8 | uint8_t(b[at + size_t(i)]);
        return v;
    };
    if (b.size() < 32 || b.compare(0, 8, "VDTRACE1") != 0) {
        t.error = "no header";
        return t;
    }
    const size_t ncolors = le(8, 4), rowsize = le(12, 4);
    t.every = le(16, 8);
    t.first = le(24, 8);
    if (rowsize != 8 + 2 * ncolors || b.size() < 32 + ncolors || (b.size() - 32 - ncolors) % rowsize != 0) {
        t.error = "sizes do not add up";
        return t;
    }
    t.text = "step,x,y,heading,state,read";
    for (size_t i = 0; i < ncolors; i++)
        t.text += ",c" + std::to_string(uint8_t(b[32 + i]));
    t.text += "\n";
    uint64_t step = t.first;
    for (size_t at = 32 + ncolors; at < b.size(); at += rowsize, step += t.every) {
        t.text += std::to_string(step) + "," + std::to_string(int16_t(le(at, 2))) + "," +
                  std::to_string(int16_t(le(at + 2, 2))) + "," + std::to_string(le(at + 4, 1)) + "," +
                  std::to_string(int16_t(le(at + 6, 2))) + "," + std::to_string(le(at + 5, 1));
        for (size_t i = 0; i < ncolors; i++)
            t.text += "," + std::to_string(le(at + 8 + 2 * i, 2));
        t.text += "\n";
    }
    return t;
}

}  // namespace

// Each row of the trace is what plain stepping gives at that step, in text and in
// binary, every step or every K (by the engine between rows far apart); the columns
// are the colours of the starting screen and of the table, ascending.
TEST(RenderTrace, RowsAreThoseOfPlainStepping)
{
    const std::string painted = "block 0 0 5 5 40 position 2 2 table 0 0 0 200 1 endtable end";
    const std::string offscreen = "position -5 32767 table 0 0 0 1 1 0 1 0 0 3 endtable end";
    const std::vector<int> ant4colors{0, 4, 9, 10, 12, 14};
    struct {
        const char* what;
        const std::string& text;
        std::vector<int> colors;
        uint64_t steps, every;
    } cases[] = {
        {"every step, wrapping over every edge", ant4, ant4colors, 3000, 1},
        {"every 7th", ant4, ant4colors, 2000, 7},
        {"rows far apart", ant4, ant4colors, 300000, 70000},
        {"a colour only on the screen, one only written, one beyond the tables", painted, {0, 40, 200}, 400, 1},
        // turingstep's own wrap rules, kept while the machine is off the screen
        {"placed off the screen", offscreen, {0, 1}, 500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tempfile prog(c.text);
        const std::string expected = tracereference(c.text, c.steps, c.every, c.colors);
        std::string text = tempname("trace.csv"), bin = tempname("trace.bin");
        const std::string steps = std::to_string(c.steps), every = std::to_string(c.every);
        result r = runprog(render, {"--steps", steps, "--trace-every", every, "--trace", text, prog.path}, nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(slurp(text) == expected) << slurp(text).substr(0, 300) << "\nnot\n" << expected.substr(0, 300);
        r = runprog(render,
                    {"--steps", steps, "--trace-every", every, "--trace-format", "binary", "--trace", bin, prog.path},
                    nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        binarytrace b = readbinary(slurp(bin));
        EXPECT_EQ(b.error, "");
        EXPECT_EQ(b.every, c.every);
        EXPECT_EQ(b.first, c.every);
        EXPECT_TRUE(b.text == expected) << "the binary trace's rows differ";
        unlink(text.c_str());
        unlink(bin.c_str());
    }
}

// One run writes the trace, the GIF and the final screen of the same steps; the
// trace can go to standard output. Langton's ant's black cells after n moves are
// the sequence's first terms.
TEST(RenderTrace, BesideOtherOutputsAndOnStandardOutput)
{
    const std::string ant = examples + "/langton.tm", text = slurp(ant);
    tempdir dir;
    result r = runprog(render,
                       {"--steps", "2100", "--trace", "-", "--gif", dir / "a.gif", "--every", "500", "--raw",
                        dir / "a.raw", ant},
                       nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == tracereference(text, 2100, 1, {0, 15}));
    EXPECT_TRUE(slurp(dir / "a.raw") == reference(text, 2100));
    animation a = readgif(dir / "a.gif");
    ASSERT_EQ(a.frames.size(), 6u);
    EXPECT_TRUE(a.frames[4] == reference(text, 2000));
    const int black[] = {1, 2, 3, 4, 3, 4, 5, 6, 7, 6, 7, 8};  // after moves 1, 2, ...
    std::istringstream rows(r.out);
    std::string line;
    std::getline(rows, line);
    for (int n : black) {
        std::getline(rows, line);
        EXPECT_EQ(line.substr(line.rfind(',') + 1), std::to_string(n)) << line;
    }
}

// A stop ends the trace with the rows of the steps made, whole; a trace that cannot
// be written fails the run; the trace's options are refused where they make no sense.
TEST(RenderTrace, StopsFailuresAndRefusals)
{
    const std::string ant = examples + "/langton.tm";
    tempdir dir;
    result r = runprog(render,
                       {"--steps", "1e12", "--trace", dir / "t.bin", "--trace-format", "binary", "--trace-every", "1000",
                        ant},
                       nullptr, 300, SIGINT);
    EXPECT_EQ(r.status, 130);
    const std::string before = "veldrift-render: " + ant + ": stopped at step ";
    ASSERT_EQ(r.err.rfind(before, 0), 0u) << r.err;
    const uint64_t step = std::stoull(r.err.substr(before.size()));
    binarytrace b = readbinary(slurp(dir / "t.bin"));
    EXPECT_EQ(b.error, "");
    EXPECT_EQ(uint64_t(std::count(b.text.begin(), b.text.end(), '\n')), step / 1000 + 1) << "a row for each 1000 steps made";
    EXPECT_EQ(dir.names(), std::set<std::string>{"t.bin"});

    r = runprog(render, {"--steps", "1e6", "--trace", "/dev/full", ant}, nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "veldrift-render: /dev/full: No space left on device\n");

    struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--trace-every", "5", "--state", ant}, "--trace-every requires --trace"},
        {{"--trace-format", "binary", "--state", ant}, "--trace-format requires --trace"},
        {{"--trace", dir / "x", "--trace-format", "csv", ant}, "--trace-format"},
        {{"--trace", dir / "x", "--trace-every", "0", ant}, "--trace-every"},
        {{"--trace", dir / "x", ant, examples + "/rllr.tm"}, "--trace: writes one file"},
        {{"--trace", "-", "--state", ant}, "--state and --trace: would both write standard output"},
        {{"--trace", ant, ant}, "--trace: would overwrite the program file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        r = runprog(render, c.args, nullptr);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"t.bin"});
}

// --soup paints its rectangle over the program file's picture, around the start, and
// the run goes on from it as from a painted picture; a bad recipe is refused.
TEST(RenderSoup, TheRunStartsFromTheSoup)
{
    tempfile prog(ant4);  // at (1, 1): the rectangle wraps over the corner
    std::string raw0 = tempname("soup0.raw"), raw = tempname("soup.raw");
    result r = runprog(render, {"--soup", "11:0.5:10x6", "--raw", raw0, prog.path}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string start = slurp(raw0), painted = reference(ant4, 0);
    ASSERT_EQ(start.size(), 64000u);
    int coloured = 0;
    for (int row = 0; row < 200; row++)
        for (int col = 0; col < 320; col++) {
            const size_t at = size_t(row) * 320 + size_t(col);
            const bool in = (col >= 316 || col <= 5) && (row >= 198 || row <= 3);
            if (!in) {
                ASSERT_EQ(start[at], painted[at]) << "outside at " << col << "," << row;
                continue;
            }
            const std::string rulecolors("\0\4\11\12\14\16", 6);  // 0, 4, 9, 10, 12, 14
            ASSERT_NE(rulecolors.find(start[at]), std::string::npos) << int(start[at]);
            coloured += start[at] != 0;
        }
    EXPECT_EQ(coloured, 30);

    r = runprog(render, {"--soup", "11:0.5:10x6", "--steps", "3000", "--raw", raw, prog.path}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    machine m;
    screen s;
    startup(m);
    clearscreen(s);
    ASSERT_TRUE(loadprogram(ant4.data(), ant4.size(), m, s).ok());
    std::copy(start.begin(), start.end(), s.pix);
    for (int i = 0; i < 3000; i++)
        turingstep(m, s);
    EXPECT_TRUE(slurp(raw) == std::string(reinterpret_cast<const char*>(s.pix), 64000));
    r = runprog(render, {"--soup", "12:0.5:10x6", "--raw", raw, prog.path}, nullptr);
    EXPECT_FALSE(slurp(raw) == start) << "another seed, the same soup";
    unlink(raw0.c_str());
    unlink(raw.c_str());

    r = runprog(render, {"--soup", "11:2:10x6", "--state", prog.path}, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--soup: the density is the share of pixels not 0, from 0 to 1, such as 0.35, got "
                         "11:2:10x6"),
              std::string::npos)
        << r.err;
}
