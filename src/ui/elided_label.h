#pragma once
// A one-line label for a text that may be longer than the room it has: it
// keeps the whole text (text()) and draws as much of it as fits, with "…"
// where it is cut; its tip is the whole text. A long file name or fault
// neither pushes the window wider nor runs off its edge. Its width comes from
// the window alone (the size policy Ignored) unless it is given another
// policy.

#include <QLabel>

namespace orvane::ui {

class Elided_Label : public QLabel {
    Q_OBJECT
  public:
    Elided_Label(QWidget* parent, Qt::TextElideMode mode);
    // The text, and the same as the tip.
    void Set_Full_Text(const QString& text);
    QString Full_Text() const { return text(); }
    // What the label shows in the room it has now.
    QString Shown_Text() const;
    // A few characters: in a layout that lets it (a size policy other than
    // Ignored), it asks for its whole text and gives way down to that.
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A label whose tip was never set shows its whole text as its tip when
    // the text is cut.
    bool event(QEvent* event) override;

  private:
    Qt::TextElideMode Mode_;
};

} // namespace orvane::ui
