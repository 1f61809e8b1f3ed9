// The production window's account of the units: the tile of the board a unit
// ended on, the table of the last units and the counters.

#include "ui/production_window.h"

#include "production/unit_log.h"

#include <QLabel>
#include <QTableWidget>

#include <cmath>

namespace orvane::ui {

using namespace orvane::production;

namespace {

// The failed step of a unit: the last it ran.
QString Last_Step(const std::string& steps) {
    // "A,B,C" gives "C"; without a comma the whole text is the step, and an empty text stays
    // empty.
    const auto comma = steps.rfind(',');
    return QString::fromStdString(comma == std::string::npos ? steps : steps.substr(comma + 1));
}

} // namespace

void Production_Window::Unit_Finished(const Unit_Record& record) {
    Add_Unit_Row(record);
    Update_Counters();
    const QString serial = QString::fromStdString(record.Serial);
    // A number another board's failed unit handed back is in this unit now:
    // that tile no longer says it is unused.
    if (!serial.isEmpty())
        for (auto& [slot, other] : Tiles_)
            if (other->Handed_Back() == serial) other->Number_Used();
    Board_Tile* tile = Tile_Of(record.Port);
    if (!tile) return;
    // A number the chip may hold is never handed out again: said as such,
    // not as unused.
    const QString handed_back = record.Fate == Serial_Fate::Handed_Back ? serial : QString();
    const QString spent = record.Fate == Serial_Fate::Spent && !serial.isEmpty()
                              ? "serial " + serial + " is spent: it may be in the chip"
                              : QString();
    const auto with_spent = [&](const QString& text) {
        return spent.isEmpty() ? text : text.isEmpty() ? spent : text + "; " + spent;
    };
    if (!record.Not_Recorded.empty()) {
        // Whatever the unit did, no record lists it: no PASS for it.
        tile->Show(Board_Tile::State::Stopped, "NOT RECORDED",
                   record.Result == Unit_Result::Pass
                       ? (serial.isEmpty() ? QString("programmed") : "programmed as " + serial)
                       : QString(Result_Text(record.Result)));
        tile->Set_Note(QString::fromStdString(record.Not_Recorded));
        return;
    }
    switch (record.Result) {
    case Unit_Result::Pass:
        tile->Show(Board_Tile::State::Passed, "PASS",
                   serial.isEmpty() ? QString("take the chip out") : "serial " + serial);
        tile->Set_Note(QString("unit %1 passed; take it out").arg(record.Unit));
        break;
    case Unit_Result::Fail: {
        QString where = Last_Step(record.Steps);
        if (!record.Fail_Address.empty())
            where += " at " + QString::fromStdString(record.Fail_Address);
        tile->Show(Board_Tile::State::Failed, "FAIL", where);
        tile->Set_Note(with_spent(QString::fromStdString(record.Status)), handed_back);
        break;
    }
    case Unit_Result::Stopped:
        tile->Show(Board_Tile::State::Stopped, "STOPPED", QString::fromStdString(record.Status));
        tile->Set_Note(with_spent({}), handed_back);
        break;
    case Unit_Result::Lost:
        // Not the chip's fault: the board went away under it.
        tile->Show(Board_Tile::State::Lost, "Board lost", QString::fromStdString(record.Status));
        tile->Set_Note(with_spent(QString("unit %1 lost").arg(record.Unit)));
        break;
    case Unit_Result::Aborted:
        break;
    }
}

void Production_Window::Add_Unit_Row(const Unit_Record& record) {
    // The newest unit on top; the table keeps the last hundred.
    Units_->insertRow(0);
    // The time of day; the whole time (with the date and offset) on hover.
    const QString time = QString::fromStdString(record.Time);
    const auto at = time.indexOf('T');
    const QStringList cells = {at >= 0 ? time.mid(at + 1, 8) : time,
                               QString::fromStdString(record.Port),
                               QString::number(record.Unit),
                               QString::fromStdString(record.Serial),
                               record.Not_Recorded.empty() ? QString(Result_Text(record.Result))
                                                           : QString("NOT RECORDED"),
                               QString::fromStdString(Format_Seconds(record.Seconds)),
                               QString::fromStdString(record.Fail_Address),
                               QString::fromStdString(record.Status)};
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        if (column == 0) item->setToolTip(time);
        // A lost unit is amber, as a stopped one: no verdict on the chip.
        if (column == 4)
            item->setForeground(QColor(!record.Not_Recorded.empty()         ? Stop_Colour
                                       : record.Result == Unit_Result::Pass ? Pass_Colour
                                       : record.Result == Unit_Result::Fail ? Fail_Colour
                                                                            : Stop_Colour));
        // Why it is not recorded, on the status cell.
        if (column == 7 && !record.Not_Recorded.empty())
            item->setToolTip(QString::fromStdString(record.Not_Recorded));
        Units_->setItem(0, column, item);
    }
    while (Units_->rowCount() > 100)
        Units_->removeRow(Units_->rowCount() - 1);
}

void Production_Window::Update_Counters() {
    Station_Summary s;
    if (Run_) s = Run_->Station_Of().Summary();
    const double hours =
        Run_ && Clock_.isValid() ? static_cast<double>(Clock_.elapsed()) / 3'600'000.0 : 0;
    const long units = s.Passed + s.Failed;
    const QString rate = hours > 0 && units > 0
                             ? QString::number(std::lround(static_cast<double>(units) / hours))
                             : QString("-");
    // A lost unit is counted on its own, outside the yield and the mean; a
    // unit whose record was not kept in none of the counts but its own.
    Counters_->setText(
        QString("Passed %1    Failed %2    Yield %3    Mean %4 s/unit    %5 "
                "units/hour%6%7")
            .arg(s.Passed)
            .arg(s.Failed)
            .arg(units ? QString::number(s.Yield, 'f', 1) + " %" : QString("-"))
            .arg(units ? QString::number(s.Mean_Seconds, 'f', 2) : QString("-"))
            .arg(rate)
            .arg(s.Lost ? QString("    Lost %1").arg(s.Lost) : QString())
            .arg(s.Not_Recorded ? QString("    NOT RECORDED %1").arg(s.Not_Recorded) : QString()));
}

} // namespace orvane::ui
