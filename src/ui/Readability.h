// Controls sized and labelled for what they show: boxes as wide as the texts
// they hold in the desktop's font, equalizer bars whose fill shows the gain.
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QSlider;

// The width a combo box needs to show `text` whole, arrow button included.
int ComboBoxWidthFor(const QComboBox* box, const QString& text);
// The width a line edit needs to show `text` whole, frame included.
int LineEditWidthFor(const QLineEdit* edit, const QString& text);

// The gain of an equalizer bar position as its tooltip shows it: "×16" at the
// top, "×1" in the middle, "×0.07" just above the bottom, "cut" at the bottom.
QString GainText(int position);

// From now on the bar is filled from its bottom up to the handle, so the
// fill grows with the gain (a cut band shows none), and its tooltip tells
// the gain of the position.
void ShowGainOnBar(QSlider* bar);
