// The measured distances of the demo archive end to end: tafserver seeded with the demo, asked
// for Distanze_Misurate the way the client asks, the answers read by the client's own packet
// reader; and import-distances run beside the service, whose next answer shows the new values.

#include "TafServerProcess.h"

#include "core/service/ResultTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <httplib.h>

#include <cmath>
#include <map>

using namespace tavix;

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// The outcome of one request: status stays -1 and body stays empty when no HTTP response arrives.
struct Reply
{
    int status = -1;
    QByteArray body;
    // The reason for a refusal, taken from the X-Tafserver-Rifiuto header; it is empty when the
    // header is absent.
    QString refusal;
};

// One row of the answer, in its wire order, as text.
QString rowText(const ResultTable &t, int row)
{
    // Cells are joined with '|' in field order, so rows from two answers can be compared as plain
    // strings.
    QStringList cells;
    for (int f = 0; f < t.fieldCount(); ++f)
        cells << t.textAt(row, f);
    return cells.join(QLatin1Char('|'));
}

// A PF as "0120/07", to look it up in the TAF answer.
QString pfKey(const ResultTable &t, int row, const char *sheet, const char *pf)
{
    // The sheet and PF text are read from the named fields, such as Foglio and PF, or Foglio1 and
    // PF1.
    return t.textAt(row, t.fieldByName(QLatin1String(sheet))) + QLatin1Char('/') +
           t.textAt(row, t.fieldByName(QLatin1String(pf)));
}

double urbanTolerance(double d)
{
    // Grows linearly up to 300: for example, d = 100 gives 0.05 + 0.13 = 0.18, and d = 300 gives
    // 0.44. Beyond that it is a flat 0.45.
    return d <= 300.0 ? 0.05 + 0.0013 * d : 0.45;
}

} // namespace

class TestMeasuredDistancesE2E : public QObject
{
    Q_OBJECT

    TafServerProcess m_server;
    // Created in initTestCase once the server's port is known, and released before the server
    // stops.
    std::unique_ptr<httplib::Client> m_http;

    Reply ask(const Pairs &parameters, const QString &pwd = QStringLiteral("demo"))
    {
        // Only the password and the parameter values are percent-encoded; the keys are appended as
        // they are.
        QByteArray target = "/query.php?tipoquery=Distanze_Misurate&user=demo%40tavix.it&pwd=" +
                            pwd.toLatin1().toPercentEncoding();
        for (const auto &[key, value] : parameters)
            target += '&' + key.toLatin1() + '=' + value.toLatin1().toPercentEncoding();
        Reply reply;
        // A failed request leaves reply at its defaults, so callers see status -1.
        if (const auto res = m_http->Get(target.constData())) {
            reply.status = res->status;
            reply.body = QByteArray::fromStdString(res->body);
            reply.refusal = QString::fromStdString(res->get_header_value("X-Tafserver-Rifiuto"));
        }
        return reply;
    }

    // Every row of a comune's (or a PF's) answer, read by the client's reader.
    QStringList rowsOf(const Pairs &parameters)
    {
        // The status is not checked here; a refused answer simply gives no rows.
        const Reply reply = ask(parameters);
        ResultTable t;
        t.LoadPacket(reply.body);
        QStringList rows;
        for (int r = 0; r < t.rowCount(); ++r)
            rows << rowText(t, r);
        return rows;
    }

    // ROMA's PF with Gauss-Boaga coordinates, keyed "0120/07" as the answers write them.
    std::map<QString, std::pair<double, double>> romaPoints()
    {
        // The TAF answer for H501, the code the tests ask for ROMA; a missing response loads an
        // empty packet.
        const auto res = m_http->Get("/query.php?tipoquery=Taf_Per_NComune&user=demo%40tavix.it"
                                     "&pwd=demo&comune=H501&filename=");
        ResultTable t;
        t.LoadPacket(res ? QByteArray::fromStdString(res->body) : QByteArray());
        std::map<QString, std::pair<double, double>> points;
        const int north = t.fieldByName(QStringLiteral("NordGauss"));
        const int east = t.fieldByName(QStringLiteral("EstGauss"));
        for (int r = 0; r < t.rowCount(); ++r)
            if (!t.isNullAt(r, north))
                points[pfKey(t, r, "Foglio", "PF")] = {t.numberAt(r, north), t.numberAt(r, east)};
        return points;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // The server is started with the demo archive; error carries the reason if it fails.
        QVERIFY2(m_server.startDemo(&error), qPrintable(error));
        m_http = std::make_unique<httplib::Client>("127.0.0.1", m_server.port());
        // Reads may take up to 60 seconds before httplib gives up.
        m_http->set_read_timeout(60);
    }

