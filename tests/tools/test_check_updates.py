"""Runs `corvelian-tool check-updates` against a feed served by Python's own
HTTP server on 127.0.0.1: the JSON it prints for a newer release, a
pre-release and a feed of nothing newer, and its exit codes when the feed
cannot be read or the arguments are wrong."""

import http.server
import json
import os
import subprocess
import threading
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]

ITEM = """<item><title>Corvelian {text}</title>
<description><![CDATA[<p>Notes of {text}</p>]]></description>
<cf:version>{build}</cf:version><cf:versionText>{text}</cf:versionText>{extra}
<enclosure url="https://example.org/corvelian-{build}.deb" length="10" type="application/x-deb"/></item>"""


def feed(*items):
    body = "".join(ITEM.format(build=b, text=t, extra=x) for b, t, x in items)
    return ('<?xml version="1.0"?><rss version="2.0" xmlns:cf="urn:corvelian:release-feed">'
            "<channel><title>Corvelian</title>" + body + "</channel></rss>").encode()


FILES = {
    "/feed.xml": feed(("5", "1.4", ""), ("7", "1.6 beta", "<cf:channel>beta</cf:channel>"), ("3", "1.2", "")),
    "/broken.xml": b"<rss><channel>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = FILES.get(self.path)
        self.send_response(200 if body else 404)
        self.send_header("Content-Length", str(len(body or b"")))
        self.end_headers()
        self.wfile.write(body or b"")

    def log_message(self, *args):
        pass


def run(*args):
    return subprocess.run([TOOL, "check-updates", *args], capture_output=True, text=True, timeout=120)


class CheckUpdates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def check(self, *args):
        result = run("--feed", self.base + "/feed.xml", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def test_a_newer_release_is_offered_with_its_notes_and_link(self):
        out = self.check("--current", "4")
        self.assertEqual(out["runningBuild"], "4")
        self.assertEqual((out["newestBuild"], out["newestVersion"]), ("5", "1.4"))
        self.assertTrue(out["updateOffered"])
        self.assertEqual(out["offered"]["versionText"], "1.4")
        self.assertEqual(out["offered"]["notes"], "<p>Notes of 1.4</p>")
        self.assertEqual(out["offered"]["download"], "https://example.org/corvelian-5.deb")
        self.assertFalse(out["offered"]["preRelease"])

    def test_pre_releases_only_with_betas(self):
        out = self.check("--current", "5", "--betas")
        self.assertEqual(out["offered"]["versionText"], "1.6 beta")
        self.assertTrue(out["offered"]["preRelease"])
        out = self.check("--current", "5")
        self.assertEqual(out["newestBuild"], "5")
        self.assertFalse(out["updateOffered"])
        self.assertIsNone(out["offered"])

    def test_the_running_build_by_default(self):
        out = self.check()
        self.assertTrue(out["runningVersion"])
        self.assertEqual(out["updateOffered"], int(out["runningBuild"]) < 5)

    def test_a_feed_that_cannot_be_read_exits_1_with_the_reason(self):
        cases = [
            ("/broken.xml", "it is not well-formed XML"),
            ("/missing.xml", "the server answered 404"),
        ]
        for path, reason in cases:
            with self.subTest(path):
                result = run("--feed", self.base + path)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertIn("The update feed could not be read: " + reason, result.stderr)
        result = run("--feed", "http://example.org/feed.xml")
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not an https:// address", result.stderr)

    def test_wrong_arguments_are_usage_errors(self):
        for args in ([], ["--feed"], ["--feed", self.base + "/feed.xml", "--current", "1.x"], ["--verbose"]):
            with self.subTest(args):
                self.assertEqual(run(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main()
