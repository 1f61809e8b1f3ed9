#pragma once
// The modal windows answered by the test: each answer it has set is given at
// once, in place of the person; where it has set none the real window is shown
// and waited for (the desktop tests work those with the keyboard).

#include "ui/modal_asker.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane::testing {

class Answering_Asker : public ui::Qt_Modal_Asker {
  public:
    // Called instead of exec() with the dialog ready (filled and placed); it
    // looks at it and answers by calling accept() or reject() or nothing.
    std::function<void(QDialog& dialog)> Modal;
    // The file dialogs: the chosen path, or an empty text for cancel.
    std::function<QString(const QString& filter)> Open_File;
    std::function<QString(const QString& filter)> Save_File;
    // The input box: the typed text, or nothing for cancel.
    std::function<std::optional<QString>(const QString& prompt)> Input;

    int Run(QDialog& dialog) override {
        if (!Modal) return Qt_Modal_Asker::Run(dialog);
        Modal(dialog);
        return dialog.result();
    }
    void Open(std::unique_ptr<QDialog> dialog, std::function<void(int)> answered) override {
        if (!Modal) return Qt_Modal_Asker::Open(std::move(dialog), std::move(answered));
        answered(Run(*dialog));
    }
    QString Ask_File(QWidget& owner, bool save, const QString& caption, const QString& start,
                     const QString& filter) override {
        if (const auto& answer = save ? Save_File : Open_File) return answer(filter);
        return Qt_Modal_Asker::Ask_File(owner, save, caption, start, filter);
    }
    std::optional<QString> Ask_Text(QWidget* parent, const QString& prompt) override {
        if (Input) return Input(prompt);
        return Qt_Modal_Asker::Ask_Text(parent, prompt);
    }
};

} // namespace orvane::testing