    // ROMA's pairs: the agreed fields in order, each pair once with its smaller end first, in
    // order, the ends written as the TAF answer writes them, and the measured distances close
    // to the TAF ones: most within the urban tolerance, a few clearly not.
    void wholeComune()
    {
        const Reply reply = ask({{QStringLiteral("comune"), QStringLiteral("H501")}});
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.refusal.isEmpty());
        ResultTable t;
        t.LoadPacket(reply.body);
        QStringList fields;
        for (int f = 0; f < t.fieldCount(); ++f)
            fields << t.field(f).name + QLatin1Char(':') + QString::fromLatin1(t.field(f).type) +
                          QLatin1Char(':') + QString::number(t.field(f).width);
        // Each field is written as name:type:width, so a change of name, order, type or width
        // fails the comparison.
        QCOMPARE(fields,
                 (QStringList{"Comune:string:5", "Foglio1:string:4", "PF1:string:2",
                              "Foglio2:string:4", "PF2:string:2", "Distanza:r8:0", "SQM:r8:0",
                              "Protocollo:string:20", "Data_Rilievo:string:10"}));
        QVERIFY2(t.rowCount() >= 50 && t.rowCount() <= 300,
                 qPrintable(QString::number(t.rowCount())));

        const auto points = romaPoints();
        // The sheet is compared as text and the PF as a number, so PF "7" sorts before "10".
        const auto order = [&](int r, const char *sheet, const char *pf) {
            return std::pair(t.textAt(r, t.fieldByName(QLatin1String(sheet))),
                             t.textAt(r, t.fieldByName(QLatin1String(pf))).toInt());
        };
        static const QRegularExpression date(QStringLiteral("^\\d\\d/\\d\\d/(19|20)\\d\\d$"));
        int outside = 0;
        for (int r = 0; r < t.rowCount(); ++r) {
            QCOMPARE(t.textAt(r, 0), QStringLiteral("H501"));
            QVERIFY2(order(r, "Foglio1", "PF1") < order(r, "Foglio2", "PF2"),
                     qPrintable(rowText(t, r)));
            // Each row must be strictly greater than the one before, which rules out both
            // duplicate pairs and rows out of order.
            if (r > 0)
                QVERIFY(std::pair(order(r - 1, "Foglio1", "PF1"), order(r - 1, "Foglio2", "PF2")) <
                        std::pair(order(r, "Foglio1", "PF1"), order(r, "Foglio2", "PF2")));
            QVERIFY(
                date.match(t.textAt(r, t.fieldByName(QStringLiteral("Data_Rilievo")))).hasMatch());
            const double sqm = t.numberAt(r, t.fieldByName(QStringLiteral("SQM")));
            QVERIFY(sqm >= 0.005 && sqm <= 0.05);
            const auto a = points.find(pfKey(t, r, "Foglio1", "PF1"));
            const auto b = points.find(pfKey(t, r, "Foglio2", "PF2"));
            QVERIFY2(a != points.end() && b != points.end(), qPrintable(rowText(t, r)));
            // The plane distance comes from the differences in north and east; for example,
            // differences of 30 and 40 give 50.
            const double plane =
                std::hypot(a->second.first - b->second.first, a->second.second - b->second.second);
            QVERIFY(plane <= 3000);
            const double measured = t.numberAt(r, t.fieldByName(QStringLiteral("Distanza")));
            // For example, with a plane distance of 200 the tolerance is 0.31, so a measured 200.4
            // counts as outside.
            outside += std::fabs(measured - plane) > urbanTolerance(plane) ? 1 : 0;
        }
        // At least one pair, but fewer than one row in eight, may fall outside; with 80 rows, at
        // most 9 can, since 10 × 8 is not less than 80.
        QVERIFY2(outside >= 1 && outside * 8 < t.rowCount(), qPrintable(QString::number(outside)));
    }

    // A PF's pairs are exactly the comune's pairs that touch it; a comune asked without its
    // section gets every section's pairs, section by section.
    void subsets()
    {
        const QStringList roma = rowsOf({{QStringLiteral("comune"), QStringLiteral("H501")}});
        QVERIFY(!roma.isEmpty());
        // The first row's first end gives the PF to ask for by itself.
        const QStringList first = roma.first().split(QLatin1Char('|'));
        const QString sheet = first[1];
        const QString pf = first[2];
        QStringList touching;
        for (const QString &row : roma) {
            const QStringList cells = row.split(QLatin1Char('|'));
            // A row touches the PF when either of its two ends matches the sheet and PF.
            if ((cells[1] == sheet && cells[2] == pf) || (cells[3] == sheet && cells[4] == pf))
                touching << row;
        }
        // The PF's answer must hold exactly the touching rows, in the same order as in the
        // comune's answer.
        QCOMPARE(rowsOf({{QStringLiteral("comune"), QStringLiteral("H501")},
                         {QStringLiteral("foglio"), sheet},
                         {QStringLiteral("pf"), pf}}),
                 touching);
        // The last row's second end is asked for too, so a PF that appears only as a second end is
        // still found.
        const QString second = roma.last().split(QLatin1Char('|'))[3];
        const QString secondPf = roma.last().split(QLatin1Char('|'))[4];
        QVERIFY(!rowsOf({{QStringLiteral("comune"), QStringLiteral("H501")},
                         {QStringLiteral("foglio"), second},
                         {QStringLiteral("pf"), secondPf}})
                     .isEmpty());

        QStringList sections;
        // The five section codes are asked one by one, and their rows are joined in that order.
        for (const char *code : {"M320A", "M320B", "M320C", "M320D", "M320E"})
            sections += rowsOf({{QStringLiteral("comune"), QString::fromLatin1(code)}});
        QVERIFY(!sections.isEmpty());
        // Asking M320 without a section must give the same rows as the five section answers joined
        // in that order.
        QCOMPARE(rowsOf({{QStringLiteral("comune"), QStringLiteral("M320")}}), sections);
    }

    void refused_data()
    {
        // Each row pairs parameters and a password with the reason expected in the header.
        QTest::addColumn<Pairs>("parameters");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("refusal");
        const Pairs roma = {{QStringLiteral("comune"), QStringLiteral("H501")}};
        const QString demo = QStringLiteral("demo");
        QTest::newRow("wrong password") << roma << "dem0"
                                        << "credenziali non valide";
        QTest::newRow("filename not a region file")
            << (roma + Pairs{{QStringLiteral("filename"), QStringLiteral("../taf.db")}}) << demo
            << "filename non ammesso";
        QTest::newRow("comune not a code")
            << Pairs{{QStringLiteral("comune"), QStringLiteral("ROMA")}} << demo
            << "codice comune non valido";
        QTest::newRow("sheet without PF")
            << (roma + Pairs{{QStringLiteral("foglio"), QStringLiteral("0120")}}) << demo
            << "foglio e PF non validi: vanno indicati entrambi";
        QTest::newRow("PF without sheet")
            << (roma + Pairs{{QStringLiteral("pf"), QStringLiteral("7")}}) << demo
            << "foglio e PF non validi: vanno indicati entrambi";
        QTest::newRow("PF of three digits")
            << (roma + Pairs{{QStringLiteral("foglio"), QStringLiteral("0120")},
                             {QStringLiteral("pf"), QStringLiteral("100")}})
            << demo << "foglio e PF non validi: vanno indicati entrambi";
        QTest::newRow("sheet of the wrong shape")
            << (roma + Pairs{{QStringLiteral("foglio"), QStringLiteral("12")},
                             {QStringLiteral("pf"), QStringLiteral("7")}})
            << demo << "foglio e PF non validi: vanno indicati entrambi";
    }

    // The fields and no rows, the reason in the header, as the TAF selections refuse.
    void refused()
    {
        QFETCH(Pairs, parameters);
        QFETCH(QString, pwd);
        QFETCH(QString, refusal);
        const Reply reply = ask(parameters, pwd);
        // A refusal still comes back with status 200; the reason is given only in the header.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.refusal, refusal);
        ResultTable t;
        t.LoadPacket(reply.body);
        // The nine fields are still sent, so the client can read an empty table.
        QCOMPARE(t.fieldCount(), 9);
        QCOMPARE(t.rowCount(), 0);
    }

    // Loaded beside the running service: a wrong file changes nothing and says where it is
    // wrong; a good one shows in the next answer, though the comune's answer was cached.
    void importBesideTheService()
    {
        const QStringList before = rowsOf({{QStringLiteral("comune"), QStringLiteral("H501")}});
        QVERIFY(!before.isEmpty());
        const QStringList cells = before.first().split(QLatin1Char('|'));
        // For sheet "0120" and PF "07", this gives "0012", a blank allegato column, and "  07".
        const auto fileEnd = [](const QString &sheet, const QString &pf) {
            // "0120" is sheet 12 with no allegato in the file's columns
            return QStringLiteral("%1 %2 %3")
                .arg(sheet.left(3).toInt(), 4, 10, QLatin1Char('0'))
                .arg(sheet.at(3) == QLatin1Char('0') ? QLatin1Char(' ') : sheet.at(3))
                .arg(pf.rightJustified(4));
        };
        // The file gives the pair's ends in the reverse of the answer's order; the later check
        // expects them back with the smaller end first.
        const QString pair = QStringLiteral("H501  ") + fileEnd(cells[3], cells[4]) +
                             QLatin1Char(' ') + fileEnd(cells[1], cells[2]);
        QTemporaryDir dir;
        const auto importFile = [&](const QString &content, QByteArray *errors) {
            QFile file(dir.filePath(QStringLiteral("d.txt")));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return -1;
            file.write(content.toLatin1());
            file.close();
            return TafServerProcess::run({QStringLiteral("import-distances"),
                                          QStringLiteral("--db"), m_server.databasePath(),
                                          file.fileName()},
                                         errors);
        };
        QByteArray errors;
        // A distance of 1234.500, a protocol, and the date 01022020, which the answer shows as
        // 01/02/2020.
        const QString good =
            pair + QStringLiteral("     1234.500          NUOVO RILIEVO        01022020\r\n");
        QCOMPARE(importFile(good + pair.left(30) + QStringLiteral("    -1234.500\r\n"), &errors),
                 2);
        QVERIFY2(errors.contains("riga 2: ") && errors.contains("nessuna distanza caricata"),
                 errors.constData());
        // Because the failed import loaded nothing, the comune's answer is unchanged.
        QCOMPARE(rowsOf({{QStringLiteral("comune"), QStringLiteral("H501")}}), before);

        QCOMPARE(importFile(good, &errors), 0);
        QStringList after = before;
        // Only the first row changes: the distance is shown as 1234.5, SQM is empty since the file
        // gives none, and the protocol and date are the new ones.
        after.first() = QStringList{cells[0],
                                    cells[1],
                                    cells[2],
                                    cells[3],
                                    cells[4],
                                    QStringLiteral("1234.5"),
                                    QString(),
                                    QStringLiteral("NUOVO RILIEVO"),
                                    QStringLiteral("01/02/2020")}
                            .join(QLatin1Char('|'));
        QCOMPARE(rowsOf({{QStringLiteral("comune"), QStringLiteral("H501")}}), after);
    }

    void cleanupTestCase()
    {
        // The client is released before the server process is stopped; stop must then report exit
        // code 0.
        m_http.reset();
        QCOMPARE(m_server.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMeasuredDistancesE2E)
#include "tst_measureddistances_e2e.moc"
