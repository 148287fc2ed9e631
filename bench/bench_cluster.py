#!/usr/bin/env python3
"""Whole-comune throughput of the deployment: two tafserver nodes on PostgreSQL behind nginx
(TLS, keep-alive), beside one node on SQLite served directly and behind the same nginx, on the
demo archive; a few keep-alive clients for some seconds each, the median of a few rounds.
nginx's per-address rate limit is lifted for the run.

  bench/bench_cluster.py --tafserver build/server/tafserver [--clients 4] [--seconds 5] [--rounds 3]
"""
import argparse
import http.client
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "deploy"))
import deployment_test as deployment  # noqa: E402  (the deployment, started as the test does)
from service_bench import load, start_node  # noqa: E402


CODINGS = (("plain", {}), ("gzip", {"Accept-Encoding": "gzip"}))
SETUPS = ("1 node, SQLite, HTTP", "1 node, SQLite, nginx + TLS", "2 nodes, PostgreSQL, nginx + TLS")


def tls_connect(d):
    return lambda i: http.client.HTTPSConnection(
        "127.0.0.1", d.port, context=d.tls, timeout=30, source_address=(f"127.0.5.{i + 1}", 0))


def start_sqlite_node(tafserver, work):
    db = os.path.join(work, "demo.db")
    subprocess.run([tafserver, "seed", "--db", db], check=True, capture_output=True, timeout=600)
    return start_node(tafserver, db, "--max-connections-per-address", "1000")


def median(figures):
    return sorted(figures, key=lambda f: f[0])[len(figures) // 2]


def run(tafserver, source, work, path, clients, seconds, rounds):
    """All three set up side by side, then measured in turn, round after round (the machine's
    load drifts): the single SQLite node asked directly, the same node behind the cluster's nginx
    and TLS (what the proxy costs on its own), and the cluster. Each measure after a warm-up
    second: a node's worker opens its database connection on its first request."""
    node, port = start_sqlite_node(tafserver, work)
    proxy = deployment.Deployment(tafserver, source, os.path.join(work, "proxy"))
    two = deployment.Deployment(tafserver, source, os.path.join(work, "cluster"))
    os.makedirs(proxy.work)
    os.makedirs(two.work)
    proxy.node_ports = [port]
    try:
        proxy.start_nginx(rate_limited=False)
        two.start_database()
        two.start_node(1)
        two.start_node(2)
        two.start_nginx(rate_limited=False)
        connects = (lambda i: http.client.HTTPConnection("127.0.0.1", port, timeout=30),
                    tls_connect(proxy), tls_connect(two))
        figures = {(setup, coding): [] for setup in SETUPS for coding, _ in CODINGS}
        for _ in range(rounds):
            for setup, connect in zip(SETUPS, connects):
                for coding, headers in CODINGS:
                    load(connect, path, headers, clients, 1)
                    figures[setup, coding].append(load(connect, path, headers, clients, seconds))
        return {key: median(values) for key, values in figures.items()}
    finally:
        two.stop()
        proxy.stop()
        node.terminate()
        node.wait()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--tafserver", required=True)
    a.add_argument("--code", default="H501")
    a.add_argument("--clients", type=int, default=4)
    a.add_argument("--seconds", type=float, default=5)
    a.add_argument("--rounds", type=int, default=3)
    o = a.parse_args()
    tafserver = os.path.abspath(o.tafserver)
    path = deployment.query_path("Taf_Per_NComune", comune=o.code)
    work = tempfile.mkdtemp(prefix="tavix-bench-")
    os.chmod(work, 0o711)
    try:
        figures = run(tafserver, os.path.join(here, ".."), work, path, o.clients, o.seconds,
                      o.rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"Taf_Per_NComune {o.code}, {o.clients} clients keep-alive for {o.seconds:g} s, "
          f"median of {o.rounds} rounds, {os.cpu_count()} cores")
    print(f"{'':42}{'req/s':>10}{'p50 ms':>10}{'p99 ms':>10}")
    for coding, _ in CODINGS:
        for setup in SETUPS:
            rate, p50, p99 = figures[setup, coding]
            print(f"{setup + ', ' + coding:42}{rate:10.0f}{p50 * 1000:10.2f}{p99 * 1000:10.2f}")
        two, single, proxied = (figures[s, coding][0] for s in (SETUPS[2], SETUPS[0], SETUPS[1]))
        # Both through nginx, as either is deployed: what the second node and the shared
        # database cost. Against the node asked directly the ratio is TLS's and the proxy's
        # cost on the same two cores.
        print(f"ratio, {coding}: {two / proxied:.2f} of the single node behind the same nginx "
              f"(reference: at least 0.8); {two / single:.2f} of the node asked directly")


if __name__ == "__main__":
    main()
