#pragma once
// The measured distances between PF of a comune (Distanze_Misurate): every pair of the comune,
// or with "foglio" and "pf" the pairs that have that PF at one end. Same account and "filename"
// rules as the TAF selections.

#include "pages/QueryCommon.h"

namespace tafserver {

Answer distanzeMisurate(const QueryRequest &request); // Distanze_Misurate

} // namespace tafserver
