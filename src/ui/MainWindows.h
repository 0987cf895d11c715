// The links between the main window and the equalizer: the equalizer views
// the main window's workspace, and the main window's "Inverse transform" and
// "Inverse FFT Equalizer" items reach it. Neither window knows the other.
#pragma once

class TForm1;
class TForm2;

void ConnectMainWindows(TForm1& form1, TForm2& form2);
