/*
 * Reads a PDF back through pdftotext and pdfinfo run as child processes. Each call starts a fresh
 * process and turns any failure into empty output, or -1 for the page count.
 */
#include "PdfTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Empty when the tool fails to start, runs longer than 30 s, crashes or exits non-zero.
QByteArray toolOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

bool havePdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

QString pdfText(const QString &path)
{
    // The trailing "-" sends the text to standard output instead of a file.
    return QString::fromUtf8(toolOutput(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-layout"), path, QStringLiteral("-")}));
}

int pdfPageCount(const QString &path)
{
    const QString info = QString::fromUtf8(toolOutput(QStringLiteral("pdfinfo"), {path}));
    // Multiline mode lets ^ and $ match a single "Pages: 12" line inside pdfinfo's report, giving
    // 12. Empty output has no match and gives -1.
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(info);
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}
