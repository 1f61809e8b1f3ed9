#include "engine/board.h"

namespace orvane {

const Exchange_Result& Board::Exchange(std::string_view command) {
    return Exchange(command, Clock_.Now_Ms() + Reply_Time_Out_Ms);
}

const Exchange_Result& Board::Exchange(std::string_view command, std::int64_t deadline_ms) {
    Last_.Fault = Link_Fault_Kind::None;
    Last_.Reply.clear();
    Drop_Late_Lines();
    Line_.assign(command);
    Line_ += board::End_Of_Line;
    // A port that refuses the write is gone (the cable was pulled): no reply
    // can come, so none is waited for.
    if (!Port_.Write(Line_)) {
        Last_.Fault = Link_Fault_Kind::Port_Lost;
        return Last_;
    }
    for (;;) {
        Port_.Read_All_Into(Pending_);
        // A reply is whatever came up to a carriage return that ends what has
        // arrived; a carriage return alone is none.
        if (!Pending_.empty() && Pending_.back() == board::End_Of_Line) {
            Pending_.pop_back();
            if (!Pending_.empty()) {
                Last_.Reply.swap(Pending_);
                Pending_.clear();
                break;
            }
        }
        if (!Port_.Is_Open()) {
            Last_.Fault = Link_Fault_Kind::Port_Lost;
            return Last_;
        }
        const std::int64_t now = Clock_.Now_Ms();
        if (now >= deadline_ms) {
            Last_.Fault = Link_Fault_Kind::No_Reply;
            return Last_;
        }
        Port_.Wait_For_Input(static_cast<int>(deadline_ms - now));
    }
    if (!board::Allowed_Reply(command, Last_.Reply)) Last_.Fault = Link_Fault_Kind::Bad_Reply;
    return Last_;
}

const Exchange_Result& Board::Write_Group(std::string_view sixteen_hex) {
    Group_Command_.assign(board::Write_Group);
    Group_Command_ += sixteen_hex;
    return Exchange(Group_Command_);
}

bool Board::Send_Only(std::string_view command) {
    Line_.assign(command);
    Line_ += board::End_Of_Line;
    return Port_.Write(Line_);
}

void Board::Discard_Input() {
    Port_.Discard_Input();
    Pending_.clear();
}

void Board::Drop_Late_Lines() {
    while (Port_.Is_Open() && Port_.Wait_For_Input(0) == Input_Wait::Ready) {
        const std::size_t before = Pending_.size();
        Port_.Read_All_Into(Pending_);
        if (Pending_.size() == before) break;
    }
    // Whole lines answer earlier commands (one that went unanswered, an end
    // command sent without a wait); the characters of a line not yet ended
    // lead the next reply. Dropping them keeps the replies in step even when
    // such an answer comes just after the next command went out: the reply
    // that command then missed is dropped here before the one after.
    if (const std::size_t end = Pending_.rfind(board::End_Of_Line); end != std::string::npos)
        Pending_.erase(0, end + 1);
}

} // namespace orvane
