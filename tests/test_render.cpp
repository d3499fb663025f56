// veldrift-render as a user runs it: the pictures it writes are decoded and
// compared with the raw screen it writes for the same run.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/palette.h"
#include "proc.h"

namespace {

const std::string render = RENDER_BIN;
const std::string examples = EXAMPLES_DIR;

// A file with the given text, removed at the end of the test.
struct tempfile {
    std::string path;
    explicit tempfile(const std::string& text, const char* tag = "prog.tm") : path(tempname(tag))
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~tempfile() { unlink(path.c_str()); }
};

// An ant that leaves four colours on a painted picture, so pictures have detail. It
// starts near a corner, so its trail wraps over every edge.
const std::string ant4 =
    "position 1 1 direction east block 10 10 60 40 14 line 0 0 319 199 4 "
    "table 0 0 0 9 1 0 9 0 10 3 0 10 0 12 3 0 12 0 0 1 0 14 0 0 3 0 4 0 9 1 endtable end";

// The screen after steps, as --raw writes it.
std::string rawscreen(const std::string& prog, uint64_t steps)
{
    std::string raw = tempname("screen.raw");
    result r = runprog(render, {"--steps", std::to_string(steps), "--raw", raw, prog}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string pix = slurp(raw);
    unlink(raw.c_str());
    EXPECT_EQ(pix.size(), 64000u);
    return pix;
}

struct picture {
    uint32_t w = 0, h = 0;
    std::string pix;  // colour values, row after row
    int colours = 0;  // palette entries
    bool palettematches = false;
};

picture readpng(const std::string& path)
{
    picture p;
    std::string data = slurp(path);
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), data.data(), data.size());
    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx.get(), &ihdr) || ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || ihdr.bit_depth != 8)
        return p;
    spng_plte plte;
    if (spng_get_plte(ctx.get(), &plte) == 0) {
        p.colours = static_cast<int>(plte.n_entries);
        p.palettematches = plte.n_entries == 256;
        for (int i = 0; i < 256 && p.palettematches; i++)
            p.palettematches = plte.entries[i].red == vgapalette[i][0] &&
                               plte.entries[i].green == vgapalette[i][1] && plte.entries[i].blue == vgapalette[i][2];
    }
    p.w = ihdr.width;
    p.h = ihdr.height;
    p.pix.resize(size_t(p.w) * p.h);
    if (spng_decode_image(ctx.get(), p.pix.data(), p.pix.size(), SPNG_FMT_PNG, 0))
        p.pix.clear();
    return p;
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
            for (int y = 0; y < d.Height; y++)
                for (int x = 0; x < d.Width; x++)
                    canvas[size_t(d.Top + y) * size_t(a.w) + size_t(d.Left + x)] =
                        static_cast<char>(im.RasterBits[y * d.Width + x]);
            a.frames.push_back(canvas);
        }
    }
    DGifCloseFile(g, &err);
    return a;
}

}  // namespace

TEST(RenderPictures, ScaleEnlargesThePngNearestNeighbour)
{
    tempfile prog(ant4);
    const std::string raw = rawscreen(prog.path, 3000);
    for (int k : {1, 2, 5}) {
        SCOPED_TRACE(k);
        std::string png = tempname("scaled.png");
        result r = runprog(render, {"--steps", "3000", "--scale", std::to_string(k), "--png", png, prog.path}, nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        picture p = readpng(png);
        unlink(png.c_str());
        EXPECT_EQ(p.w, 320u * k);
        EXPECT_EQ(p.h, 200u * k);
        EXPECT_TRUE(p.palettematches);
        EXPECT_TRUE(p.pix == enlarge(raw, k)) << "the pixels differ from the raw screen";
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
        EXPECT_TRUE(a.frames.front() == enlarge(rawscreen(prog.path, 0), c.scale)) << "first frame";
        EXPECT_TRUE(a.frames.back() == enlarge(rawscreen(prog.path, c.steps), c.scale)) << "last frame";
        if (c.frames > 2) {
            EXPECT_TRUE(a.frames[1] == enlarge(rawscreen(prog.path, c.every), c.scale)) << "second frame";
        }
    }
}

TEST(RenderPictures, SeveralFilesEachGetAPngAndAFailureStopsOnlyItself)
{
    tempfile good1(ant4, "good1.tm");
    tempfile good2("position 10 10 table 0 0 0 1 1 0 1 0 0 3 endtable end", "good2.tm");
    tempfile bad("position 1 2\nbogus end", "bad.tm");
    const std::string missing = "/nonexistent/gone.tm";
    const std::string dir = tempname("pngs");
    result r = runprog(render, {"--steps", "1500", "--state", "--png-dir", dir, good1.path, bad.path, missing, good2.path},
                       nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Turing machine initialization program error!\nbad command: bogus\n" + bad.path +
                         ":2:1: here\nfile not found:  " + missing + "\n");
    // One state line for each file that ran, in command-line order, named.
    EXPECT_EQ(r.out.find(good1.path + ": x="), 0u) << r.out;
    EXPECT_NE(r.out.find("\n" + good2.path + ": x="), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    for (const auto* f : {&good1, &good2}) {
        std::string png = dir + "/" + std::filesystem::path(f->path).stem().string() + ".png";
        picture p = readpng(png);
        EXPECT_TRUE(p.pix == rawscreen(f->path, 1500)) << png;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + std::filesystem::path(bad.path).stem().string() + ".png"));
    std::filesystem::remove_all(dir);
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

TEST(RenderErrors, BadOptionsExitWithTwo)
{
    const std::string ant = examples + "/langton.tm", other = examples + "/rllr.tm";
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string says;  // part of the message on standard error
    } cases[] = {
        {"scale 0", {"--scale", "0", ant}, "--scale"},
        {"scale 17", {"--scale", "17", ant}, "--scale"},
        {"scale not a number", {"--scale", "big", ant}, "--scale"},
        {"gif without every", {"--gif", "/tmp/x.gif", ant}, "--gif requires --every"},
        {"every without gif", {"--every", "5", ant}, "--every requires --gif"},
        {"every 0", {"--gif", "/tmp/x.gif", "--every", "0", ant}, "--every"},
        {"negative steps", {"--steps", "-1", ant}, "--steps"},
        {"steps beyond 64 bits", {"--steps", "18446744073709551616", ant}, "--steps"},
        {"png with two files", {"--png", "/tmp/x.png", ant, other}, "--png"},
        {"raw with two files", {"--raw", "/tmp/x.raw", ant, other}, "--raw"},
        {"gif with two files", {"--gif", "/tmp/x.gif", "--every", "9", ant, other}, "--gif"},
        {"two files, one name", {"--png-dir", "/tmp/x", ant, examples + "/../examples/langton.tm"}, "langton.png"},
        {"unknown option", {"--frobnicate", ant}, "frobnicate"},
        {"no file", {"--steps", "5"}, "programfile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(render, c.args, nullptr);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    result h = runprog(render, {"--help"}, nullptr);
    EXPECT_EQ(h.status, 0);
    for (const char* opt : {"--steps", "--png", "--png-dir", "--scale", "--raw", "--gif", "--every", "--state"})
        EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
}

TEST(RenderPictures, EveryExampleLoads)
{
    std::vector<std::string> args{"--state"};
    for (const auto& e : std::filesystem::directory_iterator(examples))
        if (e.path().extension() == ".tm")
            args.push_back(e.path().string());
    ASSERT_GE(args.size(), 13u);
    result r = runprog(render, args, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::ptrdiff_t(args.size() - 1));
}
