#pragma once
// A one-line label for a text that may be longer than the room it has: it
// shows as much as fits, with "…" where it is cut, and the whole text in its
// tip. The window is fixed in size, so a long file name or fault must not
// push the layout or run off its edge.

#include <QLabel>

namespace orvane::ui {

class Elided_Label : public QLabel {
    Q_OBJECT
  public:
    Elided_Label(QWidget* parent, Qt::TextElideMode mode);
    void Set_Full_Text(const QString& text);
    QString Full_Text() const { return Full_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Elide();
    QString Full_;
    Qt::TextElideMode Mode_;
};

} // namespace orvane::ui
