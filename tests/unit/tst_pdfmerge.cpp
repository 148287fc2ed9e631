// The merge of PDF documents: every page of each, in order; a document that is not a PDF named
// in the error.
#include "PdfTools.h"

#include "core/card/PdfMerge.h"
#include "core/service/Error.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace tavix;

namespace {

// A PDF of one page per text, each page showing its text.
QByteArray pdfOf(const QStringList &pages)
{
    // The PDF is written into memory; the inner scope destroys the painter and then the writer,
    // which ends the document, so the buffer holds the whole file when it is returned.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The writer starts with one page and newPage is called only between texts, so n texts
            // give n pages.
            if (i > 0)
                writer.newPage();
            painter.drawText(QPointF(500, 500), pages[i]);
        }
    }
    return buffer.data();
}

} // namespace

class TestPdfMerge : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void pagesInTheirOrder()
    {
        // Reading the merged file back needs the external poppler tools; without them the test is
        // skipped rather than failed.
        if (!havePdfTools())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the merge back");
        const QByteArray merged = mergePdfDocuments(
            {{"primo", pdfOf({"PAGINA UNO"})}, {"secondo", pdfOf({"PAGINA DUE", "PAGINA TRE"})}});
        const QString path = dir.filePath(QStringLiteral("unito.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(merged);
        file.close();
        QCOMPARE(pdfPageCount(path), 3);
        const QString text = pdfText(path);
        const qsizetype one = text.indexOf(QStringLiteral("PAGINA UNO")),
                        two = text.indexOf(QStringLiteral("PAGINA DUE")),
                        three = text.indexOf(QStringLiteral("PAGINA TRE"));
        // The indexes must rise, which shows that the documents keep their order and that each
        // document keeps the order of its own pages.
        QVERIFY2(one >= 0 && one < two && two < three, qPrintable(text));
        QCOMPARE(text.count(QLatin1Char('\f')), 3); // one form feed ends each page
    }

    void refusesWhatIsNotAPdf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("an error page") << QByteArray("<html><body>404 Not Found</body></html>");
        QTest::newRow("nothing") << QByteArray();
        // The first 300 bytes of a real PDF begin correctly but lack the rest of the file.
        QTest::newRow("half a PDF") << pdfOf({"TRONCATO"}).left(300);
        QTest::newRow("only the header") << QByteArray("%PDF-1.4\n%%EOF\n");
    }
    void refusesWhatIsNotAPdf()
    {
        QFETCH(QByteArray, bytes);
        try {
            mergePdfDocuments(
                {{"scheda del PF 0200/1", pdfOf({"BUONO"})}, {"scheda del PF 0200/2", bytes}});
            QFAIL("merged");
        } catch (const Error &e) {
            QVERIFY2(e.text().startsWith(
                         QStringLiteral("Documento non leggibile come PDF: scheda del PF 0200/2")),
                     qPrintable(e.text()));
        }
    }
};

QTEST_MAIN(TestPdfMerge)
#include "tst_pdfmerge.moc"
