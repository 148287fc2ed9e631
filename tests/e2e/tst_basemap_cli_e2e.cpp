/*
 * Runs the program's command-line "map" command as a child process against a local archive service
 * and a MapServer WMS that draws a mark at a chosen point, then finds the mark in the output PNG
 * and turns its pixel into plane coordinates through the PNG's world file. The test case starts
 * both servers and places the mark at the ETRF2000 position of MarkPlane; each test runs map with
 * its options and compares the mark's plane position with the expected one within 1 m. The cases
 * cover WMS versions and CRS axis orders, framing on a zone, a stored local fit, and failing
 * servers, where the command still exits with 0 and writes a note on stderr.
 */
#include "MapMark.h"
#include "MapServerProcess.h"
#include "TafServerProcess.h"

#include "core/map/BaseLayerCatalogue.h"
#include "core/map/CrsTransform.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/QSettingsKeyStore.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tavix;

namespace {

// ROMA's PF 0012/101 in the fixture, Gauss-Boaga fuso Est; the mark goes 20 m east of it, out
// from under the PF's own dot.
const QPointF MarkPlane(2311196.5 + 20, 4640970.125);

// Code -1 means the process did not finish within the wait; err holds its standard error.
struct Run
{
    int code = -1;
    QString err;
};

// The centre of the mark's magenta pixels, in the world file's plane; nullopt without any.
std::optional<QPointF> markInPlane(const QString &png)
{
    // The world file's six numbers are used as w[0..5]: x = w[4] + w[0]·col + w[2]·row, y = w[5] +
    // w[1]·col + w[3]·row; with {0.2, 0, 0, -0.2, 100, 200}, pixel (10, 5) gives (102, 199).
    const QImage image(png);
    // The world file's path is the PNG's with its last four characters, ".png", replaced by
    // ".pgw".
    QFile world(png.left(png.size() - 4) + QStringLiteral(".pgw"));
    if (image.isNull() || !world.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<double> w;
    for (const QByteArray &line : world.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            w << line.toDouble();
    // Any other count of non-empty lines, such as a truncated file, gives nullopt.
    if (w.size() != 6)
        return std::nullopt;
    const std::optional<QPointF> mark = markAt(image);
    if (!mark)
        return std::nullopt;
    const double col = mark->x(), row = mark->y();
    return QPointF(w[4] + w[0] * col + w[2] * row, w[5] + w[1] * col + w[3] * row);
}

} // namespace

class TestBaseMapCliE2E : public QObject
{
    Q_OBJECT

    TafServerProcess m_server;
    // MapServer over the archive database for comune H501; m_out holds the pictures, cache and
    // config of every run.
    MapServerProcess m_wms;
    QTemporaryDir m_out;

    // Cache and config go under m_out, so the settings file that storedLocalFitApplied writes
    // under the same folder is the one the command reads; after 120 s without an end the Run keeps
    // code -1.
    Run map(const QStringList &arguments)
    {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIX_SERVICE_BASE"), m_server.baseUrl());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_out.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_out.filePath(QStringLiteral("config")));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(TAVIX_CLI),
                  QStringList{"map", "ROMA", "--user", TafServerProcess::kDemoUser, "--password",
                              TafServerProcess::kDemoPassword} +
                      arguments);
        Run run;
        if (!cli.waitForFinished(120000))
            return run;
        run.code = cli.exitCode();
        run.err = QString::fromUtf8(cli.readAllStandardError());
        return run;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY2(m_wms.start(m_server.databasePath(), QStringLiteral("H501"), &error),
                 qPrintable(error));
        // MarkPlane goes from Gauss-Boaga fuso Est to EPSG:6706, the position at which the WMS
        // draws the mark.
        const CrsTransform toEtrf(Fuso::Est, 6706);
        const std::optional<QPointF> lonLat = toEtrf.toCrs(MarkPlane);
        QVERIFY(lonLat);
        QVERIFY(m_wms.setMarks({*lonLat}));
    }

    // A mark MapServer draws at a point's ETRF2000 position comes out, through the picture's
    // world file, within 1 m of where PROJ puts the point, whatever the version and CRS asked:
    // the axis order of each is the server's.
    void markSitsWherePROJPutsIt_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("crs");
        QTest::newRow("1.3.0, EPSG:6706 latitude first") << "1.3.0"
                                                         << "EPSG:6706";
        QTest::newRow("1.1.1, EPSG:6706 longitude first") << "1.1.1"
                                                          << "EPSG:6706";
        QTest::newRow("1.3.0, EPSG:3045 northing first") << "1.3.0"
                                                         << "EPSG:3045";
        QTest::newRow("1.1.1, EPSG:3045 easting first") << "1.1.1"
                                                        << "EPSG:3045";
        QTest::newRow("1.3.0, EPSG:25833") << "1.3.0"
                                           << "EPSG:25833";
    }
    void markSitsWherePROJPutsIt()
    {
        QFETCH(QString, version);
        QFETCH(QString, crs);
        // The file name comes from the data tag with spaces turned to underscores and commas and
        // colons dropped: "1.3.0, EPSG:6706 latitude first" gives
        // "segno-1.3.0_EPSG6706_latitude_first.png".
        const QString png = m_out.filePath(QStringLiteral("segno-%1.png")
                                               .arg(QTest::currentDataTag())
                                               .replace(QLatin1Char(' '), QLatin1Char('_'))
                                               .remove(QLatin1Char(','))
                                               .remove(QLatin1Char(':')));
        const Run run = map({"--out", png, "--size", "1000x1000", "--wms", m_wms.url().toString(),
                             "--layers", "segni", "--version", version, "--crs", crs});
        QCOMPARE(run.code, 0);
        // Stderr names EPSG:3004 and has no "sfondo" note, the note the no-server row of
        // failingServer expects.
        QVERIFY2(run.err.contains(QStringLiteral("EPSG:3004")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("sfondo")), qPrintable(run.err));
        const std::optional<QPointF> mark = markInPlane(png);
        QVERIFY2(mark, "no mark drawn");
        // The offset in metres, east and north, between where the mark came out and where PROJ put
        // it.
        const QPointF d = *mark - MarkPlane;
        QVERIFY2(std::hypot(d.x(), d.y()) < 1.0,
                 qPrintable(QStringLiteral("%1 m east, %2 m north").arg(d.x()).arg(d.y())));
    }

