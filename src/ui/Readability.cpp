/*
 * Measures boxes through each widget's own font and style, and turns slider positions into gain
 * texts. ShowGainOnBar brings the slider helpers together: it sets the shared style, then keeps
 * the tooltip in step with the value through GainText. The style paints in two passes, a mirrored
 * groove first and the remaining parts over it.
 */
#include "ui/Readability.h"

#include "fft/Equalizer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <cstdio>

namespace {
// Draws a slider's groove as if it ran the other way, with the handle where
// it is: the fill then covers the part between the handle and the far end.
class ReversedFillStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override
    {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider || !(slider->subControls & SC_SliderGroove)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider groove(*slider);
        groove.subControls = SC_SliderGroove;
        // Turning the direction and mirroring the value cancel out for the place: in a range of 0
        // to 100, 30 from one end is 70 from the other. Only the filled side changes.
        groove.upsideDown = !slider->upsideDown;
        groove.sliderPosition = slider->minimum + slider->maximum - slider->sliderPosition;
        groove.sliderValue = slider->minimum + slider->maximum - slider->sliderValue;
        QProxyStyle::drawComplexControl(control, &groove, painter, widget);
        QStyleOptionSlider rest(*slider);
        rest.subControls = slider->subControls & ~SC_SliderGroove;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }
};

QStyle* ReversedFill()
{
    // One style for all bars, owned by the application so that it outlives
    // every window.
    static QPointer<ReversedFillStyle> style;
    // The pointer turns null when the application deletes the style, so a later application object
    // gets a new one.
    if (!style) {
        style = new ReversedFillStyle;
        style->setParent(qApp);
    }
    return style;
}
}  // namespace

int ComboBoxWidthFor(const QComboBox* box, const QString& text)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    // initFrom copies only general widget state, so this combo-specific flag has to be set by
    // hand.
    option.editable = box->isEditable();
    const QSize contents(box->fontMetrics().horizontalAdvance(text), box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, box).width();
}

int LineEditWidthFor(const QLineEdit* edit, const QString& text)
{
    // A line edit keeps two pixels beside its text inside the frame.
    constexpr int kInnerMargin = 2;
    const QMargins margins = edit->textMargins();
    const int frame = edit->hasFrame()
                          ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit)
                          : 0;
    // With a text 40 wide, a frame of 1 and no text margins this gives 40 + 2 * (1 + 2) + 1 = 47.
    return edit->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() +
           2 * (frame + kInnerMargin) + 1;
}

QString GainText(int position)
{
    const double gain = BandGainFromPosition(position);
    if (gain == 0.0) return QStringLiteral("cut");
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", gain);
    QString digits = QString::fromLatin1(text);
    while (digits.endsWith('0')) digits.chop(1);
    // "16.00" is down to "16." here and ends as "16"; the point kept the zeros of a whole number
    // such as "10" from being cut.
    if (digits.endsWith('.')) digits.chop(1);
    return QString(QChar(0x00D7)) + digits;
}

void ShowGainOnBar(QSlider* bar)
{
    bar->setStyle(ReversedFill());
    // valueChanged reports only later changes, so the first text is set directly.
    bar->setToolTip(GainText(bar->value()));
    QObject::connect(bar, &QSlider::valueChanged, bar,
                     [bar](int value) { bar->setToolTip(GainText(value)); });
}
