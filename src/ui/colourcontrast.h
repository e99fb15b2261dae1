#pragma once

#include <QColor>

namespace qf {

// How far apart two colours are for text drawn in one on the other, as the contrast rules
// for text measure it: from 1 (the same) to 21 (black and white); text needs 4.5.
double contrastRatio(const QColor &a, const QColor &b);

} // namespace qf
