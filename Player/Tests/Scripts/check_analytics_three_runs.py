#!/usr/bin/env python3
"""Checks what the loopback test server received from AnalyticsThreeRunsRun's three runs (the port
is in the file given as the only argument): every configuration request is a JSON post accepting
anything whose "common" member names the platform, and the session events arrived in the order
of the runs: appStart, appInstall, deviceInfo; appStart again without either; then appStart,
appUpdate carrying only "app_ver", and deviceInfo (these two in either order)."""
import json
import sys

from collected_records import collected, events, fail


def main():
    port = open(sys.argv[1]).read().strip()
    config = collected(port, "three/config")
    if len(config) != 3:
        fail("%d configuration requests, not one per run" % len(config))
    for request in config:
        headers = request["headers"]
        if request["method"] != "POST" or headers.get("accept") != "*/*" or headers.get("content-type") != "application/json":
            fail("configuration request %s %s" % (request["method"], headers))
        common = json.loads(request["body"]).get("common", {})
        if common.get("platform") != "LinuxPlayer" or common.get("platformid") != 13 or common.get("sdk_ver") != "t2017.2.0b11":
            fail("configuration request's common member: %s" % common)
    wanted = {"appStart", "appInstall", "appUpdate", "deviceInfo"}
    sequence = []
    for event in events(collected(port, "three/events")):
        if not isinstance(event, dict):
            continue
        name = str(event.get("type", "")).rsplit(".v", 1)[0]
        if name in wanted:
            sequence.append((name, event.get("msg", {})))
    names = [name for name, _ in sequence]
    expected = ["appStart", "appInstall", "deviceInfo", "appStart", "appStart", "appUpdate", "deviceInfo"]
    # The third run's appUpdate and deviceInfo may be stored as two records, and stored records
    # are sent in the order the file system lists their folders: either may arrive first.
    third_run_swapped = expected[:5] + ["deviceInfo", "appUpdate"]
    if names != expected and names != third_run_swapped:
        fail("session events in the order %s, not %s" % (names, expected))
    update = sequence[names.index("appUpdate", 5)][1]
    if sorted(update.keys()) != ["app_ver", "ts"]:
        fail("appUpdate carries %s, not only app_ver" % sorted(update.keys()))
    print("analytics runs: configuration requests and session events as expected")


if __name__ == "__main__":
    main()
