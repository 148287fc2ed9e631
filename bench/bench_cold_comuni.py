#!/usr/bin/env python3
"""Cold whole-comune answers on a national archive: every comune asked once (none is in the
answer cache yet), on each store given, as an old client asks (plain) and as today's does
(gzip), each on a freshly started node, with the latency percentiles side by side.

  bench/bench_cold_comuni.py --server build/server/tafserver \
      --store sqlite=national.db --store postgresql=postgresql://u:p@127.0.0.1/taf --root DIR
"""
import argparse
import http.client
import re
import subprocess
import time
import urllib.parse

QUERY = "/query.php?tipoquery=Taf_Per_NComune&comune={code}&user={user}&pwd={pwd}"


def start(server, db, root):
    proc = subprocess.Popen([server, "serve", "--db", db, "--root", root, "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(re.search(r":(\d+)/", proc.stdout.readline()).group(1))
    return proc, port


CODINGS = (("plain", {}), ("gzip", {"Accept-Encoding": "gzip"}))  # an old client; today's


def cold_latencies(server, db, root, codes, user, pwd, headers):
    proc, port = start(server, db, root)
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


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--server", required=True)
    a.add_argument("--store", action="append", required=True, help="NAME=DB")
    a.add_argument("--root", required=True)
    a.add_argument("--codes", required=True, help="file of cadastral codes, one a line")
    a.add_argument("--user", default="demo@tavix.it")
    a.add_argument("--pwd", default="demo")
    o = a.parse_args()
    user, pwd = urllib.parse.quote(o.user), urllib.parse.quote(o.pwd)
    codes = [line.strip() for line in open(o.codes) if line.strip()]
    print(f"Taf_Per_NComune, each of {len(codes)} comuni asked once (cold), one client")
    print(f"{'':20}{'p50 ms':>10}{'p90 ms':>10}{'p99 ms':>10}{'max ms':>10}")
    for store in o.store:
        name, db = store.split("=", 1)
        for coding, headers in CODINGS:
            lat = cold_latencies(o.server, db, o.root, codes, user, pwd, headers)
            pick = lambda q: lat[min(len(lat) - 1, int(len(lat) * q))] * 1000
            print(f"{name + ', ' + coding:20}{pick(0.5):10.2f}{pick(0.9):10.2f}{pick(0.99):10.2f}"
                  f"{lat[-1] * 1000:10.2f}")
    print("reference: p99 under 10 ms on PostgreSQL")


if __name__ == "__main__":
    main()
