// The card's measured distances: what earlier surveys registered between this PF and others.
#include "ui/card/CRSchedaPF.h"
#include "ui_CRSchedaPF.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/survey/MeasuredDistances.h"
#include "core/survey/SurveyExport.h"
#include "ui/controls/ZRMessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavix {

namespace {

// Builds and runs a modal window for the distances that involve `pf`. With none, a single line of
// text says the archive has none. Otherwise there is a read-only table with one row per distance.
// The window ends with its Close button.
void showDistances(QWidget *parent, const PfKey &pf, const MeasuredDistances &distances)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DistanzeMisurateForm"));
    dialog.setWindowTitle(QObject::tr("Distanze misurate dal PF %1").arg(pf.text()));
    auto *layout = new QVBoxLayout(&dialog);
    // The rows are held as pointers and are used only while this function runs, which includes the
    // dialog's exec.
    const std::vector<const MeasuredDistance *> rows = distances.of(pf);
    if (rows.empty()) {
        layout->addWidget(
            new QLabel(QObject::tr("L'archivio non ha distanze misurate tra il PF %1 e altri PF.")
                           .arg(pf.text())));
    } else {
        // The table and label are created without a parent; adding them to the layout places them
        // in the dialog, which is destroyed on return.
        auto *table = new QTableWidget(int(rows.size()), 5);
        table->setObjectName(QStringLiteral("Distanze_SG"));
        table->setHorizontalHeaderLabels({QObject::tr("Verso il PF"), QObject::tr("Distanza (m)"),
                                          QObject::tr("SQM (m)"), QObject::tr("Protocollo"),
                                          QObject::tr("Data rilievo")});
        // No row numbers, and no editing: the table only shows.
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int i = 0; i < int(rows.size()); ++i) {
            const MeasuredDistance &d = *rows[std::size_t(i)];
            // The first column is the far end whichever way round the pair is stored: with first =
            // this PF it shows second, otherwise first. A missing SQM leaves its cell blank.
            const QStringList cells{
                (d.first == pf ? d.second : d.first).text(), shownNumber(d.metres, 3),
                d.sqm ? shownNumber(*d.sqm, 3) : QString(), d.protocollo, d.dataRilievo};
            for (int c = 0; c < cells.size(); ++c)
                table->setItem(i, c, new QTableWidgetItem(cells[c]));
        }
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        layout->addWidget(table);
        // Only the table gets a larger window; the single line keeps the size it needs.
        dialog.resize(520, 300);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close emits rejected, which ends exec.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace

// Created in code on the PDF button's parent, at a fixed position among the designer's buttons.
// With auto-default off, it never becomes the button that Enter presses.
void TSchedaPFForm::addMeasuredDistancesButton()
{
    auto *button = new QPushButton(tr("Distanze"), m_ui->PDF_BT->parentWidget());
    button->setObjectName(QStringLiteral("DistanzeMisurate_BT"));
    button->setToolTip(tr("Distanze misurate dall'archivio tra questo PF e altri PF"));
    button->setGeometry(4, 146, 91, 30);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &TSchedaPFForm::DistanzeMisurate_BTClick);
}

// The server gate comes first; when it refuses, nothing is queried and no message is shown here.
// The query uses the held comune name, foglio and PF. A failing query or conversion shows its
// error, and no window opens.
void TSchedaPFForm::DistanzeMisurate_BTClick()
{
    if (!m_context.checkServerAccess())
        return;
    MeasuredDistances distances;
    try {
        const ResultTable answer =
            m_context.data.QueryMeasuredDistances(m_comuneName, m_foglio, m_pf).takeRows();
        distances = MeasuredDistances::fromTable(answer);
    } catch (const Error &e) {
        ZRMessageBox(this, e.text(), tr("Errore"), MB_ICONERROR);
        return;
    }
    // The key from foglio and PF is what each row's ends are compared with to pick the far PF.
    showDistances(this, PfKey(m_foglio, m_pf), distances);
}

} // namespace tavix
