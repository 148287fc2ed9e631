#pragma once
// A PDF read back by poppler's command-line tools (poppler-utils), an independent reader of
// what a test wrote. Both answer empty when the tool is missing or fails: check
// havePdfTools() first and skip.

#include <QString>

bool havePdfTools();
// The text of every page in reading order (pdftotext -layout).
QString pdfText(const QString &path);
// The page count pdfinfo reports; -1 when it cannot read the file.
int pdfPageCount(const QString &path);
