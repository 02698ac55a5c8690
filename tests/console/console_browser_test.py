"""The store console in headless Chromium, as a store manager uses it, against simulated scales.
Screenshots of each page go to the folder given (kept as the test's artifacts).

usage: console_browser_test.py KALTO KALTO_SIM NET SCREENSHOT_FOLDER
"""
import os
import shutil
import sys
import tempfile
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_fixture import headless_chromium, Console, DEMO_SALES, PASSWORDS  # noqa: E402

KALTO, SIM, NET, SHOTS = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
# Names as a page might wrongly parse them (each within the scale's 36 bytes).
HOSTILE = ("<img src=x onerror=hacked=1>", "<script>hacked=2</script>")
BAD_CSV = "LFCode,Name,UnitPrice,Deptment\n1001,Apples,2.49,3\n1002,Pears,2,x5\n"
GOOD_CSV = ("LFCode,Name,UnitPrice,Deptment\n1001,Apples,2.49,3\n1002,Pears,3.10,3\n"
            "1003,%s,1.00,4\n1004,Cheddar,12.90,5\n1005,%s,0.50,4\n" % HOSTILE)


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def keeps_evidence(test):
    """On a failure: the page as it was (screenshot and HTML) and the server's output."""
    def run(self):
        try:
            test(self)
        except BaseException:
            self.shot("FAILED-" + test.__name__)
            with open(os.path.join(SHOTS, "FAILED-%s.html" % test.__name__), "w") as f:
                f.write(self.driver.page_source)
            with open(self.console.out_path) as f:
                sys.stderr.write("kalto serve said:\n" + f.read())
            raise
    return run


class Browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SHOTS, exist_ok=True)
        cls.files = tempfile.mkdtemp(prefix="kalto-console-files-")
        cls.console = Console(KALTO, SIM, NET, scales=2, check_every=1, sim_args=("--sales", DEMO_SALES))
        cls.driver = headless_chromium()
        cls.wait = WebDriverWait(cls.driver, 60, poll_frequency=0.1)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.files, ignore_errors=True)
        assert cls.console.close() == 0

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(SHOTS, name + ".png"))

    def find(self, css):
        return self.wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, css)))

    def until(self, condition, what):
        # The pages redraw as events come: an element read while it is replaced is read again.
        return WebDriverWait(self.driver, 60, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException]).until(lambda d: condition(d), what)

    def login(self, user, password):
        d = self.driver
        if not d.find_elements(By.ID, "login-user"):
            d.get(self.console.url + "/")
        self.find("#login-user")
        self.until(lambda d: d.find_element(By.ID, "login").is_displayed(), "the login form")
        d.find_element(By.ID, "login-user").clear()
        d.find_element(By.ID, "login-user").send_keys(user)
        d.find_element(By.ID, "login-password").send_keys(password + Keys.ENTER)

    def go(self, page):
        self.driver.get(self.console.url + "/#/" + page)

    def fresh_login(self, user):
        d = self.driver
        d.get(self.console.url + "/")
        d.delete_all_cookies()
        d.get(self.console.url + "/")
        self.login(user, PASSWORDS[user])
        self.find("#scales-body tr")

    @keeps_evidence
    def test_sales_pull_and_charts(self):
        d = self.driver
        self.fresh_login("manager")
        self.go("sales")
        self.find("#sales-close").click()
        self.find("#sales-pull").click()
        self.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".jobs .scale-progress[data-state=done]")) == 2, "both pulls done")
        self.until(lambda d: d.find_element(By.ID, "sales-summary").get_attribute("data-count") == "8", "eight sales shown")
        self.assertEqual(d.find_element(By.ID, "sales-summary").text, "8 sales, 81.90 in all")
        for chart in ("chart-hours", "chart-departments", "chart-top", "chart-scales"):
            canvas = self.find("#" + chart)
            self.assertGreater(canvas.size["height"], 100, chart)
        # Chart.js drew them: the per-hour chart has a bar for each hour sold in.
        bars = d.execute_script("return Chart.getChart('chart-hours').data.labels")
        self.assertEqual(bars, sorted(bars))
        self.assertIn("aria-label", d.find_element(By.ID, "chart-top").get_attribute("outerHTML"))
        self.shot("sales")

    @keeps_evidence
    def test_store_manager_day(self):
        d = self.driver
        d.get(self.console.url + "/")
        d.delete_all_cookies()
        d.get(self.console.url + "/")
        # A wrong password is refused and said so; the right one opens the scales page.
        self.login("manager", "not-it")
        self.until(lambda d: d.find_element(By.ID, "login-error").text == "wrong user name or password", "the login error")
        self.shot("login")
        self.login("manager", PASSWORDS["manager"])
        self.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#scales-body tr[data-state=answering]")) == 2, "two answering scales")
        self.shot("scales")

        # A file with an error: named with its line and column, nothing kept; then the fixed file.
        self.go("items")
        self.find("#items-import").send_keys(write(self.files, "prices.csv", BAD_CSV))
        problems = self.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#items-problems ul.problems li"), "the import's faults")
        self.assertEqual([p.text for p in problems], ["prices.csv line 3 column 4 (Deptment): not a number: \"x5\""])
        self.shot("items-import-error")
        self.find("#items-import").send_keys(write(self.files, "prices.csv", GOOD_CSV))
        self.until(lambda d: d.find_elements(By.ID, "import-ok"), "the import kept")
        self.until(lambda d: "5 of 5 items" in d.find_element(By.ID, "items-timing").text, "five rows")
        # Script in a name is text on the page, never run.
        for code, name in (("1003", HOSTILE[0]), ("1005", HOSTILE[1])):
            self.assertEqual(self.find(".grid-row[data-lfcode='%s'] > div:nth-child(2)" % code).text, name)
        self.assertIsNone(d.execute_script("return window.hacked"))

        # Edit a price in place with the keyboard: Enter opens, Enter saves.
        price = self.find(".grid-row[data-lfcode='1002'] > div:nth-child(3)")
        price.click()
        price.send_keys(Keys.ENTER)
        editor = self.find(".grid-row[data-lfcode='1002'] input")
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys("3.35" + Keys.ENTER)
        self.until(lambda d: d.find_element(By.CSS_SELECTOR, ".grid-row[data-lfcode='1002'] > div:nth-child(3)").text == "3.35",
                   "the edited price")

        # Push to both scales: the progress reaches done on each.
        self.find("#items-push").click()
        self.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".jobs .scale-progress[data-state=done]")) == 2, "both scales done")
        self.until(lambda d: [e.text for e in d.find_elements(By.CSS_SELECTOR, ".jobs .scale-progress span.muted")]
                   .count("5 items, verified") == 2, "both verified")
        self.shot("items-pushed")

        # A change without the CSRF token is refused, from this very page.
        status = d.execute_async_script(
            "const done = arguments[0]; fetch('/api/sets/messages', {method: 'PUT', headers: {'Content-Type': 'application/json'},"
            " body: '[]'}).then(r => done(r.status));")
        self.assertEqual(status, 403)

        # A key of the keyboard grid gets an item, is saved and pushed.
        self.go("hotkeys")
        self.find(".key[data-key='2']").click()
        prompt = self.until(lambda d: d.switch_to.alert, "the key's question")
        prompt.send_keys("1004")
        prompt.accept()
        self.until(lambda d: "Cheddar" in d.find_element(By.CSS_SELECTOR, ".key[data-key='2']").text, "the key showing its item")
        self.find("#hotkeys-save").click()
        self.until(lambda d: d.find_elements(By.XPATH, "//p[@role='status' and starts-with(., 'kept: 1 key')]"), "the keys kept")
        self.find("#hotkeys-push").click()
        self.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".jobs .scale-progress[data-state=done]")) == 2, "keys on both scales")

        # The keyboard reaches every page: the skip link first, then the pages' links in order.
        first = d.execute_script("return document.querySelector('a[href], button:not([disabled]), input, select, [tabindex=\"0\"]').textContent")
        self.assertEqual(first, "Skip to the page")
        d.execute_script("document.querySelector('.skip').focus()")
        reached = [d.switch_to.active_element.text]
        for _ in range(3):
            d.switch_to.active_element.send_keys(Keys.TAB)
            reached.append(d.switch_to.active_element.text)
        self.assertEqual(reached, ["Skip to the page", "Scales", "Items", "Hotkeys"])

        # The other pages open with their controls labelled.
        for page, ready in (("hotkeys", ".key[data-key='252']"), ("messages", "#messages-save"), ("nutrition", "#nutrition-table-save"),
                            ("item-nutrition", "#item-nutrition-table tr[data-nutrient='12'] .n-value")):
            self.go(page)
            self.find(ready)
            unlabelled = d.execute_script(
                "return [...document.querySelectorAll('#page input, #page select, #page textarea')]"
                ".filter(e => !e.labels.length && !e.getAttribute('aria-label')).map(e => e.id || e.outerHTML);")
            self.assertEqual(unlabelled, [], page)
            self.shot(page)

        # An item's nutrition values: a fault named by the checks, then kept and shown again.
        self.go("item-nutrition")
        self.find("#item-nutrition-item option[value='1004']")
        Select(self.find("#item-nutrition-item")).select_by_value("1004")
        energy = self.find("#item-nutrition-table tr[data-nutrient='1'] .n-value")
        energy.clear()
        energy.send_keys("2.5")
        self.find("#item-nutrition-table tr[data-nutrient='1'] .n-print").click()
        self.find("#item-nutrition-save").click()
        self.until(lambda d: "no --table: values are whole numbers" in d.find_element(By.ID, "item-nutrition-problems").text,
                   "the value's fault named")
        energy = self.find("#item-nutrition-table tr[data-nutrient='1'] .n-value")
        energy.clear()
        energy.send_keys("250")
        self.find("#item-nutrition-save").click()
        self.until(lambda d: "item 1004: values kept" in d.find_element(By.ID, "item-nutrition-status").text, "the values kept")
        self.shot("item-nutrition")
        self.go("scales")
        self.go("item-nutrition")
        self.find("#item-nutrition-item option[value='1004']")
        Select(self.find("#item-nutrition-item")).select_by_value("1004")
        self.until(lambda d: d.find_element(By.CSS_SELECTOR, "#item-nutrition-table tr[data-nutrient='1'] .n-value").get_attribute("value") == "250"
                   and d.find_element(By.CSS_SELECTOR, "#item-nutrition-table tr[data-nutrient='1'] .n-print").is_selected(),
                   "the kept values shown again")

        # A scale stops: its row says so, with the reason.
        self.go("scales")
        self.find("#scales-body tr[data-state=answering]")
        self.console.stop_sim(1)
        reason = "no answer from the scale at udp:%s:5001" % self.console.sim_address(1)
        self.until(lambda d: reason in d.find_element(By.CSS_SELECTOR, "#scales-body tr[data-index='1'][data-state='no answer'] .reason").text,
                   "the stopped scale with its reason")
        self.shot("scales-one-stopped")

        # At a phone's width the pages still fit.
        d.set_window_size(390, 844)
        for page, ready in (("items", ".grid-row[data-lfcode='1001']"), ("scales", "#scales-body tr"), ("sales", "#sales-summary"),
                            ("hotkeys", ".key[data-key='1']")):
            self.go(page)
            self.find(ready)
            self.shot(page + "-phone")
            inner = d.execute_script("return window.innerWidth")
            self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), inner, page)
        d.set_window_size(1366, 768)

    @keeps_evidence
    def test_twenty_thousand_items_filter_and_sort(self):
        rows = ["LFCode,Name,UnitPrice,Deptment"]
        for n in range(1, 20481):
            # Names and prices in an order of their own (7919 is prime to 20480): a real sort, not a reversal.
            shuffled = n * 7919 % 20480
            rows.append("%d,Item %05d %s,%d.%02d,%d" % (n, shuffled, ("apple", "pear", "cheese", "bread")[n % 4],
                                                      shuffled % 90, shuffled % 100, n % 99))
        path = write(self.files, "all-items.csv", "\n".join(rows) + "\n")
        d = self.driver
        self.fresh_login("manager")
        self.go("items")
        self.find("#items-import").send_keys(path)
        self.until(lambda d: "20480 of 20480 items" in d.find_element(By.ID, "items-timing").text, "20,480 rows")
        # Only the rows in view are in the page.
        self.assertLess(len(d.find_elements(By.CSS_SELECTOR, ".grid-row")), 80)
        timings = {}
        box = d.find_element(By.ID, "items-filter")
        box.send_keys("cheese")
        self.until(lambda d: "5120 of 20480 items" in d.find_element(By.ID, "items-timing").text, "the filter")
        timings["filter"] = float(d.find_element(By.ID, "items-timing").get_attribute("data-ms"))
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.BACKSPACE)
        self.until(lambda d: "20480 of 20480 items" in d.find_element(By.ID, "items-timing").text, "the filter cleared")
        d.find_element(By.CSS_SELECTOR, "button[data-sort=Name]").click()
        self.until(lambda d: d.find_element(By.CSS_SELECTOR, ".grid-row > div:nth-child(2)").text.startswith("Item 00000"), "sorted by name")
        timings["sort by name"] = float(d.find_element(By.ID, "items-timing").get_attribute("data-ms"))
        d.find_element(By.CSS_SELECTOR, "button[data-sort=UnitPrice]").click()
        self.until(lambda d: "Price ▲" in d.find_element(By.CSS_SELECTOR, "button[data-sort=UnitPrice]").text, "sorted by price")
        timings["sort by price"] = float(d.find_element(By.ID, "items-timing").get_attribute("data-ms"))
        grid = d.find_element(By.ID, "items-grid")
        d.execute_script("arguments[0].scrollTop = 300000", grid)
        self.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".grid-row[style*='top: 3']"), "rows drawn after a scroll")
        self.shot("items-20480")
        # Measured, not asserted (a loaded machine is slower): written for the record.
        print("20,480 items in the browser: " + ", ".join("%s %.1f ms" % kv for kv in timings.items()))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
