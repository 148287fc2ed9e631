/*
 * A dialog that takes a survey point, typed, taken from a selected PF or clicked on the map, and
 * lists the admissible triangles of PF around it, best first. It passes the chosen triangle to the
 * map and the grid through signals. It works on a TriangleIndex built from the current result: the
 * index is dropped whenever the result changes and is rebuilt at once if the dialog is visible,
 * otherwise when it is next shown. Any change to the point, the system, the radius or the count
 * reruns search, which fills m_position and m_triangles. showTriangles then rebuilds the list and
 * selects the first row, and triangleSelected emits the marks and chosen rows and enables the
 * buttons that need a choice.
 */
#include "ui/survey/TriangleWindow.h"

#include "core/geo/GaussBoaga.h"
#include "core/geo/TafExport.h"
#include "core/result/CurrentResult.h"
#include "core/service/Error.h"
#include "core/survey/SurveyExport.h"
#include "core/survey/SurveyInput.h"
#include "core/survey/TriangleIndex.h"
#include "ui/controls/ZRMessageBox.h"
#include "ui/shell/Help.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavix {

// Parented to the main window; m_result is a reference and must outlive the dialog.
TTriangoloFiducialeForm::TTriangoloFiducialeForm(const CurrentResult &result, QWidget *mainWindow)
    : QDialog(mainWindow), m_result(result)
{
    setObjectName(QStringLiteral("TTriangoloFiducialeForm"));
    setWindowTitle(tr("Triangolo fiduciale"));
    buildControls();
    SetHelpTopic(this, 40);
    // If the converter fails no index can be built, and search skips its "no result" message, so
    // this error stays in the status line.
    try {
        m_converter = std::make_unique<GaussBoagaConverter>();
    } catch (const Error &e) {
        m_status->setText(e.text());
    }
    connect(&m_result, &CurrentResult::changed, this, [this] {
        if (isVisible())
            resultChanged();
        else
            m_index.reset(); // built again when shown
    });
}

TTriangoloFiducialeForm::~TTriangoloFiducialeForm() = default;

