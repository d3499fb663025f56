#!/usr/bin/python3
"""The page (build-web/) in a real headless Chromium, against veldrift-render.

  webpage.py PAGE_DIR RENDER_BIN EXAMPLES_DIR

Runs from file:// (and once from a local static server). Exits 77, with the reason,
when the page was not built or the browser, its driver or Selenium is missing.
"""
import base64
import functools
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

PAGE, RENDER, EXAMPLES = sys.argv[1:4]
RENDER = os.path.abspath(RENDER)
RULE = os.path.join(os.path.dirname(RENDER), "veldrift-rule")
del sys.argv[1:4]

BANNER = "VELDRIFT  version 1.0    by the VELDRIFT developers\n"


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


if not os.path.exists(os.path.join(PAGE, "veldrift.js")):
    skip(PAGE + " not built: scripts/web builds it, with Debian's emscripten")
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
try:
    import headless
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    skip("Selenium missing (Debian's python3-selenium)")
for tool in (headless.CHROMIUM, headless.DRIVER):
    if not os.path.exists(tool):
        skip(tool + " missing (Debian's chromium and chromium-driver)")


def chunks(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    i = 8
    while i < len(png):
        n, kind = struct.unpack(">I4s", png[i:i + 8])
        yield kind, png[i + 8:i + 8 + n]
        i += 12 + n


def pngrgb(png):
    """The RGB pixels of an 8-bit PNG, indexed, RGB or RGBA, not interlaced."""
    data, plte = b"", None
    for kind, body in chunks(png):
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, lace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and lace == 0 and ctype in (2, 3, 6), (depth, ctype, lace)
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            data += body
    bpp = {2: 3, 3: 1, 6: 4}[ctype]
    raw = zlib.decompress(data)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    pix = b"".join(rows)
    if ctype == 3:
        return b"".join(plte[3 * i:3 * i + 3] for i in pix)
    if ctype == 6:
        return b"".join(pix[i:i + 3] for i in range(0, len(pix), 4))
    return pix


@functools.lru_cache(maxsize=None)
def rendered(program, steps):
    """veldrift-render's screen after steps, as RGB through its PNG's palette."""
    with tempfile.TemporaryDirectory() as d:
        png = os.path.join(d, "s.png")
        subprocess.run([RENDER, "--steps", str(steps), "--png", png, program], check=True)
        with open(png, "rb") as f:
            return pngrgb(f.read())


def link(base, text, name, paused=True, speed=22):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = z.compress(text if isinstance(text, bytes) else text.encode()) + z.flush()
    p = base64.urlsafe_b64encode(packed).decode().rstrip("=")
    return "%s#name=%s&speed=%d%s&p=%s" % (base, name, speed, "&paused=1" if paused else "", p)


def renderer_says(program, name):
    """What veldrift-render says of the program's bytes under name, as the page shows it."""
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(program)
        r = subprocess.run([RENDER, "--steps", "1", "--raw", "x.raw", name], cwd=tmp, capture_output=True)
    return (r.stdout + r.stderr).decode()


def example(name):
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
        return f.read()


class Browser(unittest.TestCase):
    """A headless Chromium and what the tests ask of the page."""

    @classmethod
    def setUpClass(cls):
        cls.downloads = tempfile.mkdtemp()
        cls.d = headless.chromium("--window-size=1400,1000")
        cls.d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.downloads})
        cls.fileurl = "file://" + os.path.abspath(os.path.join(PAGE, "index.html"))

    @classmethod
    def tearDownClass(cls):
        cls.d.quit()
        shutil.rmtree(cls.downloads)

    def pick(self, name, program):
        """Picks a file of the program's bytes under name, through the file control."""
        path = os.path.join(self.downloads, "picked", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(program)
        self.d.find_element(By.ID, "file").send_keys(path)

    def error(self):
        return self.until(lambda d: d.find_element(By.ID, "error").is_displayed()
                          and d.find_element(By.ID, "error").text, "the error")

    def open(self, url):
        self.d.get("about:blank")
        self.d.get(url)
        self.until(lambda d: d.find_element(By.ID, "status").text != "loading…")

    def until(self, cond, what="the page", timeout=20):
        return WebDriverWait(self.d, timeout).until(cond, what)

    def status(self):
        return self.d.find_element(By.ID, "status").text

    def steps(self):
        return int(re.search(r" - ([\d,]+) steps?(?: - |$)", self.status()).group(1).replace(",", ""))

    def keys(self, *k):
        box = self.d.find_element(By.ID, "screenbox")
        box.send_keys(*k)

    def canvas(self):
        b64 = self.d.execute_script("""
            const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return btoa(s);""")
        return base64.b64decode(b64)

    def assertScreen(self, got, program, steps):
        want = rendered(program, steps)
        if got != want:
            at = next(i for i in range(len(want)) if got[i] != want[i]) // 3
            self.fail("%s after %d steps: first differing pixel (%d, %d)" % (program, steps, at % 320, at // 320))



class Page(Browser):
    def test_paused_link_single_steps_and_runs_exactly_as_the_renderer(self):
        for name in ("langton.tm", "framed-ant.tm", "snowflake.tm"):
            with self.subTest(name):
                program = os.path.join(EXAMPLES, name)
                self.open(link(self.fileurl, example(name), name))
                self.assertIn(name + " - VELDRIFT - paused - 0 steps", self.status())
                self.assertScreen(self.canvas(), program, 0)
                self.keys("x", "y", Keys.SPACE)
                self.until(lambda d: self.steps() == 3)
                # Worded as the window's title: the machine's pixel on the screen.
                self.assertRegex(self.status(), "^" + re.escape(name) + " - VELDRIFT - paused - 3 steps - "
                                 r"x \d+ y \d+ (north|east|south|west) state \d+ colour \d+$")
                self.assertFalse(self.d.find_element(By.ID, "mark").get_attribute("hidden"))
                self.assertScreen(self.canvas(), program, 3)
                # F11 and F12 move the speed and never reach the machine.
                top = self.d.find_element(By.ID, "speed").get_attribute("value")
                self.keys(Keys.F11, Keys.F11, Keys.F12)
                self.assertEqual(int(self.d.find_element(By.ID, "speed").get_attribute("value")), int(top) - 1)
                self.keys(Keys.F12)
                self.assertEqual(self.d.find_element(By.ID, "speed").get_attribute("value"), top)
                self.assertEqual(self.steps(), 3)
                # Resume with no limit, pause again wherever it got to.
                self.keys("p")
                self.until(lambda d: "running" in self.status())
                time.sleep(0.3)
                self.keys("P")
                self.until(lambda d: "paused" in self.status())
                n = self.steps()
                self.assertGreater(n, 1000)
                self.assertScreen(self.canvas(), program, n)

    def test_run_to_a_count_then_esc_ends_the_run_with_the_banner_and_a_break_without(self):
        name = "framed-ant.tm"
        self.open(link(self.fileurl, example(name), name))
        self.d.find_element(By.ID, "runto").clear()
        self.d.find_element(By.ID, "runto").send_keys("20000")
        self.d.find_element(By.ID, "runtogo").click()
        self.until(lambda d: "paused - 20,000 steps - x " in self.status())
        self.assertScreen(self.canvas(), os.path.join(EXAMPLES, name), 20000)
        self.keys(Keys.ESCAPE)  # resumes, as Esc does while paused
        self.until(lambda d: "running" in self.status(), "running again: " + self.status())
        self.keys(Keys.ESCAPE)
        banner = self.until(lambda d: d.find_element(By.ID, "banner").text, "the banner")
        self.assertRegex(banner, "^" + re.escape(BANNER) + r"\d+ steps$")
        # Under the banner the run is over, at the banner's count.
        count = int(re.search(r"(\d+) steps$", banner).group(1))
        self.assertEqual(self.status(), "%s - VELDRIFT - ended - %s steps" % (name, format(count, ",")))
        self.d.find_element(By.ID, "again").click()  # from the start, paused as the link asked
        self.until(lambda d: name + " - VELDRIFT - paused - 0 steps" in self.status(), "restarted: " + self.status())
        self.assertTrue(self.d.find_element(By.ID, "ended").get_attribute("hidden"))
        self.keys(Keys.CONTROL, "c")  # while paused, the ordinary code 3: a step
        self.until(lambda d: self.steps() == 1)
        self.keys("p")
        self.until(lambda d: "running" in self.status())
        self.keys(Keys.CONTROL, "c")  # while running, a break: the end, with no banner
        self.until(lambda d: d.find_element(By.ID, "ended").is_displayed(), "the end")
        self.assertFalse(self.d.find_element(By.ID, "banner").is_displayed())

    def test_loader_error_shows_its_place_and_an_edit_restarts(self):
        bad = "position 1 2\ndirection east\n  bogus 3\nend\n"
        self.open(link(self.fileurl, bad, "bad.tm"))
        err = self.until(lambda d: d.find_element(By.ID, "error").text, "the error")
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "bad.tm"), "w") as f:
                f.write(bad)
            r = subprocess.run([RENDER, "--steps", "1", "--raw", "x.raw", "bad.tm"], cwd=tmp,
                               capture_output=True, text=True)
        self.assertEqual(err + "\n", r.stdout + r.stderr)
        mark = self.d.find_element(By.CSS_SELECTOR, "#backdrop mark")
        self.assertEqual((mark.text, mark.get_attribute("data-line"), mark.get_attribute("data-column")),
                         ("bogus", "3", "3"))
        editor = self.d.find_element(By.ID, "text")
        editor.clear()
        editor.send_keys(example("langton.tm"))
        self.until(lambda d: not d.find_element(By.ID, "error").is_displayed(), "the error gone")
        self.until(lambda d: "bad.tm - VELDRIFT - paused - 0 steps" in self.status())

    def test_share_link_round_trip_over_a_static_server(self):
        class quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(quiet, directory=PAGE))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            self.open("http://127.0.0.1:%d/" % server.server_address[1])
            Select(self.d.find_element(By.ID, "examples")).select_by_value("snowflake.tm")
            self.until(lambda d: "snowflake.tm - VELDRIFT - running" in self.status())
            self.d.execute_script("const s = document.getElementById('speed'); s.value = 9;"
                                  "s.dispatchEvent(new Event('input'));")
            self.d.find_element(By.ID, "startpaused").click()
            self.d.find_element(By.ID, "copylink").click()
            shared = self.until(lambda d: d.find_element(By.ID, "link").get_attribute("value"), "the link")
            self.open(shared)
            self.assertEqual(self.d.find_element(By.ID, "text").get_attribute("value"), example("snowflake.tm"))
            self.assertEqual(self.d.find_element(By.ID, "speed").get_attribute("value"), "9")
            self.assertEqual(self.d.find_element(By.ID, "speedtext").text, "1,000 steps/s")
            self.assertIn("snowflake.tm - VELDRIFT - paused - 0 steps", self.status())
        finally:
            server.shutdown()
            server.server_close()

    def test_a_picked_file_and_the_downloaded_png_of_the_true_screen(self):
        name = "framed-ant.tm"
        self.open(self.fileurl)
        self.d.find_element(By.ID, "startpaused").click()
        self.d.find_element(By.ID, "file").send_keys(os.path.abspath(os.path.join(EXAMPLES, name)))
        self.until(lambda d: name + " - VELDRIFT - paused - 0 steps" in self.status())
        self.keys("a" * 3)
        for _ in range(2):
            self.d.find_element(By.ID, "step").click()
        self.until(lambda d: self.steps() == 5)
        self.d.find_element(By.ID, "download").click()
        path = os.path.join(self.downloads, "framed-ant-5.png")
        self.until(lambda d: os.path.exists(path), "the download")
        with open(path, "rb") as f:
            png = f.read()
        self.assertScreen(pngrgb(png), os.path.join(EXAMPLES, name), 5)  # and no mark on it

    def test_bytes_reach_the_loader_as_they_are_from_a_file_and_from_a_link(self):
        langton = example("langton.tm")
        cases = [
            ("a UTF-8 byte-order mark", b"\xef\xbb\xbf" + langton.encode()),
            ("UTF-16, little-endian, with its mark", langton.encode("utf-16")),
            ("UTF-16, big-endian", langton.encode("utf-16-be")),
            ("a byte that is not UTF-8", b"position 160 100\ndirection n\xf6rth\n" + langton.encode()),
        ]
        for what, program in cases:
            want = renderer_says(program, "odd.tm")
            self.assertIn("error", want)  # the renderer refuses each
            for how in ("file", "link"):
                with self.subTest(what, how=how):
                    if how == "file":
                        self.open(link(self.fileurl, langton, "langton.tm"))
                        self.pick("odd.tm", program)
                    else:
                        self.open(link(self.fileurl, program, "odd.tm"))
                    self.assertEqual(self.error() + "\n", want)
                    self.until(lambda d: self.status() == "odd.tm - not loaded", "not loaded: " + self.status())

    def test_run_to_refuses_what_is_no_step_count_and_the_run_stays_paused(self):
        name = "langton.tm"
        self.open(link(self.fileurl, example(name), name))
        limit = "Run to takes a step count from 0 to 9999999999999999999"
        # Set as script would: a number field gives "" for what it cannot read.
        for field, word in [("", limit + "."), ("0.5", limit + ", not '0.5'."), ("-3", limit + ", not '-3'."),
                            ("1e3", limit + ", not '1e3'."),
                            ("99999999999999999999", limit + ", not '99999999999999999999'.")]:
            with self.subTest(field=field):
                self.d.execute_script("document.getElementById('runto').value = arguments[0];", field)
                self.assertEqual(self.d.find_element(By.ID, "runto").get_attribute("value"), field)
                self.d.find_element(By.ID, "runtogo").click()
                self.assertEqual(self.until(lambda d: d.find_element(By.ID, "note").text, "the note"), word)
                time.sleep(0.2)
                self.assertTrue(self.status().startswith(name + " - VELDRIFT - paused - 0 steps - "), self.status())
        self.d.execute_script("document.getElementById('runto').value = '7';")
        self.d.find_element(By.ID, "runtogo").click()
        self.until(lambda d: self.steps() == 7 and "paused" in self.status())
        self.assertFalse(self.d.find_element(By.ID, "note").is_displayed())

    def test_large_programs_load_or_are_refused_and_loading_never_stands(self):
        # A short link of 20 MB of blank lines: the loader's own error, at its end.
        blanks = b"\n" * 20000000
        self.open(link(self.fileurl, blanks, "blank.tm"))
        self.assertEqual(self.error() + "\n", renderer_says(blanks, "blank.tm"))
        self.until(lambda d: self.status() == "blank.tm - not loaded")
        # A picked 50 MB file, mostly text after its end: it runs.
        big = example("langton.tm").encode() + b"after the end\n" * 3600000
        self.pick("big.tm", big)  # paused, as the link asked
        self.until(lambda d: self.status().startswith("big.tm - VELDRIFT - paused - 0 steps"),
                   "big.tm: " + self.status(), 60)
        self.assertFalse(self.d.find_element(By.ID, "error").is_displayed())
        editor = self.d.find_element(By.ID, "text")  # its start, and what it leaves out
        self.assertTrue(editor.get_attribute("readOnly"))
        self.assertIn("%s bytes in all, too many to edit here" % format(len(big), ","), editor.get_attribute("value"))
        # A program the module has no memory for: refused under its own name, and the
        # program that ran before runs no more.
        self.keys("p")
        self.until(lambda d: "big.tm - VELDRIFT - running" in self.status())
        self.d.execute_script("Module._malloc = () => 0;")
        self.pick("huge.tm", example("framed-ant.tm").encode())
        self.assertRegex(self.error(), r"^huge\.tm: [\d,]+ bytes: too large a program for this page")
        self.until(lambda d: self.status() == "huge.tm - not loaded", "not loaded: " + self.status())
        time.sleep(0.3)
        self.assertEqual(self.status(), "huge.tm - not loaded")
        # A link that holds nothing readable: said, and not left loading.
        self.open(self.fileurl + "#name=bad.tm&p=AAAA")
        self.assertEqual(self.error(), "This link holds no program it can read.")
        self.assertEqual(self.status(), "bad.tm - not loaded")

    def test_copy_link_refuses_a_link_too_long_to_open(self):
        url = link(self.fileurl, example("langton.tm"), "langton.tm")
        self.open(url)
        noise = base64.b64encode(os.urandom(900000)).decode()  # hardly deflates
        self.d.execute_script("const t = document.getElementById('text'); t.value += arguments[0];"
                              "t.dispatchEvent(new Event('input'));", noise)
        self.d.find_element(By.ID, "copylink").click()
        note = self.until(lambda d: d.find_element(By.ID, "note").text, "the note")
        self.assertRegex(note, r"^No link: this program makes one of [\d,]+ characters, "
                         r"and browsers open none longer than 1,048,576\.$")
        self.assertFalse(self.d.find_element(By.ID, "link").is_displayed())
        self.assertEqual(self.d.current_url, url)  # the address keeps the last link



