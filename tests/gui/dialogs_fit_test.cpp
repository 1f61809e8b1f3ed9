// Every notice, message, question and input box the program shows fits its
// text and its title, with the font in use. The suite runs at 96 dpi and again
// at 192 (QT_FONT_DPI), where the fonts are twice as large against the
// window sizes the program was drawn in.

#include "window_rig.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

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
    ui::Test_Hooks().Modal = [&](QDialog& dialog) {
        help = &dialog;
        Expect_Fits(dialog);
        dialog.accept();
    };
    Action("mnuHelp_Contents")->trigger();
    ASSERT_NE(help, nullptr);
}

} // namespace
} // namespace orvane::testing
