"""The store console's JSON API through HTTP, against simulated scales.

usage: console_api_test.py KALTO KALTO_SIM NET
"""
import json
import os
import shutil
import ssl
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_fixture import Client, Console, DEMO_SALES, PASSWORDS, wait_until  # noqa: E402

KALTO, SIM, NET = sys.argv[1], sys.argv[2], int(sys.argv[3])
GOOD_CSV = "LFCode,Name,UnitPrice,Deptment\n1001,Apples,2.49,3\n1002,Pears,3.10,3\n1003,Cheese,12.90,5\n"
BAD_CSV = "LFCode,Name,UnitPrice,Deptment\n1001,Apples,2.49,3\n1002,Pears,abc,3\n1003,,12.90,500\n"


class ConsoleApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.console = Console(KALTO, SIM, NET, scales=2, check_every=1, sim_args=("--sales", DEMO_SALES))

    @classmethod
    def tearDownClass(cls):
        # SIGTERM ends it cleanly, with the exit code 0.
        assert cls.console.close() == 0

    def client(self, role="manager"):
        c = Client(self.console.url)
        status, _, _ = c.login(role)
        self.assertEqual(status, 200)
        return c

    def test_login_wrong_password_lockout_and_cookie(self):
        c = Client(self.console.url)
        status, body, _ = c.login("manager", "not-the-password")
        self.assertEqual((status, body["error"]), (401, "wrong user name or password"))
        self.assertEqual(c.call("GET", "/api/scales")[0], 401)
        status, body, headers = c.login("manager")
        self.assertEqual((status, body["role"]), (200, "manager"))
        cookie = headers["Set-Cookie"]
        for part in ("kalto_session=", "HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(part, cookie)
        self.assertNotIn("Secure", cookie)  # plain HTTP on loopback
        self.assertEqual(c.call("GET", "/api/session")[1]["user"], "manager")
        # Five wrong passwords lock the name; the right one is refused too while it lasts.
        for _ in range(5):
            self.assertEqual(Client(self.console.url).login("clerk", "wrong-wrong")[0], 401)
        self.assertEqual(Client(self.console.url).login("clerk")[0], 429)
        # A login must be JSON: a form post from another site is refused.
        status, _, _ = c.call("POST", "/api/login", raw="user=manager&password=manager-pass-1",
                              headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 400)
        # Logout ends the session for good.
        self.assertEqual(c.call("POST", "/api/logout")[0], 200)
        self.assertEqual(c.call("GET", "/api/session")[0], 401)

    def test_changes_need_the_csrf_token_and_this_origin(self):
        c = self.client()
        cases = [
            ("no token", {}, False),
            ("a wrong token", {"X-CSRF-Token": "0" * 64}, False),
            ("another site", {"X-CSRF-Token": c.csrf, "Origin": "http://evil.example"}, False),
            ("the token", {"X-CSRF-Token": c.csrf}, True),
        ]
        for what, headers, accepted in cases:
            with self.subTest(what):
                status, body, _ = c.call("PUT", "/api/sets/messages", body=[{"Number": 1, "MsgText": "Fresh"}],
                                         csrf=False, headers=headers)
                self.assertEqual(status, 200 if accepted else 403, body)
        _, audit, _ = c.call("GET", "/api/audit")
        refused = [e for e in audit if e["detail"].startswith("refused: no valid CSRF token")]
        self.assertGreaterEqual(len(refused), 2)

    def test_roles(self):
        viewer, manager = self.client("viewer"), self.client("manager")
        self.assertEqual(viewer.call("GET", "/api/sets/items")[0], 200)
        self.assertEqual(viewer.call("POST", "/api/sets/items/import?name=a.csv", raw=GOOD_CSV)[0], 403)
        self.assertEqual(viewer.call("POST", "/api/jobs", {"kind": "push", "set": "items", "scales": "all"})[0], 403)
        self.assertEqual(viewer.call("GET", "/api/audit")[0], 403)
        frame = {"command": 14, "argument": 0, "payload": "", "request": True}
        self.assertEqual(manager.call("POST", "/api/scales/0/raw", frame)[0], 403)

    def test_import_names_every_fault_and_keeps_nothing(self):
        c = self.client()
        status, body, _ = c.call("POST", "/api/sets/items/import?name=items.csv", raw=GOOD_CSV)
        self.assertEqual((status, body["what"]), (200, "3 items"))
        status, body, _ = c.call("POST", "/api/sets/items/import?name=../../evil/items.csv", raw=BAD_CSV)
        self.assertEqual(status, 422)
        text = "\n".join(body["problems"])
        self.assertIn("items.csv line 3 column 3 (UnitPrice)", text)
        self.assertIn("items.csv line 4 column 2 (Name)", text)
        self.assertIn("items.csv line 4 column 4 (Deptment)", text)
        self.assertNotIn("/", text.split(":")[0])  # the name only, never a folder of the server
        self.assertEqual(body["count"], 3)  # what was kept before stays
        names = [r["Name"] for r in c.call("GET", "/api/sets/items")[1]["records"]]
        self.assertEqual(names, ["Apples", "Pears", "Cheese"])
        for name, content in (("items.exe", GOOD_CSV), ("items.json", "[{\"LFCode\": 1, \"Name\": \"x\"},")):
            with self.subTest(name):
                self.assertEqual(c.call("POST", "/api/sets/items/import?name=" + name, raw=content)[0], 422)
        self.assertEqual(c.call("POST", "/api/sets/items/import", raw=GOOD_CSV)[0], 400)
        # No upload is left in the data folder, and nothing was written outside it.
        left = [f for f in os.listdir(self.console.data) if f.startswith(("upload-", "edit-"))]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(os.path.join(self.console.folder, "evil")))

    def test_edit_in_place_checked_and_script_kept_as_text(self):
        c = self.client()
        self.assertEqual(c.call("POST", "/api/sets/items/import?name=items.csv", raw=GOOD_CSV)[0], 200)
        status, body, _ = c.call("PATCH", "/api/sets/items", {"key": 1002, "fields": {"UnitPrice": 3.25}})
        self.assertEqual(status, 200, body)
        status, body, _ = c.call("PATCH", "/api/sets/items", {"key": 1002, "fields": {"UnitPrice": 3.255}})
        self.assertEqual(status, 422)
        self.assertIn("UnitPrice", body["problems"][0])
        self.assertEqual(c.call("PATCH", "/api/sets/items", {"key": 4242, "fields": {"Name": "x"}})[0], 422)
        hostile = "<script>alert(1)</script>"
        self.assertEqual(c.call("PATCH", "/api/sets/items", {"key": 1003, "fields": {"Name": hostile}})[0], 200)
        request = urllib.request.Request(self.console.url + "/api/sets/items")
        raw = c.opener.open(request).read().decode()
        records = json.loads(raw)["records"]
        self.assertEqual([r["UnitPrice"] for r in records], [2.49, 3.25, 12.9])
        self.assertEqual(records[2]["Name"], hostile)  # kept as the text it is; the pages show it as text

    def test_push_two_scales_with_progress_verify_and_compare(self):
        c = self.client()
        self.assertEqual(c.call("POST", "/api/sets/items/import?name=items.csv", raw=GOOD_CSV)[0], 200)
        events = urllib.request.Request(self.console.url + "/api/events")
        stream = c.opener.open(events, timeout=60)
        status, body, _ = c.call("POST", "/api/jobs", {"kind": "push", "set": "items", "scales": "all", "verify": True})
        self.assertEqual(status, 202)
        job_id = body["id"]
        # The stream tells the job until every scale is done.
        seen = []
        while True:
            line = stream.readline().decode()
            self.assertTrue(line, "the event stream ended")
            if not line.startswith("data: "):
                continue
            data = json.loads(line[6:])
            if isinstance(data, dict) and data.get("id") == job_id:
                seen.append(data["state"])
                if data["state"] != "running":
                    break
        stream.close()
        self.assertEqual(seen[-1], "done")
        job = c.wait_job(job_id)
        self.assertEqual([s["state"] for s in job["scales"]], ["done", "done"])
        self.assertEqual([s["detail"] for s in job["scales"]], ["3 items, verified"] * 2)
        _, scales, _ = c.call("GET", "/api/scales")
        self.assertEqual([s["itemCount"] for s in scales], [3, 3])
        self.assertTrue(all(s["lastPush"].endswith("3 items, verified") for s in scales))
        # Changed in the console after the push: the comparison names the difference.
        self.assertEqual(c.call("PATCH", "/api/sets/items", {"key": 1001, "fields": {"UnitPrice": 2.59}})[0], 200)
        status, body, _ = c.call("POST", "/api/jobs", {"kind": "compare", "set": "items", "scales": [1]})
        job = c.wait_job(body["id"])
        self.assertEqual(job["state"], "failed")
        self.assertEqual(job["scales"][0]["differences"], ["item 1001: UnitPrice is 2.49 on the scale, 2.59 in the file"])
        for bad in ({"kind": "push", "set": "items", "scales": [7]}, {"kind": "erase", "set": "items", "scales": "all"},
                    {"kind": "push", "set": "sales", "scales": "all"}):
            with self.subTest(bad):
                self.assertEqual(c.call("POST", "/api/jobs", bad)[0], 400)

    def test_item_nutrition_values_checked_against_the_kept_table_and_pushed(self):
        c = self.client()
        # No table kept yet (only this case keeps one): the values must be whole numbers, as `kalto nutrition push` without --table.
        fractional = [{"LFCode": 1001, "GroupTitle": "per 100 g", "value": [120, 2.5]}]
        status, body, _ = c.call("PUT", "/api/sets/nutrition", fractional)
        self.assertEqual(status, 422, body)
        self.assertTrue(any("value" in p for p in body["problems"]), body["problems"])
        table = [{"Name": "Energy", "iUnit": 0}, {"Name": "Fat", "iUnit": 4}, {"Name": "Salt", "iUnit": 2}]
        self.assertEqual(c.call("PUT", "/api/sets/nutrition-table", table)[0], 200)
        good = [{"LFCode": 1001, "GroupTitle": "per 100 g", "isPrint": [True, True, False],
                 "percent": [6, 3.55, 0], "value": [120, 2.25, 0.5]},
                {"LFCode": 1002, "value": [80]}]
        status, body, _ = c.call("PUT", "/api/sets/nutrition", good)
        self.assertEqual(status, 200, body)
        _, kept, _ = c.call("GET", "/api/sets/nutrition")
        self.assertEqual(kept["keyField"], "LFCode")
        self.assertEqual([r["LFCode"] for r in kept["records"]], [1001, 1002])
        self.assertEqual(kept["records"][0]["value"][:3], [120, 2.25, 0.5])
        self.assertEqual(kept["records"][0]["isPrint"][:2], [True, True])
        # Each fault named, and the kept values stay as they were.
        for record, field in (({"LFCode": 1001, "value": [120, 2.255]}, "value"),     # Fat: two decimals at most
                              ({"LFCode": 1001, "value": [1.5]}, "value"),            # Energy: whole numbers
                              ({"LFCode": 1001, "percent": [400]}, "percent"),        # at most 327.67
                              ({"LFCode": 1001, "value": [0] * 13}, "value"),         # 12 nutrients at most
                              ({"LFCode": 1001, "GroupTitle": "x" * 13}, "GroupTitle"),
                              ({"value": [1]}, "LFCode")):
            with self.subTest(record=record):
                status, body, _ = c.call("PUT", "/api/sets/nutrition", [record])
                self.assertEqual(status, 422, body)
                self.assertTrue(any(field in p for p in body["problems"]), body["problems"])
        self.assertEqual(c.call("GET", "/api/sets/nutrition")[1]["records"], kept["records"])
        # One item's values edited in place.
        status, body, _ = c.call("PATCH", "/api/sets/nutrition", {"key": 1002, "fields": {"value": [95, 1.5]}})
        self.assertEqual(status, 200, body)
        self.assertEqual(c.call("GET", "/api/sets/nutrition")[1]["records"][1]["value"][:2], [95, 1.5])
        self.assertEqual(self.client("viewer").call("PUT", "/api/sets/nutrition", good)[0], 403)
        status, body, _ = c.call("POST", "/api/jobs", {"kind": "push", "set": "nutrition", "scales": "all"})
        self.assertEqual(status, 202, body)
        job = c.wait_job(body["id"])
        self.assertEqual([s["state"] for s in job["scales"]], ["done", "done"], job)
        self.assertEqual(c.call("POST", "/api/jobs", {"kind": "compare", "set": "nutrition", "scales": "all"})[0], 422)

    def test_weight_and_raw_frames(self):
        c = self.client("engineer")
        status, body, _ = c.call("GET", "/api/scales/0/weight")
        self.assertEqual(status, 200, body)
        self.assertIn("stable", body)
        self.assertEqual(c.call("GET", "/api/scales/9/weight")[0], 404)
        status, body, _ = c.call("POST", "/api/scales/0/raw", {"command": 14, "argument": 300, "payload": "zz"})
        self.assertEqual(status, 400)
        _, audit, _ = c.call("GET", "/api/audit")
        self.assertEqual(audit[0]["user"], "engineer")
        # A capture of the wire, for engineers only: a pcapng file of every session from then on.
        self.assertEqual(self.client("manager").call("POST", "/api/scales/0/capture", {"on": True})[0], 403)
        self.assertEqual(c.call("GET", "/api/scales/0/capture")[0], 404)
        self.assertEqual(c.call("POST", "/api/scales/0/capture", {"on": True})[0], 200)
        self.assertTrue(c.call("GET", "/api/scales")[1][0]["capturing"])
        self.assertEqual(c.call("GET", "/api/scales/0/weight")[0], 200)
        self.assertEqual(c.call("POST", "/api/scales/0/capture", {"on": False})[0], 200)
        capture = c.opener.open(self.console.url + "/api/scales/0/capture").read()
        self.assertEqual(capture[:4], b"\x0a\x0d\x0d\x0a")  # a pcapng section header
        self.assertGreater(len(capture), 200)

    def test_malformed_bodies_are_refused_and_the_server_stays(self):
        c = self.client("engineer")
        bodies = [{}, [], "x", 5, None, {"scales": 5}, {"scales": ["all"], "kind": 5}, {"kind": "push", "set": ["items"]},
                  {"command": "x", "argument": 1}, {"key": 1}, {"fields": {}}, {"user": 1, "password": 2}]
        routes = [("POST", "/api/jobs"), ("POST", "/api/sales/pull"), ("POST", "/api/scales/0/raw"), ("PATCH", "/api/sets/items"),
                  ("POST", "/api/login")]
        for method, path in routes:
            for body in bodies:
                with self.subTest(path=path, body=body):
                    status, answer, _ = c.call(method, path, body)
                    self.assertIn(status, (400, 401, 422), answer)
        self.assertEqual(c.call("GET", "/api/session")[0], 200)

    def test_event_streams_are_bounded_and_requests_still_served(self):
        c = self.client("viewer")
        streams = []
        try:
            for _ in range(20):
                streams.append(c.opener.open(self.console.url + "/api/events", timeout=60))
                self.assertTrue(streams[-1].readline().startswith(b"event: "))
            self.assertEqual(c.call("GET", "/api/events")[0], 503)
            self.assertEqual(c.call("GET", "/api/scales")[0], 200)  # threads are left for requests
        finally:
            for s in streams:
                s.close()
        # The server lets a stream go at its next write (the scales' checks write every second).
        def stream_again():
            try:
                c.opener.open(self.console.url + "/api/events", timeout=60).close()
                return True
            except urllib.error.HTTPError as e:
                self.assertEqual(e.code, 503)
                return False
        wait_until(stream_again, "the closed streams let go", 60, 0.2)

    def test_hostile_requests(self):
        c = self.client()
        for path in ("/assets/../users", "/assets/%2e%2e/users", "/assets/..%2fusers", "/users", "/assets/users"):
            with self.subTest(path):
                self.assertEqual(c.call("GET", path)[0], 404)
        status, _, _ = c.call("POST", "/api/sets/items/import?name=big.csv", raw=b"x" * (9 * 1024 * 1024))
        self.assertEqual(status, 413)
        status, _, headers = c.call("GET", "/api/scales")
        self.assertIn("nosniff", headers["X-Content-Type-Options"])
        self.assertIn("script-src 'self'", headers["Content-Security-Policy"])

    def test_sales_pull_close_range_and_export(self):
        viewer, c = self.client("viewer"), self.client()
        self.assertEqual(viewer.call("POST", "/api/sales/pull", {"scales": "all", "close": True})[0], 403)
        for bad in ({"scales": [5]}, {"scales": "some"}, {}):
            with self.subTest(bad):
                self.assertEqual(c.call("POST", "/api/sales/pull", bad)[0], 400)
        status, body, _ = c.call("POST", "/api/sales/pull", {"scales": "all", "close": True})
        self.assertEqual(status, 202)
        job = c.wait_job(body["id"])
        self.assertEqual([s["detail"] for s in job["scales"]], ["4 sales, closed: the scale dropped its 4 sales"] * 2)
        # Closed: the scales dropped them, the console keeps them (and the files they came in).
        job = c.wait_job(c.call("POST", "/api/sales/pull", {"scales": [0], "close": True})[1]["id"])
        self.assertEqual(job["scales"][0]["detail"], "0 sales, nothing to close: the scale held no sales")
        _, body, _ = viewer.call("GET", "/api/sales")
        self.assertEqual(len(body["sales"]), 8)
        self.assertEqual(sorted({s["Scale"] for s in body["sales"]}),
                         ["udp:%s:5001" % self.console.sim_address(i) for i in (0, 1)])
        self.assertEqual(len(viewer.call("GET", "/api/sales?from=2024-03-16&to=2024-03-31")[1]["sales"]), 0)
        self.assertEqual(len(viewer.call("GET", "/api/sales?from=2024-03-15&to=2024-03-15")[1]["sales"]), 8)
        self.assertEqual(viewer.call("GET", "/api/sales?from=15.03.2024")[0], 400)
        csv = c.opener.open(self.console.url + "/api/sales/export?form=csv").read().decode("utf-8")
        lines = csv.splitlines()
        self.assertEqual(lines[0].split(",")[:4], ["Scale", "LFCode", "Name", "SaleTime"])
        self.assertEqual(len(lines), 9)
        excel = c.opener.open(self.console.url + "/api/sales/export?form=excel").read()
        self.assertTrue(excel.startswith(b"\xef\xbb\xbf") and b";" in excel and b"\r\n" in excel)
        self.assertIn(b"4,38", excel)  # decimal commas
        self.assertEqual(c.call("GET", "/api/sales/export?form=xlsx")[0], 400)

    def test_zz_stopped_scale_shows_why(self):
        c = self.client("viewer")
        c.wait_scale_state(1, "answering")
        self.console.stop_sim(1)
        scale = c.wait_scale_state(1, "no answer")
        self.assertIn("no answer from the scale at udp:%s:5001" % self.console.sim_address(1), scale["reason"])
        self.assertEqual(c.call("GET", "/api/scales")[1][0]["state"], "answering")
        self.console.sims[1] = self.console._start_sim(1)
        c.wait_scale_state(1, "answering")


