#pragma once

#include <QByteArray>

namespace tavix {

class ResultTable;

// The list sent to the list print page: a header line with the names of all fields in the
// table's order (hidden ones included), then one line per row of the current view, each value
// as its plain text (numbers with "." and no display format, null as nothing). Values are
// joined by "##" and written as they are, each line ends with CR LF, the whole in
// Windows-1252. A closed table gives an empty list.
QByteArray ListFileBytes(const ResultTable &table);

} // namespace tavix
