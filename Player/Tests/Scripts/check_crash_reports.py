#!/usr/bin/env python3
"""Checks the crash reports the loopback test server received from CrashReportRun (the port is in
the file given as the only argument): the last three posts to /collect/crash/p-1 are JSON with
the members in their order, two first reports with "counter" 1 (the repeated fault and a long one
cut to whole characters) and one flushed report of the repeated fault with "counter" 3; no error
or warning was reported."""
import json
import sys
import urllib.request

ORDER = ["project_id", "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid", "message",
         "stack_trace", "version", "build_guid", "os", "cpu", "gfx", "counter"]


def fail(text):
    print("error: " + text)
    sys.exit(1)


def main():
    port = open(sys.argv[1]).read().strip()
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    records = json.loads(opener.open("http://127.0.0.1:%s/collected/crash/p-1" % port).read().decode())
    if len(records) < 3:
        fail("the server holds %d crash reports, not 3" % len(records))
    reports = []
    for record in records[-3:]:
        if record["method"] != "POST" or record["headers"].get("content-type") != "application/json":
            fail("not a JSON post: %s" % record)
        body = json.loads(record["body"])
        if list(body.keys()) != ORDER:
            fail("members out of order: %s" % list(body.keys()))
        if body["project_id"] != "p-1" or body["sdk_ver"] != "t2017.2.0b11" or body["platformid"] != 13:
            fail("unexpected identity: %s" % body)
        reports.append(body)
    for body in reports:
        if "not reported" in body["message"] or "warning" in body["message"]:
            fail("an error or a warning was reported: %s" % body["message"])
    same = [b for b in reports if "the same fault" in b["message"]]
    long = [b for b in reports if "\u00e9" in b["message"]]
    if sorted(b["counter"] for b in same) != [1, 3] or len(long) != 1 or long[0]["counter"] != 1:
        fail("unexpected counters: %s" % [(b["message"][:40], b["counter"]) for b in reports])
    message = long[0]["message"]
    if "\ufffd" in message or len(message.encode("utf-8")) > 255:
        fail("the long message is not cut to whole characters within 255 bytes: %d bytes" % len(message.encode("utf-8")))
    print("crash reports: 3 posts, counters 1, 1 and 3, a long message of %d bytes" % len(message.encode("utf-8")))


if __name__ == "__main__":
    main()
