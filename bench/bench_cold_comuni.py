#!/usr/bin/env python3
"""Cold whole-comune answers on a national archive: every comune asked once (none is in the
answer cache yet), on each store given, as an old client asks (plain) and as today's does
(gzip), each on a freshly started node, with the latency percentiles side by side. Each
figure is the median of several passes (a shared machine drifts from one minute to the next),
the p99's lowest and highest beside it; the stores take turns pass by pass, so a slow minute
falls on all of them.

  bench/bench_cold_comuni.py --server build/server/tafserver \
      --store sqlite=national.db --store postgresql=postgresql://u:p@127.0.0.1/taf --root DIR
"""
import argparse
import http.client
import statistics
import time
import urllib.parse

from service_bench import start_node

QUERY = "/query.php?tipoquery=Taf_Per_NComune&comune={code}&user={user}&pwd={pwd}"


CODINGS = (("plain", {}), ("gzip", {"Accept-Encoding": "gzip"}))  # an old client; today's


def cold_latencies(server, db, root, codes, user, pwd, headers):
    proc, port = start_node(server, db, "--root", root)
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        latencies = []
        for code in codes:
            t = time.perf_counter()
            conn.request("GET", QUERY.format(code=code, user=user, pwd=pwd), headers=headers)
            conn.getresponse().read()
            latencies.append(time.perf_counter() - t)
    finally:
        proc.terminate()
        proc.wait()
    latencies.sort()
    return latencies


def percentiles(lat):
    pick = lambda q: lat[min(len(lat) - 1, int(len(lat) * q))] * 1000
    return pick(0.5), pick(0.9), pick(0.99), lat[-1] * 1000


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--server", required=True)
    a.add_argument("--store", action="append", required=True, help="NAME=DB")
    a.add_argument("--root", required=True)
    a.add_argument("--codes", required=True, help="file of cadastral codes, one a line")
    a.add_argument("--passes", type=int, default=3)
    a.add_argument("--user", default="demo@tavix.it")
    a.add_argument("--pwd", default="demo")
    o = a.parse_args()
    user, pwd = urllib.parse.quote(o.user), urllib.parse.quote(o.pwd)
    codes = [line.strip() for line in open(o.codes) if line.strip()]
    runs = [(store.split("=", 1), coding, headers) for store in o.store
            for coding, headers in CODINGS]
    figures = {}
    for _ in range(o.passes):
        for (name, db), coding, headers in runs:
            lat = cold_latencies(o.server, db, o.root, codes, user, pwd, headers)
            figures.setdefault((name, coding), []).append(percentiles(lat))
    print(f"Taf_Per_NComune, each of {len(codes)} comuni asked once (cold), one client; "
          f"medians of {o.passes} passes")
    print(f"{'':20}{'p50 ms':>10}{'p90 ms':>10}{'p99 ms':>10}{'max ms':>10}{'p99 range':>16}")
    for (name, _), coding, _ in runs:
        passes = figures[(name, coding)]
        median = [statistics.median(p[i] for p in passes) for i in range(4)]
        p99s = [p[2] for p in passes]
        print(f"{name + ', ' + coding:20}" + "".join(f"{v:10.2f}" for v in median) +
              f"{min(p99s):8.2f}-{max(p99s):.2f}")
    print("reference: p99 under 10 ms on PostgreSQL")


if __name__ == "__main__":
    main()
