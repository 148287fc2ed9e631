#pragma once

#include <QString>
#include <QUrl>

// The program's help pages: HTML files in the folder "help" beside the program, one page per
// topic number ("topic-02.html" for topic 2) and a contents page "index.html".

// The folder of the pages: "help" beside the program unless set with setHelpFolder.
QString HelpFolder();
// Points the help at another folder (tests, a development tree); an empty text restores the
// default.
void setHelpFolder(const QString &folder);

// The address of the topic's page, or of the contents page when the topic has no page.
QUrl HelpTopicUrl(int topic);
QUrl HelpIndexUrl();
