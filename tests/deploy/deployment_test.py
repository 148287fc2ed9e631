#!/usr/bin/env python3
"""The deployment for real, on loopback: a throwaway PostgreSQL seeded with the demo archive,
two tafserver nodes sharing it and one image folder, nginx in front with TLS (deploy/nginx).

  - the client's catalogue through nginx answers what a node answers, byte for byte;
  - a write through one node shows in every node's cached answers;
  - a node killed (SIGKILL) during a mixed load of queries and uploads: no acknowledged upload is
    lost, no query fails after the client's one retry, the survivor serves alone;
  - the node restarted is back in rotation;
  - 400 slow clients from 100 addresses (127.0.x.y) while an ordinary query from another
    address answers within a second.

deployment_test.py --tafserver PATH --source TREE     (exit 77: PostgreSQL or nginx missing)
"""
import argparse
import base64
import glob
import gzip
import http.client
import os
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

USER, PASSWORD = "demo@tavix.it", "demo"
STEP_TIMEOUT = 180  # seconds: seeding on a busy machine
SLOW_CLIENTS, SLOW_ADDRESSES = 400, 100


def fail(message):
    print("FALLITO: " + message, flush=True)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def query_path(tipoquery, **fields):
    pairs = {"tipoquery": tipoquery, "user": USER, "pwd": PASSWORD, **fields}
    return "/query.php?" + urllib.parse.urlencode(pairs, encoding="cp1252")


def png(width=64, height=48):
    raw = b"".join(b"\x00" + b"\xff\xff\xff" * width for _ in range(height))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def upload_request(point):
    """The client's upload form for one PF's photograph: body and headers."""
    boundary = "----TavixBoundary" + os.urandom(8).hex()
    return upload_body(point, boundary), {"Content-Type": f"multipart/form-data; boundary={boundary}"}


def upload_body(point, boundary):
    """The client's upload form: Base64 text parts, the password last."""
    text = base64.b64encode(png()).decode()
    picture = "\r".join(text[i:i + 64] for i in range(0, len(text), 64))
    fields = [("user", USER), ("comune", point[0]), ("sezione", ""), ("foglio", point[1]),
              ("pf", point[2]), ("file_planim", picture), ("file_altim", ""), ("file_emp", ""),
              ("file_infoaus", ""), ("pwd", PASSWORD)]
    body = b""
    for name, value in fields:
        body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n"
                 f"{value}\r\n").encode("cp1252")
    return body + f"--{boundary}--\r\n".encode()


def rows(packet, field):
    """The values of one field in a data packet's rows (attributes are in a fixed form)."""
    values, marker = [], f' {field}="'.encode()
    for row in packet.split(b"<ROW ")[1:]:
        at = row.find(marker)
        values.append(row[at + len(marker):row.find(b'"', at + len(marker))].decode() if at >= 0 else None)
    return values


