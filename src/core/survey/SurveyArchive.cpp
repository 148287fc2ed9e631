/*
 * Loads one comune's TAF rows, then its measured distances, and builds the distance model from the
 * second answer. Any Error thrown by either step reaches the caller.
 */
#include "core/survey/SurveyArchive.h"

#include "core/service/DMTAFQueryPhp.h"

namespace tavix {

SurveyArchive SurveyArchive::load(TDM_Data &data, const QString &comuneName)
{
    SurveyArchive archive;
    archive.taf = data.QueryTafByComune(comuneName).takeRows();
    const ResultTable measured = data.QueryMeasuredDistances(comuneName).takeRows();
    archive.measured = MeasuredDistances::fromTable(measured);
    return archive;
}

} // namespace tavix
