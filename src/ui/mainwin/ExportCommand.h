#pragma once

#include <QObject>

class QWidget;

namespace tavix {

class CurrentResult;
enum class ExportFormat;

// The export of the shown rows to a file (CSV, GeoJSON, KML or GPX), told in a message.
class ExportCommand : public QObject
{
    Q_OBJECT
public:
    ExportCommand(const CurrentResult &result, QWidget *window);

    // Asks for the file, its kind from the filter chosen or from the name's extension.
    void FileEsporta_ActionExecute();
    bool ExportShownRows(const QString &path, ExportFormat format);

private:
    const CurrentResult &m_result;
    QWidget *m_window;
};

} // namespace tavix
