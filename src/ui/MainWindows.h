// The links between the main window and the equalizer: the equalizer views
// and edits the main window's workspace, the main window's inverse command
// shows its progress in the equalizer's bar, and its "Inverse FFT Equalizer"
// item brings the equalizer up. Neither window knows the other.
#pragma once

class TForm1;
class TForm2;

void ConnectMainWindows(TForm1& form1, TForm2& form2);
