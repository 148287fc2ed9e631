/*
 * Checks how requests to the service are built and how answers are read. QueryAddress composes the
 * query address, while encodeQueryValue and the condition helpers shape the values in it.
 * RegionFile and ImageLocalName map names to file paths, MultipartForm builds upload bodies with
 * base64 file parts, and HttpTransport::answerText decodes answer text. Most text on the wire is
 * windows-1252 bytes, so several tests pin exact byte sequences.
 */
#include "core/service/Cp1252.h"
#include "core/service/Error.h"
#include "core/service/HttpTransport.h"
#include "core/service/ImageKind.h"
#include "core/service/MultipartForm.h"
#include "core/service/QueryAddress.h"
#include "core/service/RegionFile.h"
#include "core/service/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

class TestRequestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void composedAddressKeepsPairOrderAndEmptyValues()
    {
        // The second argument becomes the first pair, tipoquery, ahead of every pair added later.
        QueryAddress a(QStringLiteral("http://h/q.php"), QStringLiteral("TAF_Per_Fogli_CComuni"));
        // add returns the address itself, so calls chain. An empty value is still written as
        // "key=".
        a.add(QStringLiteral("user"), {})
            .add(QStringLiteral("pwd"), {})
            .add(QStringLiteral("filename"), {})
            .add(QStringLiteral("lfogli"), QStringLiteral("0120;0340"));
        // text() shows values raw, while url().toEncoded() percent-encodes them, so ';' goes out
        // as %3B.
        QCOMPARE(a.text(), QStringLiteral("http://h/q.php?tipoquery=TAF_Per_Fogli_CComuni"
                                          "&user=&pwd=&filename=&lfogli=0120;0340"));
        QCOMPARE(a.url().toEncoded(), QByteArray("http://h/q.php?tipoquery=TAF_Per_Fogli_CComuni"
                                                 "&user=&pwd=&filename=&lfogli=0120%3B0340"));
    }

    void valuesTravelPercentEncoded_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("apostrophes") << QStringLiteral("NomeComune='SANT''ANGELO'")
                                     << QByteArray("NomeComune%3D%27SANT%27%27ANGELO%27");
        // A space becomes %20 rather than '+', and '+', '%', '&' and '#' are all encoded so none
        // of them can split or end the query.
        QTest::newRow("delimiters")
            << QStringLiteral("a&b#c+d%e f") << QByteArray("a%26b%23c%2Bd%25e%20f");
        // Values are converted to windows-1252 before percent-encoding, so Ì goes out as the
        // single byte 0xCC and € as 0x80, not as their UTF-8 forms.
        QTest::newRow("accents cp1252") << QStringLiteral("FORLÌ €") << QByteArray("FORL%CC%20%80");
        QTest::newRow("unreserved kept") << QStringLiteral("a.b-c_d~9") << QByteArray("a.b-c_d~9");
        QTest::newRow("e-mail") << QStringLiteral("geo@studio.it") << QByteArray("geo%40studio.it");
    }
    void valuesTravelPercentEncoded()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, wire);
        QCOMPARE(encodeQueryValue(value), wire);
        QueryAddress a(QStringLiteral("http://h/q.php"), QStringLiteral("x"));
        a.add(QStringLiteral("k"), value);
        // The value goes after the tipoquery pair with the same encoding that encodeQueryValue
        // gives.
        QVERIFY(a.url().toEncoded().endsWith("&k=" + wire));
    }

    void lookupConditions()
    {
        // An apostrophe inside the name is doubled, so the quoted value stays one literal.
        QCOMPARE(NomeComuneCondition(QStringLiteral("SANT'ANGELO")),
                 QStringLiteral("NomeComune='SANT''ANGELO'"));
        QCOMPARE(NomeComuneCondition(QStringLiteral("ROMA")), QStringLiteral("NomeComune='ROMA'"));
        QCOMPARE(CodiceFiscaleCondition(QStringLiteral("H501")),
                 QStringLiteral("CodiceFiscale='H501'"));
    }

    void regionFiles_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("file");
        QTest::newRow("exact") << "LAZIO"
                               << "./taf/taf_lazio.csv";
        QTest::newRow("two words") << "EMILIA ROMAGNA"
                                   << "./taf/taf_emiliaromagna.csv";
        // Names match without regard to case or outer blanks. The file name is not simply the name
        // lowered with its spaces removed, as "valdaosta" shows.
        QTest::newRow("mixed case") << "Valle d'Aosta"
                                    << "./taf/taf_valdaosta.csv";
        QTest::newRow("blanks") << "  veneto "
                                << "./taf/taf_veneto.csv";
        // An unknown or empty region gives an empty string rather than an error.
        QTest::newRow("unknown") << "PADANIA"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void regionFiles()
    {
        QFETCH(QString, region);
        QFETCH(QString, file);
        QCOMPARE(RegionFile(region), file);
    }

    void imageLocalNames_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("local");
        // The local name is the folder plus the last three characters of the remote name, each
        // followed by 1, 2 and 3, then a letter for the kind (a to d for kinds 0 to 3). So
        // "emp.jpg" of kind 2 gives j1p2g3c.
        QTest::newRow("map extract jpg") << "img/A1/emp.jpg" << 2 << "j1p2g3c";
        QTest::newRow("aux jpg differs") << "img/A1/aus.jpg" << 3 << "j1p2g3d";
        QTest::newRow("monograph png") << "x.png" << 0 << "p1n2g3a";
        QTest::newRow("photo tif") << "x.tif" << 1 << "t1i2f3b";
        // Slashes and backslashes become '_', so the tail "/b\" gives "_1b2_3a".
        QTest::newRow("separators") << "a/b\\" << 0 << "_1b2_3a";
        // With only two characters the third slot stays empty, so "ab" gives "a1b23a".
        QTest::newRow("short") << "ab" << 0 << "a1b23a";
    }
    void imageLocalNames()
    {
        QFETCH(QString, remote);
        QFETCH(int, kind);
        QFETCH(QString, local);
        QCOMPARE(ImageLocalName(QStringLiteral("/t/"), remote, static_cast<ImageKind>(kind)),
                 QStringLiteral("/t/") + local);
    }

    void base64Lines_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QList<int>>("lineLengths"); // chars before each CR, then the rest
        // Each group of 48 input bytes fills one 64-character line ended by a lone CR. When the
        // data ends on a full line, splitting on CR leaves a final empty piece.
        QTest::newRow("48 bytes: one full group and its CR") << 48 << QList<int>{64, 0};
        // The one byte past a full line encodes as four characters, padding included, after the
        // CR.
        QTest::newRow("49 bytes") << 49 << QList<int>{64, 4};
        QTest::newRow("96 bytes") << 96 << QList<int>{64, 64, 0};
        // Empty data gives empty text, which splits into one empty piece.
        QTest::newRow("empty") << 0 << QList<int>{0};
    }
    void base64Lines()
    {
        QFETCH(int, bytes);
        QFETCH(QList<int>, lineLengths);
        QByteArray data(bytes, '\0');
        // The values wrap past 255, so the decode check covers many different bytes rather than
        // one repeated value.
        for (int i = 0; i < bytes; ++i)
            data[i] = char(i * 7);
        const QByteArray text = MultipartForm::base64Lines(data);
        QVERIFY(!text.contains('\n'));
        QList<int> lengths;
        for (const QByteArray &part : text.split('\r'))
            lengths << int(part.size());
        QCOMPARE(lengths, lineLengths);
        // Removing the CRs must leave plain base64 of the original bytes.
        QCOMPARE(QByteArray::fromBase64(QByteArray(text).replace('\r', "")), data);
    }

    void multipartBodyFollowsTheFormRules()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("img.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(48, 'x'));
        f.close();

        MultipartForm form;
        form.addText(QStringLiteral("user"), QStringLiteral("first"));
        form.addText(QStringLiteral("comune"), QStringLiteral("SANT'ELPIDIO À"));
        form.addFile(QStringLiteral("file_emp"), path);
        // A second value under an existing name replaces the value but keeps the name's first
        // place, so "user" stays first and carries the new value.
        form.addText(QStringLiteral("user"), QStringLiteral("geo@studio.it"));
        QCOMPARE(form.names(), (QStringList{"user", "comune", "file_emp"}));

        const QByteArray body = form.body("BND");
        // The 48-byte file fills one base64 line plus its CR, and the part's own CRLF follows,
        // hence "\r\r\n". Text parts are windows-1252, so À is the byte 0xC0.
        const QByteArray expected =
            "--BND\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\ngeo@studio.it\r\n"
            "--BND\r\nContent-Disposition: form-data; name=\"comune\"\r\n\r\nSANT'ELPIDIO \xC0\r\n"
            "--BND\r\nContent-Disposition: form-data; name=\"file_emp\"\r\n\r\n" +
            QByteArray(48, 'x').toBase64() + "\r\r\n--BND--\r\n";
        QCOMPARE(body, expected);
        // Parts carry neither a filename parameter nor a content type.
        QVERIFY(!body.contains("filename="));
        QVERIFY(!body.contains("Content-Type"));
    }

    void unreadableFileIsAnError()
    {
        MultipartForm form;
        form.addFile(QStringLiteral("file_planim"), QStringLiteral("/nonexistent/x.png"));
        // The file is read only when the body is built, so adding a missing path succeeds and
        // body() is the call that throws.
        QVERIFY_THROWS_EXCEPTION(Error, form.body("B"));
    }

    void answerTextIsJoinedAndTrimmed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");
        // Text made only of blanks and line ends gives a null QString.
        QTest::newRow("empty") << QByteArray("\r\n  \t\n") << QByteArray() << QString();
        // Blanks and control bytes at the ends are trimmed, and lines are joined with CRLF
        // whatever their original ending.
        QTest::newRow("lines") << QByteArray(" riga 1\nriga 2\r\n\x01") << QByteArray()
                               << QStringLiteral("riga 1\r\nriga 2");
        // Without a charset parameter the bytes are read as windows-1252, so 0xE0 is à.
        QTest::newRow("cp1252") << QByteArray("citt\xE0") << QByteArray("text/plain")
                                << QStringLiteral("città");
        QTest::newRow("utf-8") << QByteArray("citt\xC3\xA0")
                               << QByteArray("text/plain; charset=UTF-8")
                               << QStringLiteral("città");
        // The charset parameter as HTTP allows it: quoted, any case, its usual alias.
        QTest::newRow("utf-8 quoted")
            << QByteArray("citt\xC3\xA0") << QByteArray("text/plain; charset=\"utf-8\"")
            << QStringLiteral("città");
        QTest::newRow("utf8 alias")
            << QByteArray("citt\xC3\xA0") << QByteArray("text/plain;Charset=UTF8")
            << QStringLiteral("città");
        QTest::newRow("windows-1252 declared")
            << QByteArray("citt\xE0") << QByteArray("text/plain; charset=windows-1252")
            << QStringLiteral("città");
    }
    void answerTextIsJoinedAndTrimmed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        QCOMPARE(HttpTransport::answerText(body, contentType), text);
    }

    void cp1252RoundTrip()
    {
        const QString all = QStringLiteral("àèéìòù €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
        QCOMPARE(fromCp1252(toCp1252(all)), all);
        // A character that windows-1252 lacks becomes '?'.
        QCOMPARE(toCp1252(QStringLiteral("Ω")), QByteArray("?"));
        QByteArray everyByte;
        // Every byte from 1 to 255 must survive the round trip, including the bytes windows-1252
        // leaves unassigned.
        for (int b = 1; b < 256; ++b)
            everyByte += char(b);
        QCOMPARE(toCp1252(fromCp1252(everyByte)), everyByte);
    }

    void tempFolderIsPrivateAndStable()
    {
        const QString folder = TempFolder();
        QVERIFY(folder.endsWith(QLatin1Char('/')));
        // Later calls return the same folder instead of making a new one.
        QCOMPARE(TempFolder(), folder);
        QFileInfo info(folder);
        QVERIFY(info.isDir());
        // No permission bit for group or others may be set.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(QDir(folder).dirName().startsWith(QLatin1String("tavix-")));
        // The folder is its own "tavix-" subfolder, not the system temporary folder itself.
        QVERIFY(folder != QDir::tempPath() + QLatin1Char('/'));
    }
};

QTEST_GUILESS_MAIN(TestRequestProtocol)
#include "tst_requestprotocol.moc"
