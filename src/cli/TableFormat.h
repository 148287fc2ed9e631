#pragma once

#include <QString>

namespace tavix {
class ResultTable;
}

namespace tavix::cli {

// A result table as an aligned text table (the exports are in geo/TafExport.h).
QString tableAsText(const ResultTable &table);

} // namespace tavix::cli
