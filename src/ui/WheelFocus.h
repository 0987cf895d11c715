// The mouse wheel and the keyboard focus. A box the pointer merely passes
// over must not change under the wheel: it takes the wheel only while the
// user is in it, and the wheel goes on to the window (which zooms) otherwise.
#pragma once

class QComboBox;
class QWidget;

// From now on `box` takes the wheel only while it or its edit field has the
// keyboard focus; an unfocused box passes the wheel on to its window.
void WheelOnlyWithFocus(QComboBox* box);

// True when the keyboard focus is in a combo box that is not inside `inside`.
// A docked image window leaves the wheel alone then: the user is in a box of
// the main window.
bool ComboBoxOutsideHasFocus(const QWidget* inside);
