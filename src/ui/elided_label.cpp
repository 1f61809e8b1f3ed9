/*
 * Keeps the whole text apart and cuts it again at each change or resize.
 */
#include "ui/elided_label.h"

namespace orvane::ui {

Elided_Label::Elided_Label(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), Mode_(mode) {
    setMinimumWidth(10);
    // With Ignored the layout disregards the text's width, so a long text can't widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void Elided_Label::Set_Full_Text(const QString& text) {
    Full_ = text;
    setToolTip(text);
    Elide();
}

void Elided_Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void Elided_Label::Elide() {
    const int room = contentsRect().width();
    setText(room > 0 ? fontMetrics().elidedText(Full_, Mode_, room) : Full_);
}

} // namespace orvane::ui
