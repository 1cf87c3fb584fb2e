#!/usr/bin/env python3
"""Checks what the loopback test server received from AnalyticsUploadRun's two runs (the port is in
the file given as the only argument): the configuration was asked for as JSON, and among the
event batches posted to /collect/analytics/events each of the five custom events of run 1 is
there exactly once. Delivery is at least once: when run 1's stop posts its session record and the
run ends before the answer, the record stays on disk and run 2 sends it again. A re-sent block
carries the same "data_block_id" (the hash of the same body), which is what lets the receiving
service keep it once; the check keeps one batch per block id as that service does, so a block
sent again under another id, or an event in two blocks, fails it."""
import sys

from collected_records import collected, events, fail


def unique_blocks(batches):
    """One batch per data_block_id, the first that arrived; batches without the header all count."""
    seen = set()
    for batch in batches:
        block = batch["headers"].get("data_block_id")
        if block is not None:
            if block in seen:
                continue
            seen.add(block)
        yield batch


def main():
    port = open(sys.argv[1]).read().strip()
    config = collected(port, "analytics/config")
    if not config or config[0]["headers"].get("content-type") != "application/json":
        fail("no JSON configuration request: %s" % config)
    names = []
    batches = collected(port, "analytics/events")
    blocks = list(unique_blocks(batches))
    for event in events(blocks):
        if isinstance(event, dict):
            message = event.get("msg", event)
            if event.get("type", "").startswith("custom") and str(message.get("name", "")).startswith("upload-event-"):
                names.append(message["name"])
    wanted = ["upload-event-%d" % i for i in range(1, 6)]
    counts = [names.count(name) for name in wanted]
    if counts != [1] * len(wanted) or len(names) != len(wanted):
        fail("the custom events kept by block id were %s, not each of %s once" % (sorted(names), wanted))
    print("analytics upload: the five events arrived once, in %d batches (%d posts)" % (len(blocks), len(batches)))


if __name__ == "__main__":
    main()
