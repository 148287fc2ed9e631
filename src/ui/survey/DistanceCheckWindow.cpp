/*
 * A dialog that checks the horizontal distances measured now between pairs of PF against a result
 * table. The constructor builds the controls, then a coordinate converter, a plane reduction and a
 * DistanceChecker over the given table and measured distances; if any of these throws, m_checker
 * stays null and the status line shows the error. m_pairs and the table rows run in parallel, one
 * row per pair at the same index. recompute rebuilds m_checks in that order whenever the terrain
 * or a typed distance changes or a pair is added or removed. showCheck fills each row with the
 * table's signals blocked, so writing results never triggers recompute, and checks() gathers the
 * finished checks for the CSV export and for the PDF report, which also carries the context given
 * at construction.
 */
#include "ui/survey/DistanceCheckWindow.h"

#include "core/card/ShellOpen.h"
#include "core/geo/ExportText.h"
#include "core/geo/GaussBoaga.h"
#include "core/service/Error.h"
#include "core/survey/PlaneReduction.h"
#include "core/survey/SurveyExport.h"
#include "core/survey/SurveyInput.h"
#include "core/survey/VerificationReport.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/shell/Help.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace tavix {

namespace {

// Column order of m_table. Surveyed is the only editable column and the only one whose edits
// trigger recompute.
enum Column {
    Pf1,
    Pf2,
    Surveyed,
    Taf,
    Archive,
    Reduced,
    Reference,
    Difference,
    Tol,
    VerdictColumn
};

// Three decimals; a missing value leaves the cell empty.
QString metres(const std::optional<double> &value)
{
    return value ? shownNumber(*value, 3) : QString();
}

} // namespace

// m_taf is held by reference, so the result table must outlive the dialog.
TVerificaDistanzeForm::TVerificaDistanzeForm(const ResultTable &taf, MeasuredDistances measured,
                                             DistanceCheckContext context, QWidget *parent)
    : QDialog(parent), m_taf(taf), m_measured(std::move(measured)), m_context(std::move(context))
{
    setObjectName(QStringLiteral("TVerificaDistanzeForm"));
    setWindowTitle(tr("Verifica distanze"));
    buildControls();
    SetHelpTopic(this, 41);
    // This runs after buildControls because the catch writes to m_status. The checker keeps
    // references to the converter and the reduction, so those are built first; declared in that
    // order, the members are destroyed the other way round, the checker first.
    try {
        m_converter = std::make_unique<GaussBoagaConverter>();
        m_reduction = std::make_unique<PlaneReduction>();
        m_checker =
            std::make_unique<DistanceChecker>(m_taf, m_measured, *m_converter, *m_reduction);
    } catch (const Error &e) {
        m_status->setText(e.text());
    }
}

TVerificaDistanzeForm::~TVerificaDistanzeForm() = default;

void TVerificaDistanzeForm::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Terreno")));
    // Each entry keeps its Terrain as item data, which terrain() reads back, so the order of the
    // entries does not depend on the enum's values.
    m_terrain = new QComboBox;
    m_terrain->setObjectName(QStringLiteral("Terreno_CB"));
    m_terrain->addItem(tr("Urbano o di espansione urbana"), int(Terrain::Urbano));
    m_terrain->addItem(tr("Pianeggiante o lievemente ondulato"), int(Terrain::Pianeggiante));
    m_terrain->addItem(tr("Accidentato"), int(Terrain::Accidentato));
    top->addWidget(m_terrain);
    top->addStretch();
    layout->addLayout(top);

    // Ten columns, one per entry of Column.
    m_table = new QTableWidget(0, 10);
    m_table->setObjectName(QStringLiteral("Coppie_SG"));
    m_table->setHorizontalHeaderLabels(
        {tr("PF1"), tr("PF2"), tr("Misurata ora (m)"), tr("Distanza TAF"), tr("Misurata archivio"),
         tr("Ridotta"), tr("Riferimento"), tr("Scarto"), tr("Tolleranza"), tr("Esito")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 1);

    auto *add = new QHBoxLayout;
    m_first = new QLineEdit;
    m_first->setObjectName(QStringLiteral("PF1_ED"));
    m_second = new QLineEdit;
    m_second->setObjectName(QStringLiteral("PF2_ED"));
    for (QLineEdit *edit : {m_first, m_second})
        edit->setPlaceholderText(tr("FOGLIO/PF"));
    auto *addButton = new QPushButton(tr("Aggiungi coppia"));
    addButton->setObjectName(QStringLiteral("AggiungiCoppia_BT"));
    auto *removeButton = new QPushButton(tr("Togli coppia"));
    removeButton->setObjectName(QStringLiteral("TogliCoppia_BT"));
    add->addWidget(m_first);
    add->addWidget(m_second);
    add->addWidget(addButton);
    add->addWidget(removeButton);
    add->addStretch();
    layout->addLayout(add);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("Stato_LB"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    auto *csv = new QPushButton(tr("Esporta CSV"));
    csv->setObjectName(QStringLiteral("EsportaCSV_BT"));
    auto *print = new QPushButton(tr("Stampa verifica"));
    print->setObjectName(QStringLiteral("StampaVerifica_BT"));
    auto *close = new QPushButton(tr("Chiudi"));
    close->setObjectName(QStringLiteral("Chiudi_BT"));
    // With no button auto-default, Return in a PF field or a table cell presses none of them.
    for (QPushButton *b : {addButton, removeButton, csv, print, close})
        b->setAutoDefault(false);
    buttons->addWidget(csv);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(900, 380);

    connect(m_terrain, &QComboBox::currentIndexChanged, this, &TVerificaDistanzeForm::recompute);
    // Only edits to the measured distance recompute. Changes to the other cells come from
    // showCheck and addPair, which block the table's signals while they write.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == Surveyed)
            recompute();
    });
    connect(addButton, &QPushButton::clicked, this, &TVerificaDistanzeForm::addTypedPair);
    // The pair and its row are removed at the same index to keep m_pairs and the table aligned;
    // with no current row, or a row beyond the pairs, nothing happens.
    connect(removeButton, &QPushButton::clicked, this, [this] {
        const int row = m_table->currentRow();
        if (row < 0 || row >= int(m_pairs.size()))
            return;
        m_pairs.erase(m_pairs.begin() + row);
        m_table->removeRow(row);
        recompute();
    });
    connect(csv, &QPushButton::clicked, this, &TVerificaDistanzeForm::exportCsv);
    connect(print, &QPushButton::clicked, this, &TVerificaDistanzeForm::printReport);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

