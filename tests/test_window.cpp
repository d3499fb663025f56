// The window host without a display: why it does not open, and Print Screen's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "handover.h"
#include "screenshot.h"
#include "window.h"

namespace fs = std::filesystem;

// Under LeakSanitizer: D-Bus, which SDL's video brings in as it starts, keeps
// allocations to the end of the process that are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

// A folder of its own, removed with everything in it.
struct folder {
    fs::path path;
    folder()
    {
        std::string t = (fs::temp_directory_path() / "veldrift-shots-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~folder() { fs::remove_all(path); }
    std::set<std::string> names() const
    {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(path))
            n.insert(e.path().filename().string());
        return n;
    }
};

std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// 23 December 2026, 21:05:09 here.
std::time_t when()
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 23;
    tm.tm_hour = 21;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

TEST(Window, NoDisplayNamedIsNoWindowAndNoThread)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    opened o = openwindow();
    EXPECT_FALSE(o.h);
    EXPECT_FALSE(o.fatal);
    EXPECT_EQ(o.why, "no display is named (DISPLAY, WAYLAND_DISPLAY)");
    EXPECT_FALSE(windowleftbehind());
}

TEST(Window, AnUnreachableDisplaySaysWhy)
{
    setenv("DISPLAY", ":65000", 1);  // no server there
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    opened o = openwindow();
    EXPECT_FALSE(o.h);
    EXPECT_FALSE(o.fatal);
    EXPECT_EQ(o.why.rfind("the window system's video does not start: ", 0), 0u) << o.why;
    EXPECT_GT(o.why.size(), std::string("the window system's video does not start: ").size()) << o.why;
}

// The display thread's answer to a request is what the run thread gets: success,
// or the reason it failed (a window that cannot open again says so).
TEST(Handover, AnAnswerCarriesItsReason)
{
    for (std::string why : {"", "no window: out of memory"}) {
        SCOPED_TRACE(why);
        handover h;
        begun(h, "");
        std::thread display([&] {
            for (;;) {
                uint32_t serial = 0;
                if (nextrequest(h, serial) == handover::show)
                    return answer(h, serial, why);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_EQ(ask(h, handover::show), why);
        display.join();
    }
}

TEST(Handover, NoWaitOnADisplayThatIsGone)
{
    handover h;
    EXPECT_EQ(awaitstart(h, std::chrono::milliseconds(50)), "the display did not answer within 50 ms");
    EXPECT_TRUE(isabandoned(h));

    handover lost;
    begun(lost, "");
    saylost(lost, "the connection to the X server broke");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(lost, handover::hide), "the connection to the X server broke");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(Screenshot, Names)
{
    std::time_t t = when();
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_EQ(shotname(tm, 1), "veldrift-20261223-210509.png");
    EXPECT_EQ(shotname(tm, 2), "veldrift-20261223-210509-2.png");
    EXPECT_EQ(shotname(tm, 12), "veldrift-20261223-210509-12.png");
}

// What is in the folder before, and the name the picture gets: nothing there is
// replaced or opened, and no temporary file is left.
TEST(Screenshot, NeverReplacesAFile)
{
    const std::string base = "veldrift-20261223-210509";
    struct {
        const char* what;
        std::vector<std::string> files, fifos;
        std::string expected;
    } cases[] = {
        {"a free name", {}, {}, base + ".png"},
        {"a file of that name", {base + ".png"}, {}, base + "-2.png"},
        {"the numbered one taken too", {base + ".png", base + "-2.png"}, {}, base + "-3.png"},
        {"a gap is filled", {base + ".png", base + "-3.png"}, {}, base + "-2.png"},
        {"a FIFO of that name, never opened", {}, {base + ".png"}, base + "-2.png"},
        {"another second's file is no matter", {"veldrift-20261223-210508.png"}, {}, base + ".png"},
    };
    screen s{};
    for (int i = 0; i < scrsize; i++)
        s.pix[i] = uint8_t(i * 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder d;
        std::set<std::string> before;
        for (const auto& f : c.files) {
            std::ofstream(d.path / f) << "kept";
            before.insert(f);
        }
        for (const auto& f : c.fifos) {
            ASSERT_EQ(mkfifo((d.path / f).c_str(), 0600), 0);
            before.insert(f);
        }
        shotresult r = saveshot(s, d.path.string(), when());
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, (d.path / c.expected).string());
        std::set<std::string> after = before;
        after.insert(c.expected);
        EXPECT_EQ(d.names(), after);
        for (const auto& f : c.files)
            EXPECT_EQ(slurp(d.path / f), "kept") << f;
        for (const auto& f : c.fifos)
            EXPECT_TRUE(fs::is_fifo(d.path / f)) << f;
        EXPECT_EQ(slurp(d.path / c.expected).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

TEST(Screenshot, AFolderThatCannotBeWrittenSaysWhy)
{
    folder d;
    shotresult r = saveshot(screen{}, (d.path / "gone").string(), when());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, (d.path / "gone").string() + ": No such file or directory");
    EXPECT_TRUE(d.names().empty());
}
