/*
 * Turns the station's calls, made on the boards' threads, into queued calls on the window's
 * thread, where the tiles may be touched. Each tile change is a small callable that Post delivers
 * to the tile of the named port. Finished units and notices go to the window itself. Calls queued
 * from one thread arrive in the order they were posted, so a tile shows the steps of its unit in
 * sequence.
 */
#pragma once
// The production window's ear on its station: what the station says of each
// board becomes a change of that board's tile, carried to the window's thread.

#include "base/catalogue.h"
#include "operations/outcome_words.h"
#include "production/station.h"
#include "ui/board_tile.h"
#include "ui/production_window.h"

#include <QMetaObject>
#include <QString>

#include <string>

namespace orvane::ui {

// What the station says, carried to the window's thread: the station calls it
// from the boards' threads, one call at a time, in the order things happened.
class Production_Window::Listener : public production::Station_Listener {
  public:
    explicit Listener(Production_Window& window) : Window_(window) {}

    void Board_Ready(const std::string& port) override {
        Post(port, [](Board_Tile& tile) { tile.Show(Board_Tile::State::Waiting, "Ready"); });
    }
    // The texts are copied before posting, since the references may be gone by the time the
    // window's thread runs the change.
    void Waiting_For_Chip(const std::string& port, const std::string& chip,
                          production::Socket_Holds holds, const std::string& signature) override {
        const QString name = QString::fromStdString(chip);
        const QString seen = QString::fromStdString(signature);
        Post(port, [holds, name, seen](Board_Tile& tile) {
            // What the tile said of the last chip is no longer true.
            tile.Set_Note({});
            switch (holds) {
            case production::Socket_Holds::Nothing:
                // For an AT89S52 the detail reads "waiting for an AT89S52".
                tile.Show(Board_Tile::State::Waiting, "Insert chip", "waiting for an " + name);
                break;
            case production::Socket_Holds::Other_Chip:
                // "the socket holds 1E5106 (AT89S51), not an AT89S52"
                tile.Show(Board_Tile::State::Wrong_Chip, "Wrong chip",
                          QString::fromStdString(Wrong_Chip_Text(seen.toStdString(),
                                                                 Find_Device(name.toStdString()))));
                break;
            // Shares the tile state of a wrong chip; only the words tell the two apart.
            case production::Socket_Holds::No_Answer:
                tile.Show(Board_Tile::State::Wrong_Chip, "No answer",
                          "the board gives no signature");
                break;
            }
        });
    }
    void Waiting_For_Count(const std::string& port) override {
        Post(port, [](Board_Tile& tile) {
            tile.Set_Note({});
            tile.Show(Board_Tile::State::Waiting, "Waiting", "waiting: the count is reached");
        });
    }
    // The note of the previous unit is cleared here too, so it cannot stand beside the new one
    // while that is being programmed.
    void Unit_Started(const std::string& port, const std::string&) override {
        Post(port, [](Board_Tile& tile) {
            tile.Show(Board_Tile::State::Programming, "Programming");
            tile.Set_Note({});
        });
    }
    // The state and title stay as Unit_Started set them; only the detail changes, to the name of
    // the running step.
    void Step_Started(const std::string& port, const std::string& step) override {
        const QString name = QString::fromStdString(step);
        Post(port, [name](Board_Tile& tile) {
            tile.Show(Board_Tile::State::Programming, "Programming", name);
        });
    }
    void Step_Progress(const std::string& port, int percent) override {
        Post(port, [percent](Board_Tile& tile) { tile.Set_Progress(percent); });
    }
    // Does not go through Post: the table and the counters must take the record even when its port
    // has no tile. The record is captured by value, as the station's reference need not outlive
    // this call.
    void Unit_Finished(const production::Unit_Record& record) override {
        QMetaObject::invokeMethod(
            &Window_, [w = &Window_, record] { w->Unit_Finished(record); }, Qt::QueuedConnection);
    }
    void Board_Lost(const std::string& port, const std::string& text) override {
        const QString why = QString::fromStdString(text);
        Post(port,
             [why](Board_Tile& tile) { tile.Show(Board_Tile::State::Lost, "Board lost", why); });
    }
    void Board_Text(const std::string& port, const std::string& text) override {
        const QString said = QString::fromStdString(text);
        Post(port, [said](Board_Tile& tile) { tile.Set_Note(said); });
    }
    void Trace(const std::string&, const std::string&) override {}
    void Notice(const std::string& text) override {
        QMetaObject::invokeMethod(
            &Window_, [w = &Window_, said = QString::fromStdString(text)] { w->Say(said); },
            Qt::QueuedConnection);
    }

  private:
    // The change runs later, so it must own whatever it captures. The tile is looked up on the
    // window's thread when the call is delivered, not when it is posted, and a port without a tile
    // is passed over. With the window as the receiver, Qt drops calls still queued when the window
    // is destroyed.
    template <class Change> void Post(const std::string& port, Change change) {
        QMetaObject::invokeMethod(
            &Window_,
            [w = &Window_, port, change] {
                if (Board_Tile* tile = w->Tile_Of(port)) change(*tile);
            },
            Qt::QueuedConnection);
    }

    // Not owned; the window must outlive the station's last call to this listener.
    Production_Window& Window_;
};

} // namespace orvane::ui
