// How the main window closes and the program ends: at once when nothing runs,
// after a question while an operation runs, and after start-up or the
// operation when a close, an exit or the session's end has to wait. The
// decisions are Window_Life's; here they are carried out.

#include "ui/main_window.h"

#include "ui/production_window.h"

#include "operations/operation.h"
#include "session/session.h"
#include "ui/code_window.h"
#include "ui/dialogs.h"
#include "ui/modal_asker.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

namespace orvane::ui {

void Main_Window::closeEvent(QCloseEvent* event) {
    // A running production is asked about in its own window first; a Yes
    // there closes both windows once the run has stopped.
    if (Production_ && Production_->isVisible()) {
        if (Session_Ending_)
            Production_->End_Session();
        else
            Production_->close();
        if (Production_->isVisible() || Production_->Running()) {
            Close_After_Production_ = Production_->Close_Pending();
            event->ignore();
            return;
        }
    }
    switch (Life_.Close_Asked(App_->State.Busy)) {
    case End_Step::Ask:
        Ask_Stop_And_End(false);
        event->ignore();
        return;
    case End_Step::Wait:
        // Let the operation end after its current exchange; the window closes
        // when it has.
        orvane::Request_Stop(*App_);
        event->ignore();
        return;
    default:
        break;
    }
    if (Help_) Help_->close();
    if (Code_Window_) Code_Window_->close();
    // The settings file is written once, however often the window closes.
    Shut_Down(*App_);
    File_Update_->stop();
    event->accept();
}

void Main_Window::Exit_Program() {
    switch (Life_.Exit_Asked(App_->State.Busy)) {
    case End_Step::Ask:
        Ask_Stop_And_End(true);
        return;
    case End_Step::Wait:
        orvane::Request_Stop(*App_);
        return;
    default:
        break;
    }
    Shut_Down(*App_);
    close();
    QCoreApplication::quit();
}

void Main_Window::Ask_Stop_And_End(bool exit) {
    if (Question_) return; // already asked
    const auto answer = [this, exit](bool yes) {
        if (!yes) return;
        switch (Life_.Stop_Confirmed(exit, App_->State.Busy)) {
        case End_Step::Wait:
            // It ends after the current exchange; then the window goes.
            Request_Stop();
            break;
        case End_Step::Exit:
            QTimer::singleShot(0, this, &Main_Window::Exit_Program);
            break;
        case End_Step::Close:
            QTimer::singleShot(0, this, &QWidget::close);
            break;
        default:
            break;
        }
    };
    auto box = Make_Question(this, Stop_And_Close_Question);
    box->setObjectName("msgStop_And_Close");
    // The operation goes on while the question waits: it is not asked in a
    // loop of its own, which would hold the operation's exchange.
    Question_ = box.get();
    Asker_.Open(std::move(box), [this, answer](int result) {
        const bool yes = Is_Yes(*Question_, result);
        Question_ = nullptr;
        answer(yes);
    });
}

void Main_Window::Finish_Pending_End() {
    switch (Life_.Try_End(App_->State.Busy)) {
    case End_Step::Wait:
        QTimer::singleShot(50, this, &Main_Window::Finish_Pending_End);
        return;
    case End_Step::Exit:
        Exit_Program();
        return;
    case End_Step::Close:
        close();
        return;
    default:
        return;
    }
}

void Main_Window::Request_Stop() {
    if (!App_->State.Busy) return;
    orvane::Request_Stop(*App_);
    Stop_Item_->setEnabled(false);
}

void Main_Window::End_Session() {
    Session_Ending_ = true;
    Life_.Session_Ends();
    close();
}

} // namespace orvane::ui
