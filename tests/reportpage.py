#!/usr/bin/python3
"""The sweep's report page (--report DIR) in a real headless Chromium, from file://.

  reportpage.py SWEEP_BIN PAGE_DIR

The table against the sweep's lines, its sorting and filters, the thumbnails, and
each link's program against --show; with the browser page built in PAGE_DIR, a link
opened there too. Exits 77, with the reason, when the browser, its driver or
Selenium is missing.
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

SWEEP, PAGE = sys.argv[1:3]
SWEEP = os.path.abspath(SWEEP)
del sys.argv[1:3]


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
try:
    import headless
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("Selenium missing (Debian's python3-selenium)")
for tool in (headless.CHROMIUM, headless.DRIVER):
    if not os.path.exists(tool):
        skip(tool + " missing (Debian's chromium and chromium-driver)")

PAGEBUILT = os.path.exists(os.path.join(PAGE, "veldrift.js"))


def unpack(link):
    """The program a share link holds."""
    p = re.search(r"[#&]p=([A-Za-z0-9_-]+)", link).group(1)
    return zlib.decompress(base64.urlsafe_b64decode(p + "=" * (-len(p) % 4)), -15)


class Report(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.dir = os.path.join(cls.tmp, "report")
        cls.lines = os.path.join(cls.tmp, "lines.jsonl")
        args = [SWEEP, "--space", "ant:4", "--steps", "20000", "--sheet-at", "highway", "-o", cls.lines,
                "--report", cls.dir]
        if PAGEBUILT:
            args += ["--report-page", "file://" + os.path.abspath(os.path.join(PAGE, "index.html"))]
        subprocess.run(args, check=True)
        with open(cls.lines) as f:
            cls.rows = [json.loads(line) for line in f]
        cls.d = headless.chromium("--window-size=1400,1000")
        cls.d.get("file://" + os.path.join(cls.dir, "index.html"))

    @classmethod
    def tearDownClass(cls):
        cls.d.quit()
        shutil.rmtree(cls.tmp)

    def until(self, cond, what="the page", timeout=20):
        return WebDriverWait(self.d, timeout).until(cond, what)

    def shown(self):
        """The table's rows as the page shows them: each row's cells' text."""
        return self.d.execute_script(
            "return [...document.querySelectorAll('#rows tr')].map(tr => [...tr.children].map(td => td.textContent));")

    def column(self, key):
        return self.d.execute_script("return columns.findIndex(c => c[0] === arguments[0]);", key)

    def filter(self, key, text):
        box = self.d.find_element(By.CSS_SELECTOR, "th input[data-key='%s']" % key)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.DELETE)
        if text:
            box.send_keys(text)

    def test_summary_and_plots(self):
        summary = self.d.find_element(By.ID, "summary").text
        self.assertIn("rules: %d\n" % len(self.rows), summary)
        highways = sum(1 for r in self.rows if r["class"] == "highway")
        self.assertIn("highway %d" % highways, summary)
        self.assertEqual(len(self.d.find_elements(By.CSS_SELECTOR, "#plots svg")), 4)  # mu, lambda, start, period
        self.assertEqual(self.d.execute_script("return summary.rules;"), len(self.rows))

    def test_table_sorts_and_filters(self):
        n = self.column("n")
        self.assertEqual([int(r[n]) for r in self.shown()], [r["n"] for r in self.rows])
        head = self.d.find_element(By.CSS_SELECTOR, "th[data-key='start'] span")
        head.click()
        starts = [r[self.column("start")] for r in self.shown()]
        filled = [int(s) for s in starts if s]
        self.assertEqual(filled, sorted(r["highway"]["start"] for r in self.rows if r["highway"]))
        self.assertTrue(all(s for s in starts[:len(filled)]), "the rules without a highway come last")
        head.click()
        filled = [int(s) for s in (r[self.column("start")] for r in self.shown()) if s]
        self.assertEqual(filled, sorted(filled, reverse=True))
        self.filter("start", ">1000")
        want = sorted(r["n"] for r in self.rows if r["highway"] and r["highway"]["start"] > 1000)
        self.assertTrue(want)
        self.assertEqual(sorted(int(r[n]) for r in self.shown()), want)
        self.filter("rule", "LRR")
        self.assertEqual(sorted(int(r[n]) for r in self.shown()),
                         sorted(r["n"] for r in self.rows if r["highway"] and r["highway"]["start"] > 1000
                                and "LRR" in r["ant"]))
        self.assertIn(" of %d rules shown" % len(self.rows), self.d.find_element(By.ID, "shown").text)
        self.filter("start", "")
        self.filter("rule", "")
        self.assertEqual(len(self.shown()), len(self.rows))

    def test_thumbnails(self):
        imgs = self.d.find_elements(By.CSS_SELECTOR, "img.thumb")
        self.assertEqual(len(imgs), len(self.rows))
        first = imgs[0]
        self.d.execute_script("arguments[0].scrollIntoView();", first)
        self.until(lambda d: d.execute_script("return arguments[0].complete && arguments[0].naturalWidth;", first))
        self.assertEqual(self.d.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight];", first),
                         [160, 100])
        for r in self.rows:
            self.assertTrue(os.path.exists(os.path.join(self.dir, "thumbs", "rule-%d.png" % r["n"])))

    def test_links_hold_the_rules(self):
        links = self.d.execute_script("return [...document.querySelectorAll('#rows a')].map(a => a.href);")
        self.assertEqual(len(links), len(self.rows))
        for r, link in zip(self.rows, links):
            shown = subprocess.run([SWEEP, "--show", str(r["n"]), self.lines], check=True,
                                   capture_output=True).stdout
            self.assertEqual(unpack(link), shown, r["ant"])

    @unittest.skipUnless(PAGEBUILT, PAGE + " not built: scripts/web builds it")
    def test_link_opens_in_the_browser_page(self):
        link = self.d.execute_script("return document.querySelector('#rows a').href;")
        self.d.get(link)
        self.until(lambda d: d.find_element(By.ID, "status").text != "loading…")
        text = self.d.execute_script("return document.getElementById('text').value;")
        self.assertEqual(text.encode(), unpack(link))
        self.d.get("file://" + os.path.join(self.dir, "index.html"))


if __name__ == "__main__":
    unittest.main()
