// The shared tool windows (pixel viewer and histogram) and what they have in
// common: one instance each, made on demand, placed beside the main window.
#pragma once

class QWheelEvent;
class QWidget;

// Makes FormDump and FormHistogram if they do not exist yet. The first image
// window calls it; both windows then live until DestroyToolWindows or the end
// of the application.
void CreateToolWindows();
// Destroys both windows and clears the globals. Image windows check the
// globals for null before they use them.
void DestroyToolWindows();

// Moves a window's frame to the top-right corner of its screen's work area.
void PlaceAtWorkAreaTopRight(QWidget* window);
// Moves a window's frame beside the main window, on the work area and clear
// of the other tool windows on screen (see PlaceToolWindow). Without a main
// window: the work area's top-right corner.
void PlaceBesideMainWindow(QWidget* window);

// Whole notches of a wheel event, up positive. Fine-grained wheels send
// fractions of a notch; they add up in remainder until a notch is complete.
int WheelSteps(const QWheelEvent* event, int& remainder);
