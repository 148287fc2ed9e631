/*
 * Joins several in-memory PDFs into one with qpdf, page after page in the given order. Each source
 * is parsed by readPdf with recovery off, and its page tree is walked once so that a damaged file
 * fails with an error naming it. Its pages are then appended to an initially empty target
 * document. The parsed sources stay in a vector until the writer has serialised the target,
 * because the appended pages still refer to their objects. Every qpdf exception is turned into a
 * tavix::Error with an Italian message.
 */
#include "core/card/PdfMerge.h"

#include "core/service/Error.h"

#include <QCoreApplication>

// qpdf's smart pointers are std::shared_ptr alone (its old PointerHolder is not used).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace tavix {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PdfMerge", text);
}

Error unreadable(const PdfDocument &document, const std::exception &e)
{
    return Error(tr("Documento non leggibile come PDF: %1 (%2)")
                     .arg(document.label, QString::fromStdString(e.what())));
}

// The document read from its bytes, which must outlive it.
std::shared_ptr<QPDF> readPdf(const PdfDocument &document)
{
    auto pdf = std::make_shared<QPDF>();
    // With warnings suppressed and recovery off, a damaged file throws here instead of being
    // silently repaired.
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
    try {
        pdf->processMemoryFile(document.label.toStdString().c_str(), document.bytes.constData(),
                               size_t(document.bytes.size()));
        QPDFPageDocumentHelper(*pdf).getAllPages(); // a broken page tree fails here, named
    } catch (const std::exception &e) {
        throw unreadable(document, e);
    }
    return pdf;
}

} // namespace

QByteArray mergePdfDocuments(const std::vector<PdfDocument> &documents)
{
    if (documents.empty())
        throw Error(tr("Nessun documento da unire"));
    // The sources stay open until the writer has copied their pages' content.
    std::vector<std::shared_ptr<QPDF>> sources;
    QPDF merged;
    // emptyPDF gives a document with an empty page tree for the pages to be appended to.
    merged.emptyPDF();
    QPDFPageDocumentHelper mergedPages(merged);
    for (const PdfDocument &document : documents) {
        sources.push_back(readPdf(document));
        try {
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*sources.back()).getAllPages())
                mergedPages.addPage(page, false);
        } catch (const std::exception &e) {
            // A failure while copying pages is also reported against the source document.
            throw unreadable(document, e);
        }
    }
    try {
        QPDFWriter writer(merged);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        // The writer's buffer is copied into the QByteArray before the buffer's shared pointer is
        // released on return.
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()),
                          qsizetype(out->getSize()));
    } catch (const std::exception &e) {
        throw Error(
            tr("Impossibile unire i documenti PDF: %1").arg(QString::fromStdString(e.what())));
    }
}

} // namespace tavix
