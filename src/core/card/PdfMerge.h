#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavix {

// One PDF document held in memory, with the words that name it in a message ("scheda del PF
// 0200/1").
struct PdfDocument
{
    QString label;
    QByteArray bytes;
};

// One PDF of every page of `documents`, in their order (qpdf). Damaged files are not repaired:
// throws tavix::Error with an Italian message naming the document that is not a readable PDF,
// or when there is no document.
QByteArray mergePdfDocuments(const std::vector<PdfDocument> &documents);

} // namespace tavix
