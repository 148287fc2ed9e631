#!/usr/bin/env python3
"""Whole-comune throughput of the deployment: two tafserver nodes on PostgreSQL behind nginx
(TLS, keep-alive), beside one node on SQLite served directly and behind the same nginx, on the
demo archive; a few keep-alive clients for some seconds each. nginx's per-address rate limit is
lifted for the run.

  bench/bench_cluster.py --tafserver build/server/tafserver [--clients 4] [--seconds 5]
"""
import argparse
import http.client
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "deploy"))
import deployment_test as deployment  # noqa: E402  (the deployment, started as the test does)


def load(connect, path, clients, seconds, headers):
    counts, latencies, lock = [0] * clients, [], threading.Lock()
    stop = time.perf_counter() + seconds

    def run(i):
        conn, mine = connect(i), []
        while time.perf_counter() < stop:
            t = time.perf_counter()
            conn.request("GET", path, headers=headers)
            res = conn.getresponse()
            res.read()
            if res.status != 200:
                raise RuntimeError(f"stato {res.status}")
            mine.append(time.perf_counter() - t)
            counts[i] += 1
        with lock:
            latencies.extend(mine)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    latencies.sort()
    return sum(counts) / seconds, latencies[len(latencies) // 2], latencies[int(len(latencies) * 0.99)]


CODINGS = (("plain", {}), ("gzip", {"Accept-Encoding": "gzip"}))


def measure(connect, path, clients, seconds):
    """Each coding after a warm-up second: a node's worker opens its database connection on its
    first request, which is not what a running service pays."""
    figures = {}
    for name, headers in CODINGS:
        load(connect, path, clients, 1, headers)
        figures[name] = load(connect, path, clients, seconds, headers)
    return figures


def tls_connect(d):
    return lambda i: http.client.HTTPSConnection(
        "127.0.0.1", d.port, context=d.tls, timeout=30, source_address=(f"127.0.5.{i + 1}", 0))


def single_sqlite_node(tafserver, source, work, path, clients, seconds):
    """The one node, asked directly and then through the same nginx and TLS as the cluster: the
    second is what the proxy costs on its own."""
    db = os.path.join(work, "demo.db")
    subprocess.run([tafserver, "seed", "--db", db], check=True, capture_output=True, timeout=600)
    proc = subprocess.Popen([tafserver, "serve", "--db", db, "--port", "0",
                             "--max-connections-per-address", "1000"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(proc.stdout.readline().rsplit(":", 1)[1].strip(" /\n"))
    os.makedirs(os.path.join(work, "proxy"))
    d = deployment.Deployment(tafserver, source, os.path.join(work, "proxy"))
    d.node_ports = [port]
    try:
        direct = measure(lambda i: http.client.HTTPConnection("127.0.0.1", port, timeout=30), path,
                         clients, seconds)
        d.start_nginx(rate_limited=False)
        return direct, measure(tls_connect(d), path, clients, seconds)
    finally:
        d.stop()
        proc.terminate()
        proc.wait()


def cluster(tafserver, source, work, path, clients, seconds):
    d = deployment.Deployment(tafserver, source, work)
    try:
        d.start_database()
        d.start_node(1)
        d.start_node(2)
        d.start_nginx(rate_limited=False)
        return measure(tls_connect(d), path, clients, seconds)
    finally:
        d.stop()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--tafserver", required=True)
    a.add_argument("--code", default="H501")
    a.add_argument("--clients", type=int, default=4)
    a.add_argument("--seconds", type=float, default=5)
    o = a.parse_args()
    tafserver = os.path.abspath(o.tafserver)
    path = deployment.query_path("Taf_Per_NComune", comune=o.code)
    work = tempfile.mkdtemp(prefix="tavix-bench-")
    os.chmod(work, 0o711)
    try:
        single, proxied = single_sqlite_node(tafserver, os.path.join(here, ".."), work, path,
                                             o.clients, o.seconds)
        os.makedirs(os.path.join(work, "cluster"))
        two = cluster(tafserver, os.path.join(here, ".."), os.path.join(work, "cluster"), path,
                      o.clients, o.seconds)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"Taf_Per_NComune {o.code}, {o.clients} clients keep-alive for {o.seconds:g} s, "
          f"{os.cpu_count()} cores")
    print(f"{'':42}{'req/s':>10}{'p50 ms':>10}{'p99 ms':>10}")
    for coding, _ in CODINGS:
        for name, figures in (("1 node, SQLite, HTTP", single),
                              ("1 node, SQLite, nginx + TLS", proxied),
                              ("2 nodes, PostgreSQL, nginx + TLS", two)):
            rate, p50, p99 = figures[coding]
            print(f"{name + ', ' + coding:42}{rate:10.0f}{p50 * 1000:10.2f}{p99 * 1000:10.2f}")
        print(f"ratio, {coding}: {two[coding][0] / single[coding][0]:.2f} of the node asked "
              f"directly (reference: at least 0.8); {two[coding][0] / proxied[coding][0]:.2f} of "
              f"the same node behind the same nginx")

if __name__ == "__main__":
    main()
