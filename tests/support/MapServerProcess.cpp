/*
 * Runs scripts/serve-wms as a child process on a free loopback port, serving files from the
 * object's temporary folder, and writes the marks layer's points into that folder. start() picks
 * the port, launches the script and polls until the port accepts connections. setMarks() may be
 * called at any time after construction and replaces the whole GeoJSON file. The destructor stops
 * the script if it still runs.
 */
#include "MapServerProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// Together with the 50 ms pause after each failed attempt, this bounds the wait to about 300 ×
// (200 + 50) ms = 75 s. The loop ends sooner if the script exits.
constexpr int kStartAttempts = 300; // each a connection attempt of up to 200 ms
}

MapServerProcess::~MapServerProcess()
{
    // Asks the script to end, then waits up to 10 s before killing it, so no server outlives the
    // test.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool MapServerProcess::start(const QString &database, const QString &comuni, QString *error)
{
    {
        // The probe lives only in this block, so its socket is closed and the port free again
        // before serve-wms binds it.
        QTcpServer probe; // a free port; lighttpd takes it a moment later
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TAVIX_SOURCE_DIR "/scripts/serve-wms"),
                    {QStringLiteral("--db"), database, QStringLiteral("--dir"), m_dir.path(),
                     QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--comuni"),
                     comuni});
    // Stops as soon as the script has exited: a script that failed at once does not use up all
    // attempts.
    for (int i = 0; i < kStartAttempts && m_process.state() != QProcess::NotRunning; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(200))
            return true;
        // Paces the attempts when a refused connection returns at once, and notices the script's
        // exit.
        m_process.waitForFinished(50);
    }
    *error = QStringLiteral("serve-wms non partito (mapserv e lighttpd installati? scripts/deps)");
    return false;
}

bool MapServerProcess::setMarks(const std::vector<QPointF> &lonLat)
{
    QJsonArray features;
    for (const QPointF &p : lonLat)
        features.append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("Feature")},
                        {QStringLiteral("properties"), QJsonObject{}},
                        {QStringLiteral("geometry"),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("Point")},
                                     {QStringLiteral("coordinates"), QJsonArray{p.x(), p.y()}}}}});
    // QSaveFile writes to a separate file and renames it on commit(), so MapServer never reads a
    // half-written layer. An empty list still writes a valid, empty FeatureCollection.
    QSaveFile file(m_dir.filePath(QStringLiteral("segni.geojson")));
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                      {QStringLiteral("features"), features}})
                          .toJson()) > 0 &&
           file.commit();
}
