#!/usr/bin/env python3
"""Checks what the loopback test server received from AnalyticsUploadRun's two runs (the port is in
the file given as the only argument): the configuration was asked for as JSON, and among the
event batches posted to /collect/analytics/events each of the five custom events of run 1 is
there. Delivery is at least once: when run 1's stop posts its session record and the run ends
before the answer, the record stays on disk and run 2 sends it again, so an event may arrive
twice, never more."""
import json
import sys
import urllib.request


def fail(text):
    print("error: " + text)
    sys.exit(1)


def collected(port, name):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    return json.loads(opener.open("http://127.0.0.1:%s/collected/%s" % (port, name)).read().decode())


def events(batches):
    """Every JSON object of the batch bodies, whether a body is one array or one object a line."""
    for batch in batches:
        body = batch["body"]
        try:
            parsed = json.loads(body)
            yield from parsed if isinstance(parsed, list) else [parsed]
            continue
        except ValueError:
            pass
        for line in body.splitlines():
            line = line.strip().rstrip(",")
            if line.startswith("{"):
                yield json.loads(line)


def main():
    port = open(sys.argv[1]).read().strip()
    config = collected(port, "analytics/config")
    if not config or config[0]["headers"].get("content-type") != "application/json":
        fail("no JSON configuration request: %s" % config)
    names = []
    for event in events(collected(port, "analytics/events")):
        if isinstance(event, dict):
            message = event.get("msg", event)
            if event.get("type", "").startswith("custom") and str(message.get("name", "")).startswith("upload-event-"):
                names.append(message["name"])
    wanted = ["upload-event-%d" % i for i in range(1, 6)]
    counts = [names.count(name) for name in wanted]
    if sorted(set(names)) != wanted or min(counts) < 1 or max(counts) > 2 or len(set(counts)) != 1:
        fail("the custom events received were %s, not each of %s once (or, sent again by run 2, twice)" % (sorted(names), wanted))
    print("analytics upload: the five events arrived, each %s" % ("once" if counts[0] == 1 else "twice"))


if __name__ == "__main__":
    main()
