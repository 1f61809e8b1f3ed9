#pragma once
// The alert notice, the About box and the help window, and the program's
// message boxes, questions, input box and file dialogs, made ready to be shown
// (a Modal_Asker shows them: modal_asker.h).

#include "orvane_version.h"
#include "state/presenter.h"
#include "ui/window_places.h"

#include <QDialog>
#include <QRect>
#include <QString>

#include <memory>

class QFileDialog;
class QInputDialog;
class QLabel;
class QMessageBox;

namespace orvane::ui {

inline const char* const Maker_Web_Address = "www.orvane-tools.example";
inline const char* const Maker_Name = "Made by Orvane Tools";
inline const char* const Program_Version = ORVANE_VERSION;

// The open and save dialogs: Qt's own (not the desktop's), as large as they
// like to be but never larger than the screen, centred over `owner` and kept
// on the screen. `filter` is Qt's ("Hex File (*.hex);;Text File (*.txt)"); a
// save dialog adds the chosen filter's extension to a name without one.
std::unique_ptr<QFileDialog> Make_File_Dialog(QWidget& owner, bool save, const QString& caption,
                                              const QString& start, const QString& filter);
// `path` with ".`extension`" added when its file name has no extension.
QString With_Extension(const QString& path, const QString& extension);
// The extension of a filter's first pattern: "Hex File (*.hex)" -> "hex".
QString Filter_Extension(const QString& filter);

// The message box (one OK button, title "ORVANE") and the input box, each
// wide enough for its text and for its title in a window manager's title bar.
std::unique_ptr<QMessageBox> Make_Message_Box(QWidget* parent, const QString& text,
                                              const QString& title = "ORVANE");
std::unique_ptr<QInputDialog> Make_Input_Box(QWidget* parent, const QString& prompt);
// A Yes/No question of the program (No is the default), and whether an answer
// to it was Yes: the Yes button, or accept() by whoever answers without one.
std::unique_ptr<QMessageBox> Make_Question(QWidget* parent, const QString& question);
bool Is_Yes(const QMessageBox& question, int result);

// The width a window needs for its title in a title bar: the title in the
// title bar's font, the window icon and three buttons.
int Title_Room(const QWidget& window);

// Twips (1/1440 inch) to pixels at 96 dots per inch; Qt scales further on
// high-density screens.
constexpr int Twips(int twips) {
    return (twips + 7) / 15;
}

// frmAlert_Dialog: "Alert Information".
class Alert_Dialog : public QDialog {
    Q_OBJECT
  public:
    explicit Alert_Dialog(QWidget* parent = nullptr);
    // Kind 0 or 1 sets the label to that kind's text; any other kind keeps it.
    void Set_Kind(int kind);
    QString Text() const;

  private:
    QLabel* Label_;
};

// frmAbout: "About ORVANE".
class About_Dialog : public QDialog {
    Q_OBJECT
  public:
    explicit About_Dialog(QWidget* parent = nullptr);
};

// frmHelp: the notes on powering the target board; not modal.
class Help_Window : public QDialog {
    Q_OBJECT
  public:
    explicit Help_Window(QWidget* parent = nullptr);
};

} // namespace orvane::ui