Terrain TVerificaDistanzeForm::terrain() const
{
    return Terrain(m_terrain->currentData().toInt());
}

// The duplicate test ignores order: after (A, B), adding (B, A) does nothing.
void TVerificaDistanzeForm::addPair(const PfKey &first, const PfKey &second)
{
    for (const auto &[a, b] : m_pairs)
        if ((a == first && b == second) || (a == second && b == first))
            return;
    m_pairs.emplace_back(first, second);
    // The blocker lasts to the end of the function, so itemChanged never reaches recompute for the
    // half-built row; recompute is called once, explicitly, at the end.
    const QSignalBlocker quiet(m_table);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // Every cell gets an item up front, because recompute and showCheck use item(row, c) without
    // checking it for null.
    for (int c = 0; c < m_table->columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        if (c != Surveyed)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Numbers are right-aligned: Surveyed through Tol, except Reference, which holds a name.
        if (c >= Surveyed && c != Reference && c != VerdictColumn)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, c, item);
    }
    m_table->item(row, Pf1)->setText(first.text());
    m_table->item(row, Pf2)->setText(second.text());
    recompute();
}

// Checked in order: both PF readable, two different PF, both in the result. The first failure
// shows a warning and leaves the typed text in place; success adds the pair and clears both
// fields.
void TVerificaDistanzeForm::addTypedPair()
{
    const auto first = parseTypedPf(m_first->text());
    const auto second = parseTypedPf(m_second->text());
    if (!first || !second) {
        ZRMessageBox(this, tr("Scrivere i due PF nella forma FOGLIO/PF (per esempio 0200/1)"),
                     tr("Avviso"), MB_ICONWARNING);
        return;
    }
    if (*first == *second) {
        ZRMessageBox(this, tr("I due PF della coppia sono lo stesso PF"), tr("Avviso"),
                     MB_ICONWARNING);
        return;
    }
    for (const PfKey &pf : {*first, *second}) {
        // The membership test needs a checker; without one the pair is still added, and its row
        // then stays empty.
        if (m_checker && m_checker->rowOf(pf) < 0) {
            ZRMessageBox(this, tr("Il PF %1 non è nel risultato").arg(pf.text()), tr("Avviso"),
                         MB_ICONWARNING);
            return;
        }
    }
    addPair(*first, *second);
    m_first->clear();
    m_second->clear();
}

// m_checks is reset to one empty slot per pair before the loop, so its size always matches
// m_pairs. Example: three pairs, one blank, one out of tolerance, one typed as "abc": typed 2,
// refused 1, outside 1, so the status reads verified 1, out of tolerance 1, not verifiable 1.
void TVerificaDistanzeForm::recompute()
{
    m_checks.assign(m_pairs.size(), std::nullopt);
    int typed = 0, outside = 0, refused = 0;
    for (int row = 0; row < int(m_pairs.size()); ++row) {
        const QString text = m_table->item(row, Surveyed)->text();
        const auto surveyed = parseTypedMetres(text);
        // A blank cell, or no checker at all, gives an empty row and is not counted as typed.
        if (text.trimmed().isEmpty() || !m_checker) {
            showCheck(row, std::nullopt, QString());
            continue;
        }
        ++typed;
        try {
            // An unreadable distance is raised as an Error so that it takes the same refused path
            // as a pair the checker rejects.
            if (!surveyed)
                throw Error(tr("\"%1\" non è una distanza in metri").arg(text));
            const auto &[a, b] = m_pairs[std::size_t(row)];
            m_checks[std::size_t(row)] = m_checker->check(a, b, *surveyed, terrain());
            showCheck(row, m_checks[std::size_t(row)], QString());
            // The bool adds 1 for an out-of-tolerance verdict and 0 otherwise.
            outside += m_checks[std::size_t(row)]->verdict == Verdict::FuoriTolleranza;
        } catch (const Error &e) {
            ++refused;
            showCheck(row, std::nullopt, e.text());
        }
    }
    if (typed == 0)
        m_status->setText(tr("Scrivere nella colonna \"Misurata ora\" la distanza orizzontale "
                             "misurata tra i due PF di ogni coppia."));
    else
        m_status->setText(tr("Coppie verificate: %1; fuori tolleranza: %2; non verificabili: %3.")
                              .arg(typed - refused)
                              .arg(outside)
                              .arg(refused));
}

