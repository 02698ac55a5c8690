"""The head office's dashboard in headless Chromium, as the chain's IT department uses it,
against a running chain (hq_fixture). Screenshots of each page go to the folder given.

usage: hq_browser_test.py KALTO HQ_FIXTURE SCREENSHOT_FOLDER
"""
import json
import os
import sys
import tempfile
import shutil
import unittest

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_fixture import headless_chromium, PASSWORDS  # noqa: E402
from hq_chain import HqChain  # noqa: E402

KALTO, FIXTURE, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]


class HqBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SHOTS, exist_ok=True)
        cls.files = tempfile.mkdtemp(prefix="kalto-hq-files-")
        cls.hq = HqChain(KALTO, FIXTURE, 3)
        cls.driver = headless_chromium()
        cls.wait = WebDriverWait(cls.driver, 90, poll_frequency=0.1)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.files, ignore_errors=True)
        assert cls.hq.close() == (0, 0)

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(SHOTS, "hq-" + name + ".png"))

    def find(self, css):
        return self.wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, css)))

    def until(self, condition, what):
        # The pages redraw as they read again: an element read while it is replaced is read again.
        return WebDriverWait(self.driver, 90, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException]).until(lambda d: condition(d), what)

    def go(self, page):
        self.driver.get(self.hq.url + "/#/" + page)

    def unlabelled(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#page input, #page select, #page textarea')]"
            ".filter(e => !e.labels.length && !e.getAttribute('aria-label')).map(e => e.id || e.outerHTML);")

    def test_stores_jobs_and_sales(self):
        d = self.driver
        try:
            self.run_pages(d)
        except BaseException:
            self.shot("FAILED")
            with open(os.path.join(SHOTS, "hq-FAILED.html"), "w") as f:
                f.write(d.page_source)
            raise

    def run_pages(self, d):
        d.get(self.hq.url + "/")
        self.find("#login-user")
        self.until(lambda d: d.find_element(By.ID, "login").is_displayed(), "the login form")  # once the session check said so
        d.find_element(By.ID, "login-user").send_keys("manager")
        d.find_element(By.ID, "login-password").send_keys("wrong-password" + Keys.ENTER)
        self.until(lambda d: "wrong user name or password" in d.find_element(By.ID, "login-error").text, "the refusal")
        d.find_element(By.ID, "login-password").send_keys(PASSWORDS["manager"] + Keys.ENTER)

        # The stores: S002's silent scale failed, with the agent's reason.
        failed = "#stores-body tr[data-store='S002'] .scale[data-scale='scale2'][data-state='failed'] .reason"
        self.until(lambda d: "no answer" in d.find_element(By.CSS_SELECTOR, failed).text, "the failed scale with its reason")
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#stores-body tr[data-store='S001'] .scale[data-state='answering']")), 2)
        self.assertEqual(self.unlabelled(), [])
        self.shot("stores")
        # The keyboard reaches every page: the skip link first, then the pages' links in order.
        d.execute_script("document.querySelector('.skip').focus()")
        reached = [d.switch_to.active_element.text]
        for _ in range(4):
            d.switch_to.active_element.send_keys(Keys.TAB)
            reached.append(d.switch_to.active_element.text)
        self.assertEqual(reached, ["Skip to the page", "Stores", "Jobs", "Drift", "Sales"])

        # A push with a fault: named with its line and column, nothing published.
        self.go("jobs")
        Select(self.find("#push-kind")).select_by_value("items")
        bad = os.path.join(self.files, "prices.jsonl")
        with open(bad, "w") as f:
            f.write('{"LFCode": 1001, "Name": "Apples", "UnitPrice": 2.49}\n{"LFCode": 1002, "UnitPrice": "x"}\n'
                    '{"LFCode": 1003, "<img src=x onerror=hacked=1>": 1}\n')
        d.find_element(By.ID, "push-file").send_keys(bad)
        d.find_element(By.ID, "push-send").click()
        self.until(lambda d: "prices.jsonl line 2 column" in d.find_element(By.ID, "push-problems").text, "the fault named")
        # A fault that quotes the file's own text shows it as text, never as markup.
        self.assertIn("(<img src=x onerror=hacked=1>): no such field", d.find_element(By.ID, "push-problems").text)
        self.assertEqual(d.find_elements(By.CSS_SELECTOR, "#push-problems img"), [])
        self.assertIsNone(d.execute_script("return window.hacked"))
        self.shot("push-error")
        self.assertEqual(self.unlabelled(), [])
        # Fixed: the job goes to both stores; its page shows each store's state and why.
        good = os.path.join(self.files, "prices.json")
        with open(good, "w") as f:
            json.dump([{"LFCode": self.hq.chain["firstItem"], "Name": "<img src=x onerror=hacked=1>", "UnitPrice": 2.49, "Deptment": 3}], f)
        d.find_element(By.ID, "push-file").send_keys(good)
        d.find_element(By.ID, "push-send").click()
        self.find("#job-stores")
        self.until(lambda d: "pushed" in d.find_element(By.ID, "push-problems").text, "the push said")
        self.assertTrue(d.find_element(By.ID, "push-problems").text.startswith("job J"), d.find_element(By.ID, "push-problems").text)
        self.assertNotIn("null", d.find_element(By.ID, "push-problems").text)

        def states(d):
            d.find_element(By.ID, "job-reload").click()
            rows = d.find_elements(By.CSS_SELECTOR, "#job-stores tbody tr")
            return {r.get_attribute("data-store"): r.get_attribute("data-state") for r in rows} == {"S001": "done", "S002": "failed"}
        self.until(states, "S001 done and S002 failed")
        reason = d.find_element(By.CSS_SELECTOR, "#job-stores tr[data-store='S002'] .reason").text
        self.assertTrue(reason.startswith("scale2: "), reason)
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#job-stores tr[data-store='S001'] .scale[data-ok='true']")), 2)
        self.shot("job")

        # The drift report of the store that took the list: both its scales hold it.
        self.go("drift")
        self.find("#drift-stores").send_keys("S001")
        self.find("#drift-run").click()
        self.until(lambda d: d.find_element(By.ID, "drift-summary").get_attribute("data-drifting") == "0", "the drift report")
        report = d.find_element(By.ID, "drift-out").text
        self.assertEqual([l.split()[:4] for l in report.splitlines()[1:]], [["S001", "scale1", "in", "step"], ["S001", "scale2", "in", "step"]])
        self.assertEqual(self.unlabelled(), [])
        self.shot("drift")

        # The sales of every store: the charts drawn by Chart.js, the item's name as text.
        self.go("sales")
        self.until(lambda d: d.find_element(By.ID, "sales-summary").get_attribute("data-count") == str(self.hq.chain["sales"]), "the sales shown")
        for chart in ("chart-hours", "chart-departments", "chart-top", "chart-stores", "chart-scales"):
            self.assertGreater(self.find("#" + chart).size["height"], 100, chart)
        self.assertEqual(d.execute_script("return Chart.getChart('chart-stores').data.labels"), ["S001", "S002"])
        self.assertIn("dept 3", d.execute_script("return Chart.getChart('chart-departments').data.labels"))
        self.shot("sales")
        self.find("#sales-store option[value='S002']")  # the stores, as read after the page was drawn
        Select(self.find("#sales-store")).select_by_value("S002")
        d.find_element(By.ID, "sales-show").click()
        self.until(lambda d: d.find_element(By.ID, "sales-summary").get_attribute("data-count") == "4", "S002's sales")
        self.assertIsNone(d.execute_script("return window.hacked"))
        self.assertEqual(self.unlabelled(), [])
        self.shot("sales-one-store")

        # The audit: the dashboard's own entries, then the head office's jobs with this push.
        self.go("audit")
        self.until(lambda d: any(r.text.startswith("push") or " push " in r.text for r in d.find_elements(By.CSS_SELECTOR, "#hq-audit tbody tr")),
                   "the head office's audit with the push")
        self.assertTrue(d.find_elements(By.CSS_SELECTOR, "#audit tbody tr"))
        self.shot("audit")

        # At a phone's width the pages still fit.
        d.set_window_size(390, 844)
        for page, ready in (("stores", "#stores-body tr"), ("jobs", "#jobs-body tr"), ("sales", "#sales-summary")):
            self.go(page)
            self.find(ready)
            self.shot(page + "-phone")
            self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"),
                                 d.execute_script("return window.innerWidth"), page)
        d.set_window_size(1366, 768)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
