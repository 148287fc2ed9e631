/*
 * Checks ResultTable, which parses an XML data packet into typed fields and rows and walks them
 * with a cursor (first, next, eof). It reads cells as text or number, filters rows by a
 * "field<limit" expression, and writes the packet back with PacketText. A table is closed until a
 * packet loads, and it is closed again by an empty packet, a failed load, or having its rows moved
 * out. The filter and its on/off flag stay with the table across loads and closes. Most tests load
 * taf_two_rows.xml, whose first row has XqYq 12.345 and whose second has 250.
 */
#include "core/service/Error.h"
#include "core/service/ResultTable.h"

#include <QFile>
#include <QTest>

#include <utility>

using tavix::Error;
using tavix::FieldKind;
using tavix::ResultTable;

namespace {

QByteArray fixture(const char *name)
{
    // Fixtures come from the folder the build passes in TAVIX_FIXTURES_DIR. A missing one aborts
    // the whole run through qFatal instead of failing one test.
    QFile file(QStringLiteral(TAVIX_FIXTURES_DIR "/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// A packet of one r8 field "Valore" and one string field "Nome", with the given ROW lines.
QByteArray packetWithRows(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS><FIELD attrname=\"Valore\" fieldtype=\"r8\"/>"
           "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS></METADATA>"
           "<ROWDATA>" +
           rows + "</ROWDATA></DATAPACKET>";
}

// Returns the text of a thrown Error, or an empty string when the operation does not throw.
// Exceptions of other types pass through.
QString errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Error &e) {
        return e.text();
    }
    return QString();
}

// Every cell of every row, as text and null mark, in field order.
QStringList cells(const ResultTable &table)
{
    QStringList out;
    // Reads by row index with textAt and isNullAt, so the cursor is left alone. rowCount counts
    // only the rows the filter keeps, so only visible rows are listed.
    for (int r = 0; r < table.rowCount(); ++r)
        for (int f = 0; f < table.fieldCount(); ++f)
            out << (table.isNullAt(r, f) ? QStringLiteral("<null>") : table.textAt(r, f));
    return out;
}

} // namespace

class TestResultTable : public QObject
{
    Q_OBJECT
private slots:
    void loadsFieldsRowsAndCursor()
    {
        ResultTable table;
        // The width comes from the field's WIDTH attribute. field.type keeps the type text as
        // written, while kind sorts it into Text or Number.
        table.LoadPacket(fixture("taf_two_rows.xml"));
        QVERIFY(table.isActive());
        QCOMPARE(table.fieldCount(), 9);
        QCOMPARE(table.field(0).name, QStringLiteral("Comune"));
        QCOMPARE(table.field(0).width, 5);
        QCOMPARE(table.field(0).kind, FieldKind::Text);
        QCOMPARE(table.field(3).kind, FieldKind::Number);
        QCOMPARE(table.field(3).type, QByteArray("r8"));
        QCOMPARE(table.recordCount(), 2);

        const int pf = table.fieldByName(QStringLiteral("PF"));
        const int nord = table.fieldByName(QStringLiteral("NordGauss"));
        const int notes = table.fieldByName(QStringLiteral("Annotazioni"));
        // After a load the cursor stands on the first row.
        QVERIFY(!table.eof());
        QCOMPARE(table.text(pf), QStringLiteral("01"));
        QCOMPARE(table.number(nord), 4987654.321);
        QCOMPARE(table.text(notes), QStringLiteral("Spigolo \"nord\" d'angolo & muro"));
        table.next();
        QVERIFY(!table.eof());
        QCOMPARE(table.text(pf), QStringLiteral("7"));
        // a missing attribute is null: empty text, number 0
        QVERIFY(table.isNull(nord));
        QCOMPARE(table.text(nord), QString());
        QCOMPARE(table.number(nord), 0.0);
        QVERIFY(table.isNull(notes));
        table.next();
        // Stepping past the last row sets eof, and first() goes back to row one.
        QVERIFY(table.eof());
        table.first();
        QCOMPARE(table.text(pf), QStringLiteral("01"));
    }