class Deployment:
    def __init__(self, tafserver, source, work):
        self.tafserver, self.source, self.work = tafserver, source, work
        self.nodes = {}  # number -> (process, port, log path)
        self.nginx = None
        self.pg_dir = os.path.join(work, "pg")
        self.root = os.path.join(work, "files")
        self.port = free_port()
        self.node_ports = [free_port(), free_port()]

    def run(self, *args):
        done = subprocess.run([self.tafserver, *args], capture_output=True, text=True,
                              timeout=STEP_TIMEOUT)
        if done.returncode != 0:
            fail(f"tafserver {args[0]}: {done.stderr[-2000:]}")

    def start_database(self):
        script = os.path.join(self.source, "scripts", "throwaway-postgres")
        done = subprocess.run([script, "start", self.pg_dir, str(free_port())], capture_output=True,
                              text=True, timeout=STEP_TIMEOUT)
        if done.returncode != 0:
            fail("PostgreSQL: " + done.stderr[-2000:])
        self.url = done.stdout.strip()
        self.run("seed", "--db", self.url, "--root", self.root)

    def start_node(self, number):
        port = self.node_ports[number - 1]
        log = os.path.join(self.work, f"node{number}.log")
        proc = subprocess.Popen(
            [self.tafserver, "serve", "--db", self.url, "--root", self.root, "--port", str(port),
             "--public-url", f"https://127.0.0.1:{self.port}/", "--trusted-proxy", "127.0.0.1",
             "--max-connections-per-address", "1000", "--login-window", "1"],
            stdout=subprocess.PIPE, stderr=open(log, "ab"), text=True)
        line = proc.stdout.readline()  # bounded: the node prints it or exits
        if "in ascolto" not in line:
            fail(f"il nodo {number} non parte: " + open(log, errors="replace").read()[-2000:])
        self.nodes[number] = (proc, port, log)

    def start_nginx(self, rate_limited=True):
        folder = os.path.join(self.work, "nginx")
        os.makedirs(os.path.join(folder, "tmp"))
        self.cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.cert], check=True, capture_output=True,
                       timeout=60)
        upstreams = " ".join(f"server 127.0.0.1:{p} max_fails=2 fail_timeout=10s;"
                             for p in self.node_ports)
        conf = open(os.path.join(self.source, "deploy", "nginx", "tavix.conf")).read()
        conf = (conf.replace("@LISTEN@", f"127.0.0.1:{self.port}").replace("@CERT@", self.cert)
                .replace("@KEY@", key).replace("@UPSTREAMS@", upstreams))
        if not rate_limited:  # a benchmark's few clients ask far more than a person
            conf = conf.replace("rate=20r/s", "rate=100000r/s")
        path = os.path.join(folder, "tavix.conf")
        open(path, "w").write(conf)
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        self.nginx = subprocess.Popen([nginx, "-p", folder, "-c", path, "-e", "stderr",
                                       "-g", "daemon off;"], stderr=open(os.path.join(folder, "log"), "ab"))
        self.tls = ssl.create_default_context(cafile=self.cert)
        for _ in range(200):  # until it accepts connections
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.nginx.poll() is not None:
                    fail("nginx non parte: " + open(os.path.join(folder, "log")).read())
                time.sleep(0.05)
        fail("nginx non accetta connessioni")

    def kill_node(self, number):
        proc = self.nodes.pop(number)[0]
        proc.send_signal(signal.SIGKILL)
        proc.wait()

    def stop(self):
        for proc, _, _ in self.nodes.values():
            proc.terminate()
        for proc, _, _ in self.nodes.values():
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
        if self.nginx:
            self.nginx.terminate()
            self.nginx.wait(timeout=20)
        subprocess.run([os.path.join(self.source, "scripts", "throwaway-postgres"), "stop",
                        self.pg_dir], timeout=120)

    # --- requests -------------------------------------------------------------------------

    def via_nginx(self, path, source="127.0.0.1", body=None, headers=None, timeout=30):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls,
                                           timeout=timeout, source_address=(source, 0))
        try:
            conn.request("POST" if body is not None else "GET", path, body=body,
                         headers=headers or {})
            res = conn.getresponse()
            data = res.read()
            if res.getheader("Content-Encoding") == "gzip":
                data = gzip.decompress(data)
            return res.status, data
        finally:
            conn.close()

    def direct(self, number, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.nodes[number][1], timeout=30)
        try:
            conn.request("POST" if body is not None else "GET", path, body=body,
                         headers=headers or {})
            res = conn.getresponse()
            return res.status, res.read()
        finally:
            conn.close()


def catalogue(d):
    paths = [
        query_path("Taf_Per_NComune", comune="H501", filename=""),
        query_path("TAF_Per_PFFoglio", comune="H501", foglio="3020", pf="38"),
        query_path("TAF_Per_IntervalloFogli", comune="A345", dafoglio="0001", afoglio="0200"),
        query_path("TAF_Per_Int_Attendibilita", comune="F839", davalore="1", avalore="9"),
        query_path("Fogli_PerNComune", comune="H501"),
        query_path("PF_PerNComuneEFoglio", comune="H501", foglio="3020"),
        query_path("Attendibilita_PerNComune", comune="A944"),
        query_path("Distanze_Misurate", comune="H501"),
        query_path("data_agg_taf"),
        query_path("controlla_user", versione="1.0"),
        "/comuni.php?" + urllib.parse.urlencode({"tipoquery": "codice_per_ncomune",
                                                 "condizione": "NomeComune='ROMA'"}),
    ]
    for path in paths:
        through = d.via_nginx(path, headers={"Accept-Encoding": "gzip"})
        if through != d.direct(1, path) or through[0] != 200:
            fail(f"catalogo: risposta diversa attraverso nginx per {path[:60]}")
    print(f"catalogo attraverso nginx: {len(paths)} richieste, risposte identiche a quelle di un nodo")


