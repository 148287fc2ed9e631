#pragma once
// The demo base layer for a test: scripts/serve-wms (MapServer behind lighttpd, from Debian)
// on a free loopback port, over parcels generated from a tafserver database into a temporary
// folder, where a test may also write marks (segni.geojson, ETRF2000 lon/lat points).

#include <QPointF>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <vector>

class MapServerProcess
{
public:
    MapServerProcess() = default;
    ~MapServerProcess();
    MapServerProcess(const MapServerProcess &) = delete;
    MapServerProcess &operator=(const MapServerProcess &) = delete;

    // False with `error` set when MapServer or lighttpd is missing or does not start.
    bool start(const QString &database, const QString &comuni, QString *error);
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/wms").arg(m_port)); }
    // Replaces the marks layer's points (longitude, latitude in EPSG:6706).
    bool setMarks(const std::vector<QPointF> &lonLat);
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
