#pragma once

#include <QPlainTextEdit>

// A memo of the card: at most a given number of characters (a line break counting as the two
// characters it is in the printed fields), optionally turning the letters a to z typed or
// pasted into capitals. Other letters, accented ones included, are kept as typed.
class CardMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CardMemo(QWidget *parent = nullptr);

    void setMaxLength(int length) { m_maxLength = length; }
    int maxLength() const { return m_maxLength; }
    void setUpperCase(bool on) { m_upperCase = on; }
    bool upperCase() const { return m_upperCase; }

    // The text with CR LF line breaks, as the print fields carry it.
    QString fieldText() const;
    static int fieldLength(const QString &plainText);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QString adapted(const QString &typed) const;
    void insertLimited(const QString &text);

    int m_maxLength = 255;
    bool m_upperCase = false;
};