def points_without_images(d, comune, wanted):
    status, packet = d.via_nginx(query_path("Taf_Per_NComune", comune=comune))
    points = [(comune, f, p) for f, p, i in zip(rows(packet, "Foglio"), rows(packet, "PF"),
                                                 rows(packet, "Immagini")) if i == "NO"]
    if status != 200 or len(points) < wanted:
        fail(f"punti senza immagini in {comune}: {len(points)}")
    return points[:wanted]


def images_of(packet, foglio, pf):
    marks = zip(rows(packet, "Foglio"), rows(packet, "PF"), rows(packet, "Immagini"))
    return next((i for f, p, i in marks if (f, p) == (foglio, pf)), None)


def a_write_seen_by_every_node(d):
    """Both nodes hold a whole comune in their answer cache; an upload through node 1 shows on
    node 1 at once (its own write) and on node 2 when the database's notice reaches it."""
    comune, foglio, pf = points_without_images(d, "A944", 1)[0]
    whole = query_path("Taf_Per_NComune", comune=comune)
    for number in (1, 2):
        d.direct(number, whole)
    form, headers = upload_request((comune, foglio, pf))
    status, body = d.direct(1, "/upload.php", body=form, headers=headers)
    if status != 200 or body.strip():
        fail(f"caricamento sul nodo 1: stato {status} {body[:200]!r}")
    if images_of(d.direct(1, whole)[1], foglio, pf) != "SI":
        fail("il nodo 1 risponde dalla cache di prima del proprio caricamento")
    start = time.monotonic()
    while images_of(d.direct(2, whole)[1], foglio, pf) != "SI":
        if time.monotonic() - start > 10:
            fail("il nodo 2 non vede il caricamento fatto sul nodo 1")
        time.sleep(0.01)
    print(f"caricamento sul nodo 1: visto dal nodo 1 subito, dal nodo 2 dopo "
          f"{(time.monotonic() - start) * 1000:.0f} ms")


class MixedLoad:
    """Queries (each retried once on a dropped connection or a gateway error, as the client's
    network layer does) and uploads (never repeated), each thread from its own address and
    paced under nginx's per-address rate."""

    def __init__(self, d, points):
        self.d, self.points, self.lock = d, points, threading.Lock()
        self.stop = threading.Event()
        self.queries = self.retried = self.failed = 0
        self.acknowledged, self.upload_errors = [], 0

    def query_loop(self, source, comuni):
        n = 0
        while not self.stop.is_set():
            path = query_path("Taf_Per_NComune", comune=comuni[n % len(comuni)])
            n += 1
            ok = retried = False
            for _ in range(2):
                try:
                    status, body = self.d.via_nginx(path, source=source)
                    ok = status == 200 and b"<ROW " in body
                except (OSError, http.client.HTTPException):
                    ok = False
                if ok:
                    break
                retried = True
            with self.lock:
                self.queries += 1
                self.retried += retried
                self.failed += not ok
            self.stop.wait(0.08)

    def upload_loop(self, source):
        while not self.stop.is_set():
            with self.lock:
                if not self.points:
                    return
                point = self.points.pop()
            form, headers = upload_request(point)
            try:
                status, body = self.d.via_nginx("/upload.php", source=source, body=form,
                                                headers=headers)
                acknowledged = status == 200 and body.strip() == b""
            except (OSError, http.client.HTTPException):
                acknowledged = False
            with self.lock:
                if acknowledged:
                    self.acknowledged.append(point)
                else:
                    self.upload_errors += 1
            self.stop.wait(0.15)

    def start(self):
        self.threads = [threading.Thread(target=self.query_loop, args=(f"127.0.1.{i}", c))
                        for i, c in enumerate((["H501", "A345"], ["F839", "A944"], ["H501"]), 1)]
        self.threads += [threading.Thread(target=self.upload_loop, args=(f"127.0.2.{i}",))
                         for i in (1, 2)]
        for t in self.threads:
            t.start()

    def wait_for(self, queries, uploads, seconds=120):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            with self.lock:
                if self.queries >= queries and len(self.acknowledged) >= uploads:
                    return
            time.sleep(0.05)
        fail(f"il carico non avanza: {self.queries} richieste, {len(self.acknowledged)} caricamenti")

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=120)


