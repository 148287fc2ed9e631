#pragma once

class QWidget;

// Moves a top-level window to the middle of the free area of its screen.
void CentreOnScreen(QWidget *window);
