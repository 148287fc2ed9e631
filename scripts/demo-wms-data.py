#!/usr/bin/env python3
"""Parcels and buildings around the PF of a tafserver database, as GeoJSON in ETRF2000
(EPSG:6706, longitude and latitude), for the demo base layer (deploy/demo-wms.map). The shapes
are made in Gauss-Boaga and converted by PROJ's cs2cs, which chooses the transformation as the
client's PROJ does; the layer then sits where the client puts the PF.

Each PF stands near the common corner of four parcels of 25-55 m a side; two of them hold a
building. The shapes follow from the PF's key alone, so a database always gives the same map."""
import argparse
import hashlib
import json
import os
import sqlite3
import subprocess


def unit(key, n):
    """A number in [0, 1) fixed by the key and n."""
    digest = hashlib.sha256(f"{key}/{n}".encode()).digest()
    return int.from_bytes(digest[:4], "big") / 2**32


def ring(x0, y0, x1, y1):
    return [[[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]]]


def shapes(key, east, north):
    cx = east + (unit(key, 0) - 0.5) * 16  # the corner, a few metres from the PF
    cy = north + (unit(key, 1) - 0.5) * 16
    parcels, buildings = [], []
    for q, (sx, sy) in enumerate(((1, 1), (-1, 1), (-1, -1), (1, -1))):
        w = 25 + unit(key, 2 + q) * 30
        h = 25 + unit(key, 6 + q) * 30
        xa, xb = sorted((cx, cx + sx * w))
        ya, yb = sorted((cy, cy + sy * h))
        parcels.append(ring(xa, ya, xb, yb))
        if q % 2 == 0:
            m = 4 + unit(key, 10 + q) * 3
            buildings.append(ring(xa + m, ya + m, xb - m, yb - m * 1.5))
    return parcels, buildings


def to_etrf2000(epsg, polygons):
    """The polygons' vertices from Gauss-Boaga (EPSG:3003/3004) to longitude, latitude."""
    points = [p for poly in polygons for p in poly[0]]
    if not points:
        return polygons
    text = "".join(f"{x:.3f} {y:.3f}\n" for x, y in points)
    out = subprocess.run(["cs2cs", "-f", "%.9f", f"EPSG:{epsg}", "EPSG:6706"], input=text,
                         capture_output=True, text=True, check=True, timeout=600).stdout.split("\n")
    converted = iter([float(v) for v in line.split()[:2]] for line in out if line.strip())
    return [[[[lon, lat] for lat, lon in (next(converted) for _ in poly[0])]] for poly in polygons]


def collection(polygons):
    return {
        "type": "FeatureCollection",
        "features": [
            {"type": "Feature", "properties": {"id": i}, "geometry": {"type": "Polygon", "coordinates": p}}
            for i, p in enumerate(polygons)
        ],
    }


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(data, f, separators=(",", ":"))
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--db", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--comuni", default="H501", help="cadastral codes, comma separated")
    args = ap.parse_args()
    codes = [c.strip().upper() for c in args.comuni.split(",") if c.strip()]
    db = sqlite3.connect(f"file:{args.db}?mode=ro", uri=True)
    out = {"ovest": ([], []), "est": ([], [])}
    query = ("select codice, sezione, foglio, pf, est, nord from taf where codice in (%s) "
             "and est is not null and nord is not null" % ",".join("?" * len(codes)))
    for codice, sezione, foglio, pf, east, north in db.execute(query, codes):
        fuso = "ovest" if abs(east - 1500000) < 500000 else "est" if abs(east - 2520000) < 500000 else None
        if fuso is None:
            continue
        parcels, buildings = shapes(f"{codice}{sezione}/{foglio}/{pf}", east, north)
        out[fuso][0].extend(parcels)
        out[fuso][1].extend(buildings)
    parcels, buildings = [], []
    for fuso, epsg in (("ovest", 3003), ("est", 3004)):
        parcels += to_etrf2000(epsg, out[fuso][0])
        buildings += to_etrf2000(epsg, out[fuso][1])
    write(os.path.join(args.dir, "particelle.geojson"), collection(parcels))
    write(os.path.join(args.dir, "fabbricati.geojson"), collection(buildings))
    marks = os.path.join(args.dir, "segni.geojson")
    if not os.path.exists(marks):
        write(marks, {"type": "FeatureCollection", "features": []})


if __name__ == "__main__":
    main()
