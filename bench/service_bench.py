"""What the service's benches share: a node started on a free port, and a few keep-alive
clients asking one path for some seconds (requests per second, median and 99th percentile)."""
import re
import subprocess
import threading
import time


def start_node(server, db, *options):
    """`tafserver serve` on a free port, quiet; its process and port."""
    proc = subprocess.Popen([server, "serve", "--db", db, "--port", "0", *options],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return proc, int(re.search(r":(\d+)/", proc.stdout.readline()).group(1))


def load(connect, path, headers, clients, seconds):
    """connect(i) opens client i's connection (HTTP or HTTPS, from its own address if wanted)."""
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
