/*
 * Shows the modal dialogs with real Qt windows. Ask_File and Ask_Text build their dialog, wait in
 * Run and read the answer only after it was accepted, while Open returns at once and reports later
 * through a callback.
 */
#include "ui/modal_asker.h"

#include "ui/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>

namespace orvane::ui {

int Qt_Modal_Asker::Run(QDialog& dialog) {
    return dialog.exec();
}

void Qt_Modal_Asker::Open(std::unique_ptr<QDialog> dialog, std::function<void(int)> answered) {
    // From here Qt owns the dialog: WA_DeleteOnClose frees it, so a unique_ptr kept here would
    // delete it twice.
    QDialog* shown = dialog.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(Qt::WindowModal);
    QObject::connect(shown, &QDialog::finished, shown, std::move(answered));
    shown->open();
}

QString Qt_Modal_Asker::Ask_File(QWidget& owner, bool save, const QString& caption,
                                 const QString& start, const QString& filter) {
    const auto dialog = Make_File_Dialog(owner, save, caption, start, filter);
    if (Run(*dialog) != QDialog::Accepted) return {};
    const QStringList chosen = dialog->selectedFiles();
    // Qt answers "C:/work/blink.hex"; a Windows user reads and types
    // "C:\work\blink.hex", and the settings file has always kept it so.
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

std::optional<QString> Qt_Modal_Asker::Ask_Text(QWidget* parent, const QString& prompt) {
    const auto box = Make_Input_Box(parent, prompt);
    // Cancel gives nullopt, so an accepted but empty text stays distinct from it.
    if (Run(*box) != QDialog::Accepted) return std::nullopt;
    return box->textValue();
}

} // namespace orvane::ui
