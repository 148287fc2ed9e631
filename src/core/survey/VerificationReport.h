#pragma once

#include "core/survey/DistanceCheck.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace tavix {

// The lines above the table of the printed distance check.
struct VerificationReportHeader
{
    QString comune;      // "ROMA (H501)"
    QString technician;  // may be empty
    QString surveyPoint; // "N 4640118,00  E 2310987,00 (Gauss-Boaga, fuso Est)"; may be empty
    QDateTime when;
};

// The distance check as a one-page A4 PDF for the surveyor's technical report: title, header,
// the table of distanceChecksTable (verdicts coloured), the method and rules of its note, the
// date and room for the signature. Text in DejaVu Sans. The fonts shrink until everything fits
// the page: a dozen pairs keep the full size, about 70 fit at the smallest; past that, or with no pair,
// it throws tavix::Error with an Italian message and writes nothing. Throws as well when the
// file cannot be written; an existing file at `path` is replaced only by a whole report.
// Needs a QGuiApplication (fonts); throws without one.
void writeVerificationReport(const QString &path, const VerificationReportHeader &header,
                             const std::vector<DistanceCheck> &checks, Terrain terrain);

} // namespace tavix
