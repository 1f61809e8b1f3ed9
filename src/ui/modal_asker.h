#pragma once
// How the windows ask a person: every modal window of the program (a message,
// the alert, a question, a file dialog, the input box, a dialog of its own) is
// shown through a Modal_Asker the window is given. Qt_Modal_Asker shows the
// real window and waits for the person; whoever drives the windows without a
// person (the tests) gives one that answers at once.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace orvane::ui {

class Modal_Asker {
  public:
    virtual ~Modal_Asker() = default;
    // Shows `dialog`, filled and placed, modal and waits for its answer: the
    // dialog's result.
    virtual int Run(QDialog& dialog) = 0;
    // Shows `dialog` modal to its window and goes on: no loop of its own holds
    // what runs meanwhile. `answered` is called with the result once it is
    // answered, while the dialog is still there; then the dialog is deleted.
    virtual void Open(std::unique_ptr<QDialog> dialog, std::function<void(int)> answered) = 0;
    // The open or save dialog over `owner` (see Make_File_Dialog): the chosen
    // path, or an empty text for cancel.
    virtual QString Ask_File(QWidget& owner, bool save, const QString& caption,
                             const QString& start, const QString& filter) = 0;
    // The program's input box: the typed text, or nothing for cancel.
    virtual std::optional<QString> Ask_Text(QWidget* parent, const QString& prompt) = 0;
};

// The real windows, waited for in a loop of their own (Open's in the
// program's); file dialogs and the input box go through Run.
class Qt_Modal_Asker : public Modal_Asker {
  public:
    int Run(QDialog& dialog) override;
    void Open(std::unique_ptr<QDialog> dialog, std::function<void(int)> answered) override;
    QString Ask_File(QWidget& owner, bool save, const QString& caption, const QString& start,
                     const QString& filter) override;
    std::optional<QString> Ask_Text(QWidget* parent, const QString& prompt) override;
};

} // namespace orvane::ui