def ruleprogram(kind, text):
    """veldrift-rule's program file for the rule."""
    return subprocess.run([RULE, kind, text], check=True, capture_output=True, text=True).stdout


class Explore(Browser):
    """Typing a rule, Reset, Run to, Back and the timeline, against plain stepping."""

    def field(self, id, value):
        self.d.execute_script("document.getElementById(arguments[0]).value = arguments[1];", id, value)

    def runto(self, n):
        self.field("runto", str(n))
        self.d.find_element(By.ID, "runtogo").click()
        self.until(lambda d: "paused - %s step" % format(n, ",") in self.status(), "paused at %d: %s" % (n, self.status()))

    def userule(self, text):
        box = self.d.find_element(By.ID, "rule")
        box.clear()
        box.send_keys(text, Keys.ENTER)

    def saved(self, text):
        """A program text as a file the renderer reads, kept for the test."""
        f = tempfile.NamedTemporaryFile("w", suffix=".tm", dir=self.downloads, delete=False)
        f.write(text)
        f.close()
        return f.name

    def test_first_look_is_watchable_and_no_limit_is_one_click_away(self):
        self.open(self.fileurl)
        speed = lambda: (self.d.find_element(By.ID, "speed").get_attribute("value"),
                         self.d.find_element(By.ID, "speedtext").text)
        self.assertEqual(speed(), ("10", "2,000 steps/s"))
        self.until(lambda d: "langton.tm - VELDRIFT - running" in self.status())
        self.assertIn("limit 2,000 steps/s", self.status())
        self.d.find_element(By.ID, "nolimit").click()
        self.assertEqual(speed(), ("22", "no limit"))
        self.d.find_element(By.ID, "nolimit").click()
        self.assertEqual(speed(), ("10", "2,000 steps/s"))
        # A link that gives no speed opens at the first look's; one that does, at its own.
        for given, want in ((None, "10"), (22, "22"), (3, "3")):
            with self.subTest(speed=given):
                url = link(self.fileurl, example("langton.tm"), "langton.tm", speed=given if given is not None else 0)
                if given is None:
                    url = url.replace("&speed=0", "")
                self.open(url)
                self.assertEqual(speed()[0], want)

    def test_a_typed_rule_fills_the_editor_as_the_rule_tool_writes_it_and_runs(self):
        self.open(link(self.fileurl, example("langton.tm"), "langton.tm"))
        for kind, text in (("ant", "RLLR"), ("turmite", "{{{1,2,0},{0,8,0}}}"), ("turmite", "Turmite_120080"),
                           ("ant", "LangtonsAnt_LLRR")):
            with self.subTest(text):
                self.userule(text)
                want = ruleprogram(kind, text)
                self.until(lambda d: d.find_element(By.ID, "text").get_attribute("value") == want, "the program")
                self.until(lambda d: "rule.tm - VELDRIFT - paused - 0 steps" in self.status())
                self.runto(3000)
                self.assertScreen(self.canvas(), self.saved(want), 3000)
        self.assertFalse(self.d.find_element(By.ID, "ruleerror").is_displayed())

    def test_a_bad_rule_says_the_parsers_word_with_a_caret_and_keeps_the_program(self):
        self.open(link(self.fileurl, example("langton.tm"), "langton.tm"))
        for kind, text in (("ant", "LRXL"), ("turmite", "{{{1,2,0},{0,8}}}"), ("ant", "L"),
                           ("turmite", "Turmite_12008")):
            with self.subTest(text):
                self.userule(text)
                box = self.until(lambda d: d.find_element(By.ID, "ruleerror").is_displayed()
                                 and d.find_element(By.ID, "ruleerror").text, "the rule's error")
                r = subprocess.run([RULE, kind, text], capture_output=True, text=True)
                said = r.stderr.splitlines()
                self.assertNotEqual(r.returncode, 0)
                at = int(re.search(r"at character (\d+)", said[0]).group(1))
                self.assertEqual(box.split("\n"), [said[0].split(": ", 1)[1], text, " " * (at - 1) + "^"])
                self.assertEqual(self.d.find_element(By.ID, "text").get_attribute("value"), example("langton.tm"))
                self.assertIn("langton.tm - VELDRIFT - paused", self.status())

    def test_random_rules_come_from_their_seed_and_the_link_carries_it(self):
        self.open(link(self.fileurl, example("langton.tm"), "langton.tm"))
        Select(self.d.find_element(By.ID, "randkind")).select_by_value("turmite")
        self.field("rands", "3")
        self.field("randc", "3")
        self.field("seed", "12345")
        self.d.find_element(By.ID, "random").click()
        rule = self.d.find_element(By.ID, "rule").get_attribute("value")
        self.assertEqual(len(re.findall(r"\{\d+,(?:1|2|4|8),\d+\}", rule)), 9, rule)
        program = self.d.find_element(By.ID, "text").get_attribute("value")
        self.assertEqual(program, ruleprogram("turmite", rule))
        # Again with the same seed: the same rule; Random on the seed just used: a new one.
        self.field("rule", "")
        self.field("seed", "12345")
        self.d.find_element(By.ID, "seed").send_keys("")  # a fresh entry of the same seed
        self.d.execute_script("delete document.getElementById('seed').dataset.used;")
        self.d.find_element(By.ID, "random").click()
        self.assertEqual(self.d.find_element(By.ID, "rule").get_attribute("value"), rule)
        self.d.find_element(By.ID, "random").click()
        self.assertNotEqual(self.d.find_element(By.ID, "seed").get_attribute("value"), "12345")
        other = self.d.find_element(By.ID, "rule").get_attribute("value")
        seed = self.d.find_element(By.ID, "seed").get_attribute("value")
        self.d.find_element(By.ID, "copylink").click()
        shared = self.until(lambda d: d.find_element(By.ID, "link").get_attribute("value"), "the link")
        self.assertIn("seed=" + seed, shared)
        self.open(shared)
        self.assertEqual(self.d.find_element(By.ID, "rule").get_attribute("value"), other)
        self.assertEqual(self.d.find_element(By.ID, "seed").get_attribute("value"), seed)
        self.assertEqual(self.d.find_element(By.ID, "text").get_attribute("value"), ruleprogram("turmite", other))
        # An ant of n letters, L and R.
        Select(self.d.find_element(By.ID, "randkind")).select_by_value("ant")
        self.field("randn", "7")
        self.d.find_element(By.ID, "random").click()
        self.assertRegex(self.d.find_element(By.ID, "rule").get_attribute("value"), "^[LR]{7}$")

    def test_reset_and_choosing_the_example_again_start_it_over(self):
        self.open(self.fileurl)
        self.d.find_element(By.ID, "startpaused").click()
        for how in ("reset", "example"):
            with self.subTest(how):
                self.runto(700)
                if how == "reset":
                    self.d.find_element(By.ID, "reset").click()
                else:
                    Select(self.d.find_element(By.ID, "examples")).select_by_value("langton.tm")
                self.until(lambda d: "langton.tm - VELDRIFT - paused - 0 steps" in self.status(), self.status())
                self.assertScreen(self.canvas(), os.path.join(EXAMPLES, "langton.tm"), 0)
        shown = lambda: self.d.execute_script("const s = document.getElementById('examples');"
                                              "return s.options[s.selectedIndex].text;")
        self.assertEqual(shown(), "langton.tm")
        self.d.find_element(By.ID, "rule").send_keys("RL", Keys.ENTER)  # no example now
        self.until(lambda d: "rule.tm - VELDRIFT - paused - 0 steps" in self.status())
        self.assertEqual(shown(), "\u2014")
        Select(self.d.find_element(By.ID, "examples")).select_by_value("langton.tm")
        self.until(lambda d: "langton.tm - VELDRIFT - paused - 0 steps" in self.status())
        # Not paused at the start: Reset runs it again from 0.
        self.d.find_element(By.ID, "startpaused").click()
        self.d.find_element(By.ID, "reset").click()
        self.until(lambda d: "langton.tm - VELDRIFT - running" in self.status())

    def test_run_to_back_and_the_timeline_land_where_plain_stepping_does(self):
        name = "langton.tm"
        program = os.path.join(EXAMPLES, name)
        self.open(link(self.fileurl, example(name), name, speed=0))  # 1 step/s: Run to ignores it
        self.runto(12000)
        self.assertScreen(self.canvas(), program, 12000)
        self.runto(11000)  # behind: from step 0 again
        self.assertScreen(self.canvas(), program, 11000)
        for _ in range(3):
            self.d.find_element(By.ID, "back").click()
        self.until(lambda d: self.steps() == 10997, self.status())
        self.assertScreen(self.canvas(), program, 10997)
        _, m = rawscreen(program, 10997)  # and the machine where plain stepping leaves it
        self.assertIn("x %s y %s %s state %s " % (m["x"], m["y"], ("north", "east", "south", "west")[int(m["dir"])],
                                                  m["state"]), self.status())
        self.keys(" ")  # and on again by a step
        self.until(lambda d: self.steps() == 10998)
        self.assertScreen(self.canvas(), program, 10998)
        self.keys("p")  # Back on a running machine pauses it, and goes back from there
        self.until(lambda d: "running" in self.status())
        self.d.find_element(By.ID, "back").click()
        self.until(lambda d: "paused" in self.status())
        n = self.steps()
        self.d.find_element(By.ID, "back").click()
        self.until(lambda d: self.steps() == n - 1, self.status())
        self.assertScreen(self.canvas(), program, n - 1)
        # The timeline spans the steps run so far.
        t = self.d.find_element(By.ID, "timeline")
        self.assertEqual(t.get_attribute("max"), "12000")
        self.d.execute_script("arguments[0].value = 5555; arguments[0].dispatchEvent(new Event('input'));", t)
        self.until(lambda d: "paused - 5,555 steps" in self.status(), self.status())
        self.assertScreen(self.canvas(), program, 5555)
        self.assertEqual(t.get_attribute("value"), "5555")
        self.assertEqual(t.get_attribute("max"), "12000")

    def test_run_to_jumps_through_a_cycle(self):
        self.open(link(self.fileurl, example("langton.tm"), "langton.tm"))
        self.userule("RR")
        self.until(lambda d: "rule.tm - VELDRIFT - paused - 0 steps" in self.status())
        n = 10 ** 15 + 3
        self.runto(n)
        self.assertScreen(self.canvas(), self.saved(ruleprogram("ant", "RR")), n)
        self.assertRegex(self.d.find_element(By.ID, "note").text, r"^Jumped through a cycle of [\d,]+ steps")