// With no check every result cell is cleared; the verdict says NON VERIFICABILE only when a
// refusal text is given, and stays blank otherwise.
void TVerificaDistanzeForm::showCheck(int row, const std::optional<DistanceCheck> &check,
                                      const QString &refusal)
{
    const QSignalBlocker quiet(m_table);
    const auto set = [&](int column, const QString &text) {
        m_table->item(row, column)->setText(text);
    };
    set(Taf, check ? metres(check->tafDistance) : QString());
    set(Archive, check ? metres(check->archiveDistance) : QString());
    set(Reduced, check ? metres(check->reduced) : QString());
    set(Reference, check ? referenceName(check->reference) : QString());
    set(Difference, check ? metres(check->difference) : QString());
    set(Tol, check ? metres(check->tolerance) : QString());
    QTableWidgetItem *verdict = m_table->item(row, VerdictColumn);
    verdict->setText(check               ? verdictText(check->verdict)
                     : refusal.isEmpty() ? QString()
                                         : tr("NON VERIFICABILE"));
    const bool ok = check && check->verdict == Verdict::Ok;
    // Default brushes for no check, one background and text colour pair for Verdict::Ok, and
    // another pair for any other verdict.
    verdict->setBackground(!check ? QBrush()
                           : ok   ? QColor(0xc8, 0xf0, 0xc8)
                                  : QColor(0xf8, 0xc0, 0xc0));
    verdict->setForeground(!check ? QBrush()
                           : ok   ? QColor(0x10, 0x60, 0x10)
                                  : QColor(0xa0, 0x10, 0x10));
    // The tooltip is the refusal text, or for a check the height used in the reduction. It goes on
    // every column but Surveyed, so the cell being typed in gets no tooltip.
    QString tip = refusal;
    if (check)
        tip = check->height.fromArchive
                  ? tr("Quota media dei due PF: %1 m").arg(metres(check->height.metres))
                  : tr("Quota mancante in un PF: riduzione con quota 0");
    for (int c = 0; c < m_table->columnCount(); ++c)
        if (c != Surveyed)
            m_table->item(row, c)->setToolTip(tip);
}

// Skips the empty slots and keeps the list's order.
std::vector<DistanceCheck> TVerificaDistanzeForm::checks() const
{
    std::vector<DistanceCheck> out;
    for (const auto &check : m_checks)
        if (check)
            out.push_back(*check);
    return out;
}

// With nothing checked no file is asked for. QSaveFile writes to a temporary file and replaces the
// target only on commit, so a failed write leaves an existing file as it was.
void TVerificaDistanzeForm::exportCsv()
{
    const std::vector<DistanceCheck> done = checks();
    if (done.empty()) {
        ZRMessageBox(this, tr("Nessuna coppia verificata da esportare"), tr("Avviso"),
                     MB_ICONWARNING);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Esporta CSV"), QStringLiteral("verifica_distanze.csv"), tr("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const QByteArray bytes = distanceChecksTable(done, terrain()).csv();
    QSaveFile out(path);
    // A short write counts as a failure, the same as a failed open or commit.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        ZRMessageBox(this, tr("Impossibile scrivere il file %1: %2").arg(path, out.errorString()),
                     tr("Errore"), MB_ICONERROR);
}

// The report header takes the comune, technician and survey point from the context, plus the
// current time. An Error from the writer is shown and the file is not opened.
void TVerificaDistanzeForm::printReport()
{
    const std::vector<DistanceCheck> done = checks();
    if (done.empty()) {
        ZRMessageBox(this, tr("Nessuna coppia verificata da stampare"), tr("Avviso"),
                     MB_ICONWARNING);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Stampa verifica"), QStringLiteral("verifica_distanze.pdf"), tr("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        writeVerificationReport(path,
                                {m_context.comune, m_context.technician, m_context.surveyPoint,
                                 QDateTime::currentDateTime()},
                                done, terrain());
    } catch (const Error &e) {
        ZRMessageBox(this, e.text(), tr("Errore"), MB_ICONERROR);
        return;
    }
    // The PDF is opened with the desktop's handler for it; a failure is reported but the file
    // stays written.
    if (!ShellOpen(QUrl::fromLocalFile(path)))
        ZRMessageBox(this, tr("Impossibile aprire il documento %1").arg(path), tr("Errore"),
                     MB_ICONERROR);
}

} // namespace tavix
