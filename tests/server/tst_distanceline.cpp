// A line of a file of measured distances as the importer reads it: which lines are refused and
// why, and what the accepted ones hold (both orders of a pair read as one).
#include "storage/MeasuredDistanceLine.h"

#include <QTest>

using namespace tafserver;

namespace {

// 0012 PF 02 to 0012 PF 01, 223.456 m with its SQM, a protocol and a date; CR LF ended.
const QByteArray kGood = "H501  0012     02 0012     01      223.456    0.020 "
                         "2019/0123456         15032019\r\n";
// The date the parser takes as today; "tomorrow" below is the day after it.
constexpr std::string_view kToday = "2024-06-30";

// The parsed distance, compact: "H501 0120/1-0120/2 223.456 0.020 '2019/0123456' 2019-03-15".
QByteArray summary(const MeasuredDistance &d)
{
    const auto end = [](const PfEnd &e) {
        return QByteArray::fromStdString(e.sheet()) + '/' + QByteArray::number(e.pf);
    };
    // A blank section adds nothing after the code, and a missing SQM is shown as "-".
    return QByteArray::fromStdString(d.codice + d.sezione) + ' ' + end(d.first) + '-' +
           end(d.second) + ' ' + QByteArray::number(d.distanza, 'f', 3) + ' ' +
           (d.sqm ? QByteArray::number(*d.sqm, 'f', 3) : QByteArray("-")) + " '" +
           QByteArray::fromStdString(d.protocollo) + "' " + QByteArray::fromStdString(d.data);
}

} // namespace

