#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

namespace tavix {

class SettingsStore;

// "Informazioni": the program's version, the user it is registered to and the computer.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(const SettingsStore &settings, QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Esc closes it like OK.
    void reject() override { accept(); }

protected:
    // In the middle of the screen, not over the main window.
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TAboutBox> m_ui;
};

} // namespace tavix
