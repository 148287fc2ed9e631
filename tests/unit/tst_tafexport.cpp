// Gauss-Boaga to WGS84 through PROJ, and the exports of a result in every format.
#include "PacketBuilder.h"

#include "core/geo/GaussBoaga.h"
#include "core/geo/TafExport.h"
#include "core/service/ResultTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tavix;

namespace {

// Reads a fixture from the geo folder under the fixtures directory. If the file cannot be opened
// it returns an empty array, so a missing fixture shows up in the callers' own checks: a zero
// point count, or a row count that is not 3.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(TAVIX_FIXTURES_DIR "/geo/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Metres between two nearby WGS84 positions.
double metresBetween(GeoPoint a, GeoPoint b)
{
    // Flat-earth estimate that holds only over short distances. A degree of latitude is taken as
    // about 111132 m. A degree of longitude is about 111320 m shrunk by the cosine of the first
    // point's latitude. At 41.92° that cosine is about 0.744, so 0.001° of longitude comes to
    // about 83 m.
    const double dNorth = (a.lat - b.lat) * 111132.0;
    const double dEast = (a.lon - b.lon) * 111320.0 * std::cos(a.lat * M_PI / 180.0);
    return std::hypot(dNorth, dEast);
}

// xmllint's verdict on `document` against a schema of the fixtures; its messages on failure.
QString schemaErrors(const QByteArray &document, const QString &schema)
{
    // The temporary folder and its document are removed when this function returns, which is after
    // xmllint has finished.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("doc.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return QStringLiteral("cannot write the document");
    // Closing flushes the bytes to disk before xmllint opens the same path.
    file.close();
    QProcess lint;
    // With --noout xmllint prints nothing on success. Exit code 0 means the document matches the
    // schema, and its complaints go to standard error.
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--schema"),
                QStringLiteral(TAVIX_FIXTURES_DIR "/geo/") + schema, file.fileName()});
    // This also returns false when xmllint could not be started, so a missing tool gives a
    // non-empty message rather than a pass.
    if (!lint.waitForFinished(30000))
        return QStringLiteral("xmllint did not finish: ") + lint.errorString();
    // An empty string means valid, which is why callers compare the result with QString().
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

} // namespace

// The converter and the three-row table are built once in initTestCase and shared by every test
// slot. Each slot only reads them.
class TestTafExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<GaussBoagaConverter> converter;
    // Loaded from three_rows.xml. It has two rows with Gauss-Boaga coordinates and one with only
    // Cassini-Soldner, and it is the input of every export test.
    ResultTable threeRows;

