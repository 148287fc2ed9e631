#pragma once

#include "core/service/ResultTable.h"
#include "core/survey/MeasuredDistances.h"

#include <QString>

namespace tavix {

class TDM_Data;

// What a survey check needs of one comune: its TAF points and the archive's measured
// distances between them.
struct SurveyArchive
{
    ResultTable taf;
    MeasuredDistances measured;

    // Both asked of the service for `comuneName`. Throws tavix::Error when either load fails
    // (told first by the session) or the measured distances' answer is not the expected one.
    static SurveyArchive load(TDM_Data &data, const QString &comuneName);
};

} // namespace tavix
