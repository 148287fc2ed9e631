#!/usr/bin/env python3
"""Whole-comune query against tafserver: latency of one request and throughput of a few
keep-alive clients, for this build beside a reference build (e.g. main's), on the same archive.

  bench/bench_service.py --db demo.db --root demo-files \
      --server build/server/tafserver --reference /path/to/other/tafserver

This build is measured twice: as an old client asks (no compression) and asking for gzip.
"""
import argparse
import http.client
import shutil
import statistics
import tempfile
import time
import urllib.parse

from service_bench import load, start_node

QUERY = ("/query.php?tipoquery=Taf_Per_NComune&comune={code}&user={user}&pwd={pwd}"
         "&filename=./taf/taf_lazio.csv")


def one(port, path, headers):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    t = time.perf_counter()
    c.request("GET", path, headers=headers)
    body = c.getresponse().read()
    c.close()
    return time.perf_counter() - t, len(body)


def measure(server, db, root, path, headers, clients, seconds):
    work = tempfile.mkdtemp()
    copy = f"{work}/bench.db"
    shutil.copy(db, copy)
    proc, port = start_node(server, copy, "--root", root)
    try:
        cold, size = one(port, path, headers)
        warm = statistics.median(one(port, path, headers)[0] for _ in range(20))
        rate, p50, p99 = load(lambda i: http.client.HTTPConnection("127.0.0.1", port, timeout=30),
                              path, headers, clients, seconds)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(work)
    return cold, warm, size, rate, p50, p99


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--db", required=True)
    a.add_argument("--root", required=True)
    a.add_argument("--server", required=True)
    a.add_argument("--reference", required=True)
    a.add_argument("--code", default="H501")
    a.add_argument("--user", default="demo@tavix.it")
    a.add_argument("--pwd", default="demo")
    a.add_argument("--clients", type=int, default=4)
    a.add_argument("--seconds", type=float, default=5)
    o = a.parse_args()
    path = QUERY.format(code=o.code, user=urllib.parse.quote(o.user), pwd=urllib.parse.quote(o.pwd))
    print(f"Taf_Per_NComune {o.code}, {o.clients} clients keep-alive for {o.seconds:g} s")
    print(f"{'':12}{'first ms':>10}{'warm ms':>10}{'bytes':>10}{'req/s':>10}{'p50 ms':>10}{'p99 ms':>10}")
    plain, gzip = {}, {"Accept-Encoding": "gzip"}
    for name, server, headers in (("this build", o.server, plain), ("  gzip", o.server, gzip),
                                  ("reference", o.reference, plain)):
        cold, warm, size, rate, p50, p99 = measure(server, o.db, o.root, path, headers, o.clients,
                                                   o.seconds)
        print(f"{name:12}{cold * 1000:10.1f}{warm * 1000:10.2f}{size:10d}{rate:10.0f}"
              f"{p50 * 1000:10.2f}{p99 * 1000:10.2f}")


if __name__ == "__main__":
    main()