class ListenRules(unittest.TestCase):
    def test_beyond_loopback_needs_tls(self):
        r = subprocess.run([KALTO, "serve", "--sim", "1", "--listen", "0.0.0.0:0", "--data", "/nonexistent/never-made"],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("give --tls-cert and --tls-key", r.stderr)

    def test_tls_and_secure_cookie(self):
        console = None
        try:
            import tempfile
            folder = tempfile.mkdtemp(prefix="kalto-console-tls-")
            self.addCleanup(shutil.rmtree, folder, True)
            cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                            "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
            console = Console(KALTO, SIM, NET + 1, scales=1, check_every=0, extra_args=("--tls-cert", cert, "--tls-key", key))
            self.assertTrue(console.url.startswith("https://127.0.0.1:"))
            context = ssl.create_default_context(cafile=cert)
            context.check_hostname = False
            opener = urllib.request.build_opener(urllib.request.HTTPSHandler(context=context))
            request = urllib.request.Request(console.url + "/api/login", method="POST",
                                             data=json.dumps({"user": "viewer", "password": PASSWORDS["viewer"]}).encode(),
                                             headers={"Content-Type": "application/json"})
            with opener.open(request, timeout=60) as r:
                self.assertIn("; Secure", r.headers["Set-Cookie"])
        finally:
            if console:
                console.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
