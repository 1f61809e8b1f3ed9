#pragma once
// The alert notice, the About box and the help window, and the one place every
// modal window of the program is run through (so tests can answer them).

#include "core/presenter.h"
#include "orvane_version.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace orvane::ui {

inline const char* const Maker_Web_Address = "www.orvane-tools.example";
inline const char* const Maker_Name = "Made by Orvane Tools";
inline const char* const Program_Version = ORVANE_VERSION;

// Whoever drives the windows without a person (the tests) can answer the modal
// windows here. An unset hook means the real window is shown and waited for.
struct Modal_Hooks {
    // Called instead of exec() with the dialog ready (filled and placed); the
    // hook looks at it and answers by calling accept() or reject() or nothing.
    std::function<void(QDialog& dialog)> Modal;
    // The file dialogs: the chosen path, or an empty text for cancel.
    std::function<QString(const QString& filter)> Open_File;
    std::function<QString(const QString& filter)> Save_File;
    // The input box: the typed text, or nothing for cancel.
    std::function<std::optional<QString>(const QString& prompt)> Input;
};
Modal_Hooks& Test_Hooks();

// Runs a modal dialog through the hook, or exec() when there is none.
int Run_Modal(QDialog& dialog);
// The input box of the program (title "ORVANE"); nothing when cancelled.
std::optional<QString> Ask_Text(QWidget* parent, const QString& prompt);

// Twips (1/1440 inch) to pixels at 96 dots per inch; Qt scales further on
// high-density screens.
constexpr int Twips(int twips) {
    return (twips + 7) / 15;
}

// Puts `window` centred over `owner`, as the notices of this program stand.
void Centre_Over(QWidget& window, const QWidget& owner);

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
