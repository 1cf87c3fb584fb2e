#!/usr/bin/env python3
"""Checks that the loopback test server (the port is in the file given as the only argument)
served no request before this check's own."""
import sys
import urllib.request

port = open(sys.argv[1]).read().strip()
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
lines = [line for line in opener.open("http://127.0.0.1:%s/requests" % port).read().decode().splitlines()
         if line and not line.startswith("GET /requests")]
if lines:
    print("error: the game made requests: %s" % lines)
    sys.exit(1)
print("no requests")
