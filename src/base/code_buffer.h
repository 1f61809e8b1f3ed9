#pragma once
// The 64 KB code image, one hex-text cell per code address. A cell holds at most
// two characters (a byte as it came from a file, the chip or the user, in the
// letter case it came in), one character, or nothing. Cells are stored inline,
// three bytes each, so the whole buffer is one allocation.

#include "base/hex_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {

class Code_Cell {
  public:
    std::string_view Text() const { return std::string_view(Chars_.data(), Length_); }
    // Keeps at most the first two characters.
    void Set(std::string_view text) {
        Length_ = static_cast<std::uint8_t>(text.size() < 2 ? text.size() : 2);
        for (std::size_t i = 0; i < Length_; ++i)
            Chars_[i] = text[i];
    }
    bool Empty() const { return Length_ == 0; }
    // The cell as the board gets it: its two characters, or "FF" (the erased
    // value) when the cell is not two hex digits.
    std::string_view Wire_Text() const {
        if (Length_ == 2 && Is_Hex_Digit(Chars_[0]) && Is_Hex_Digit(Chars_[1])) return Text();
        return "FF";
    }

  private:
    std::array<char, 2> Chars_{};
    std::uint8_t Length_ = 0;
};

class Cell_Buffer {
  public:
    static constexpr int Size = 65536;
    Cell_Buffer() : Cells_(std::make_unique<std::array<Code_Cell, Size>>()) {}
    Cell_Buffer(const Cell_Buffer& other)
        : Cells_(std::make_unique<std::array<Code_Cell, Size>>(*other.Cells_)) {}
    Cell_Buffer& operator=(const Cell_Buffer& other) {
        if (this != &other) *Cells_ = *other.Cells_;
        return *this;
    }
    Cell_Buffer(Cell_Buffer&&) noexcept = default;
    Cell_Buffer& operator=(Cell_Buffer&&) noexcept = default;

    Code_Cell& operator[](int address) { return (*Cells_)[static_cast<std::size_t>(address)]; }
    const Code_Cell& operator[](int address) const {
        return (*Cells_)[static_cast<std::size_t>(address)];
    }
    void Fill(std::string_view text) {
        // One cell set, then copied in doubling blocks: 16 block copies
        // instead of 65536 cell writes.
        auto& cells = *Cells_;
        cells[0].Set(text);
        for (std::size_t done = 1; done < cells.size(); done *= 2)
            std::copy_n(cells.begin(), std::min(done, cells.size() - done),
                        cells.begin() + static_cast<std::ptrdiff_t>(done));
    }
    void swap(Cell_Buffer& other) noexcept { Cells_.swap(other.Cells_); }

  private:
    std::unique_ptr<std::array<Code_Cell, Size>> Cells_;
};

} // namespace orvane
