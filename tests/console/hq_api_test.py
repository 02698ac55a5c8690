"""The head office's dashboard's JSON API through HTTP, against a running chain: a broker, two
stores' agents over simulated scales, the job registry, and the sales database (SQLite, then
PostgreSQL).

usage: hq_api_test.py KALTO HQ_FIXTURE
"""
import datetime
import json
import os
import subprocess
import sys
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_fixture import Client, PASSWORDS, wait_until  # noqa: E402
from hq_chain import HqChain  # noqa: E402

KALTO, FIXTURE = sys.argv[1], sys.argv[2]
RAW = {"Content-Type": "application/octet-stream"}


def stores_by_id(client):
    status, stores, _ = client.call("GET", "/api/stores")
    assert status == 200, stores
    return {s["store"]: s for s in stores}


def scale_of(store, name):
    return next(s for s in store["scales"] if s["name"] == name)


class Dashboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hq = HqChain(KALTO, FIXTURE, 1)

    @classmethod
    def tearDownClass(cls):
        assert cls.hq.close() == (0, 0)

    def client(self, role="manager"):
        c = Client(self.hq.url)
        self.assertEqual(c.login(role)[0], 200)
        return c

    def push(self, c, query, body=b"", expect=202):
        status, answer, _ = c.call("POST", "/api/jobs?" + query, raw=body, headers=RAW)
        self.assertEqual(status, expect, answer)
        return answer

    def wait_states(self, c, job, wanted, timeout=120):
        """The job once every store named in `wanted` is in its state there."""
        def reached():
            status, view, _ = c.call("GET", "/api/jobs/" + job)
            self.assertEqual(status, 200, view)
            states = {s["store"]: s["state"] for s in view["stores"]}
            return view if all(states.get(k) == v for k, v in wanted.items()) else None
        return wait_until(reached, "job %s to reach %s" % (job, wanted), timeout, 0.3)

    def test_doors_login_roles_csrf_and_origin(self):
        anonymous = Client(self.hq.url)
        for method, path in (("GET", "/api/stores"), ("GET", "/api/jobs"), ("GET", "/api/sales"), ("POST", "/api/drift")):
            with self.subTest(path=path):
                self.assertEqual(anonymous.call(method, path, body={})[0], 401)
        self.assertEqual(anonymous.login("manager", "not-the-password")[0], 401)
        status, body, headers = anonymous.login("manager")
        self.assertEqual(status, 200)
        self.assertIn("HttpOnly", headers["Set-Cookie"])
        self.assertIn("SameSite=Strict", headers["Set-Cookie"])
        jobs_before = anonymous.call("GET", "/api/jobs")[1]
        # A change without the token, or from another site, is refused and publishes nothing.
        self.assertEqual(anonymous.call("POST", "/api/jobs?kind=ping", raw=b"", headers=RAW, csrf=False)[0], 403)
        self.assertEqual(anonymous.call("POST", "/api/jobs?kind=ping", raw=b"", headers=dict(RAW, Origin="http://evil.example"))[0], 403)
        viewer = self.client("viewer")
        self.assertEqual(viewer.call("POST", "/api/jobs?kind=ping", raw=b"", headers=RAW)[0], 403)
        self.assertEqual(viewer.call("POST", "/api/drift", {"stores": "S001"})[0], 403)
        self.assertEqual(viewer.call("GET", "/api/jobs")[0], 200)
        self.assertEqual(anonymous.call("GET", "/api/jobs")[1], jobs_before)
        _, audit, _ = anonymous.call("GET", "/api/audit")
        self.assertTrue(any(e["detail"] == "refused: no valid CSRF token" for e in audit), audit[:5])

    def test_a_stores_failed_scale_shows_with_the_agents_reason(self):
        stores = stores_by_id(self.client("viewer"))
        self.assertEqual(list(stores)[:2], ["S001", "S002"])
        self.assertTrue(stores["S001"]["online"] and stores["S002"]["online"])
        self.assertEqual([scale_of(stores["S001"], n)["state"] for n in ("scale1", "scale2")], ["answering", "answering"])
        failed = scale_of(stores["S002"], "scale2")
        self.assertEqual(failed["state"], "failed")
        self.assertIn("no answer", failed["reason"])
        self.assertEqual(stores["S002"]["failedScales"], 1)
        self.assertEqual(stores["S001"]["failedScales"], 0)

    def test_push_checks_name_every_fault_with_line_and_column_and_publish_nothing(self):
        c = self.client()
        before = len(c.call("GET", "/api/jobs")[1])
        bad = b'{"LFCode": 1001, "Name": "Apples", "UnitPrice": 2.49}\n{"LFCode": 1002, "Name": "Pears", "UnitPrice": "x"}\n' \
              b'{"LFCode": 1003, "Name": "Cheese", "UnitPrice": 1.5, "Deptment": 5000}\n'
        answer = self.push(c, "kind=items&name=../../secret/prices.jsonl", bad, 422)
        problems = answer["problems"]
        self.assertTrue(problems[0].startswith("prices.jsonl line 2 column "), problems)
        self.assertIn("(UnitPrice): not a number", problems[0])
        self.assertTrue(any(p.startswith("prices.jsonl line 3 column ") and "(Deptment)" in p for p in problems), problems)
        self.assertFalse(any("/" in p for p in problems), problems)  # neither the folder given nor the upload's own
        for query, body, status in (("kind=items&name=prices.csv", b"LFCode,Name,UnitPrice\n1,a,x\n", 422),
                                    ("kind=items&name=prices.txt", b"[]", 422), ("kind=cancel", b"", 400),
                                    ("kind=items&name=prices.json", b"[{\"LFCode\": 1001", 422),
                                    ("kind=erase", b"", 400), ("kind=ping&stores=S001,../x", b"", 400),
                                    ("kind=ping&stores=S999", b"", 422), ("kind=ping&canary=x", b"", 400),
                                    ("kind=ping", b"[1]", 400)):
            with self.subTest(query=query):
                self.push(c, query, body, status)
        # Over the upload limit: refused before any check.
        self.assertEqual(c.call("POST", "/api/jobs?kind=items&name=big.json", raw=b" " * (9 << 20), headers=RAW)[0], 413)
        self.assertEqual(len(c.call("GET", "/api/jobs")[1]), before)

    def test_job_states_per_store_then_drift_and_departments(self):
        c = self.client()
        item = self.hq.chain["firstItem"]
        records = json.dumps([{"LFCode": item, "Name": "Apples <b>", "UnitPrice": 2.49, "Deptment": 3}]).encode()
        job = self.push(c, "kind=items&name=prices.json", records)["id"]
        view = self.wait_states(c, job, {"S001": "done", "S002": "failed"})
        stores = {s["store"]: s for s in view["stores"]}
        self.assertEqual([(r["scale"], r["ok"], r["count"]) for r in stores["S001"]["results"]], [("scale1", True, 1), ("scale2", True, 1)])
        self.assertTrue(stores["S002"]["reason"].startswith("scale2: "), stores["S002"])
        self.assertIn("no answer", stores["S002"]["reason"])
        self.assertEqual({r["scale"]: r["ok"] for r in stores["S002"]["results"]}, {"scale1": True, "scale2": False})
        self.assertEqual(view["operator"], "manager")
        self.assertEqual(view["records"], 1)
        summary = next(j for j in c.call("GET", "/api/jobs")[1] if j["id"] == job)
        self.assertEqual(summary["states"], {"done": 1, "failed": 1})
        # The sales of the pushed item carry its department from the store's last items job.
        sales = c.call("GET", "/api/sales?store=S001")[1]["sales"]
        self.assertEqual({s.get("Deptment") for s in sales if s["LFCode"] == item}, {3})
        self.assertEqual({s.get("Deptment") for s in sales if s["LFCode"] != item}, {None})
        # Drift: S001's first scale has the item at another price now, its second holds the list;
        # S002 finished no items job, so it has none to hold (its scale answers again for the
        # read-back, and is silenced after).
        changed = os.path.join(self.hq.folder, "changed-at-the-scale.json")
        with open(changed, "w") as f:
            json.dump([{"LFCode": item, "Name": "Apples <b>", "UnitPrice": 259, "Deptment": 3}], f)  # price steps
        self.hq.command("load S001 scale1 " + changed)
        self.hq.command("wake S002 scale2")
        status, drift, _ = c.call("POST", "/api/drift", {"stores": "S001,S002", "waitSeconds": 90})
        self.hq.command("silence S002 scale2")
        self.assertEqual(status, 200, drift)
        lines = drift["lines"]
        self.assertTrue(lines[0].startswith("STORE"), lines)
        rows = {tuple(l.split()[:2]): " ".join(l.split()[2:4]) for l in lines[1:] if not l.startswith("    ")}
        self.assertEqual({k: v for k, v in rows.items() if k[0] == "S001"},
                         {("S001", "scale1"): "drift 1", ("S001", "scale2"): "in step"}, lines)
        self.assertIn("    item %d: UnitPrice is 2.59 on the scale, 2.49 in the file" % item, lines)
        self.assertEqual({k: v for k, v in rows.items() if k[0] == "S002"},
                         {("S002", "scale1"): "no list", ("S002", "scale2"): "no list"}, lines)
        self.assertEqual(drift["drifting"], 3)
        self.assertEqual(c.call("POST", "/api/drift", {"stores": "S001", "waitSeconds": 0})[0], 400)

    def test_scheduled_jobs_cancel_and_the_abort_threshold(self):
        c = self.client()
        due = (datetime.datetime.now() + datetime.timedelta(days=2)).strftime("%Y-%m-%d %H:%M")  # each store's clock: ours
        job = self.push(c, "kind=ping&notBefore=" + urllib.parse.quote(due))["id"]
        # Due far ahead: held at the head office, so both can be cancelled; nothing twice.
        _, view, _ = c.call("GET", "/api/jobs/" + job)
        self.assertEqual([(s["store"], s["state"]) for s in view["stores"]], [("S001", "scheduled"), ("S002", "scheduled")])
        status, cancel, _ = c.call("POST", "/api/jobs/%s/cancel" % job)
        self.assertEqual((status, cancel["cancelled"]), (200, 2), cancel)
        self.assertEqual({s["state"] for s in c.call("GET", "/api/jobs/" + job)[1]["stores"]}, {"cancelled"})
        again = c.call("POST", "/api/jobs/%s/cancel" % job)[1]
        self.assertEqual(again["cancelled"], 0)
        self.assertEqual(again["notes"], ["S001: not cancelled: cancelled already", "S002: not cancelled: cancelled already"])
        self.assertEqual(again["notCancelled"], 0)
        self.assertEqual(c.call("POST", "/api/jobs/J-none/cancel")[0], 404)
        self.assertEqual(self.client("viewer").call("POST", "/api/jobs/%s/cancel" % job)[0], 403)
        # A rollout: one canary store first, the other waits; one failure stops it.
        job = self.push(c, "kind=ping&canary=1&abortAfter=0")["id"]
        _, view, _ = c.call("GET", "/api/jobs/" + job)
        self.assertEqual(view["abortAfter"], 0)
        self.assertEqual([(s["store"], s["wave"]) for s in view["stores"]], [("S001", 0), ("S002", 1)])
        self.assertEqual(view["stores"][1]["state"], "waiting")
        self.wait_states(c, job, {"S001": "done", "S002": "waiting"})
        # The canary done: a dispatch sends the next wave, which S002's silent scale fails.
        self.assertEqual(c.call("POST", "/api/dispatch")[1], {"published": 1})
        self.wait_states(c, job, {"S001": "done", "S002": "failed"})
        # A canary that fails stops the rollout at the next dispatch: the rest is cancelled.
        job = self.push(c, "kind=ping&stores=S002,S001&canary=1&abortAfter=0")["id"]
        self.wait_states(c, job, {"S002": "failed", "S001": "waiting"})
        self.assertEqual(c.call("POST", "/api/dispatch")[1], {"published": 0})
        view = self.wait_states(c, job, {"S002": "failed", "S001": "cancelled"})
        self.assertEqual({s["store"]: s["reason"] for s in view["stores"]}["S001"], "rollout stopped: 1 stores failed (more than 0)")
        self.assertEqual(self.client("viewer").call("POST", "/api/dispatch")[0], 403)
        # The head office's audit log has the operator's pushes and the stopped rollout.
        status, audit, _ = c.call("GET", "/api/hq-audit?limit=50")
        self.assertEqual(status, 200, audit)
        mine = [a for a in audit if a["job"] == job]
        self.assertEqual([a["action"] for a in mine][-1], "push")
        self.assertEqual(mine[-1]["operator"], "manager")
        self.assertIn("stop", [a["action"] for a in mine])
        self.assertEqual(self.client("viewer").call("GET", "/api/hq-audit")[0], 403)

    def test_sales_across_stores_by_range_store_and_scale_and_csv(self):
        c = self.client("viewer")
        status, body, _ = c.call("GET", "/api/sales")
        self.assertEqual(status, 200)
        sales = body["sales"]
        self.assertEqual(len(sales), self.hq.chain["sales"])
        self.assertFalse(body["more"])
        self.assertEqual(list(sales[0])[:4], ["Store", "Scale", "Batch", "LFCode"])
        per = {}
        for s in sales:
            per[(s["Store"], s["Scale"])] = per.get((s["Store"], s["Scale"]), 0) + 1
        self.assertEqual(per, {("S001", "scale1"): 3, ("S001", "scale2"): 2, ("S002", "scale1"): 4})
        for query, count in (("store=S001", 5), ("store=S002", 4), ("store=S001&scale=scale2", 2), ("scale=scale1", 7),
                             ("from=2024-01-01&to=2024-01-01", 9), ("from=2024-01-02", 0), ("to=2023-12-31", 0)):
            with self.subTest(query=query):
                self.assertEqual(len(c.call("GET", "/api/sales?" + query)[1]["sales"]), count)
        for query in ("from=1.1.2024", "store=S001'%20OR%201%3D1", "scale=../x", "to=2024-13"):
            with self.subTest(query=query):
                status, body, _ = c.call("GET", "/api/sales?" + query)
                self.assertEqual(status, 400, body)
        csv = c.opener.open(self.hq.url + "/api/sales/export?form=csv&store=S002").read().decode().splitlines()
        self.assertTrue(csv[0].startswith("Store,Scale,Batch,LFCode,Name,SaleTime,"), csv[0])
        self.assertEqual(len(csv), 5)
        self.assertTrue(all(line.startswith("S002,scale1,") for line in csv[1:]), csv)
        self.assertEqual(c.call("GET", "/api/sales/export?form=xlsx")[0], 400)

    def test_pages_come_from_the_binary_with_their_safety_headers(self):
        with urllib.request.urlopen(self.hq.url + "/", timeout=30) as r:
            page = r.read().decode()
            self.assertIn("<title>kalto head office</title>", page)
            self.assertIn("default-src 'self'", r.headers["Content-Security-Policy"])
            self.assertEqual(r.headers["X-Frame-Options"], "DENY")
        for path in ("/assets/../hq.html", "/assets/hq_stores.js%00.html", "/assets/nothing.js"):
            with self.subTest(path=path):
                status = Client(self.hq.url).call("GET", path)[0]
                self.assertEqual(status, 404)

    def test_beyond_loopback_only_with_tls(self):
        r = subprocess.run([KALTO, "hq", "serve", "--config", self.hq.chain["config"], "--data", self.hq.data,
                            "--listen", "0.0.0.0:0"], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("0.0.0.0 is beyond this computer: give --tls-cert and --tls-key", r.stderr)
        r = subprocess.run([KALTO, "hq", "serve", "--data", self.hq.data], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("give --config FILE", r.stderr)

    def test_zz_an_offline_store_shows_since_when_and_a_queued_job_waits_for_it(self):
        c = self.client()
        self.hq.command("stop-agent S002")
        wait_until(lambda: not stores_by_id(c)["S002"]["online"], "S002 to be offline", 60, 0.3)
        since = stores_by_id(c)["S002"]["offlineSince"]
        self.assertRegex(since, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        job = self.push(c, "kind=ping&stores=S002")["id"]
        view = c.call("GET", "/api/jobs/" + job)[1]
        self.assertEqual(view["stores"][0]["state"], "queued")
        self.assertEqual(view["stores"][0]["offlineSince"], since)
        # At the broker for an offline store: a signed cancel follows it there, unanswered for now.
        status, cancel, _ = c.call("POST", "/api/jobs/%s/cancel?wait=1" % job)
        self.assertEqual(status, 200, cancel)
        self.assertEqual((cancel["cancelled"], cancel["notCancelled"]), (0, 1))
        self.assertTrue(cancel["notes"][0].startswith("S002: cancel J"), cancel)
        self.assertIn("no answer within 1 s", cancel["notes"][0])
        # Back online, the store takes the job and the cancel from its session at the broker:
        # whichever it reads first decides (the ping fails on its silent scale, or is dropped).
        self.hq.command("start-agent S002")
        view = wait_until(lambda: (lambda v: v if v["stores"][0]["state"] in ("failed", "cancelled") else None)(
            c.call("GET", "/api/jobs/" + job)[1]), "the store to end the job", 120, 0.3)
        self.assertEqual(view["stores"][0]["offlineSince"], "")


class DashboardOnPostgres(unittest.TestCase):
    def test_sales_and_stores_from_postgresql(self):
        hq = HqChain(KALTO, FIXTURE, 2, "postgresql")
        try:
            self.assertTrue(hq.chain["database"].startswith("postgresql://"))
            c = Client(hq.url)
            self.assertEqual(c.login("viewer")[0], 200)
            sales = c.call("GET", "/api/sales?store=S001")[1]["sales"]
            self.assertEqual(len(sales), 5)
            self.assertEqual({s["Store"] for s in sales}, {"S001"})
            self.assertEqual(len(c.call("GET", "/api/sales?from=2024-01-01&to=2024-01-01")[1]["sales"]), 9)
            csv = c.opener.open(hq.url + "/api/sales/export?form=csv").read().decode().splitlines()
            self.assertEqual(len(csv), 10)
            self.assertEqual(scale_of(stores_by_id(c)["S002"], "scale2")["state"], "failed")
        finally:
            self.assertEqual(hq.close(), (0, 0))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
