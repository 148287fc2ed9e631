/*
 * Exercises the steps that turn a card into print requests: the values shown on the card, the
 * fields packed for the print service, memo cutting, accent replacement, document names, the order
 * of the checks made before printing, a print sent to a server that never answers, and the state
 * of the card's images. BuildCardPrint takes CardPrintValues, an output and a layout, and yields
 * the page, the document name and packed front and back fields. The tests unpack those fields
 * again and check each value by its position.
 */
#include "core/card/CardImages.h"
#include "core/card/CardPrintData.h"
#include "core/card/CardPrintRequest.h"
#include "core/service/ServiceSession.h"

#include "LoopbackHttpServer.h"
#include "core/card/CardRow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// Every field gets a distinct value so that a value in the wrong position shows up. Images are
// given in slot order: detail monograph, photograph, map extract, then the fourth image, which
// only the Pregeo layout prints.
CardPrintValues sampleCard()
{
    CardPrintValues v;
    v.pfShown = QStringLiteral("07");
    v.foglio = QStringLiteral("0012");
    v.codice = QStringLiteral("H501");
    v.attendibilita = QStringLiteral("03");
    v.provincia = QStringLiteral("RM");
    v.comune = QStringLiteral("ROMA");
    v.allegato = QStringLiteral("2");
    v.particella = QStringLiteral("101");
    v.rifPlanim = QStringLiteral("SPIGOLO NE FABBRICATO");
    v.rifAltim = QStringLiteral("PIANO STRADALE");
    v.annotazioni = QStringLiteral("CAFFÈ À");
    v.coordinates = {"-2210.5", "-23350.25", "ROMA", "4640970.125", "2311196.5", "W", "21.5", "04"};
    v.images = {"/tmp/m", "/tmp/f", "/tmp/e", "/tmp/a"};
    v.tecnico = QStringLiteral("MARIO ROSSI");
    v.numeroAlbo = QStringLiteral("1234");
    v.qualifica = QStringLiteral("GEOMETRA");
    v.provinciaTecnico = QStringLiteral("RM");
    v.sportello = QStringLiteral("ROMA");
    return v;
}

// Splits packed fields back into values. Every value is followed by the separator, so the split
// leaves one trailing empty string, which is removed here; e.g. "A-!--!-B-!-" gives A, empty, B.
QStringList unpack(const QString &packed)
{
    QStringList values = packed.split(kFieldSeparator);
    if (!values.isEmpty() && values.last().isEmpty())
        values.removeLast();
    return values;
}

} // namespace

class TestCardPrintData : public QObject
{
    Q_OBJECT

private slots:
    // A four-character sheet splits into a three-character sheet plus its last character as
    // allegato; shorter sheets give no allegato. A one-character PF is padded to two characters,
    // while an empty PF stays empty.
    void openingValues_data()
    {
        QTest::addColumn<QString>("foglio");
        QTest::addColumn<QString>("pf");
        QTest::addColumn<QString>("shownFoglio");
        QTest::addColumn<QString>("shownAllegato");
        QTest::addColumn<QString>("shownPf");
        QTest::newRow("one-character PF, four-character sheet") << "0012"
                                                                << "7"
                                                                << "001"
                                                                << "2"
                                                                << "07";
        QTest::newRow("two-character PF") << "012A"
                                          << "12"
                                          << "012"
                                          << "A"
                                          << "12";
        QTest::newRow("empty sheet") << ""
                                     << "3"
                                     << ""
                                     << ""
                                     << "03";
        QTest::newRow("three-character sheet") << "012"
                                               << "45"
                                               << "012"
                                               << ""
                                               << "45";
        QTest::newRow("empty PF") << "0012"
                                  << ""
                                  << "001"
                                  << "2"
                                  << "";
    }
    void openingValues()
    {
        QFETCH(QString, foglio);
        QFETCH(QString, pf);
        CardRow row;
        row.foglio = foglio;
        row.pf = pf;
        const CardShownValues shown = ShownValues(row);
        QTEST(shown.foglio, "shownFoglio");
        QTEST(shown.allegato, "shownAllegato");
        QTEST(shown.pf, "shownPf");
    }

    void nomePanel()
    {
        // A sezione, when present, is appended after the comune name as " sezione X".
        QCOMPARE(NomePanelText(u"ROMA"_qs, QString()), u"ROMA"_qs);
        QCOMPARE(NomePanelText(u"TORINO"_qs, u"A"_qs), u"TORINO sezione A"_qs);
    }

