// The service's wire text: query strings in Windows-1252, browser forms in UTF-8, strict Base64.
#include "common/Text.h"

#include <QTest>

using namespace tafserver;

namespace {

// "key=value|key=value" in key order, or "-" when the text is refused.
QByteArray pairsText(const std::optional<std::map<std::string, std::string>> &pairs)
{
    // A refusal shows as "-", while an accepted but empty map joins to an empty text.
    if (!pairs)
        return "-";
    QByteArrayList items;
    // std::map iterates in key order, so the expected texts list keys sorted rather than in query
    // order.
    for (const auto &[key, value] : *pairs)
        items << QByteArray::fromStdString(key) + '=' + QByteArray::fromStdString(value);
    return items.join('|');
}

} // namespace

// Each row states the expected decoded pairs as UTF-8, or "-" when the parser refuses the whole
// text.
class TestServerText : public QObject
{
    Q_OBJECT
private slots:
    void query_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("pairs"); // UTF-8
        QTest::newRow("plain") << QByteArray("tipoquery=Taf_Per_NComune&comune=H501")
                               << QByteArray("comune=H501|tipoquery=Taf_Per_NComune");
        // The + becomes a blank and %3D and %27 decode to = and an apostrophe, giving
        // NomeComune='SAN MARCO'.
        QTest::newRow("plus is a blank, escapes decoded")
            << QByteArray("condizione=NomeComune%3D%27SAN+MARCO%27")
            << QByteArray("condizione=NomeComune='SAN MARCO'");
        // Escaped &, = and + are decoded only after splitting, so they stay in the value, and an
        // escaped + stays a plus rather than a blank.
        QTest::newRow("escaped separators stay in the value")
            << QByteArray("pwd=a%26b%3Dc%2B") << QByteArray("pwd=a&b=c+");
        // Byte 0xC0 read as Windows-1252 is U+00C0, which UTF-8 writes as C3 80.
        QTest::newRow("Windows-1252 letter, either case of hex")
            << QByteArray("a=CITT%C0&b=%e8") << QByteArray("a=CITT\xC3\x80|b=\xC3\xA8");
        // The literal is split so the \x92 escape does not swallow the hex digit A of AQUILA.
        QTest::newRow("euro sign and curly apostrophe from the 0x80 row")
            << QByteArray("a=%80&b=L%92AQUILA")
            << QByteArray("a=\xE2\x82\xAC|b=L\xE2\x80\x99"
                          "AQUILA");
        // A byte with no Windows-1252 letter maps to the code point of the same number, here
        // U+0081, written C2 81.
        QTest::newRow("unassigned byte keeps its code point")
            << QByteArray("a=%81") << QByteArray("a=\xC2\x81");
        // Empty pieces between ampersands are skipped, and a key without = gets an empty value.
        QTest::newRow("key alone, empty pairs skipped")
            << QByteArray("&flag&&b=&") << QByteArray("b=|flag=");
        // One malformed escape refuses the whole query, not just its pair.
        QTest::newRow("broken escape") << QByteArray("a=%ZZ") << QByteArray("-");
        QTest::newRow("escape cut short") << QByteArray("a=%4") << QByteArray("-");
        QTest::newRow("escape at the end") << QByteArray("a=1&b=%") << QByteArray("-");
        QTest::newRow("broken escape in a key") << QByteArray("%G1=1") << QByteArray("-");
        // Keys are compared after decoding, so %75ser counts as a second user.
        QTest::newRow("repeated key") << QByteArray("user=a&user=b") << QByteArray("-");
        QTest::newRow("repeated once decoded") << QByteArray("user=a&%75ser=a") << QByteArray("-");
    }
    void query()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, pairs);
        QCOMPARE(pairsText(parseQuery(query.toStdString())), pairs);
    }

    // The registration and deletion forms come from a browser in UTF-8: only valid, shortest
    // UTF-8 gets through, so nothing unreadable reaches the archive.
    void utf8Form_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("pairs");
        // Forms decode + as a blank too; C3 A0 is passed through unchanged because it is valid
        // UTF-8.
        QTest::newRow("two-byte letter")
            << QByteArray("nome=Citt%C3%A0+Alta") << QByteArray("nome=Citt\xC3\xA0 Alta");
        QTest::newRow("four-byte character")
            << QByteArray("x=%F0%9F%98%80") << QByteArray("x=\xF0\x9F\x98\x80");
        // In UTF-8, E0 is a lead byte that needs two continuation bytes, and none follow.
        QTest::newRow("Windows-1252 byte") << QByteArray("nome=Citt%E0") << QByteArray("-");
        // C0 AF would encode the slash in two bytes instead of one, so the shortest-form rule
        // refuses it.
        QTest::newRow("overlong slash") << QByteArray("x=%C0%AF") << QByteArray("-");
        QTest::newRow("overlong in three bytes") << QByteArray("x=%E0%80%AF") << QByteArray("-");
        QTest::newRow("surrogate") << QByteArray("x=%ED%A0%80") << QByteArray("-");
        // F4 90 80 80 would decode above U+10FFFF, the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("x=%F4%90%80%80") << QByteArray("-");
        QTest::newRow("sequence cut short") << QByteArray("x=%E2%82") << QByteArray("-");
        QTest::newRow("continuation byte alone") << QByteArray("x=%80") << QByteArray("-");
        // Keys are checked as strictly as values.
        QTest::newRow("bad key") << QByteArray("%FF=1") << QByteArray("-");
        QTest::newRow("repeated key") << QByteArray("a=1&a=1") << QByteArray("-");
    }
    void utf8Form()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, pairs);
        QCOMPARE(pairsText(parseUtf8Form(body.toStdString())), pairs);
    }

    // TAF files are Latin-1, the client's parameters Windows-1252: they differ on 0x80-0x9F.
    void singleByteEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("fromWindows1252");
        QTest::addColumn<QByteArray>("fromLatin1");
        QTest::newRow("ASCII") << QByteArray("ROMA 1") << QByteArray("ROMA 1")
                               << QByteArray("ROMA 1");
        QTest::newRow("accented letter")
            << QByteArray("\xE0") << QByteArray("\xC3\xA0") << QByteArray("\xC3\xA0");
        QTest::newRow("y with diaeresis")
            << QByteArray("\xFF") << QByteArray("\xC3\xBF") << QByteArray("\xC3\xBF");
        // Only the 0x80–0x9F bytes differ: Windows-1252 gives the euro sign here, while Latin-1
        // gives the control U+0080, written C2 80.
        QTest::newRow("euro byte")
            << QByteArray("\x80") << QByteArray("\xE2\x82\xAC") << QByteArray("\xC2\x80");
        // Windows-1252 maps 0x9F to U+0178 (C5 B8); Latin-1 maps it to U+009F (C2 9F).
        QTest::newRow("last of the 0x80 row")
            << QByteArray("\x9F") << QByteArray("\xC5\xB8") << QByteArray("\xC2\x9F");
    }
    void singleByteEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, fromWindows1252);
        QFETCH(QByteArray, fromLatin1);
        QCOMPARE(QByteArray::fromStdString(windows1252ToUtf8(bytes.toStdString())),
                 fromWindows1252);
        QCOMPARE(QByteArray::fromStdString(latin1ToUtf8(bytes.toStdString())), fromLatin1);
    }

    // What a password may hold: only what the program can type and send in Windows-1252.
    void windows1252Repertoire_data()
    {
        // The rows take code points, not bytes: U+20AC and U+0152 are in, although neither fits in
        // one byte.
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<bool>("inRepertoire");
        QTest::newRow("letter") << uint('A') << true;
        QTest::newRow("a grave") << uint(0xE0) << true;
        QTest::newRow("y diaeresis") << uint(0xFF) << true;
        QTest::newRow("euro sign") << uint(0x20AC) << true;
        QTest::newRow("OE ligature") << uint(0x0152) << true;
        // The query decoder yields U+0081 for byte 0x81 (row above), yet the repertoire check
        // still refuses it.
        QTest::newRow("C1 control of an unassigned byte") << uint(0x81) << false;
        QTest::newRow("C1 control where the euro byte is") << uint(0x80) << false;
        // U+0100 lies just past the Latin-1 range and has no Windows-1252 byte.
        QTest::newRow("A macron") << uint(0x0100) << false;
        QTest::newRow("Greek alpha") << uint(0x03B1) << false;
    }
    void windows1252Repertoire()
    {
        QFETCH(uint, codePoint);
        QFETCH(bool, inRepertoire);
        QCOMPARE(inWindows1252(char32_t(codePoint)), inRepertoire);
    }

    void base64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        // Empty text is valid and decodes to no bytes.
        QTest::newRow("empty") << QByteArray("") << true << QByteArray();
        QTest::newRow("whole group") << QByteArray("TWFu") << true << QByteArray("Man");
        QTest::newRow("one padding") << QByteArray("TWE=") << true << QByteArray("Ma");
        QTest::newRow("two paddings") << QByteArray("TQ==") << true << QByteArray("M");
        // CR and LF are skipped, but a blank (row below) refuses the text.
        QTest::newRow("line breaks skipped")
            << QByteArray("TW\r\nFu\n") << true << QByteArray("Man");
        // The length 3 is given explicitly so the trailing zero byte is part of the expected
        // bytes.
        QTest::newRow("high bytes and a zero")
            << QByteArray("/+8A") << true << QByteArray("\xFF\xEF\x00", 3);
        // Padding is required: three characters without = are refused.
        QTest::newRow("padding missing") << QByteArray("TWE") << false << QByteArray();
        QTest::newRow("data after padding") << QByteArray("TQ==TWFu") << false << QByteArray();
        QTest::newRow("three paddings") << QByteArray("T===") << false << QByteArray();
        QTest::newRow("blank") << QByteArray("TW Fu") << false << QByteArray();
        // - and _ belong to the URL alphabet, not the standard one.
        QTest::newRow("URL alphabet") << QByteArray("-_-_") << false << QByteArray();
        // The explicit length 4 keeps the NUL inside the input.
        QTest::newRow("NUL byte") << QByteArray("TW\0u", 4) << false << QByteArray();
    }
    void base64()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        // The view is built with the text's size, so an embedded NUL reaches the decoder instead
        // of ending the input.
        const auto decoded = base64Decode(std::string_view(text.constData(), text.size()));
        QCOMPARE(decoded.has_value(), valid);
        if (valid)
            QCOMPARE(QByteArray::fromStdString(*decoded), bytes);
    }
};

QTEST_GUILESS_MAIN(TestServerText)
#include "tst_servertext.moc"
