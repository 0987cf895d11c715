/*
 * Wires two windows over one workspace; with form2 as context, the show-request connection ends
 * when form2 is destroyed.
 */
#include "ui/MainWindows.h"

#include "ui/Unit1.h"
#include "ui/Unit2.h"

void ConnectMainWindows(TForm1& form1, TForm2& form2)
{
    form2.AttachWorkspace(&form1.workspace());
    form1.SetInverseProgressBar(form2.ProgressBar1);
    QObject::connect(&form1, &TForm1::EqualizerWindowRequested, &form2, [&form2] {
        form2.show();
        form2.raise();
    });
}
