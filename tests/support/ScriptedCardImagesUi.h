#pragma once
// The card's windows for the image flows, scripted: answers to the questions, the reason and the
// file to choose; what was shown and how the wait window went.

#include "core/card/ImageUpload.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

class ScriptedCardImagesUi : public tavix::CardImagesUi
{
public:
    struct Shown
    {
        QString text, caption;
        int flags;
    };

    std::deque<int> answers; // message results in order; OK (1) when none left
    std::optional<QString> reason = QStringLiteral("riga uno\nriga due");
    QString imageFile;
    QList<Shown> shown;
    QStringList waits;
    int openWaits = 0;
    int reasonsAsked = 0, filesAsked = 0;

    int message(const QString &text, const QString &caption, int flags) override
    {
        shown.append({text, caption, flags});
        if (answers.empty())
            return 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void processEvents() override {}
    void beginWait(const QString &text) override
    {
        waits << text;
        ++openWaits;
    }
    void endWait() override { --openWaits; }
    std::optional<QString> askReason() override
    {
        ++reasonsAsked;
        return reason;
    }
    QString askImageFile() override
    {
        ++filesAsked;
        return imageFile;
    }
};
