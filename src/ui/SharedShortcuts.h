// The main menu's shortcuts from every window of the program. The tool
// windows and floating image windows are windows of their own, so a key
// pressed in one of them would not reach the main window's menu; each of
// them takes the menu's actions as its own, except where the window has an
// action with the same keys (a floating image window's own "Edit" menu),
// which then goes first.
#pragma once

class QMainWindow;

// From now on until `main` goes, every tool window and every top-level main
// window (a floating image window) shown gets the shortcuts of `main`'s menu.
void ShareMenuShortcuts(QMainWindow* main);
