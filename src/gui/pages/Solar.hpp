// The parameter page of a solar device (device type 4): one editor, the tracking concept of
// the solar input (0 to 2), where the first single editor of the other parameter pages is.
#pragma once

#include "gui/editors/RegisterWord.hpp"

#include "gui/editors/EditorSet.hpp"
#include "gui/editors/WriteSingle.hpp"

#include "protocol/Request.hpp"
#include "protocol/Response.hpp"
#include "protocol/Time.hpp"

#include <FL/Fl_Group.H>

#include <array>
#include <cstdint>

namespace vetla::gui {

class Solar : public Fl_Group {
public:
    struct ToRegisterSbioOff {
        std::uint16_t operator()(double value) const { return registerWord(value); }
    };
    struct FromRegistersSbioOff {
        double operator()(std::uint16_t word) const { return word; }
    };

    static constexpr std::size_t editorCount = 1;

    Solar(int x, int y, int width, int height);
    ~Solar() override;

    Solar(const Solar&) = delete;
    Solar& operator=(const Solar&) = delete;

    // The page's turn of the main loop: the editor-set step over its one editor.
    // When an editor of the page next has something to do.
    NextDue nextDue() const;
    vetla::protocol::Request step(bool canSend, const vetla::protocol::Response& response,
        const vetla::protocol::Request& answered, vetla::protocol::Microseconds now);
    void start();
    void withdraw();
    std::array<EditorRef, editorCount> editors() const;

    WriteSingle* trackingConcept = nullptr;
    std::uint64_t rotatingIndex = 0; // stays 0 with one editor

private:
    std::array<EditorRef, editorCount> editorSet{}; // built with the editors, in member order
};

} // namespace vetla::gui