    void fieldsByButtonAndLayout_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("fronte");
        QTest::addColumn<int>("retro"); // -1: not sent
        QTest::addColumn<QString>("document");
        // Separator counts give the field counts. HTML norma has 31 in front and 13 on the back;
        // Pregeo adds one front field and two back fields (32, 15). PDF sends no back and moves
        // the four technician fields to the front (31 + 4 = 35), and Pregeo adds two more (37).
        QTest::newRow("Stampa, da norma")
            << 10 << 0 << "stampa_scheda.php" << 31 << 13 << "07_0012_H501.html";
        QTest::newRow("Stampa, Pregeo")
            << 10 << 1 << "stampa_scheda_pregeo.php" << 32 << 15 << "07_0012_H501.html";
        QTest::newRow("PDF, da norma")
            << 20 << 0 << "pdf_crea.php" << 35 << -1 << "H501-0012-07.PDF";
        QTest::newRow("PDF, Pregeo")
            << 20 << 1 << "pdf_pregeo_crea.php" << 37 << -1 << "H501-0012-07.PDF";
    }
    void fieldsByButtonAndLayout()
    {
        QFETCH(int, output);
        QFETCH(int, layout);
        QFETCH(int, fronte);
        QFETCH(int, retro);
        const CardPrintValues v = sampleCard();
        const CardPrintFields f =
            BuildCardPrint(v, PrintOutput(output), CardLayout(layout), u"stampa_scheda.php"_qs);
        QTEST(f.page, "page");
        QTEST(f.documentName, "document");
        QCOMPARE(f.datiFronte.count(kFieldSeparator), fronte);
        QVERIFY(f.datiFronte.endsWith(kFieldSeparator));
        QCOMPARE(f.sendRetro, retro >= 0);
        if (retro >= 0)
            QCOMPARE(f.datiRetro.count(kFieldSeparator), retro);

        // Front positions: 0 to 8 the card header, the planimetric memo from 9, the altimetric
        // memo from 13, 17 to 24 the eight coordinate values, 25 to 27 the images, and the
        // annotations at 28.
        const QStringList front = unpack(f.datiFronte);
        QCOMPARE(front.mid(0, 9),
                 (QStringList{"07", "0012", "H501", "03", "RM", "ROMA", "", "2", "101"}));
        QCOMPARE(front.at(9), u"SPIGOLO NE FABBRICATO"_qs);
        QCOMPARE(front.at(13), u"PIANO STRADALE"_qs);
        QCOMPARE(front.mid(17, 8), (QStringList{"-2210.5", "-23350.25", "ROMA", "4640970.125",
                                                "2311196.5", "W", "21.5", "04"}));
        // Photograph, map extract, detail monograph.
        QCOMPARE(front.mid(25, 3), (QStringList{"/tmp/f", "/tmp/e", "/tmp/m"}));
        QCOMPARE(front.at(28), u"CAFFÈ À"_qs); // the packing itself keeps accents
        const QStringList technician{"MARIO ROSSI", "1234", "GEOMETRA", "RM"};
        const QStringList pregeoTail{"ROMA", "/tmp/a"};
        // PDF: the technician fields follow on the front from 31, and with Pregeo the two Pregeo
        // values follow from 35.
        if (output == 20) {
            QCOMPARE(front.mid(31, 4), technician);
            if (layout == 1)
                QCOMPARE(front.mid(35), pregeoTail);
        } else {
            // HTML: the back repeats the front's nine header values, then the technician from 9.
            // With Pregeo, an extra value sits at front position 31 and the two Pregeo values end
            // the back.
            const QStringList back = unpack(f.datiRetro);
            QCOMPARE(back.mid(0, 9), front.mid(0, 9));
            QCOMPARE(back.mid(9, 4), technician);
            if (layout == 1) {
                QCOMPARE(front.at(31), u"ROMA"_qs);
                QCOMPARE(back.mid(13), pregeoTail);
            }
        }
    }

    void withoutStampaCoordTheCoordinatesAreEmpty()
    {
        CardPrintValues v = sampleCard();
        v.stampaCoord = false;
        const CardPrintFields f =
            BuildCardPrint(v, PrintOutput::Html, CardLayout::Norma, u"x.php"_qs);
        // The field counts stay as they are with coordinates, so no later position shifts; only
        // the eight coordinate slots are emptied.
        QCOMPARE(f.datiFronte.count(kFieldSeparator), 31);
        QCOMPARE(f.datiRetro.count(kFieldSeparator), 13);
        QCOMPARE(unpack(f.datiFronte).mid(17, 8), QStringList(8, QString()));
    }

    void emptyValuesGiveJustTheSeparator()
    {
        QCOMPARE(PackFields({"A", "", "B"}), u"A-!--!-B-!-"_qs);
        const CardPrintFields f =
            BuildCardPrint(CardPrintValues(), PrintOutput::Pdf, CardLayout::Pregeo, u"x.php"_qs);
        // An empty card still yields all 37 fields of a Pregeo PDF, each just a separator.
        QCOMPARE(f.datiFronte, kFieldSeparator.repeated(37));
    }

    void piecesOfTheMemos()
    {
        QString reference;
        for (int i = 0; i < 300; ++i)
            reference += QChar(u'A' + i % 26);
        // Four pieces of 70 characters from 300: the first 280 come back in order and the last 20
        // are dropped.
        const QStringList pieces = CutPieces(reference, 70, 4);
        QCOMPARE(pieces.size(), 4);
        QCOMPARE(pieces.join(QString()), reference.left(280));
        QCOMPARE(pieces.at(3), reference.mid(210, 70));

        // Short text: trimmed pieces, empty past the end; a line break counts as two characters.
        const QString note = QStringLiteral("PRIMA RIGA\r\n") + QString(80, u'X') + u"  FINE"_qs;
        const QStringList notes = CutPieces(note, 85, 3);
        // "PRIMA RIGA" and the line break take 12 characters, which leaves 73 X for the
        // 85-character piece. The other 7 X and the ending form the second piece, and the third is
        // empty.
        QCOMPARE(notes.at(0), (u"PRIMA RIGA\r\n"_qs + QString(73, u'X')));
        QCOMPARE(notes.at(1), QString(7, u'X') + u"  FINE"_qs);
        QCOMPARE(notes.at(2), QString());
    }

    // Only lowercase accented vowels become the bare letter plus an apostrophe, acute é included.
    // Capitals pass unchanged.
    void accents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("replaced");
        QTest::newRow("grave a then grave e") << u"àè"_qs << u"a'e'"_qs;
        QTest::newRow("every letter") << u"à è é ì ò ù"_qs << u"a' e' e' i' o' u'"_qs;
        QTest::newRow("capitals kept") << u"CAFFÈ À"_qs << u"CAFFÈ À"_qs;
        QTest::newRow("repeated") << u"perché più così"_qs << u"perche' piu' cosi'"_qs;
        QTest::newRow("none") << u"via Roma, 1"_qs << u"via Roma, 1"_qs;
    }
    void accents()
    {
        QFETCH(QString, text);
        QTEST(ReplaceAccents(text), "replaced");
    }

    // HTML names are PF_foglio_codice with the sezione right after the codice. PDF names put
    // codice and sezione first and end in ".PDF". The printed-card entry leaves the sezione out.
    // ShownPF pads "7" to "07".
    void documentNames_data()
    {
        QTest::addColumn<QString>("pf");
        QTest::addColumn<QString>("sezione");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("entry");
        QTest::newRow("PF 7, no sezione") << "7"
                                          << ""
                                          << "07_0012_H501.html"
                                          << "H501-0012-07.PDF"
                                          << "07_0012_H501";
        QTest::newRow("sezione after the codice") << "12"
                                                  << "B"
                                                  << "12_0012_H501B.html"
                                                  << "H501B-0012-12.PDF"
                                                  << "12_0012_H501";
    }
    void documentNames()
    {
        QFETCH(QString, pf);
        QFETCH(QString, sezione);
        const QString shown = ShownPF(pf);
        const QString foglio = u"0012"_qs;
        const QString codice = u"H501"_qs;
        QTEST(HtmlDocumentName(shown, foglio, codice, sezione), "html");
        QTEST(PdfDocumentName(shown, foglio, codice, sezione), "pdf");
        QTEST(PrintedCardEntry(shown, foglio, codice), "entry");
    }

    void checkPrintDataOrder_data()
    {
        QTest::addColumn<QString>("missing"); // what the card lacks, cumulatively from the end
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("focus");
        // Each row lacks one more item than the one before, so the reported message shows which
        // check wins. The order is technician, planimetric references, altimetric references,
        // register number, map extract, photograph. Missing images are errors with caption ERRORE
        // and flags 16; the others are notices with Avviso, flags 64 and the widget to focus.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << 0 << "";
        QTest::newRow("photograph") << "photo"
                                    << "Fotografia non associata."
                                    << "ERRORE" << 16 << "";
        QTest::newRow("map extract first") << "photo,map"
                                           << "Emp non associato."
                                           << "ERRORE" << 16 << "";
        QTest::newRow("register number before images")
            << "photo,map,albo"
            << "Il numero dell'albo del tecnico è obbligatorio: inserirlo nel relativo archivio"
            << "Avviso" << 64 << "TecnicoEdit";
        QTest::newRow("altimetric references") << "photo,map,albo,altim"
                                               << "Riferimenti altimetrici obbligatori"
                                               << "Avviso" << 64 << "Memo_RifAltim";
        QTest::newRow("planimetric references") << "photo,map,albo,altim,planim"
                                                << "Riferimenti planimetrici obbligatori"
                                                << "Avviso" << 64 << "Memo_RifPlanim";
        QTest::newRow("technician first") << "photo,map,albo,altim,planim,tecnico"
                                          << "Nome del tecnico obbligatorio"
                                          << "Avviso" << 64 << "TecnicoEdit";
    }
    void checkPrintDataOrder()
    {
        QFETCH(QString, missing);
        const QStringList lacks = missing.split(u',', Qt::SkipEmptyParts);
        PrintCheckInput in;
        // Items not named in the row get a value, so only the named gaps can produce a message.
        in.tecnico = lacks.contains(u"tecnico"_qs) ? QString() : u"MARIO ROSSI"_qs;
        in.rifPlanim = lacks.contains(u"planim"_qs) ? QString() : u" "_qs; // blanks pass
        in.rifAltim = lacks.contains(u"altim"_qs) ? QString() : u"PIANO"_qs;
        in.numIscrizTecnico = lacks.contains(u"albo"_qs) ? QString() : u"12"_qs;
        in.hasMapExtract = !lacks.contains(u"map"_qs);
        in.hasPhotograph = !lacks.contains(u"photo"_qs);
        const PrintCheck check = CheckPrintData(in);
        QTEST(check.message, "message");
        QTEST(check.caption, "caption");
        QTEST(check.flags, "flags");
        QTEST(check.focus, "focus");
        // The row with nothing missing must have an empty message, caption and focus, flags 0, and
        // pass.
        QCOMPARE(check.passed(), missing.isEmpty());
    }

    void aPrintWithoutAnswerInTimeFails()
    {
        // The server takes the request but never answers, so only the session's timeouts end the
        // call.
        LoopbackHttpServer silent([](const LoopbackHttpServer::Request &) {
            LoopbackHttpServer::Response r;
            r.silent = true;
            return r;
        });
        // Short timeouts keep the test quick. SendCardPrint reports the failure as the message
        // text it returns.
        ServiceSession session(HttpTransport::Timeouts{1000, 1000, 300});
        session.setAccount(u"u"_qs, u"p"_qs);
        session.setPrintBase(silent.url(u"stampe/"_qs).toString());
        const CardPrintFields fields =
            BuildCardPrint(sampleCard(), PrintOutput::Pdf, CardLayout::Norma, u"x.php"_qs);
        const QString message = SendCardPrint(session, fields);
        QCOMPARE(message, u"Stampa della scheda non riuscita: il servizio di stampa non ha "
                          u"risposto in tempo"_qs);
    }

    void imageState()
    {
        QTemporaryDir run;
        const QString photo = run.filePath(u"a1b2c3b"_qs);
        const QString aux = run.filePath(u"a1b2c3d"_qs);
        for (const QString &file : {photo, aux}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        CardImages images;
        QVERIFY(images.firstDownloadedFolder().isEmpty());
        // Slots follow ImageKind: detail monograph empty, photograph present, map extract pointing
        // at a file that was never created, and the fourth image present.
        images.setDownloaded({QString(), photo, run.filePath(u"mai_arrivato"_qs), aux});
        // The folder of the first slot that has a file, with a trailing slash.
        QCOMPARE(images.firstDownloadedFolder(), run.path() + u'/');
        QVERIFY(!images.anyPending());
        QVERIFY(images[ImageKind::DetailMonograph].isEmpty());
        QVERIFY(images[ImageKind::MapExtract].isEmpty()); // its transfer failed

        // A pending image prints as empty and is never the card's to delete.
        images[ImageKind::MapExtract].pending = u"/home/utente/estratto.jpg"_qs;
        QVERIFY(images.anyPending());
        const std::array<QString, 4> expected{QString(), photo, QString(), aux};
        QCOMPARE(images.printPaths(), expected);
        QCOMPARE(images.ownedFiles(), (QStringList{photo, aux}));
    }
};

QTEST_GUILESS_MAIN(TestCardPrintData)
#include "tst_cardprintdata.moc"
