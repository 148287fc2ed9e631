/*
 * Checks how the base layer catalogue text is parsed into WmsLayer entries, how a parsed entry
 * turns back into the same text, and how the settings keep the chosen layer and each comune's
 * local fit. Entries are separated by ";;" and each holds eight "|"-separated fields. A bad entry
 * is dropped and a fault text is collected for it; the table matches that text by an Italian
 * fragment.
 */
#include "core/map/BaseLayerCatalogue.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/KeyStore.h"

#include <QTest>

using namespace tavix;

namespace {
// A valid entry: title, address, version, layer names, image format, coordinate systems as numbers
// separated by blanks, attribution and maximum scale.
const QString Good = QStringLiteral(
    "Catasto|https://wms.example.it/ows.php?x=1|1.3.0|CP.CadastralParcel fabbricati|image/png|"
    "6706 3045|© Agenzia delle Entrate – CC BY 4.0|5000");
}

class BaseLayerCatalogueTest : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("layers");
        QTest::addColumn<QString>("fault"); // part of the first fault, "" for none
        QTest::newRow("the deployment's form") << Good << 1 << "";
        // A blank entry between separators is skipped, so two layers remain and no fault is
        // reported.
        QTest::newRow("two, a blank between")
            << Good + ";; ;;" + QString(Good).replace("Catasto", "Orto") << 2 << "";
        // Duplicates are recognised by title: one layer is kept and no fault is raised.
        QTest::newRow("the same title twice: once") << Good + ";;" + Good << 1 << "";
        // Each row from here changes one field of an otherwise valid entry. It expects no layer
        // and a first fault that names that field, e.g. "8 campi" when only seven fields are
        // given.
        QTest::newRow("seven fields") << "A|http://h/w|1.3.0|l|image/png|3045|x" << 0 << "8 campi";
        QTest::newRow("a file address")
            << "A|file:///etc/passwd|1.3.0|l|image/png|3045||0" << 0 << "http://";
        QTest::newRow("version 1.0.0")
            << "A|http://h/w|1.0.0|l|image/png|3045||0" << 0 << "versione";
        QTest::newRow("a layer name with &")
            << "A|http://h/w|1.3.0|l&x=1|image/png|3045||0" << 0 << "nome di layer";
        QTest::newRow("only Gauss-Boaga and web mercator")
            << "A|http://h/w|1.1.1|l|image/png|3003 3857||0" << 0 << "nessun sistema";
        QTest::newRow("a format that is no image")
            << "A|http://h/w|1.3.0|l|text/html|3045||0" << 0 << "formato";
        QTest::newRow("a negative scale")
            << "A|http://h/w|1.3.0|l|image/png|3045||-5" << 0 << "scala";
    }
    void entries()
    {
        QFETCH(QString, text);
        QFETCH(int, layers);
        QFETCH(QString, fault);
        QStringList faults;
        const QList<WmsLayer> parsed = parseBaseLayers(text, &faults);
        QCOMPARE(parsed.size(), layers);
        // The fault list must be empty exactly when the row expects none. Otherwise only the first
        // fault is matched.
        QCOMPARE(faults.isEmpty(), fault.isEmpty());
        if (!fault.isEmpty())
            QVERIFY2(faults.first().contains(fault), qPrintable(faults.first()));
    }

    void textRoundTrip()
    {
        const QList<WmsLayer> once = parseBaseLayers(Good);
        QCOMPARE(once.size(), 1);
        // The text built back from the parsed layer must equal the input character for character,
        // so field order, separators and the accented attribution all survive.
        QCOMPARE(baseLayerText(once.first()), Good);
        QCOMPARE(once.first().crs, (QList<int>{6706, 3045}));
        QCOMPARE(once.first().maxScale, 5000.0);
    }

    void choiceAndFitKeptInSettings()
    {
        MemoryKeyStore keys;
        SettingsStore settings(keys);
        const QList<WmsLayer> offered = parseBaseLayers(Good);
        // With nothing stored, the first offered layer is chosen. An empty stored choice comes
        // back as empty rather than replaced. A stored title that is no longer offered falls back
        // to the first layer.
        QCOMPARE(chosenBaseLayer(settings, offered), QStringLiteral("Catasto"));
        setChosenBaseLayer(settings, QString());
        QCOMPARE(chosenBaseLayer(settings, offered), QString());
        setChosenBaseLayer(settings, QStringLiteral("Sparito"));
        QCOMPARE(chosenBaseLayer(settings, offered), QStringLiteral("Catasto"));

        // Fits are kept per comune code: H501 has none at first, storing one there still leaves
        // F205 without one, and storing std::nullopt removes it.
        QVERIFY(!localFit(settings, QStringLiteral("H501")));
        const Similarity fit{1.0000012, 0.0000034, -2.75, 3.125};
        setLocalFit(settings, QStringLiteral("H501"), fit);
        const auto back = localFit(settings, QStringLiteral("H501"));
        QVERIFY(back);
        QCOMPARE(back->a, fit.a);
        QCOMPARE(back->ty, fit.ty);
        QVERIFY(!localFit(settings, QStringLiteral("F205")));
        setLocalFit(settings, QStringLiteral("H501"), std::nullopt);
        QVERIFY(!localFit(settings, QStringLiteral("H501")));
        // A stored fit that turns the map by ten degrees is no datum correction.
        setLocalFit(settings, QStringLiteral("H501"), Similarity{0.98481, 0.17365, 0, 0});
        QVERIFY(!localFit(settings, QStringLiteral("H501")));
    }
};

QTEST_GUILESS_MAIN(BaseLayerCatalogueTest)
#include "tst_baselayercatalogue.moc"
