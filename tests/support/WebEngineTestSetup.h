#pragma once
// What a test showing a web view needs before its application object exists.

#include <QCoreApplication>

#include <unistd.h>

inline void prepareWebEngineForTests()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser engine's sandbox cannot start as root (containers, CI).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
