#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tavix {

class ServerAccess;
class TDM_Data;

// What a selection dialog copies from the main window's province and comune lists.
struct ChoiceLists
{
    QStringList provinces;
    QString province;
    QStringList comuni;
    QString comune;
};

// The frame the selection dialogs share: the long part of the hint under the mouse in their
// status panel at the top, OK, Annulla and Aiuto on the right, a help topic, and the work of
// showing done before the dialog appears, so that a refused gate or a failed query closes it
// before it is seen.
class TSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    TSelectionDialog(TDM_Data &dataModule, ServerAccess &access, QWidget *parent);

    // Runs the showing step first: false from it, or an error, ends as cancelled at once.
    int exec() override;

protected:
    // Wires the status panel and the three buttons; OK runs `OkBTClick`.
    void setupFrame(QLabel *statusBar, QPushButton *ok, QPushButton *cancel, QPushButton *help);
    void setHelpTopic(int topic);
    // The showing step; false closes the dialog as cancelled.
    virtual bool FormShow() { return true; }
    // OK: the dialog closes with OK unless the handler keeps it open (returns false).
    virtual bool OkBTClick() { return true; }

    bool event(QEvent *event) override;

    TDM_Data &m_data;
    ServerAccess &m_access;

private:
    QLabel *m_statusBar = nullptr;
    int m_helpTopic = -1;
};

// A list of entries: fixed-pitch, on the tooltip background, one entry selected at a time.
void StyleEntryList(QListWidget *list);

// The comune a dialog searches in, shown like a hint: tooltip colours, centred, bold.
void StyleComuneLabel(QLabel *label);

// An edit as wide as `chars` characters of its font, no wider.
void FitToChars(QWidget *edit, int chars);

// Fills `comuni` with the comuni file of `province`, keeping `selected` chosen when it is one of
// them. When the file cannot be read the list is left empty, not holding the comuni of the
// province chosen before, and the error goes on to the user.
void LoadComuniPickList(QComboBox *comuni, const QString &province, const QString &selected);

// For its lifetime the hourglass cursor, also when the work throws.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace tavix