    void emptyRowData()
    {
        ResultTable table;
        table.LoadPacket(fixture("empty_rowdata.xml"));
        QVERIFY(table.isActive());
        QCOMPARE(table.recordCount(), 0);
        QVERIFY(table.eof());
        // At eof, reading a cell gives empty text rather than an error, and next() at eof simply
        // stays there.
        QCOMPARE(table.text(table.fieldByName(QStringLiteral("Comune"))), QString());
        QCOMPARE(table.text(table.fieldByName(QStringLiteral("Quota"))), QString());
        table.next();
        QVERIFY(table.eof());
    }

    void fieldLookupIgnoresCase_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("position");
        QTest::newRow("exact") << QStringLiteral("PF") << 2;
        QTest::newRow("lower") << QStringLiteral("pf") << 2;
        QTest::newRow("upper") << QStringLiteral("XCASSINI") << 3;
        // An unknown name throws an Error that names the field; fieldByName does not return -1.
        QTest::newRow("unknown") << QStringLiteral("Particella") << -1;
    }

    void fieldLookupIgnoresCase()
    {
        QFETCH(QString, asked);
        QFETCH(int, position);
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        if (position >= 0) {
            QCOMPARE(table.fieldByName(asked), position);
        } else {
            const QString error = errorOf([&] { table.fieldByName(asked); });
            QCOMPARE(error, QStringLiteral("Campo 'Particella' non trovato"));
        }
    }

    void numberForms_data()
    {
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("decimal") << QByteArray("12.50") << QStringLiteral("12.5") << 12.5;
        QTest::newRow("whole") << QByteArray("100") << QStringLiteral("100") << 100.0;
        QTest::newRow("negative") << QByteArray("-0.75") << QStringLiteral("-0.75") << -0.75;
        // Negative zero is shown as "0".
        QTest::newRow("negative zero") << QByteArray("-0.000") << QStringLiteral("0") << 0.0;
        QTest::newRow("coordinate")
            << QByteArray("4987654.321") << QStringLiteral("4987654.321") << 4987654.321;
        // An exponent is shown in plain decimal form.
        QTest::newRow("exponent") << QByteArray("1.5E-3") << QStringLiteral("0.0015") << 0.0015;
        QTest::newRow("blanks") << QByteArray(" 7 ") << QStringLiteral("7") << 7.0;
        // The text rounds this value to 0.3, while number() and the table reloaded from PacketText
        // still give 0.30000000000000004.
        QTest::newRow("seventeen digits")
            << QByteArray("0.30000000000000004") << QStringLiteral("0.3") << 0.30000000000000004;
    }

