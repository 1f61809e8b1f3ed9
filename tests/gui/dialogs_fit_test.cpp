// Every notice, message, question and input box the program shows fits its
// text and its title, with the font in use. The suite runs at 96 dpi and again
// at 192 (QT_FONT_DPI), where the fonts are twice as large against the
// window sizes the program was drawn in.

#include "window_rig.h"

#include "ui/elided_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

namespace orvane::testing {
namespace {

// Everything the dialog shows lies inside it and is as large as its text
// needs; a rich-text box shows its text without scrolling; the dialog is wide
// enough for its title in a title bar.
void Expect_Fits(QDialog& dialog) {
    SCOPED_TRACE(dialog.objectName().toStdString());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect inside = dialog.rect();
    EXPECT_GE(dialog.width(), ui::Title_Room(dialog)) << dialog.windowTitle().toStdString();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect where(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        EXPECT_TRUE(inside.contains(where)) << "label outside its dialog";
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            // (A word wider than the screen is broken anywhere.)
            if (label->minimumSizeHint().width() < dialog.screen()->availableGeometry().width()) {
                EXPECT_LE(label->minimumSizeHint().width(), label->width());
            }
        } else {
            const QSize needed = label->sizeHint();
            EXPECT_LE(needed.width(), label->width());
            EXPECT_LE(needed.height(), label->height());
        }
        // The text itself, measured with the label's font.
        const QRect text = label->fontMetrics().boundingRect(
            QRect(0, 0, label->contentsRect().width(), 10000),
            int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
        if (!label->wordWrap()) {
            EXPECT_LE(text.width(), label->contentsRect().width());
        }
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
    }
    for (QTextEdit* box : dialog.findChildren<QTextEdit*>()) {
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0) << "the text scrolls";
        EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0) << "the text scrolls";
    }
    dialog.hide();
}

using Dialog_Fit = Window_Rig;

TEST_F(Dialog_Fit, EveryMessageFitsItsText) {
    Open("");
    const QString long_path = QString::fromStdString(Dir.File("")) +
                              "a folder with a long name/and another/firmware-release-2.hex";
    const QString texts[] = {
        "Read Data Error!!!",
        "Program code over MCU memory capacity.",
        "Error to save config",
        "Error to load config " + long_path,
        "Error during process scan port.",
        "Can't to open port!!!",
        "Can't to open port!!!\nPermission denied: /dev/ttyUSB0. Add your user to the dialout "
        "group: sudo usermod -aG dialout $USER, then log in again.",
        "Error to open file.\nLine 12: checksum mismatch (the record says 3C, the bytes sum to "
        "3D).",
        "Error to open file.\nNo such file: " + long_path,
        "Error to save file.\nNo space left on device: " + long_path,
        "Error to open file.\n" + QString(300, 'x'), // a path with no place to break
    };
    for (const QString& text : texts) {
        const auto box = ui::Make_Message_Box(Window.get(), text);
        Expect_Fits(*box);
        EXPECT_EQ(box->windowTitle(), "ORVANE");
    }
}

TEST_F(Dialog_Fit, NoticesQuestionsAndInputBoxFit) {
    Open("");
    for (int kind : {0, 1}) {
        ui::Alert_Dialog alert(Window.get());
        alert.Set_Kind(kind);
        Expect_Fits(alert);
    }
    ui::About_Dialog about(Window.get());
    Expect_Fits(about);

    const auto question = ui::Make_Question(Window.get(), ui::Stop_And_Close_Question);
    Expect_Fits(*question);

    // The byte edit's prompt, as it first asks and as it asks again.
    for (const char* prompt : {"Enter new value [2 Digit Hex Value]  A7",
                               "Address 0xFFF0\n'not a byte' is not two hex digits.\n"
                               "Enter new value [2 Digit Hex Value]  A7"}) {
        const auto input = ui::Make_Input_Box(Window.get(), prompt);
        Expect_Fits(*input);
    }

    // The help text (F1), answered as it shows.
    QDialog* help = nullptr;
    Asker.Modal = [&](QDialog& dialog) {
        help = &dialog;
        Expect_Fits(dialog);
        dialog.accept();
    };
    Action("mnuHelp_Contents")->trigger();
    ASSERT_NE(help, nullptr);
}

// A status text in less room than it needs: cut with "…", the whole text kept
// and in its tip; in the room it needs, whole. Its window does not grow for it.
TEST(Cut_Label, ATextThatDoesNotFitEndsInAnEllipsisWithTheWholeTextInItsTip) {
    const QString whole =
        "Wrote and verified blink.hex: 0000-01A6, CRC-32 B8A894EE over 0000-01A6.";
    const struct {
        const char* Name;
        Qt::TextElideMode Mode;
        bool Tip_Set; // Set_Full_Text, else setText
    } cases[] = {
        {"cut at the end", Qt::ElideRight, true},
        {"cut in the middle", Qt::ElideMiddle, true},
        {"text set as any label's", Qt::ElideRight, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* label = new ui::Elided_Label(&window, c.Mode);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout->addWidget(label);
        if (c.Tip_Set)
            label->Set_Full_Text(whole);
        else
            label->setText(whole);
        const int needed = label->fontMetrics().horizontalAdvance(whole);
        EXPECT_LT(window.minimumSizeHint().width(), needed / 2);
        window.resize(needed * 2, window.sizeHint().height());
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(label->Shown_Text(), whole);

        window.resize(needed / 2, window.height());
        QApplication::processEvents();
        const QString shown = label->Shown_Text();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        EXPECT_EQ(label->text(), whole);
        // The tip says it whole when the mouse rests on the label.
        QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &rest);
        EXPECT_EQ(c.Tip_Set ? label->toolTip() : QToolTip::text(), whole);
        QToolTip::hideText();
    }
}

} // namespace
} // namespace orvane::testing