    // A zone narrows the map to its circle, as in the window: framed on it (100 m across plus
    // the margin, 1000 pixels), the layer still in place under it.
    void aZoneFramesTheMapOnItsCircle()
    {
        const QString png = m_out.filePath(QStringLiteral("zona.png"));
        const Run run = map({"--out", png, "--size", "1000x1000", "--wms", m_wms.url().toString(),
                             "--layers", "segni", "--zone", "4640970.125,2311196.5,50"});
        QCOMPARE(run.code, 0);
        QFile world(m_out.filePath(QStringLiteral("zona.pgw")));
        QVERIFY(world.open(QIODevice::ReadOnly));
        // The first world-file line is the pixel width in metres; the accepted range means 200 to
        // 220 m across the 1000 pixels.
        const double metresPerPixel = world.readLine().toDouble();
        QVERIFY2(metresPerPixel > 0.2 && metresPerPixel < 0.22,
                 qPrintable(QString::number(metresPerPixel)));
        const std::optional<QPointF> mark = markInPlane(png);
        QVERIFY2(mark, "no mark drawn");
        const QPointF d = *mark - MarkPlane;
        QVERIFY2(std::hypot(d.x(), d.y()) < 1.0,
                 qPrintable(QStringLiteral("%1 m east, %2 m north").arg(d.x()).arg(d.y())));
    }

    // The fit made by hand in the window for the comune moves the layer in the PNG too: a layer
    // 12 m east and 5 m south of the points is drawn that much west and north.
    void storedLocalFitApplied()
    {
        // No rotation or scale, 12 m east and 5 m south; the block ends the store's life before
        // the command starts.
        const Similarity shift{1, 0, 12, -5};
        {
            QSettingsKeyStore keys(m_out.filePath(QStringLiteral("config/CALDERIX/Tavix.ini")));
            SettingsStore settings(keys);
            setLocalFit(settings, QStringLiteral("H501"), shift);
        }
        const QString png = m_out.filePath(QStringLiteral("allineata.png"));
        const Run run = map({"--out", png, "--size", "1000x1000", "--wms", m_wms.url().toString(),
                             "--layers", "segni"});
        // Removed before the checks, so a failing check cannot leave the fit in place for the
        // later tests.
        QFile::remove(m_out.filePath(QStringLiteral("config/CALDERIX/Tavix.ini")));
        QCOMPARE(run.code, 0);
        const std::optional<QPointF> mark = markInPlane(png);
        QVERIFY2(mark, "no mark drawn");
        // The layer moved by (tx, ty) puts the mark that far the other way: 12 m west and 5 m
        // north of MarkPlane.
        const QPointF d = *mark - (MarkPlane - QPointF(shift.tx, shift.ty));
        QVERIFY2(std::hypot(d.x(), d.y()) < 1.0,
                 qPrintable(QStringLiteral("%1 m east, %2 m north").arg(d.x()).arg(d.y())));
    }

    // A server that fails: the map without the base layer, a note, exit 0.
    void failingServer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("layers");
        QTest::addColumn<QString>("note");
        // An empty address uses this test's WMS, asked for a layer it lacks; the other row's port
        // has no server behind it.
        QTest::newRow("a layer the server lacks: its exception") << ""
                                                                 << "nessuno"
                                                                 << "risponde";
        QTest::newRow("no server there") << "http://127.0.0.1:9/wms"
                                         << "segni"
                                         << "sfondo";
    }
    void failingServer()
    {
        QFETCH(QString, address);
        QFETCH(QString, layers);
        QFETCH(QString, note);
        const QString png = m_out.filePath(QStringLiteral("guasto.png"));
        // Removed first, so a picture left by the previous row cannot pass the checks.
        QFile::remove(png);
        const Run run =
            map({"--out", png, "--size", "600x400", "--wms",
                 address.isEmpty() ? m_wms.url().toString() : address, "--layers", layers});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains(note), qPrintable(run.err));
        // A picture is still written, but without the base layer's mark.
        QVERIFY(!QImage(png).isNull());
        QVERIFY(!markInPlane(png));
    }
};

QTEST_GUILESS_MAIN(TestBaseMapCliE2E)
#include "tst_basemap_cli_e2e.moc"
