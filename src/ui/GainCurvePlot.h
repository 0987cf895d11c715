// The equalizer's gain over frequency, drawn under its band bars so the
// effect of the bars can be read before the inverse is run: one sample of
// the gain rule per pixel column, the band points marked, and in directional
// mode a small compass with the direction the frequency is measured along.
// Where the spectrum's square pixels have a known size, a second row of
// labels gives the frequencies in cycles per unit.
#pragma once

#include "fft/Equalizer.h"
#include "fft/GainCurve.h"
#include "model/PixelSize.h"

#include <QPainterPath>
#include <QWidget>

#include <vector>

class GainCurvePlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;

    explicit GainCurvePlot(QWidget* parent = nullptr);

    // Takes the gain rule to draw and redraws.
    void SetSettings(const EqualizerSettings& settings);
    // Takes the mask whose gain a second curve multiplies in (none when it
    // is empty) and redraws.
    void SetMask(const SpectrumMask& mask);
    // Takes the pixel size of the spectrum the gains apply to and redraws.
    void SetPixelSize(const PixelSize& size);
    const PixelSize& ShownPixelSize() const { return pixelSize_; }
    // The curve with the mask, as last drawn; empty without a mask.
    const std::vector<GainCurvePoint>& MaskedSamples() const { return maskedSamples_; }
    const EqualizerSettings& Settings() const { return settings_; }
    // The curve as last drawn (one point per pixel column of the plot area).
    const std::vector<GainCurvePoint>& Samples() const { return samples_; }
    // The text under the frequency axis.
    QString AxisText() const;
    // The labels of the second row, in the unit, at 0, 1/8, 1/4 and 1/2
    // cycle/dot; none without a unit.
    QStringList UnitLabels() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect PlotArea() const;
    QPointF Place(const GainCurvePoint& point, const QRect& area) const;
    void DrawGrid(QPainter& painter, const QRect& area) const;
    QPainterPath CurvePath(const std::vector<GainCurvePoint>& points, const QRect& area) const;
    void DrawCurve(QPainter& painter, const QRect& area);
    void DrawCompass(QPainter& painter, const QRect& area) const;

    EqualizerSettings settings_;
    std::vector<GainCurvePoint> samples_;
    SpectrumMask mask_;
    PixelSize pixelSize_;
    std::vector<GainCurvePoint> maskedSamples_;
};