    // Shown with up to 15 significant digits; the packet keeps the exact value.
    void numberForms()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(QString, text);
        QFETCH(double, number);
        ResultTable table;
        table.LoadPacket(packetWithRows("<ROW Valore=\"" + attribute + "\"/>"));
        QCOMPARE(table.text(0), text);
        QCOMPARE(table.number(0), number);
        ResultTable reloaded;
        reloaded.LoadPacket(table.PacketText());
        QCOMPARE(reloaded.number(0), number);
    }

    void emptyNumberIsNull()
    {
        ResultTable table;
        table.LoadPacket(packetWithRows("<ROW Valore=\"\" Nome=\"\"/>"));
        // An empty attribute on a number field is null, and a null cell is left out of the written
        // row instead of being written as empty.
        QVERIFY(table.isNull(0));
        QVERIFY(!table.isNull(1)); // an empty text is a value
        QVERIFY(!table.PacketText().contains("Valore=\""));
    }

    void filterKeepsRowsBelowLimit_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("count");
        // Only "field<number" is accepted. The limit is strict and the field name ignores case.
        // With rows at 12.345 and 250, a limit of 100 keeps one row, a limit of 12.345 keeps none,
        // and 1000 keeps both.
        QTest::newRow("two decimals") << QStringLiteral("XqYq<100.00") << 1;
        // asprintf with %f writes 100.000000, so six decimals are accepted too.
        QTest::newRow("printf %f") << QString::asprintf("XqYq<%f", 100.0) << 1;
        QTest::newRow("strict") << QStringLiteral("XqYq<12.345") << 0;
        QTest::newRow("both") << QStringLiteral("xqyq < 1000") << 2;
        // An empty expression keeps every row.
        QTest::newRow("empty") << QString() << 2;
    }

    void filterKeepsRowsBelowLimit()
    {
        QFETCH(QString, expression);
        QFETCH(int, count);
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        table.setFilter(expression);
        table.setFiltered(true);
        // recordCount and rowCount both follow the filter.
        QCOMPARE(table.recordCount(), count);
        QCOMPARE(table.rowCount(), count);
        int visited = 0;
        for (table.first(); !table.eof(); table.next())
            ++visited;
        QCOMPARE(visited, count);

        ResultTable copy; // PacketText writes the hidden rows too
        copy.LoadPacket(table.PacketText());
        QCOMPARE(copy.recordCount(), 2);
        // Turning filtering off brings every row back without a reload.
        table.setFiltered(false);
        QCOMPARE(table.recordCount(), 2);
    }

    void filterSurvivesReload()
    {
        ResultTable table;
        // A filter set on a closed table is stored and applied once rows arrive.
        table.setFilter(QStringLiteral("XqYq<100.00"));
        table.setFiltered(true);
        table.LoadPacket(fixture("taf_two_rows.xml"));
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(table.text(table.fieldByName(QStringLiteral("XqYq"))), QStringLiteral("12.345"));
        // An empty packet closes the table but keeps the expression and its flag.
        table.LoadPacket(QByteArray());
        table.LoadPacket(fixture("taf_two_rows.xml"));
        QCOMPARE(table.filter(), QStringLiteral("XqYq<100.00"));
        QVERIFY(table.isFiltered());
        QCOMPARE(table.recordCount(), 1);
    }

    void filterFollowsAnnotation()
    {
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        table.setFilter(QStringLiteral("XqYq<100.00"));
        table.setFiltered(true);
        table.setFiltered(false);
        // The edit is made while filtering is off. Switching filtering on again tests the rows
        // anew, so row 2, now 50 instead of 250, passes the limit of 100.
        table.setNumberAt(1, table.fieldByName(QStringLiteral("XqYq")), 50);
        table.setFiltered(true);
        QCOMPARE(table.recordCount(), 2);
    }

    // Taking a loaded table's rows is loading its packet without the parse: the same rows, the
    // taker's filter, the same errors; the table taken from is left closed.
    void loadTableAsLoadPacket_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("filter");
        QTest::newRow("all rows") << fixture("taf_two_rows.xml") << QString();
        QTest::newRow("filtered") << fixture("taf_two_rows.xml") << QStringLiteral("XqYq<100.00");
        // Distanza is not a field of the fixture, so both ways of loading must fail with the same
        // message.
        QTest::newRow("filter on a field the rows lack")
            << fixture("taf_two_rows.xml") << QStringLiteral("Distanza<3");
        // With an empty packet, both tables end closed and neither call throws.
        QTest::newRow("nothing to take") << QByteArray() << QStringLiteral("XqYq<100.00");
    }

    void loadTableAsLoadPacket()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, filter);
        ResultTable parsed, taking, rows;
        for (ResultTable *t : {&parsed, &taking}) {
            t->setFilter(filter);
            t->setFiltered(true);
        }
        rows.LoadPacket(packet);
        const QString parseError = errorOf([&] { parsed.LoadPacket(packet); });
        // LoadTable must throw exactly what LoadPacket throws for the same rows, or nothing when
        // LoadPacket throws nothing.
        QCOMPARE(errorOf([&] { taking.LoadTable(std::move(rows)); }), parseError);
        QCOMPARE(taking.isActive(), parsed.isActive());
        QCOMPARE(taking.rowCount(), parsed.rowCount());
        QCOMPARE(cells(taking), cells(parsed));
        QCOMPARE(taking.filter(), filter);
        // Even when the filter throws, the source table has given up its rows.
        QVERIFY(!rows.isActive());
        QCOMPARE(rows.rowCount(), 0);
    }

    void aMovedTableLeavesAClosedOne()
    {
        ResultTable table;
        table.setFilter(QStringLiteral("XqYq<100.00"));
        table.setFiltered(true);
        table.LoadPacket(fixture("taf_two_rows.xml"));
        // The move constructor carries the rows, the filter and its flag. The source is left
        // closed, so its cursor calls throw.
        ResultTable moved(std::move(table));
        QCOMPARE(moved.recordCount(), 1);
        QVERIFY(moved.isFiltered());
        QVERIFY(!table.isActive());
        QCOMPARE(table.rowCount(), 0);
        QVERIFY(!errorOf([&] { table.first(); }).isEmpty());
        // Move assignment does the same in the other direction and leaves moved closed.
        table = std::move(moved);
        QCOMPARE(table.recordCount(), 1);
        QVERIFY(!moved.isActive());
    }

    void badFilters_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("error");
        // '=' is rejected because '<' is the only comparison accepted.
        QTest::newRow("no operator")
            << QStringLiteral("XqYq=3") << QStringLiteral("Filtro non valido: 'XqYq=3'");
        QTest::newRow("no number")
            << QStringLiteral("XqYq<abc") << QStringLiteral("Filtro non valido: 'XqYq<abc'");
        QTest::newRow("unknown field")
            << QStringLiteral("Distanza<3") << QStringLiteral("Campo 'Distanza' non trovato");
        // A text field cannot be compared with a number.
        QTest::newRow("text field")
            << QStringLiteral("PF<3") << QStringLiteral("Il campo 'PF' del filtro non è numerico");
    }

    void badFilters()
    {
        QFETCH(QString, expression);
        QFETCH(QString, error);
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        // Filtering is on and rows are loaded, so setFilter checks the expression at once and
        // throws.
        table.setFiltered(true);
        QCOMPARE(errorOf([&] { table.setFilter(expression); }), error);
    }

    void closedTable()
    {
        ResultTable open;
        open.LoadPacket(fixture("taf_two_rows.xml"));
        ResultTable closed;
        QVERIFY(!closed.isActive());
        // A closed table writes no packet, and loading that empty text closes an open table.
        QCOMPARE(closed.PacketText(), QByteArray());
        open.LoadPacket(closed.PacketText()); // empty text closes
        QVERIFY(!open.isActive());
        // A closed table reports 0 fields and 0 rows, but recordCount and the cursor calls throw,
        // unlike an open table that has no rows.
        QCOMPARE(open.fieldCount(), 0);
        QCOMPARE(open.rowCount(), 0);
        QVERIFY(!errorOf([&] { open.recordCount(); }).isEmpty());
        QVERIFY(!errorOf([&] { open.first(); }).isEmpty());
        QVERIFY(!errorOf([&] { open.next(); }).isEmpty());
        QVERIFY(!errorOf([&] { open.eof(); }).isEmpty());
        QCOMPARE(errorOf([&] { open.fieldByName(QStringLiteral("PF")); }),
                 QStringLiteral("Campo 'PF' non trovato"));
    }

    void malformedPacket_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("error");
        const QByteArray good = fixture("taf_two_rows.xml");
        QTest::newRow("not xml") << QByteArray("Errore interno del server") << "il testo non è XML";
        QTest::newRow("html") << QByteArray("<html><body>404</body></html>")
                              << "manca l'elemento DATAPACKET";
        QTest::newRow("no metadata")
            << QByteArray("<DATAPACKET Version=\"2.0\"/>") << "manca la dichiarazione dei campi";
        // The cut falls 60 bytes past the start of the first ROW, so the text ends inside a row.
        QTest::newRow("truncated")
            << good.left(good.indexOf("<ROW ") + 60) << "il testo è incompleto";
        // The first 200 bytes of the fixture must also read as incomplete text.
        QTest::newRow("truncated metadata") << good.left(200) << "il testo è incompleto";
        // A comma decimal is not a number, and the message gives the value, the field and the row
        // counted from 1.
        QTest::newRow("not a number")
            << packetWithRows("<ROW Valore=\"12,5\"/>")
            << "il valore '12,5' del campo 'Valore' (riga 1) non è un numero";
        // A non-finite value is rejected like any other non-number.
        QTest::newRow("infinite") << packetWithRows("<ROW Valore=\"inf\"/>") << "non è un numero";
        // Only XML's predefined entities and character references are understood, so an HTML
        // entity is an error.
        QTest::newRow("unknown entity")
            << packetWithRows("<ROW Nome=\"&egrave;\"/>") << "entità sconosciuta '&egrave;'";
        // A reference to a surrogate code point is not a valid character.
        QTest::newRow("bad reference")
            << packetWithRows("<ROW Nome=\"&#xD800;\"/>") << "riferimento a carattere non valido";
        QTest::newRow("less than")
            << packetWithRows("<ROW Nome=\"a<b\"/>") << "carattere '<' in un valore";
        QTest::newRow("unquoted") << packetWithRows("<ROW Nome=abc/>")
                                  << "valore di attributo senza virgolette";
        QTest::newRow("nested") << packetWithRows("<ROW Nome=\"a\"><X/></ROW>")
                                << "manca la chiusura dell'elemento ROW";
        QTest::newRow("trailing") << packetWithRows("") + "<X/>"
                                  << "testo inatteso dopo la fine del pacchetto";
        QTest::newRow("encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><DATAPACKET/>")
            << "codifica 'shift_jis' non supportata";
        // A DOCTYPE is refused outright, so no entity can be declared inside the packet.
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE x [<!ENTITY a \"b\">]><DATAPACKET/>")
                                 << "DOCTYPE";
        QTest::newRow("bad metadata")
            << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD "
                          "attrname=\"A\"></FIELDS></METADATA></DATAPACKET>")
            << "dichiarazione dei campi non valida";
        QTest::newRow("nameless field")
            << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD "
                          "fieldtype=\"r8\"/></FIELDS></METADATA></DATAPACKET>")
            << "campo senza nome";
        // Field names are compared without case, so PF and pf clash.
        QTest::newRow("field twice")
            << QByteArray(
                   "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"PF\"/><FIELD attrname=\"pf\"/>"
                   "</FIELDS></METADATA></DATAPACKET>")
            << "il campo 'pf' è dichiarato due volte";
    }

    // Each fails with a message that says what is wrong, and the table is left closed.
    void malformedPacket()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, error);
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        // Loading over an already open table checks that a failure also closes it.
        const QString message = errorOf([&] { table.LoadPacket(packet); });
        QVERIFY2(message.startsWith(QStringLiteral("Pacchetto dati non valido: ")),
                 qPrintable(message));
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(!table.isActive());
    }

    void fieldTypes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("r8") << QByteArray("r8") << true;
        QTest::newRow("i4") << QByteArray("i4") << true;
        QTest::newRow("ui2") << QByteArray("ui2") << true;
        // The kind depends only on the type text: r8, i4, ui2 and fixedFMT are numbers, and
        // anything else, unknown types included, is text.
        QTest::newRow("fixedFMT") << QByteArray("fixedFMT") << true;
        QTest::newRow("string") << QByteArray("string") << false;
        QTest::newRow("date") << QByteArray("date") << false;
        QTest::newRow("unknown") << QByteArray("bin.hex") << false;
    }

    void fieldTypes()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, numeric);
        ResultTable table;
        table.LoadPacket(
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"" +
            type + "\"/></FIELDS></METADATA><ROWDATA><ROW A=\"42\"/></ROWDATA></DATAPACKET>");
        QCOMPARE(table.field(0).kind, numeric ? FieldKind::Number : FieldKind::Text);
        // Whichever its kind, the field reads "42" both as text and as the number 42.
        QCOMPARE(table.text(0), QStringLiteral("42"));
        QCOMPARE(table.number(0), 42.0);
    }

    void latin1Packet()
    {
        ResultTable table;
        table.LoadPacket(fixture("latin1_comune.xml"));
        QCOMPARE(table.text(0), QStringLiteral(u"Santà Caterina dello Ionio"));
        QCOMPARE(table.text(1), QStringLiteral(u"costo 5 €, caffè"));
        const QByteArray written = table.PacketText();
        // Whatever the source encoding, PacketText writes a UTF-8 declaration and UTF-8 bytes, so
        // à becomes C3 A0.
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
        QVERIFY(written.contains("Sant\xC3\xA0"));
        ResultTable reloaded;
        reloaded.LoadPacket(written);
        QCOMPARE(cells(reloaded), cells(table));
    }

    void declaredEncodings_data()
    {
        QTest::addColumn<QByteArray>("packet");
        const QString body = QStringLiteral(
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Nome\" "
            "fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA><ROW Nome=\"Forlì\"/>"
            "</ROWDATA></DATAPACKET>");
        QTest::newRow("utf-8 declared")
            << (QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + body.toUtf8());
        QTest::newRow("utf-8 with mark") << (QByteArray("\xEF\xBB\xBF") + body.toUtf8());
        // The body holds only ASCII and ì, which has the same byte in Latin-1 and windows-1252, so
        // toLatin1 gives the windows-1252 form.
        QTest::newRow("windows-1252")
            << (QByteArray("<?xml version='1.0' encoding='windows-1252'?>") + body.toLatin1());
        QByteArray utf16("\xFF\xFE");
        // Builds UTF-16 little-endian by hand: low byte first, after the FF FE mark.
        for (QChar c : body)
            utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        QTest::newRow("utf-16 with mark") << utf16;
    }

    void declaredEncodings()
    {
        QFETCH(QByteArray, packet);
        ResultTable table;
        table.LoadPacket(packet);
        QCOMPARE(table.text(0), QStringLiteral(u"Forlì"));
    }

    void roundTrip()
    {
        // Character references keep a tab and a line feed, while entities and single-quoted values
        // decode. A literal CR LF followed by two spaces becomes three spaces under XML attribute
        // normalisation.
        const QByteArray rows = "<ROW Valore=\"1.25\" Nome=\"tab&#9;a capo&#10;fine\"/>\n"
                                "<ROW Nome='a \"citato\" &lt;x&gt; &amp; l&apos;altro'/>\n"
                                "<ROW Valore=\"-7\" Nome=\"\"/>\n"
                                "<ROW Valore=\"3\" Nome=\"caffè € &#x1F600;\" RowState=\"4\"/>\n"
                                "<ROW Valore=\"1e21\" Nome=\"spazi\r\n  normalizzati\"/>";
        ResultTable table;
        table.LoadPacket(packetWithRows(rows));
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.textAt(0, 1), QStringLiteral("tab\ta capo\nfine"));
        QCOMPARE(table.textAt(1, 1), QStringLiteral("a \"citato\" <x> & l'altro"));
        QCOMPARE(table.textAt(4, 1), QStringLiteral("spazi   normalizzati"));
        // Row 2 has no Valore attribute, so its number cell is null.
        QVERIFY(table.isNullAt(1, 0));

        const QByteArray written = table.PacketText();
        ResultTable reloaded;
        reloaded.LoadPacket(written);
        QCOMPARE(cells(reloaded), cells(table));
        // Numbers must come back exactly, 1e21 and -7 included.
        for (int r = 0; r < table.rowCount(); ++r)
            QCOMPARE(reloaded.numberAt(r, 0), table.numberAt(r, 0));
        QCOMPARE(reloaded.field(1).width, 20);
        // Writing the reloaded table gives the same bytes, so PacketText output is stable after
        // one pass.
        QCOMPARE(reloaded.PacketText(), written);
    }

    void fixtureRoundTripKeepsDeclarations()
    {
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        const QByteArray written = table.PacketText();
        // The written packet keeps each field declaration with its WIDTH, the PARAMS element, and
        // the loaded values such as XqYq 250.
        QVERIFY(written.contains("<FIELD attrname=\"Comune\" fieldtype=\"string\" WIDTH=\"5\"/>"));
        QVERIFY(written.contains("<PARAMS LCID=\"1040\"/>"));
        QVERIFY(written.contains(" XqYq=\"250\""));
        ResultTable reloaded;
        reloaded.LoadPacket(written);
        QCOMPARE(cells(reloaded), cells(table));
    }

    void movedFieldKeepsItsValues()
    {
        ResultTable table;
        table.LoadPacket(fixture("taf_two_rows.xml"));
        // moveField changes the order seen through field indexes. fieldByName and position follow
        // the new place, and cursor reads by index see the moved field's values.
        table.moveField(table.fieldByName(QStringLiteral("XqYq")), 0);
        QCOMPARE(table.fieldByName(QStringLiteral("XqYq")), 0);
        QCOMPARE(table.field(0).name, QStringLiteral("XqYq"));
        QCOMPARE(table.field(0).position, 0);
        QCOMPARE(table.field(1).name, QStringLiteral("Comune"));
        QCOMPARE(table.field(1).position, 1);
        QCOMPARE(table.text(0), QStringLiteral("12.345"));
        // field() returns a writable reference, so visible can be set through it.
        table.field(0).visible = false;
        QVERIFY(!table.field(0).visible);
        // the packet keeps the loaded order
        QVERIFY(table.PacketText().indexOf("\"Comune\"") < table.PacketText().indexOf("\"XqYq\""));
    }
};

QTEST_GUILESS_MAIN(TestResultTable)
#include "tst_resulttable.moc"
