#pragma once

#include <QDialog>
#include <QUrl>

#include <memory>

class QWebEngineView;

namespace Ui {
class TCRDelImgRequestForm;
}

namespace tavix {

// The service's deletion request page for the user, shown inside the program; fixed at
// 535 by 566 pixels, help topic 27. `token` is the account's request token
// (TDM_Data::QueryRequestToken), asked just before the window opens.
class TCRDelImgRequestForm : public QDialog
{
    Q_OBJECT
public:
    TCRDelImgRequestForm(const QString &user, const QString &token, QWidget *owner = nullptr);
    ~TCRDelImgRequestForm() override;

    QUrl address() const { return m_address; }
    QWebEngineView *browser() const;

    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TCRDelImgRequestForm> m_ui;
    QUrl m_address;
    bool m_navigated = false;
};

} // namespace tavix
