#include "ui/window_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace orvane::ui {

QRect Available_Area(const QWidget& window) {
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect Inside(QRect frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame;
}

namespace {

// `value` kept within [low, high]; `low` wins when the range is empty.
int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// `frame` moved up or down only as far as it takes to lie inside `area`.
QRect Vertically_Inside(QRect frame, const QRect& area) {
    frame.moveTop(Clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

// The same across.
QRect Across_Inside(QRect frame, const QRect& area) {
    frame.moveLeft(Clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    return frame;
}

// The main window placed beside the other, both moved as little as it takes;
// nothing when the screen is not wide enough for both.
std::optional<Window_Places> Side_By_Side(const QRect& main, QSize size, const QRect& area,
                                          int gap) {
    const int width = main.width() + gap + size.width();
    if (width > area.width() || std::max(main.height(), size.height()) > area.height())
        return std::nullopt;
    const int lowest = area.left();
    const int highest = area.right() + 1 - width;
    // The pair's left edge with the window on the right of the main window,
    // and with it on the left.
    const int right_pair = Clamp(main.left(), lowest, highest);
    const int left_pair = Clamp(main.left() - gap - size.width(), lowest, highest);
    const int main_left_if_left = left_pair + size.width() + gap;
    Window_Places places;
    places.Main = Vertically_Inside(main, area);
    if (std::abs(right_pair - main.left()) <= std::abs(main_left_if_left - main.left())) {
        places.Main.moveLeft(right_pair);
        places.Other = QRect(QPoint(places.Main.right() + 1 + gap, places.Main.top()), size);
    } else {
        places.Main.moveLeft(main_left_if_left);
        places.Other = QRect(QPoint(left_pair, places.Main.top()), size);
    }
    places.Other = Vertically_Inside(places.Other, area);
    return places;
}

// The other window below the main window, `height` tall; the main window
// moves (up, and across onto the screen) only as far as it takes.
std::optional<Window_Places> Stacked(const QRect& main, QSize size, int height, const QRect& area,
                                     int gap) {
    const int total = main.height() + gap + height;
    if (total > area.height() || std::max(main.width(), size.width()) > area.width())
        return std::nullopt;
    Window_Places places;
    places.Main = main;
    places.Main.moveTop(Clamp(main.top(), area.top(), area.bottom() + 1 - total));
    places.Main = Across_Inside(places.Main, area);
    places.Other = Across_Inside(QRect(QPoint(places.Main.left(), places.Main.bottom() + 1 + gap),
                                       QSize(size.width(), height)),
                                 area);
    return places;
}

} // namespace

Window_Places Place_By_Main(const QRect& main, const QRect& keep, QSize size, int min_height,
                            const QRect& area, int gap) {
    if (area.isEmpty()) return {main, QRect(QPoint(main.right() + 1 + gap, main.top()), size)};
    // The main window stays: beside it, below it or above it.
    const QRect stays[] = {
        Vertically_Inside(QRect(QPoint(main.right() + 1 + gap, main.top()), size), area),
        Vertically_Inside(QRect(QPoint(main.left() - gap - size.width(), main.top()), size), area),
        Across_Inside(QRect(QPoint(main.left(), main.bottom() + 1 + gap), size), area),
        Across_Inside(QRect(QPoint(main.left(), main.top() - gap - size.height()), size), area),
    };
    for (const QRect& other : stays)
        if (area.contains(other) && !other.intersects(main)) return {main, other};
    // Both move.
    if (auto places = Side_By_Side(main, size, area, gap)) return *places;
    if (auto places = Stacked(main, size, size.height(), area, gap)) return *places;
    // Shorter, below the main window.
    const int below = area.bottom() + 1 - Clamp(main.bottom() + 1 + gap, area.top(), area.bottom());
    const int room = std::max(below, area.height() - main.height() - gap);
    if (room >= min_height) {
        if (auto places = Stacked(main, size, std::min(room, size.height()), area, gap))
            return *places;
    }
    // Over the part of the main window that may be covered.
    const int top = keep.isEmpty() ? main.top() : keep.bottom() + 1 + gap;
    const int height = std::max(min_height, std::min(size.height(), area.bottom() + 1 - top));
    return {main, Inside(QRect(QPoint(main.left(), top), QSize(size.width(), height)), area)};
}

QSize Frame_Extra(const QWidget& window) {
    return window.frameGeometry().size() - window.size();
}

QSize Likely_Frame(const QWidget& window, const QWidget& like) {
    const auto resizable = [](const QWidget& w) { return w.minimumSize() != w.maximumSize(); };
    // Window managers draw such a handle a few pixels high.
    constexpr int Handle_Room = 8;
    const QSize frame = Frame_Extra(like);
    return resizable(window) && !resizable(like) ? frame + QSize(0, Handle_Room) : frame;
}

namespace {

// The frame around `window` on each side, as Qt last saw it.
QMargins Frame_Margins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom()};
}

} // namespace

QRect With_Frame(const QRect& inside, const QWidget& like) {
    return inside.marginsAdded(Frame_Margins(like));
}

QRect Inside_Of(const QRect& frame, const QWidget& like) {
    return frame.marginsRemoved(Frame_Margins(like));
}

namespace {

// `window` made no larger than `area` holds with `frame` around it (never
// smaller than its least size); its new size.
QSize Bound_To(QWidget& window, const QRect& area, QSize frame) {
    const QSize size =
        window.size().boundedTo(area.size() - frame).expandedTo(window.minimumSize());
    window.resize(size);
    return size;
}

} // namespace

void Fit_On_Screen(QWidget& window) {
    const QRect area = Available_Area(window);
    if (area.isEmpty()) return;
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const QSize frame(2 * border,
                      style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + 2 * border);
    Bound_To(window, area, frame);
}

void Fit_Over(QWidget& window, const QWidget& owner) {
    const QRect area = Available_Area(owner);
    if (area.isEmpty()) return;
    const QSize frame = Likely_Frame(window, owner);
    const QSize size = Bound_To(window, area, frame);
    const QRect over = owner.frameGeometry();
    const QSize whole = size + frame;
    const QRect centred(QPoint(over.left() + over.width() / 2 - whole.width() / 2,
                               over.top() + over.height() / 2 - whole.height() / 2),
                        whole);
    window.move(Inside(centred, area).topLeft());
}

void Centre_Over(QWidget& window, const QWidget& owner) {
    const QRect main = owner.frameGeometry();
    const QSize size = window.frameGeometry().size();
    const QRect centred(QPoint(main.left() + main.width() / 2 - size.width() / 2,
                               main.top() + main.height() / 2 - size.height() / 2),
                        size);
    window.move(Inside(centred, Available_Area(owner)).topLeft());
}

} // namespace orvane::ui