def kill_during_load(d):
    points = points_without_images(d, "H501", 400)
    load = MixedLoad(d, points)
    load.start()
    load.wait_for(queries=20, uploads=3)
    d.kill_node(1)
    print("nodo 1 ucciso (SIGKILL) durante il carico", flush=True)
    with load.lock:
        queries_at_kill = load.queries
    load.wait_for(queries=queries_at_kill + 60, uploads=len(load.acknowledged) + 5)
    load.finish()
    print(f"carico misto: {load.queries} interrogazioni, {load.retried} ripetute, "
          f"{load.failed} fallite dopo la ripetizione; {len(load.acknowledged)} caricamenti "
          f"confermati, {load.upload_errors} non confermati")
    if load.failed:
        fail(f"{load.failed} interrogazioni fallite dopo la ripetizione")
    lost = []
    for comune, foglio, pf in load.acknowledged:
        _, packet = d.direct(2, query_path("TAF_Per_PFFoglio", comune=comune, foglio=foglio, pf=pf))
        picture = os.path.join(d.root, "immagini", comune, foglio, f"{int(pf):02d}_planim.png")
        if rows(packet, "Immagini") != ["SI"] or not os.path.isfile(picture):
            lost.append((foglio, pf))
    if lost:
        fail(f"caricamenti confermati e persi: {lost}")
    print(f"nessun caricamento confermato perso ({len(load.acknowledged)} verificati: riga e file)")
    for _ in range(30):
        status, body = d.via_nginx(query_path("Fogli_PerNComune", comune="A345"), source="127.0.3.1")
        if status != 200 or b"<ROW " not in body:
            fail(f"il nodo superstite da solo: stato {status}")
        time.sleep(0.05)
    print("il nodo superstite serve da solo")


def back_in_rotation(d):
    d.start_node(1)
    log = d.nodes[1][2]
    seen = os.path.getsize(log)
    end = time.monotonic() + 60  # nginx tries a resting node again after fail_timeout (10 s)
    while time.monotonic() < end:
        d.via_nginx(query_path("Fogli_PerNComune", comune="F839"), source="127.0.3.2")
        if b"query.php" in open(log, "rb").read()[seen:]:
            print("nodo 1 riavviato e di nuovo servito da nginx")
            return
        time.sleep(0.1)
    fail("il nodo riavviato non riceve richieste")


def slow_clients(d):
    sockets = []
    try:
        for i in range(SLOW_CLIENTS):
            n = i % SLOW_ADDRESSES
            s = socket.socket()
            s.bind((f"127.0.{10 + n // 250}.{1 + n % 250}", 0))
            s.settimeout(10)
            s.connect(("127.0.0.1", d.port))
            s.sendall(b"\x16\x03\x01\x02\x00\x01")  # the start of a TLS hello, and nothing more
            sockets.append(s)
        start = time.monotonic()
        status, body = d.via_nginx(query_path("Taf_Per_NComune", comune="A345"), source="127.0.4.1")
        elapsed = time.monotonic() - start
        print(f"{SLOW_CLIENTS} clienti lenti da {SLOW_ADDRESSES} indirizzi: un'interrogazione "
              f"ordinaria risponde in {elapsed * 1000:.0f} ms (stato {status})")
        if status != 200 or b"<ROW " not in body or elapsed >= 1.0:
            fail("l'interrogazione ordinaria non risponde entro un secondo")
    finally:
        for s in sockets:
            s.close()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--tafserver", required=True)
    a.add_argument("--source", required=True)
    o = a.parse_args()
    if not glob.glob("/usr/lib/postgresql/*/bin/initdb"):
        print("SALTATO: PostgreSQL non installato (scripts/deps)")
        return 77
    if not (shutil.which("nginx") or os.path.exists("/usr/sbin/nginx")):
        print("SALTATO: nginx non installato (scripts/deps)")
        return 77
    work = tempfile.mkdtemp(prefix="tavix-deploy-")
    os.chmod(work, 0o711)  # the cluster's owner reaches its folder inside
    d = Deployment(os.path.abspath(o.tafserver), os.path.abspath(o.source), work)
    try:
        d.start_database()
        d.start_node(1)
        d.start_node(2)
        d.start_nginx()
        catalogue(d)
        a_write_seen_by_every_node(d)
        kill_during_load(d)
        back_in_rotation(d)
        slow_clients(d)
    finally:
        d.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("distribuzione: tutto a posto")
    return 0


if __name__ == "__main__":
    sys.exit(main())