private slots:
    void initTestCase()
    {
        converter = std::make_unique<GaussBoagaConverter>();
        threeRows.LoadPacket(fixture(QStringLiteral("three_rows.xml")));
        // The export tests count lines and features from these three rows, so a broken fixture
        // stops here.
        QCOMPARE(threeRows.rowCount(), 3);
    }

    // Each line of known_points.txt that is neither blank nor starting with '#' reads
    // fuso;east;north;lat;lon;name. The sixth field becomes the row's name.
    void publishedPoints_data()
    {
        QTest::addColumn<QString>("fuso");
        QTest::addColumn<double>("east");
        QTest::addColumn<double>("north");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        const QList<QByteArray> lines = fixture(QStringLiteral("known_points.txt")).split('\n');
        int points = 0;
        for (const QByteArray &line : lines) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            ++points;
            const QList<QByteArray> c = line.split(';');
            QTest::newRow(c[5].constData())
                << QString::fromLatin1(c[0]) << c[1].toDouble() << c[2].toDouble()
                << c[3].toDouble() << c[4].toDouble();
        }
        // Requiring at least two points keeps an empty or unreadable fixture from passing with no
        // rows at all.
        QVERIFY(points >= 2);
    }
    void publishedPoints()
    {
        QFETCH(QString, fuso);
        QFETCH(double, east);
        QFETCH(double, north);
        QFETCH(double, lat);
        QFETCH(double, lon);
        // The fuso comes from the row's text together with its easting, just as for archive rows
        // (see fusoOfRow_data).
        const std::optional<Fuso> f = rowFuso(fuso.toUtf8(), east);
        QVERIFY(f.has_value());
        const std::optional<GeoPoint> got = converter->toWgs84(*f, east, north);
        QVERIFY(got.has_value());
        const double error = metresBetween(*got, GeoPoint{lat, lon});
        // Each published point must land within the converter's declared error, and on failure the
        // distance in metres is printed.
        QVERIFY2(error <= GaussBoagaConverter::ExpectedErrorMetres,
                 qPrintable(QStringLiteral("%1 m").arg(error)));
    }

    // Many points go through a lattice of exact points; the interpolation must stay within
    // centimetres of converting each point, also near the edge of a fuso and of Italy.
    void manyPointsAsExactAsOne_data()
    {
        // The fuso is carried as an int and turned back with Fuso(fuso) in the test.
        QTest::addColumn<int>("fuso");
        QTest::addColumn<double>("east");
        QTest::addColumn<double>("north");
        QTest::newRow("Rome, fuso Est") << int(Fuso::Est) << 2260000.0 << 4600000.0;
        QTest::newRow("far from the meridian, fuso Ovest")
            << int(Fuso::Ovest) << 1790000.0 << 4600000.0;
        QTest::newRow("Alps, fuso Ovest") << int(Fuso::Ovest) << 1340000.0 << 5060000.0;
    }
    void manyPointsAsExactAsOne()
    {
        QFETCH(int, fuso);
        QFETCH(double, east);
        QFETCH(double, north);
        // A lattice of 120 × 100 = 12000 points stored as interleaved x,y. The steps are about 250
        // m each way, so it covers roughly 30 km east by 25 km north. The small cross terms (0.7
        // and 0.3 m) skew it so no two points share an exact row or column.
        std::vector<double> xy;
        for (int i = 0; i < 120; ++i)
            for (int j = 0; j < 100; ++j)
                xy.insert(xy.end(), {east + i * 250.3 + j * 0.7, north + j * 249.9 + i * 0.3});
        // This copy is taken before the batch call, because the batch call overwrites xy in place.
        const std::vector<double> given = xy;
        // Converts xy.size() / 2 = 12000 pairs in place. Afterwards longitude sits at even indexes
        // and latitude at odd ones, hence GeoPoint{xy[k + 1], xy[k]} below.
        converter->toWgs84(Fuso(fuso), xy.data(), xy.size() / 2);
        double worst = 0;
        for (std::size_t k = 0; k < given.size(); k += 2) {
            const std::optional<GeoPoint> one =
                converter->toWgs84(Fuso(fuso), given[k], given[k + 1]);
            QVERIFY(one.has_value());
            worst = std::max(worst, metresBetween(*one, GeoPoint{xy[k + 1], xy[k]}));
        }
        // The batch result may stray at most 3 cm from the single-point conversion anywhere in the
        // lattice.
        QVERIFY2(worst < 0.03, qPrintable(QStringLiteral("%1 m").arg(worst)));
    }

    void fusoOfRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("east");
        // A fuso of -1 means rowFuso must return nothing.
        QTest::addColumn<int>("fuso"); // -1: none
        QTest::newRow("archive OVEST") << "OVEST" << 1786287.0 << int(Fuso::Ovest);
        QTest::newRow("archive EST") << "EST" << 2308739.0 << int(Fuso::Est);
        // Text is trimmed and case-folded, so " e " reads as EST.
        QTest::newRow("short, lower case, blanks") << " e " << 2308739.0 << int(Fuso::Est);
        QTest::newRow("W and zone number") << "W" << 1400000.0 << int(Fuso::Ovest);
        QTest::newRow("number 2") << "2" << 2600000.0 << int(Fuso::Est);
        // When the text is blank or unknown, the easting alone picks the fuso: about 2.3 million
        // is Est, about 1.8 million is Ovest.
        QTest::newRow("blank: the false easting tells") << "" << 2308739.0 << int(Fuso::Est);
        QTest::newRow("unknown text: the false easting tells")
            << "??" << 1786287.0 << int(Fuso::Ovest);
        // When the text and the easting disagree, no fuso is chosen rather than trusting either
        // one.
        QTest::newRow("text contradicts the easting") << "OVEST" << 2308739.0 << -1;
        // A negative, Cassini-Soldner sized easting is refused even with a valid fuso text.
        QTest::newRow("Cassini-Soldner value") << "EST" << -1523.25 << -1;
    }
    void fusoOfRow()
    {
        QFETCH(QString, text);
        QFETCH(double, east);
        QFETCH(int, fuso);
        const std::optional<Fuso> got = rowFuso(text.toUtf8(), east);
        QCOMPARE(got ? int(*got) : -1, fuso);
    }

    // The fuso is chosen per row: the same place written in either fuso lands on one spot;
    // rows without Gauss-Boaga, outside Italy or hidden by the filter are not located.
    void locatesTheShownRows()
    {
        ResultTable table;
        // Five rows. 01 and 02 are one place written in fuso Est and fuso Ovest. 03 has no
        // Gauss-Boaga values. 04 lies far south of Italy. 05 repeats 01 but has XqYq 500.
        table.LoadPacket(buildPacket(
            {{"PF"}, {"NordGauss", "r8"}, {"EstGauss", "r8"}, {"Fuso"}, {"XqYq", "r8"}},
            {R"(PF="01" NordGauss="4644532.035" EstGauss="2308739.379" Fuso="EST" XqYq="1")",
             R"(PF="02" NordGauss="4647159.219" EstGauss="1786287.015" Fuso="OVEST" XqYq="1")",
             R"(PF="03" Fuso="" XqYq="1")",
             R"(PF="04" NordGauss="3000000" EstGauss="1500000" Fuso="OVEST" XqYq="1")",
             R"(PF="05" NordGauss="4644532.035" EstGauss="2308739.379" Fuso="EST" XqYq="500")"}));
        // The filter only applies once it is switched on, so row 05 drops out and 4 rows are
        // shown.
        table.setFilter(QStringLiteral("XqYq<100.00"));
        table.setFiltered(true);
        const TafGeoRows rows = locateTafRows(table, *converter);
        // Of the 4 shown rows, 01 and 02 are located, 03 counts as without Gauss, and 04 as
        // unconvertible.
        QCOMPARE(rows.rows, 4);
        QCOMPARE(int(rows.located.size()), 2);
        QCOMPARE(rows.withoutGauss, 1);
        QCOMPARE(rows.unconvertible, 1);
        QCOMPARE(rows.located[0].fuso, Fuso::Est);
        QCOMPARE(rows.located[1].fuso, Fuso::Ovest);
        // The same place reached through either fuso must agree within 1 cm.
        QVERIFY(metresBetween(rows.located[0].wgs84, rows.located[1].wgs84) < 0.01);
        QVERIFY(
            unlocatedSummary(rows).contains(QStringLiteral("1 PF senza coordinate Gauss-Boaga")));
    }

    void csvForSpreadsheets()
    {
        const TafExport file = exportTaf(threeRows, ExportFormat::Csv, *converter);
        // A CSV file starts with the UTF-8 byte order mark (EF BB BF) and then a '#' note line.
        QVERIFY2(file.bytes.startsWith("\xEF\xBB\xBF# "), file.bytes.left(120).constData());
        // The first 3 bytes are skipped to drop the mark. The trailing newline leaves an empty
        // last element, which is counted among the 6.
        const QStringList lines = QString::fromUtf8(file.bytes.mid(3)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6); // note, header, three rows, final line end
        QVERIFY(lines[0].contains(QStringLiteral("errore atteso circa 4 m")));
        // WGS84 latitude and longitude are appended after every field of the table.
        QVERIFY(lines[1].endsWith(QStringLiteral("Fuso;XqYq;Latitudine_WGS84;Longitudine_WGS84")));
        // Every row keeps every field; numbers with ","; texts a spreadsheet would run stay text.
        QVERIFY(lines[2].startsWith(
            QStringLiteral("H501;;0120;01;15;-1523,25;812,5;4644532,035;2308739,379;139,5;2;")));
        // A field starting with '=' gains a leading apostrophe. It is then quoted because it holds
        // ';', and its inner quotes are doubled.
        QVERIFY(lines[2].contains(QStringLiteral(
            ";\"'=HYPERLINK(\"\"x\"\") chiodo; muro <nord> & cancello\";EST;;41,92")));
        QVERIFY(lines[3].contains(QStringLiteral(";OVEST;;41,92")));
        // The Cassini-only row still has all its fields, but Fuso, XqYq and both WGS84 columns
        // stay empty.
        QVERIFY2(lines[4].endsWith(QStringLiteral(";Solo Cassini-Soldner;;;;")),
                 qPrintable(lines[4]));
    }

    void geoJson()
    {
        const TafExport file = exportTaf(threeRows, ExportFormat::GeoJson, *converter);
        QJsonParseError error;
        const QJsonObject doc = QJsonDocument::fromJson(file.bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.value(u"type").toString(), QStringLiteral("FeatureCollection"));
        // The metadata records the one row without Gauss-Boaga, while only the two located rows
        // become features.
        QCOMPARE(doc.value(u"metadata").toObject().value(u"pf_senza_gauss_boaga").toInt(), 1);
        const QJsonArray features = doc.value(u"features").toArray();
        QCOMPARE(features.size(), 2);
        const QJsonObject first = features[0].toObject();
        const QJsonArray lonLat =
            first.value(u"geometry").toObject().value(u"coordinates").toArray();
        // GeoJSON orders a position as longitude then latitude.
        QVERIFY(std::abs(lonLat[0].toDouble() - 12.4521) < 0.001); // longitude first
        QVERIFY(std::abs(lonLat[1].toDouble() - 41.9244) < 0.001);
        const QJsonObject props = first.value(u"properties").toObject();
        // Properties carry every field of the table. Numbers stay numbers, and the annotation
        // keeps its raw text without the CSV apostrophe.
        QCOMPARE(props.size(), threeRows.fieldCount());
        QCOMPARE(props.value(u"EstGauss").toDouble(), 2308739.379);
        QCOMPARE(props.value(u"Annotazioni").toString(),
                 QStringLiteral("=HYPERLINK(\"x\") chiodo; muro <nord> & cancello"));
        // An empty field becomes JSON null, not an empty string.
        QVERIFY(props.value(u"Sezione").isNull());
    }

    void xmlFormatsValidate_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QByteArray>("mustHold");
        QTest::newRow("kml") << int(ExportFormat::Kml) << "kml22-subset.xsd"
                             << QByteArray("<name>PF 01 fg 0120</name>");
        QTest::newRow("gpx") << int(ExportFormat::Gpx) << "gpx11-subset.xsd"
                             << QByteArray("<ele>139.5</ele><name>PF 01 fg 0120</name>");
    }
    void xmlFormatsValidate()
    {
        QFETCH(int, format);
        QFETCH(QString, schema);
        QFETCH(QByteArray, mustHold);
        const TafExport file = exportTaf(threeRows, ExportFormat(format), *converter);
        // An empty string means xmllint accepted the file against the subset schema.
        QCOMPARE(schemaErrors(file.bytes, schema), QString());
        QVERIFY(file.bytes.contains(mustHold));
        // One placemark or waypoint per located row, so 2 out of the 3 rows.
        QCOMPARE(file.bytes.count(format == int(ExportFormat::Kml) ? "<Placemark>" : "<wpt "), 2);
        QVERIFY(file.bytes.contains("errore atteso circa 4 m"));
        QVERIFY(file.bytes.contains("1 PF senza coordinate Gauss-Boaga"));
        // The accuracy note and the summary of unlocated rows are written into the file. The
        // Cassini-only row itself is left out.
        QVERIFY(!file.bytes.contains("Solo Cassini-Soldner"));
    }

    // The schemas are real: they refuse what their formats forbid.
    void schemasRefuseBadFiles_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QByteArray>("document");
        // Each document breaks exactly one rule of its schema: element order, the latitude range
        // (at most 90), or a KML coordinate missing its second value.
        QTest::newRow("gpx name before ele")
            << "gpx11-subset.xsd"
            << QByteArray(
                   R"(<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)"
                   R"(<wpt lat="41" lon="12"><name>a</name><ele>1</ele></wpt></gpx>)");
        QTest::newRow("gpx latitude out of range")
            << "gpx11-subset.xsd"
            << QByteArray(
                   R"(<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)"
                   R"(<wpt lat="91" lon="12"/></gpx>)");
        QTest::newRow("kml coordinates without longitude")
            << "kml22-subset.xsd"
            << QByteArray(R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><name>a</name>)"
                          R"(<Point><coordinates>41.9</coordinates></Point></Placemark></kml>)");
    }
    void schemasRefuseBadFiles()
    {
        QFETCH(QString, schema);
        QFETCH(QByteArray, document);
        // Any non-empty answer counts as a refusal.
        QVERIFY(!schemaErrors(document, schema).isEmpty());
    }
};

// The run uses a console application, with no GUI needed.
QTEST_GUILESS_MAIN(TestTafExport)
#include "tst_tafexport.moc"
