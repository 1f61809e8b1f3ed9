/*
 * Turns a Verify_Failure into HTML for the detail label, a short count for the panel and a plain
 * sentence for the tip. Describe supplies the count and addresses as words, while the bytes come
 * from the failure's own hex strings. A negative Address means there is no failure: the labels are
 * cleared and the tip is empty.
 */
#include "ui/verify_detail.h"

#include "operations/verify_words.h"

#include <QFontDatabase>
#include <QLabel>

namespace orvane::ui {

QLabel* Make_Verify_Detail(QWidget* parent, const QFont& base) {
    // The differing bytes in bold red.
    auto* detail = new QLabel(parent);
    detail->setObjectName("lblVerify_Detail");
    // Show_Verify_Failure writes HTML here, so the format is fixed instead of left to Qt's guess.
    detail->setTextFormat(Qt::RichText);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF() * 0.9);
    detail->setFont(fixed);
    detail->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return detail;
}

void Clear_Verify_Failure(QLabel& panel, QLabel& detail) {
    panel.clear();
    panel.hide();
    // Emptied but not hidden, so a later failure needs show() for the panel alone.
    detail.clear();
}

void Show_Verify_Failure(const Verify_Failure& fail, QLabel& panel, QLabel& detail) {
    if (fail.Address < 0 || fail.Group_Address < 0) {
        Clear_Verify_Failure(panel, detail);
        return;
    }
    // Verify stops at the first group that differs: what is known is that
    // group, nothing after it.
    const Verify_Failure_Words words = Describe(fail);
    panel.setText(QString::fromStdString(words.Count + " in the group at " + words.Group));
    panel.show();
    // Both in upper case, so "ff" against "FF" does not count as a difference.
    const QString expected = QString::fromStdString(fail.Expected).toUpper();
    const QString read = QString::fromStdString(fail.Read).toUpper();
    const auto row = [&](const char* name, const QString& bytes) {
        QString html = QString(name);
        // Two hex digits make a byte; an odd last digit is left out. Both rows compare the same
        // two strings, so they mark the same places: 3AFF against 3A7F marks FF in the first row
        // and 7F in the second.
        for (int i = 0; i + 1 < bytes.size(); i += 2) {
            const QString pair = bytes.mid(i, 2);
            const bool differs = expected.mid(i, 2) != read.mid(i, 2);
            html += differs ? "<b style=\"color:#c0392b\">" + pair + "</b>" : pair;
        }
        return html;
    };
    detail.setText(row("File&nbsp;", expected) + "<br>" + row("Chip&nbsp;", read));
}

QString Verify_Failure_Tip(const Verify_Failure& fail) {
    if (fail.Address < 0) return {};
    const Verify_Failure_Words words = Describe(fail);
    // The number fills %1; the four strings then go in together, so text put in for one is not
    // searched for the next placeholder.
    return QString("Verify: %1 byte(s) differ in the group at 0x%2, the first at 0x%3.\n"
                   "The file has %4\nthe chip has %5")
        .arg(fail.Mismatches.size())
        .arg(QString::fromStdString(words.Group), QString::fromStdString(words.First),
             QString::fromStdString(fail.Expected).toUpper(),
             QString::fromStdString(fail.Read).toUpper());
}

} // namespace orvane::ui