class TestDistanceLine : public QObject
{
    Q_OBJECT
private slots:
    // The good line with `text` written from 1-based `column` (a negative column cuts the line,
    // CR LF dropped, to that many characters), then read.
    void parse_data()
    {
        // The fields, as the rows below write them: code in columns 1-4, section in 5, first end
        // in 7-17, second end in 19-29, distance in 31-42, SQM in 44-51, protocol in 53-72 and
        // date in 74-81. Columns 30, 43, 52 and 73 stay blank.
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");     // empty: accepted
        QTest::addColumn<QByteArray>("summary"); // of the accepted line
        const QString ok;
        const QByteArray none;
        const QByteArray good = "H501 0120/1-0120/2 223.456 0.020 '2019/0123456' 2019-03-15";
        // The good line gives PF 02 first, yet the summary puts PF 1 first.
        QTest::newRow("as written, smaller PF first") << 1 << none << ok << good;
        QTest::newRow("other order, same pair")
            << 7 << QByteArray("0012     01 0012     02") << ok << good;
        // Blanks after column 81 are accepted, while the '9' in the next row is refused.
        QTest::newRow("trailing blanks") << 82 << QByteArray("    ") << ok << good;
        // Cutting the line to 80 characters drops CR LF and the last date digit.
        QTest::newRow("too short")
            << -80 << none << "riga di 80 caratteri: il tracciato ne ha 81" << none;
        QTest::newRow("more than the layout")
            << 82 << QByteArray("9") << "riga di 82 caratteri: il tracciato ne ha 81" << none;
        QTest::newRow("tab inside")
            << 40 << QByteArray("\t") << "carattere di controllo in colonna 40" << none;
        // Column 30 separates the second end from the distance, so a digit there is refused.
        QTest::newRow("fields shifted by one")
            << 30 << QByteArray("9") << "colonna 30 non vuota: campi fuori dalle loro colonne"
            << none;
        QTest::newRow("lower-case code")
            << 1 << QByteArray("h501") << "codice comune non valido: 'h501'" << none;
        QTest::newRow("section letter")
            << 5 << QByteArray("B") << ok
            << QByteArray("H501B 0120/1-0120/2 223.456 0.020 '2019/0123456' 2019-03-15");
        QTest::newRow("section digit") << 5 << QByteArray("1") << "sezione non valida" << none;
        QTest::newRow("sheet zero")
            << 7 << QByteArray("0000") << "foglio del primo PF non valido: '0000'" << none;
        QTest::newRow("sheet the code cannot write")
            << 19 << QByteArray("3600") << "foglio del secondo PF non valido: '3600'" << none;
        // The second end becomes sheet 3599 with allegato A. 3599 is accepted where 3600 above is
        // refused.
        QTest::newRow("largest sheet, allegato, second first")
            << 19 << QByteArray("3599 A") << ok
            << QByteArray("H501 0120/2-Z99A/1 223.456 0.020 '2019/0123456' 2019-03-15");
        QTest::newRow("lower-case allegato")
            << 24 << QByteArray("b") << "allegato del secondo PF non valido" << none;
        // The message quotes the field trimmed: '00'.
        QTest::newRow("PF zero") << 14 << QByteArray("  00")
                                 << "numero del primo PF non valido: '00' (da 1 a 99)" << none;
        QTest::newRow("PF of three digits")
            << 26 << QByteArray(" 100") << "numero del secondo PF non valido: '100' (da 1 a 99)"
            << none;
        // Writes PF 0002 into the second end, equal to the first end's PF 2.
        QTest::newRow("the same PF twice")
            << 26 << QByteArray("0002") << "i due PF coincidono" << none;
        // The same sheet and PF with a different allegato counts as a different PF.
        QTest::newRow("same PF number, other allegato")
            << 24 << QByteArray("A   02") << ok
            << QByteArray("H501 0120/2-012A/2 223.456 0.020 '2019/0123456' 2019-03-15");
        QTest::newRow("distance with a comma")
            << 31 << QByteArray("     223,456") << "distanza non valida: '223,456'" << none;
        QTest::newRow("distance with an exponent")
            << 31 << QByteArray("    2.2345e2") << "distanza non valida: '2.2345e2'" << none;
        // A blank distance is quoted as the empty string.
        QTest::newRow("distance blank")
            << 31 << QByteArray("            ") << "distanza non valida: ''" << none;
        QTest::newRow("distance zero")
            << 31 << QByteArray("       0.000")
            << "distanza fuori dai limiti: '0.000' (maggiore di 0 e al massimo 10000 m)" << none;
        QTest::newRow("distance negative")
            << 31 << QByteArray("      -3.000")
            << "distanza fuori dai limiti: '-3.000' (maggiore di 0 e al massimo 10000 m)" << none;
        // The range is above 0 and at most 10000, and the bound itself is accepted.
        QTest::newRow("distance at its bound")
            << 31 << QByteArray("   10000.000") << ok
            << QByteArray("H501 0120/1-0120/2 10000.000 0.020 '2019/0123456' 2019-03-15");
        QTest::newRow("distance beyond its bound")
            << 31 << QByteArray("   10000.001")
            << "distanza fuori dai limiti: '10000.001' (maggiore di 0 e al massimo 10000 m)"
            << none;
        // A blank SQM means unknown rather than refused. The range is above 0 and at most 1.
        QTest::newRow("SQM blank: unknown")
            << 44 << QByteArray("        ") << ok
            << QByteArray("H501 0120/1-0120/2 223.456 - '2019/0123456' 2019-03-15");
        QTest::newRow("SQM not a number")
            << 44 << QByteArray("   0.0x0") << "SQM non valido: '0.0x0'" << none;
        QTest::newRow("SQM zero")
            << 44 << QByteArray("   0.000")
            << "SQM fuori dai limiti: '0.000' (maggiore di 0 e al massimo 1 m; vuoto se non noto)"
            << none;
        QTest::newRow("SQM of metres")
            << 44 << QByteArray("   1.500")
            << "SQM fuori dai limiti: '1.500' (maggiore di 0 e al massimo 1 m; vuoto se non noto)"
            << none;
        QTest::newRow("protocol blank")
            << 53 << QByteArray(20, ' ') << "protocollo del rilievo mancante" << none;
        // The 7 bytes overwrite "2019/01" of the protocol, leaving "23456". The 0xB0 and 0x80
        // bytes come out as their UTF-8 forms.
        QTest::newRow("protocol in Windows-1252")
            << 53 << QByteArray("N\xB0 12 \x80") << ok
            << QByteArray("H501 0120/1-0120/2 223.456 0.020 'N\xC2\xB0 12 \xE2\x82\xAC"
                          "23456' 2019-03-15");
        QTest::newRow("29 February of a leap year")
            << 74 << QByteArray("29022024") << ok
            << QByteArray("H501 0120/1-0120/2 223.456 0.020 '2019/0123456' 2024-02-29");
        QTest::newRow("29 February of another year")
            << 74 << QByteArray("29022023") << "data del rilievo non valida: '29022023' (GGMMAAAA)"
            << none;
        QTest::newRow("31 April") << 74 << QByteArray("31042019")
                                  << "data del rilievo non valida: '31042019' (GGMMAAAA)" << none;
        QTest::newRow("month 13") << 74 << QByteArray("01132019")
                                  << "data del rilievo non valida: '01132019' (GGMMAAAA)" << none;
        // The two blanks after the year are trimmed from the quoted text.
        QTest::newRow("two-digit year")
            << 74 << QByteArray("150319  ") << "data del rilievo non valida: '150319' (GGMMAAAA)"
            << none;
        QTest::newRow("before 1900")
            << 74 << QByteArray("31121899") << "data del rilievo non valida: '31121899' (GGMMAAAA)"
            << none;
        // A survey dated today is accepted, and the date is turned into year-month-day form.
        QTest::newRow("today") << 74 << QByteArray("30062024") << ok
                               << QByteArray(
                                      "H501 0120/1-0120/2 223.456 0.020 '2019/0123456' 2024-06-30");
        QTest::newRow("tomorrow") << 74 << QByteArray("01072024")
                                  << "data del rilievo nel futuro: '01072024'" << none;
    }

