/*
 * Draws a cut text itself and leaves a fitting one to QLabel. Painting and the tip both compare
 * Shown_Text() with text(), so they agree on whether it is cut. Nothing is cached, so a new width
 * counts at the next paint.
 */
#include "ui/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace orvane::ui {

Elided_Label::Elided_Label(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), Mode_(mode) {
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A name containing "<b>" shows as written instead of being read as markup.
    setTextFormat(Qt::PlainText);
}

void Elided_Label::Set_Full_Text(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString Elided_Label::Shown_Text() const {
    const int room = contentsRect().width() - 2 * margin();
    // Without any room the whole text comes back, which counts as uncut.
    return room > 0 ? fontMetrics().elidedText(text(), Mode_, room) : text();
}

QSize Elided_Label::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    const int few =
        fontMetrics().horizontalAdvance(QStringLiteral("Mm…")) + 2 * margin() + 2 * frameWidth();
    // A text shorter than "Mm…" keeps its own smaller width.
    return {std::min(whole.width(), few), whole.height()};
}

void Elided_Label::paintEvent(QPaintEvent* event) {
    // A text that fits is drawn (and selected) as any label's.
    const QString shown = Shown_Text();
    if (shown == text()) return QLabel::paintEvent(event);
    QPainter painter(this);
    drawFrame(&painter);
    // The same inner width that Shown_Text() measured.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

bool Elided_Label::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && Shown_Text() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

} // namespace orvane::ui