# Langton's ant in colour 1; colour 7 has no rule (the all-0 one: write 0, go on).
ANT = "position 160 100\ndirection north\ntable\n0 0 0 1 1\n0 1 0 0 3\nendtable\nend\n"


def rawscreen(program, steps):
    with tempfile.TemporaryDirectory() as d:
        raw = os.path.join(d, "s.raw")
        r = subprocess.run([RENDER, "--steps", str(steps), "--raw", raw, "--state", program], check=True,
                           capture_output=True, text=True)
        with open(raw, "rb") as f:
            return f.read(), dict(re.findall(r"(\w+)=(-?\d+)", r.stdout))


class Paint(Browser):
    """Painting, placing, saving the moment and the view, against the renderer."""

    def setUp(self):
        self.open(link(self.fileurl, ANT, "ant.tm"))
        self.fixed = []

    def saved(self, text):
        f = tempfile.NamedTemporaryFile("w", suffix=".tm", dir=self.downloads, delete=False)
        f.write(text)
        f.close()
        return f.name

    def runto(self, n):
        self.d.execute_script("document.getElementById('runto').value = arguments[0];", str(n))
        self.d.find_element(By.ID, "runtogo").click()
        self.until(lambda d: "paused - %s step" % format(n, ",") in self.status(), "paused at %d: %s" % (n, self.status()))

    def tool(self, value):
        Select(self.d.find_element(By.ID, "tool")).select_by_value(value)

    def colour(self, c):
        self.d.find_element(By.CSS_SELECTOR, "#palette button[value='%d']" % c).click()

    def at(self, x, y):
        """Where the middle of pixel (x, y) is in the window."""
        r = self.d.execute_script("return document.getElementById('screen').getBoundingClientRect().toJSON();")
        return round(r["left"] + (x + 0.5) * r["width"] / 320), round(r["top"] + (y + 0.5) * r["height"] / 200)

    def drag(self, a, b):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        act = ActionBuilder(self.d)
        act.pointer_action.move_to_location(*self.at(*a)).pointer_down().move_to_location(*self.at(*b)).pointer_up()
        act.perform()

    def test_painted_and_placed_changes_are_the_run_from_their_step_and_the_link_carries_them(self):
        self.tool("block")  # at step 0: part of the start
        self.colour(7)
        self.drag((10, 10), (20, 16))
        start = ANT.replace("end\n", "block 10 10 20 16 7\nend\n")
        self.assertScreen(self.canvas(), self.saved(start), 0)
        self.runto(2000)
        screen, m = rawscreen(self.saved(start), 2000)
        self.tool("pixel")  # a stroke of colour 1 on row 90, and colour 7 down column 200
        self.colour(1)
        self.drag((150, 90), (175, 90))
        self.colour(7)
        self.drag((200, 20), (200, 60))
        self.tool("machine")
        self.drag((50, 150), (50, 150))
        Select(self.d.find_element(By.ID, "heading")).select_by_value("1")
        self.until(lambda d: "paused - 2,000 steps - x 50 y 150 east state 0" in self.status(), self.status())
        # The same moment written out by hand: the renderer's screen at 2,000, the changes.
        picture = "".join("pixel %d %d %d\n" % (i % 320, i // 320, c) for i, c in enumerate(screen) if c)
        picture += "".join("pixel %d 90 1\n" % x for x in range(150, 176))
        picture += "".join("pixel 200 %d 7\n" % y for y in range(20, 61))
        moment = self.saved(ANT.replace("position 160 100\ndirection north\n",
                                        "position 50 150\ndirection east\nstate %s\n" % m["state"])
                            .replace("end\n", picture + "end\n"))
        self.assertScreen(self.canvas(), moment, 0)
        self.runto(7000)
        after = self.canvas()
        self.assertScreen(after, moment, 5000)
        # Reset and the run comes through its changes again; so does the link's.
        self.d.find_element(By.ID, "reset").click()
        self.until(lambda d: "paused - 0 steps" in self.status())
        self.assertScreen(self.canvas(), self.saved(start), 0)
        self.runto(7000)
        self.assertEqual(self.canvas(), after)
        self.d.find_element(By.ID, "copylink").click()
        shared = self.until(lambda d: d.find_element(By.ID, "link").get_attribute("value"), "the link")
        self.open(shared)
        self.until(lambda d: "ant.tm - VELDRIFT - paused - 0 steps" in self.status(), self.status())
        self.assertScreen(self.canvas(), self.saved(start), 0)
        self.runto(7000)
        self.assertEqual(self.canvas(), after)
        self.open(shared.replace("&paused=1", ""))  # made again, then run from the start
        self.until(lambda d: "ant.tm - VELDRIFT - running" in self.status(), self.status())
        self.runto(7000)
        self.assertEqual(self.canvas(), after)
        # Saved as a program file at 7,000: it loads to that moment and carries it on.
        self.d.find_element(By.ID, "saveprogram").click()
        path = os.path.join(self.downloads, "ant-7000.tm")
        self.until(lambda d: os.path.exists(path), "the program file")
        self.assertScreen(after, path, 0)
        self.runto(8000)
        self.assertScreen(self.canvas(), path, 1000)
        state = re.search(r"x (\d+) y (\d+) (\w+) state (\d+)", self.status()).groups()
        _, m = rawscreen(path, 1000)
        self.assertEqual(state, (m["x"], m["y"], ("north", "east", "south", "west")[int(m["dir"])], m["state"]))

    def test_a_running_machine_is_not_painted(self):
        self.keys("p")
        self.until(lambda d: "running" in self.status())
        self.tool("pixel")
        self.colour(7)
        self.drag((5, 5), (5, 5))
        self.assertEqual(self.d.find_element(By.ID, "note").text, "Pause the run (p) to paint or place.")
        self.keys("p")
        self.until(lambda d: "paused" in self.status())
        n = self.steps()
        self.assertScreen(self.canvas(), self.saved(ANT), n)

    def test_download_png_at_a_scale_is_the_renderers_at_that_scale(self):
        self.runto(1234)
        Select(self.d.find_element(By.ID, "pngscale")).select_by_value("3")
        self.d.find_element(By.ID, "download").click()
        path = os.path.join(self.downloads, "ant-1234-x3.png")
        self.until(lambda d: os.path.exists(path), "the download")
        with open(path, "rb") as f:
            got = pngrgb(f.read())
        with tempfile.TemporaryDirectory() as d:
            png = os.path.join(d, "s.png")
            subprocess.run([RENDER, "--steps", "1234", "--scale", "3", "--png", png, self.saved(ANT)], check=True)
            with open(png, "rb") as f:
                want = pngrgb(f.read())
        self.assertEqual(len(got), 960 * 600 * 3)
        self.assertTrue(got == want, "the 3 x picture differs from the renderer's")

    def test_zoom_and_pan_keep_pixels_whole_and_the_mouse_on_its_pixel(self):
        rect = lambda: self.d.execute_script("return document.getElementById('screen').getBoundingClientRect().toJSON();")
        box = self.d.execute_script("return document.getElementById('screenbox').getBoundingClientRect().toJSON();")
        self.assertEqual(self.d.execute_script(
            "return getComputedStyle(document.getElementById('screen')).imageRendering;"), "pixelated")
        for _ in range(3):
            self.d.find_element(By.ID, "zoomin").click()
        r = rect()
        self.assertAlmostEqual(r["width"], 8 * box["width"], delta=1)
        # The box shows the middle of the screen; a drag in "moves the view" pans it.
        self.assertAlmostEqual(r["left"] + r["width"] / 2, box["left"] + box["width"] / 2, delta=1)
        self.tool("view")
        self.drag((160, 100), (162, 100))
        self.assertAlmostEqual(rect()["left"], r["left"] + 2 * r["width"] / 320, delta=r["width"] / 320)
        # A pixel painted under the zoom lands where the mouse is.
        self.tool("pixel")
        self.colour(7)
        self.drag((158, 101), (158, 101))
        self.assertEqual(self.d.execute_script(
            "return Array.from(document.getElementById('screen').getContext('2d').getImageData(158, 101, 1, 1).data);"),
            list(pngrgb_palette(7)) + [255])
        self.d.find_element(By.ID, "whole").click()
        r = rect()
        self.assertAlmostEqual(r["width"], box["width"], delta=1)
        self.assertAlmostEqual(r["left"], box["left"], delta=1)
        # The wheel zooms around the pointer: the pixel under it stays there.
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
        px, py = self.at(80, 50)
        under = lambda: (int((px - rect()["left"]) * 320 // rect()["width"]),
                         int((py - rect()["top"]) * 200 // rect()["height"]))
        sbox = self.d.find_element(By.ID, "screenbox")
        for _ in range(2):
            ActionChains(self.d).scroll_from_origin(
                ScrollOrigin.from_element(sbox, int(px - box["left"] - box["width"] / 2),
                                          int(py - box["top"] - box["height"] / 2)), 0, -100).perform()
        self.until(lambda d: abs(rect()["width"] - 4 * box["width"]) < 1, "zoomed by the wheel")
        self.assertEqual(under(), (80, 50))


def pngrgb_palette(c):
    """Colour c as the renderer draws it: a one-pixel program of that colour."""
    with tempfile.TemporaryDirectory() as d:
        prog = os.path.join(d, "c.tm")
        with open(prog, "w") as f:
            f.write("pixel 0 0 %d\nend\n" % c)
        return rendered(prog, 0)[:3]


if __name__ == "__main__":
    unittest.main(verbosity=2)