void TTriangoloFiducialeForm::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // named returns QWidget *, hence the static_casts back to each concrete type.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    m_north = static_cast<QLineEdit *>(named(new QLineEdit, "EditNord"));
    m_east = static_cast<QLineEdit *>(named(new QLineEdit, "EditEst"));
    m_plane = static_cast<QComboBox *>(named(new QComboBox, "Sistema_CB"));
    auto *pointRow = new QHBoxLayout;
    pointRow->addWidget(new QLabel(tr("Nord")));
    pointRow->addWidget(m_north);
    pointRow->addWidget(new QLabel(tr("Est")));
    pointRow->addWidget(m_east);
    form->addRow(tr("Punto del rilievo"), pointRow);
    form->addRow(tr("Sistema"), m_plane);
    auto *sources = new QHBoxLayout;
    auto *fromRow =
        static_cast<QPushButton *>(named(new QPushButton(tr("Dal PF selezionato")), "DalPF_BT"));
    m_fromMap =
        static_cast<QPushButton *>(named(new QPushButton(tr("Dalla mappa")), "DallaMappa_BT"));
    m_fromMap->setCheckable(true);
    // Checked by default, so map clicks set the point until the user turns this off; takeMapPoint
    // with always set ignores it.
    m_fromMap->setChecked(true);
    m_fromMap->setToolTip(tr("Un clic sulla mappa sceglie il punto del rilievo"));
    sources->addWidget(fromRow);
    sources->addWidget(m_fromMap);
    sources->addStretch();
    form->addRow(QString(), sources);
    m_radius = static_cast<QSpinBox *>(named(new QSpinBox, "Raggio_SE"));
    // The limits come from TriangleSearchOptions, and the starting values from a
    // default-constructed options object.
    m_radius->setRange(int(TriangleSearchOptions::MinRadius),
                       int(TriangleSearchOptions::MaxRadius));
    m_radius->setValue(int(TriangleSearchOptions{}.radius));
    m_radius->setSuffix(tr(" m"));
    m_count = static_cast<QSpinBox *>(named(new QSpinBox, "Numero_SE"));
    m_count->setRange(1, TriangleSearchOptions::MaxCount);
    m_count->setValue(TriangleSearchOptions{}.count);
    auto *bounds = new QHBoxLayout;
    bounds->addWidget(m_radius);
    bounds->addWidget(new QLabel(tr("Triangoli")));
    bounds->addWidget(m_count);
    bounds->addStretch();
    form->addRow(tr("Raggio di ricerca"), bounds);
    layout->addLayout(form);

    m_list = static_cast<QTableWidget *>(named(new QTableWidget(0, 8), "Triangoli_SG"));
    m_list->setHorizontalHeaderLabels({tr("Rango"), tr("PF1"), tr("PF2"), tr("PF3"),
                                       tr("Perimetro (m)"), tr("Interno"), tr("Angolo minimo (°)"),
                                       tr("Attendibilità")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);
    m_status = static_cast<QLabel *>(named(new QLabel, "Stato_LB"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    // Buttons made with needsChoice go into m_forChosen, which triangleSelected enables only while
    // a triangle is chosen.
    const auto button = [&](const QString &text, const char *name, bool needsChoice) {
        auto *b = static_cast<QPushButton *>(named(new QPushButton(text), name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        if (needsChoice)
            m_forChosen << b;
        return b;
    };
    QPushButton *cards = button(tr("Schede"), "Schede_BT", true);
    QPushButton *gpx = button(tr("Esporta GPX"), "EsportaGPX_BT", true);
    QPushButton *check = button(tr("Verifica distanze"), "VerificaDistanze_BT", true);
    buttons->addStretch();
    QPushButton *close = button(tr("Chiudi"), "Chiudi_BT", false);
    layout->addLayout(buttons);
    resize(640, 460);

    // textChanged also fires for setText, which is why takeMapPoint and takeRowPoint block these
    // signals while they write and then call search once.
    for (QLineEdit *edit : {m_north, m_east})
        connect(edit, &QLineEdit::textChanged, this, &TTriangoloFiducialeForm::search);
    connect(m_plane, &QComboBox::currentIndexChanged, this, &TTriangoloFiducialeForm::search);
    connect(m_radius, &QSpinBox::valueChanged, this, &TTriangoloFiducialeForm::search);
    connect(m_count, &QSpinBox::valueChanged, this, &TTriangoloFiducialeForm::search);
    // This button only emits rowPointWanted; the dialog does not read the grid's selection itself.
    connect(fromRow, &QPushButton::clicked, this, &TTriangoloFiducialeForm::rowPointWanted);
    connect(m_list, &QTableWidget::itemSelectionChanged, this,
            &TTriangoloFiducialeForm::triangleSelected);
    connect(cards, &QPushButton::clicked, this, [this] { emit cardsWanted(chosenRows()); });
    connect(gpx, &QPushButton::clicked, this, &TTriangoloFiducialeForm::exportGpx);
    connect(check, &QPushButton::clicked, this, [this] { emit distanceCheckWanted(chosenRows()); });
    // Chiudi hides the dialog rather than ending it, so the object and its index remain; hideEvent
    // clears the map marks.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

// The index is rebuilt only if it was dropped while the dialog was hidden.
void TTriangoloFiducialeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_index)
        resultChanged();
}

// No point and an empty polygon take the marks off the map.
void TTriangoloFiducialeForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    emit marksChanged(std::nullopt, {});
}

// The index of the new result, and its planes in the choice of system.
void TTriangoloFiducialeForm::resultChanged()
{
    // The index needs a converter and an active table; otherwise it stays null and search says so.
    // The system list is refilled with its signals blocked, and search runs once at the end.
    m_index.reset();
    if (m_converter && m_result.table().isActive())
        m_index = std::make_unique<TriangleIndex>(m_result.table(), *m_converter);
    // A Gauss-Boaga entry (with no item data) comes first, and only when the index has Gauss
    // coordinates; then comes one Cassini-Soldner entry per origin, carrying the origin as data.
    // search tells them apart by whether that data is empty.
    const QSignalBlocker quiet(m_plane);
    const QString before = m_plane->currentText();
    m_plane->clear();
    if (m_index) {
        if (m_index->hasGauss())
            m_plane->addItem(
                tr("Gauss-Boaga, fuso %1")
                    .arg(m_index->gaussFuso() == Fuso::Ovest ? tr("Ovest") : tr("Est")));
        for (const QString &origin : m_index->origins())
            m_plane->addItem(tr("Cassini-Soldner, origine %1").arg(origin), origin);
        // The previous choice is kept by its text; if that entry no longer exists, findText gives
        // -1 and the first entry is chosen.
        m_plane->setCurrentIndex(std::max(0, m_plane->findText(before)));
    }
    search();
}

// Only Gauss-Boaga positions can be drawn on the map; x is east, y is north.
std::optional<QPointF> TTriangoloFiducialeForm::gaussOf(const SurveyPosition &position) const
{
    if (position.kind != CommonPlane::GaussBoaga)
        return std::nullopt;
    return QPointF(position.east, position.north);
}

// The results are cleared first, so any failing step below leaves an empty list and no position.
void TTriangoloFiducialeForm::search()
{
    m_triangles.clear();
    m_position.reset();
    const auto north = parseTypedMetres(m_north->text());
    const auto east = parseTypedMetres(m_east->text());
    if (!m_index) {
        if (m_converter)
            m_status->setText(tr("Nessun risultato: selezionare prima i PF del comune."));
    } else if (!north || !east) {
        m_status->setText(tr("Indicare il punto del rilievo: Nord ed Est in metri, scritti, "
                             "presi dal PF selezionato o con un clic sulla mappa."));
    } else {
        const QString origin = m_plane->currentData().toString();
        double n = *north, e = *east;
        // Gauss-Boaga of the other fuso, told by its false easting, is brought into the index's.
        const std::optional<Fuso> typedFuso = fusoOfEast(e);
        // This applies only with Gauss-Boaga chosen (empty origin) and a typed easting that
        // belongs to the other fuso; if the conversion gives nothing, the typed values are used as
        // they are.
        if (origin.isEmpty() && typedFuso && *typedFuso != m_index->gaussFuso()) {
            if (const auto p = m_converter->toFuso(*typedFuso, m_index->gaussFuso(), e, n)) {
                e = p->x();
                n = p->y();
            }
        }
        // No position comes back when the result's PF have no coordinates in the chosen system.
        m_position = surveyPositionOf(*m_index, n, e, origin);
        if (!m_position) {
            m_status->setText(tr("I PF del risultato non hanno coordinate nel sistema scelto."));
        } else {
            // Only the radius and count come from the dialog; every other option keeps its
            // default.
            TriangleSearchOptions options;
            options.radius = m_radius->value();
            options.count = m_count->value();
            try {
                m_triangles = searchTriangles(*m_index, *m_position, options);
                // Zero, one or several triangles get different texts; for example, none within 500
                // m gives "Nessun triangolo ammissibile entro 500 m dal punto." followed by the
                // rules note.
                m_status->setText(
                    m_triangles.empty()
                        ? tr("Nessun triangolo ammissibile entro %1 m dal punto. %2")
                              .arg(options.radius)
                              .arg(triangleRulesNote(options))
                    : m_triangles.size() == 1
                        ? tr("Un triangolo ammissibile.")
                        : tr("%1 triangoli ammissibili, dal migliore.").arg(m_triangles.size()));
            } catch (const Error &refusal) {
                m_status->setText(refusal.text());
            }
        }
    }
    showTriangles();
}

// The rows are rebuilt and the first is selected with the list's signals blocked, so
// triangleSelected is called directly, once, at the end.
void TTriangoloFiducialeForm::showTriangles()
{
    const QSignalBlocker quiet(m_list);
    m_list->setRowCount(int(m_triangles.size()));
    for (int i = 0; i < int(m_triangles.size()); ++i) {
        const Triangle &t = m_triangles[std::size_t(i)];
        // Rank is 1-based: list index i shows i+1. Reliability is left empty when there is no sum.
        const QStringList cells{QString::number(i + 1),
                                t.pf[0].text(),
                                t.pf[1].text(),
                                t.pf[2].text(),
                                shownNumber(t.perimeter, 3),
                                t.inside ? tr("SI") : tr("NO"),
                                shownNumber(t.minAngle, 2),
                                t.reliabilitySum ? QString::number(*t.reliabilitySum) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 0 || c >= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(i, c, item);
        }
    }
    // An empty list selects nothing, and triangleSelected then disables the buttons and clears the
    // triangle mark.
    if (!m_triangles.empty())
        m_list->selectRow(0);
    triangleSelected();
}

// A current row alone is not enough, since it can remain after the selection is cleared. The row
// number doubles as the index into m_triangles.
std::optional<Triangle> TTriangoloFiducialeForm::chosenTriangle() const
{
    const int rank = m_list->currentRow();
    const QList<QTableWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty() || rank < 0 || rank >= int(m_triangles.size()))
        return std::nullopt;
    return m_triangles[std::size_t(rank)];
}

QString TTriangoloFiducialeForm::surveyPointText() const
{
    if (!m_position)
        return {};
    // Example: "N 4640000.00  E 1720000.00 (Gauss-Boaga, fuso Ovest)". The text is empty with no
    // position.
    return tr("N %1  E %2 (%3)")
        .arg(shownNumber(m_position->north, 2), shownNumber(m_position->east, 2),
             m_plane->currentText());
}

// A rank outside the list is ignored.
void TTriangoloFiducialeForm::chooseTriangle(int rank)
{
    if (rank >= 0 && rank < m_list->rowCount())
        m_list->selectRow(rank);
}

// Empty when no triangle is chosen; otherwise the three result rows of its PF.
QList<int> TTriangoloFiducialeForm::chosenRows() const
{
    QList<int> rows;
    if (const auto t = chosenTriangle())
        rows = {t->rows[0], t->rows[1], t->rows[2]};
    return rows;
}

// The chosen triangle to the map and the grid.
void TTriangoloFiducialeForm::triangleSelected()
{
    const std::optional<Triangle> t = chosenTriangle();
    for (QPushButton *b : m_forChosen)
        b->setEnabled(t.has_value());
    // The point is marked only for a Gauss-Boaga position. The triangle is drawn only if all three
    // corners have Gauss-Boaga positions, otherwise an empty polygon is sent.
    const std::optional<QPointF> point = m_position ? gaussOf(*m_position) : std::nullopt;
    QPolygonF corners;
    if (t && m_index) {
        for (int row : t->rows)
            if (const auto p = m_index->positionOfRow(row); p && gaussOf(*p))
                corners << *gaussOf(*p);
    }
    emit marksChanged(point, corners.size() == 3 ? corners : QPolygonF());
    if (t)
        emit rowsChosen(chosenRows());
}

// Map points are Gauss-Boaga. Requiring hasGauss guarantees that entry 0 of the system list is the
// Gauss-Boaga one; y goes to north and x to east, each with two decimals.
void TTriangoloFiducialeForm::takeMapPoint(QPointF gauss, bool always)
{
    if (!always && !m_fromMap->isChecked())
        return;
    if (!m_index || !m_index->hasGauss())
        return;
    {
        // The blockers end with this block, so the three changes run search only once, below,
        // instead of three times.
        const QSignalBlocker quietPlane(m_plane), quietNorth(m_north), quietEast(m_east);
        m_plane->setCurrentIndex(0);
        m_north->setText(QString::number(gauss.y(), 'f', 2));
        m_east->setText(QString::number(gauss.x(), 'f', 2));
    }
    search();
}

// Without an index, or for a row with no usable position, only a warning is shown.
void TTriangoloFiducialeForm::takeRowPoint(int row)
{
    const std::optional<SurveyPosition> p = m_index ? m_index->positionOfRow(row) : std::nullopt;
    if (!p) {
        ZRMessageBox(this, tr("Il PF selezionato non ha coordinate utilizzabili"), tr("Avviso"),
                     MB_ICONWARNING);
        return;
    }
    {
        const QSignalBlocker quietPlane(m_plane), quietNorth(m_north), quietEast(m_east);
        // A Cassini-Soldner position picks the entry whose data is its origin; if there is none
        // (-1), the first entry is used.
        const int plane = p->kind == CommonPlane::GaussBoaga ? 0 : m_plane->findData(p->origin);
        m_plane->setCurrentIndex(std::max(0, plane));
        m_north->setText(QString::number(p->north, 'f', 2));
        m_east->setText(QString::number(p->east, 'f', 2));
    }
    search();
}

// Returns silently with no chosen triangle or no converter, and when the file dialog is cancelled.
void TTriangoloFiducialeForm::exportGpx()
{
    const QList<int> rows = chosenRows();
    if (rows.isEmpty() || !m_converter)
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Esporta GPX"), QStringLiteral("triangolo.gpx"), exportFilter(ExportFormat::Gpx));
    if (path.isEmpty())
        return;
    const TafExport file = exportTafRows(m_result.table(), {rows.cbegin(), rows.cend()},
                                         ExportFormat::Gpx, *m_converter);
    QSaveFile out(path);
    // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves an
    // existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() ||
        !out.commit()) {
        ZRMessageBox(this, tr("Impossibile scrivere il file %1: %2").arg(path, out.errorString()),
                     tr("Errore"), MB_ICONERROR);
        return;
    }
    // Reached only after a good write: it counts the PF left out for lack of Gauss-Boaga
    // coordinates, so 2 of 3 located gives "1 PF ...".
    if (file.rows.located.size() < std::size_t(rows.size()))
        ZRMessageBox(this,
                     tr("%1 PF del triangolo senza coordinate Gauss-Boaga non sono nel file.")
                         .arg(rows.size() - int(file.rows.located.size())),
                     tr("Avviso"), MB_ICONWARNING);
}

} // namespace tavix
