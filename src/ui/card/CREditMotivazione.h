#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TMotivazioneForm;
}

namespace tavix {

// The reason of a replacement request: a memo of at most 255 characters that must not be left
// empty. Accepted with result 1, cancelled with result 2.
class TMotivazioneForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxLength = 255;

    explicit TMotivazioneForm(QWidget *owner = nullptr);
    ~TMotivazioneForm() override;

    QString text() const;

    void OkBTClick();
    // Esc and the close control answer like "&Annulla".
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void limitLength();

    std::unique_ptr<Ui::TMotivazioneForm> m_ui;
};

} // namespace tavix
