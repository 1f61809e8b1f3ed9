/*
 * Keeps a short list of file paths in QSettings and mirrors it in a submenu. Every change reads
 * the list, edits the copy and writes it back, so the store holds the state and the menu just
 * shows it. Recent_Menu rebuilds its items after its own changes; after a call to the free
 * functions alone, the caller has to call Refresh.
 */
#include "ui/recent_files.h"

#include "ui/dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QWidget>

namespace orvane::ui {

QSettings Program_Store() {
    return QSettings("orvane", "orvane");
}

QStringList Recent_Files() {
    QStringList files = Program_Store().value("recent_files").toStringList();
    // A stored list of 7 loses its last 2 here, in the copy; the store keeps them until the next
    // write.
    while (files.size() > Recent_File_Limit)
        files.removeLast();
    return files;
}

void Forget_Recent_Files() {
    Program_Store().remove("recent_files");
}

void Remember_Recent_File(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList files = Recent_Files();
    // Taken out before it is put first, so a path never stands twice: A, B, C with C opened again
    // becomes C, A, B.
    files.removeAll(full);
    files.prepend(full);
    while (files.size() > Recent_File_Limit)
        files.removeLast();
    Program_Store().setValue("recent_files", files);
}

void Forget_Recent_File(const QString& path) {
    QStringList files = Recent_Files();
    // Both the full path and the path as given are taken out; the sum makes sure both removals
    // run. Nothing is written when neither was listed.
    if (files.removeAll(QFileInfo(path).absoluteFilePath()) + files.removeAll(path) == 0) return;
    Program_Store().setValue("recent_files", files);
}

Recent_Menu::Recent_Menu(QMenu* file_menu, QWidget* window,
                         std::function<void(const QString&)> open)
    : Menu_(file_menu->addMenu("&Recent Files")), Window_(window), Open_(std::move(open)) {
    Menu_->setObjectName("mnuFile_Recent");
}

void Recent_Menu::Remember(const QString& path, bool locked) {
    if (path.isEmpty()) return;
    Remember_Recent_File(path);
    Refresh(locked);
}

void Recent_Menu::Forget(const QString& path, bool locked) {
    Forget_Recent_File(path);
    Refresh(locked);
}

void Recent_Menu::Refresh(bool locked) {
    Menu_->clear();
    const QStringList files = Recent_Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        const QString shown = Window_->fontMetrics().elidedText(path, Qt::ElideMiddle, Twips(6000));
        // The path goes in last, so a "%1" inside it is not taken for a placeholder.
        QAction* item = Menu_->addAction(QString("&%1  %2").arg(i + 1).arg(shown));
        item->setObjectName(QString("mnuFile_Recent_%1").arg(i + 1));
        item->setData(path);
        item->setStatusTip(path);
        // `path` refers into a list that ends with this call, so the lambda holds a copy. It also
        // holds `this`: the Recent_Menu must outlive its items.
        QObject::connect(item, &QAction::triggered, Window_, [this, path] { Open_(path); });
    }
    Menu_->menuAction()->setEnabled(!files.isEmpty() && !locked);
}

void Recent_Menu::Set_Locked(bool locked) {
    Menu_->menuAction()->setEnabled(!locked && !Recent_Files().isEmpty());
}

} // namespace orvane::ui
