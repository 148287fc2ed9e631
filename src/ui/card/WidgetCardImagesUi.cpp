/*
 * Carries out the image flows' requests with the program's widgets, against an owner held as a
 * QPointer. One wait window is kept from beginWait to endWait, or until this object ends.
 */
#include "ui/card/WidgetCardImagesUi.h"

#include "core/card/ImageFiles.h"
#include "ui/card/CREditMotivazione.h"
#include "ui/controls/CRAttendere.h"
#include "ui/controls/ZRMessageBox.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace tavix {

WidgetCardImagesUi::WidgetCardImagesUi(QWidget *owner) : m_owner(owner) {}

WidgetCardImagesUi::~WidgetCardImagesUi() = default;

int WidgetCardImagesUi::message(const QString &text, const QString &caption, int flags)
{
    return ZRMessageBox(m_owner, text, caption, flags);
}

void WidgetCardImagesUi::processEvents()
{
    QCoreApplication::processEvents();
}

void WidgetCardImagesUi::beginWait(const QString &text)
{
    // The new wait scope is built before the assignment destroys any previous one.
    m_wait = std::make_unique<WaitWindowScope>(m_owner, text);
}

void WidgetCardImagesUi::endWait()
{
    m_wait.reset();
}

std::optional<QString> WidgetCardImagesUi::askReason()
{
    TMotivazioneForm form(m_owner);
    // Any result other than 1 gives no value, so a cancel differs from an empty reason.
    if (form.exec() != 1)
        return std::nullopt;
    return form.text();
}

QString WidgetCardImagesUi::askImageFile()
{
    return AskImageFile(m_owner);
}

QString AskImageFile(QWidget *owner)
{
    // Starts with no folder, and returns an empty string when cancelled.
    return QFileDialog::getOpenFileName(owner, QObject::tr("Associa immagine ad un PF"), QString(),
                                        ImageDialogFilter());
}

} // namespace tavix
