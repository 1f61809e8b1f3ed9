#pragma once
// Where the program's windows go on the screen: a notice centred over the
// main window, a window beside it that covers none of its controls, each kept
// on the screen.

#include <QRect>
#include <QSize>

class QWidget;

namespace orvane::ui {

// Puts `window` centred over `owner`, as the notices of this program stand,
// moved only as far as it takes to keep it inside the screen.
void Centre_Over(QWidget& window, const QWidget& owner);
// The available area of the screen `window` is on (or the primary screen).
QRect Available_Area(const QWidget& window);
// `frame` moved the least to lie inside `area` (its top left corner wins when
// it is larger than the area).
QRect Inside(QRect frame, const QRect& area);
// The frames of the main window and of a window placed by it.
struct Window_Places {
    QRect Main;
    QRect Other;
};
// Where a window of `size` (frame included) goes by the main window's frame
// `main` so that neither covers the other, all inside `area`, `gap` apart:
// - to the right of the main window, else to its left, else below it, else
//   above it, the main window staying where it is;
// - else the main window moves as little as it takes for both to fit side by
//   side, else one above the other;
// - else the window is made shorter (down to `min_height`) to fit below the
//   main window, which moves up if it has to;
// - else (a screen too small for both) it covers the main window only below
//   `keep`, the part of the main window that must stay in view.
Window_Places Place_By_Main(const QRect& main, const QRect& keep, QSize size, int min_height,
                            const QRect& area, int gap);
// The size of the frame a window manager puts around `window` (a shown top
// level window): what its frame adds to its size.
QSize Frame_Extra(const QWidget& window);
// The frame a window manager is likely to put around `window`, going by the
// frame `like` (a shown window) has; with room for the handle it may add at
// the bottom of a window that can be resized when `like` can't be.
QSize Likely_Frame(const QWidget& window, const QWidget& like);
// The frame of a window whose inside is `inside`, framed as `like` is.
QRect With_Frame(const QRect& inside, const QWidget& like);
// The inside of a window whose frame is `frame`, framed as `like` is.
QRect Inside_Of(const QRect& frame, const QWidget& like);
// Makes `window` (a top level window about to be shown) no larger than the
// screen of `owner` holds with its likely frame, and puts it centred over
// `owner`, inside that screen.
void Fit_Over(QWidget& window, const QWidget& owner);
// Makes `window` (a top level window about to be shown, with no window to go
// by) no larger than its screen holds with the frame a window manager is
// likely to give it: the style's title bar and borders. Where it goes is the
// window manager's choice.
void Fit_On_Screen(QWidget& window);

} // namespace orvane::ui
