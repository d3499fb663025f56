"""Debian's Chromium, headless, through its chromedriver and Selenium: what the
page's browser tests, its benchmark and its screenshot open."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


def chromium(*extra):
    o = webdriver.ChromeOptions()
    o.binary_location = CHROMIUM
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage") + extra:
        o.add_argument(a)
    return webdriver.Chrome(service=Service(DRIVER), options=o)