    void parse()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QFETCH(QByteArray, summary);
        QByteArray line = kGood;
        // A negative column keeps only the first -column characters.
        if (column < 0) {
            line.truncate(-column);
        } else {
            // Converts the 1-based column to a 0-based index.
            const int at = column - 1;
            // Text that would reach past the line's last byte is preceded by blanks inserted
            // before CR LF. Writing four blanks at column 82 (index 81) into the 83-byte line
            // needs 85 bytes, so four blanks are inserted at index 81.
            if (line.size() < at + text.size())
                line.insert(line.size() - 2, QByteArray(at + text.size() - (line.size() - 2), ' '));
            line.replace(at, text.size(), text);
        }
        std::string why;
        const auto parsed = parseDistanceLine(line.toStdString(), kToday, why);
        // The reason must stay empty whenever a line is accepted.
        QCOMPARE(QString::fromStdString(why), parsed ? QString() : reason);
        QCOMPARE(parsed.has_value(), reason.isEmpty());
        if (parsed)
            QCOMPARE(::summary(*parsed), summary);
    }

    // What the demo writes reads back the same, the ends put in order.
    void formatReadsBack()
    {
        // No SQM is set, so the read-back summary shows "-".
        MeasuredDistance d;
        d.codice = "M320";
        d.sezione = "A";
        d.first = {1234, 'B', 7};
        d.second = {12, ' ', 45};
        // Read back at three decimals, so 1234.5678 shows as 1234.568.
        d.distanza = 1234.5678;
        d.protocollo = "2001/0000042";
        d.data = "2001-12-31";
        const std::string line = formatDistanceLine(d);
        // The written line must be exactly the layout's length.
        QCOMPARE(line.size(), std::size_t(kDistanceLineLength));
        std::string why;
        const auto parsed = parseDistanceLine(line, kToday, why);
        QVERIFY2(parsed, why.c_str());
        QCOMPARE(summary(*parsed),
                 QByteArray("M320A 0120/45-C34B/7 1234.568 - '2001/0000042' 2001-12-31"));
    }
};

QTEST_GUILESS_MAIN(TestDistanceLine)
#include "tst_distanceline.moc"
