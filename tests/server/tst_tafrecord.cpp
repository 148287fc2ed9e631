// The cadastre's TAF line as the importer reads it: which lines are refused and why, and what
// the accepted ones hold. (That a written record reads back the same is fuzz_tafline's check.)
#include "storage/TafRecord.h"

#include <QFile>
#include <QTest>

using namespace tafserver;

namespace {

// A point's Gauss-Boaga record, as the cadastre writes it (with its CR LF).
QByteArray fixtureLine()
{
    QFile file(QStringLiteral(TAVIX_FIXTURES_DIR "/taf/fixture.taf"));
    return file.open(QIODevice::ReadOnly) ? file.readLine() : QByteArray();
}

// One field of a parsed record as text, by its member's name.
QByteArray fieldText(const TafRecord &r, const QByteArray &name)
{
    const auto text = [](const std::string &s) { return QByteArray::fromStdString(s); };
    const auto number = [](double v) { return QByteArray::number(v, 'f', 3); };
    if (name == "codice")
        return text(r.codice);
    if (name == "sezione")
        return text(r.sezione);
    if (name == "foglio")
        return QByteArray::number(r.foglio) + '/' + r.allegato;
    if (name == "pf")
        return text(r.pf);
    if (name == "descPlanim")
        return text(r.descPlanim);
    if (name == "nord")
        return number(r.nord);
    if (name == "fgOrig")
        return QByteArray::number(r.fgOrig);
    if (name == "data")
        return text(r.data);
    if (name == "attA")
        return text(r.attA);
    if (name == "quota")
        return r.quota ? number(*r.quota) : QByteArray("none");
    return "<unknown field " + name + '>';
}

} // namespace

