"""What the loopback test server (tools/webtest/server.py) recorded, for the analytics checkers:
its /collected/<name> records and the JSON events of the batch bodies among them."""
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
