// Small helpers for dialogs that place their controls in code: distances are
// given at 96 dots per inch and scaled to the screen.
#pragma once

#include "core/PathHelpers.h"

#include <QWidget>

namespace vdkctl {

// px at 96 dpi, scaled to the widget's screen.
int Scaled(const QWidget* widget, int px);
// Puts the widget at (left, top) with its preferred height (for the given width,
// when it wraps) and returns its bottom edge + 1. For what is placed by
// behaviour, not by a layout: a form's own fields, a balloon's text.
int PlaceAt(QWidget* widget, int left, int top, int width);
// Bottom edge + 1 of a widget, as the stacked layouts measure it.
inline int BottomOf(const QWidget* widget) { return widget->y() + widget->height(); }

} // namespace vdkctl

#include <QDialogButtonBox>

class QDialog;
class QPushButton;
class QLayout;
class QVBoxLayout;

namespace vdkctl {

// One row of a dialog laid out top to bottom. Between two shown rows lies the
// larger of the gap below the one and the gap above the other, so a hidden
// row takes its own spacing with it.
struct TGapRow {
    QWidget* Widget = nullptr;
    int GapAbove = 0;
    int GapBelow = 0;
    int Stretch = 0;
};

// The parts side by side in a plain container, spacing apart, left-aligned.
QWidget* RowOf(QWidget* parent, const QList<QWidget*>& parts, int spacing = 6);

// Refills the layout with the rows not hidden on purpose, in order, with their gaps.
void FillRows(QVBoxLayout* layout, const QList<TGapRow>& rows);

// Gives the window its layout's size at (at least) the width given: as wide as
// the rows need, as high as they need at that width, and fixed there.
void FitFixed(QWidget* window, QLayout* layout, int width);

// The dialog's buttons in a button box, ordered the desktop's way by their
// roles. The caller connects their clicks: each dialog answers its own results.
QDialogButtonBox* ButtonBox(QWidget* parent,
                            const QList<QPair<QPushButton*, QDialogButtonBox::ButtonRole>>& buttons);

// Gives root and every widget below it that carries a "vdkTag" number its text.
void ApplyTags(QWidget* root);
// A 75 x 25 dialog button that closes the dialog with modalResult (none when 0).
QPushButton* AddDialogButton(QDialog* dialog, const char* objectName, int modalResult);

} // namespace vdkctl

namespace vdkctl {
// Dialog texts shorten file names as core does.
using vdk::ShortFileName;
} // namespace vdkctl
