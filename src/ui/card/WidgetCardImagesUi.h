#pragma once

#include "core/card/ImageUpload.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class WaitWindowScope;

namespace tavix {

// The image flows shown with the program's message box, wait window and dialogs, owned by the
// card (or whatever window runs them).
class WidgetCardImagesUi : public CardImagesUi
{
public:
    explicit WidgetCardImagesUi(QWidget *owner);
    ~WidgetCardImagesUi() override;

    int message(const QString &text, const QString &caption, int flags) override;
    void processEvents() override;
    void beginWait(const QString &text) override;
    void endWait() override;
    std::optional<QString> askReason() override;
    QString askImageFile() override;

private:
    QPointer<QWidget> m_owner;
    std::unique_ptr<WaitWindowScope> m_wait;
};

// The image file dialog of the card: "Associa immagine ad un PF", the readable formats, "Tutti"
// chosen at first. Empty when cancelled.
QString AskImageFile(QWidget *owner);

} // namespace tavix