class TestTafRecord : public QObject
{
    Q_OBJECT
private slots:
    // The fixture's first line with `text` written from 1-based `column` (a negative column
    // cuts the line to that many characters), then read.
    void parse_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason"); // empty: accepted
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value");
        const QString ok;
        QTest::newRow("as written, CR LF dropped")
            << 1 << QByteArray() << ok << QByteArray("quota") << QByteArray("21.500");
        QTest::newRow("too short") << -147 << QByteArray() << "riga troppo corta (147 caratteri)"
                                   << QByteArray() << QByteArray();
        QTest::newRow("ends after the date")
            << -148 << QByteArray() << ok << QByteArray("attA") << QByteArray();
        QTest::newRow("lower-case code") << 1 << QByteArray("h501") << "codice comune non valido"
                                         << QByteArray() << QByteArray();
        QTest::newRow("letter in the code digits")
            << 1 << QByteArray("H5O1") << "codice comune non valido" << QByteArray()
            << QByteArray();
        QTest::newRow("section letter")
            << 5 << QByteArray("B") << ok << QByteArray("sezione") << QByteArray("B");
        QTest::newRow("section digit")
            << 5 << QByteArray("1") << "sezione non valida" << QByteArray() << QByteArray();
        QTest::newRow("sheet zero")
            << 7 << QByteArray("0000") << "foglio non valido" << QByteArray() << QByteArray();
        QTest::newRow("largest sheet, allegato")
            << 7 << QByteArray("3599 A") << ok << QByteArray("foglio") << QByteArray("3599/A");
        QTest::newRow("sheet the code cannot write")
            << 7 << QByteArray("3600") << "foglio non valido" << QByteArray() << QByteArray();
        QTest::newRow("sheet with a letter")
            << 7 << QByteArray("00X1") << "foglio non valido" << QByteArray() << QByteArray();
        QTest::newRow("lower-case allegato")
            << 12 << QByteArray("a") << "allegato non valido" << QByteArray() << QByteArray();
        QTest::newRow("zero-padded PF down to two digits")
            << 14 << QByteArray("0005") << ok << QByteArray("pf") << QByteArray("05");
        QTest::newRow("PF zero") << 14 << QByteArray("  00") << "numero PF non valido"
                                 << QByteArray() << QByteArray();
        QTest::newRow("PF of three digits")
            << 14 << QByteArray("0101") << "numero PF non valido" << QByteArray() << QByteArray();
        QTest::newRow("Latin-1 description, trimmed")
            << 31 << QByteArray("  CAPPELLA DI SANT\xC0").leftJustified(70) << ok
            << QByteArray("descPlanim") << QByteArray("CAPPELLA DI SANT\xC3\x80");
        QTest::newRow("north with a plus sign") << 102 << QByteArray("+4640970.125") << ok
                                                << QByteArray("nord") << QByteArray("4640970.125");
        QTest::newRow("north not a number")
            << 102 << QByteArray(" 4640X70.125") << "coordinate non valide" << QByteArray()
            << QByteArray();
        QTest::newRow("east infinite") << 115 << QByteArray("         inf")
                                       << "coordinate non valide" << QByteArray() << QByteArray();
        QTest::newRow("east blank") << 115 << QByteArray("            ") << "coordinate non valide"
                                    << QByteArray() << QByteArray();
        QTest::newRow("reliability in letters")
            << 128 << QByteArray("AB") << "attendibilita' planimetrica non valida" << QByteArray()
            << QByteArray();
        QTest::newRow("blank origin sheet: none")
            << 131 << QByteArray("    ") << ok << QByteArray("fgOrig") << QByteArray("9999");
        QTest::newRow("origin sheet with a letter")
            << 131 << QByteArray("12X4") << "foglio di origine non valido" << QByteArray()
            << QByteArray();
        QTest::newRow("blank date")
            << 143 << QByteArray("      ") << ok << QByteArray("data") << QByteArray();
        QTest::newRow("date of five digits")
            << 143 << QByteArray("15030 ") << "data di variazione non valida" << QByteArray()
            << QByteArray();
        QTest::newRow("height 9999.000: not determined")
            << 240 << QByteArray("    9999.000") << ok << QByteArray("quota") << QByteArray("none");
        QTest::newRow("height just above 9999") << 240 << QByteArray("    9999.001") << ok
                                                << QByteArray("quota") << QByteArray("9999.001");
        QTest::newRow("height not a number") << 240 << QByteArray("      21.5x0")
                                             << "quota non valida" << QByteArray() << QByteArray();
    }
    void parse()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        QByteArray line = fixtureLine();
        QVERIFY(line.endsWith("\r\n"));
        if (column < 0)
            line.truncate(-column);
        else
            line.replace(column - 1, text.size(), text);

        std::string why;
        const auto record = parseTafLine(line.toStdString(), why);
        QCOMPARE(QString::fromStdString(record ? std::string() : why), reason);
        if (record)
            QCOMPARE(fieldText(*record, field), value);
    }

    void canonicalSheets_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QChar>("allegato");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << 12 << QChar(' ') << "0120";
        QTest::newRow("allegato") << 12 << QChar('A') << "012A";
        QTest::newRow("numbered allegato") << 7 << QChar('3') << "0073";
        QTest::newRow("largest with digits") << 999 << QChar(' ') << "9990";
        QTest::newRow("first lettered hundred") << 1000 << QChar(' ') << "A000";
        QTest::newRow("largest") << kMaxSheet << QChar('B') << "Z99B";
    }
    void canonicalSheets()
    {
        QFETCH(int, number);
        QFETCH(QChar, allegato);
        QFETCH(QString, code);
        QCOMPARE(QString::fromStdString(canonicalSheet(number, allegato.toLatin1())), code);
    }

    void displayDates_data()
    {
        QTest::addColumn<QString>("ddmmyy");
        QTest::addColumn<QString>("shown");
        QTest::newRow("this century") << "150309"
                                      << "15/03/2009";
        QTest::newRow("last year of this century") << "311269"
                                                   << "31/12/2069";
        QTest::newRow("first year of the last") << "010170"
                                                << "01/01/1970";
        QTest::newRow("blank") << ""
                               << "";
    }
    void displayDates()
    {
        QFETCH(QString, ddmmyy);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(displayDate(ddmmyy.toStdString())), shown);
    }
};

QTEST_GUILESS_MAIN(TestTafRecord)
#include "tst_tafrecord.moc"
