// A labelled, read-only value box: the label on top, below it a green frame holding the value
// text, with the unit to its right. An empty text means "no answer": the green frame and the
// text disappear and only the label (and a unit, if one is given) stays.
//
//   [label                 ]
//   [##[        text]##][unit]
#pragma once

#include <FL/Fl_Group.H>

#include <string>
#include <string_view>

class Fl_Box;

namespace vetla::gui {

class Value : public Fl_Group {
public:
    // The label and every unit passed to set are static strings: the widget keeps the pointers.
    Value(int x, int y, int width, int height, const char* label, int unitWidth);

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    // Shows the text (copied) with the unit, or hides the value box when the text is empty.
    // The text is data: an '@' in it is shown as it is, never as an FLTK symbol.
    void set(std::string_view newText, const char* unit = nullptr);

    // What the widget shows, for the pages that read it back (CSV rows) and for tests.
    const std::string& shownText() const { return text; }
    const char* shownUnit() const; // nullptr when there is none
    bool valueVisible() const;     // the green box and the text are shown
    const char* labelText() const;
    Fl_Box* valueBox() const { return textBox; }

private:
    std::string text;
    std::string escapedText; // the label of textBox when text holds an '@'
    Fl_Box* background = nullptr;
    Fl_Box* labelBox = nullptr;
    Fl_Box* textBox = nullptr;
    Fl_Box* unitBox = nullptr;
};

// The colour of a shown value's frame: RGB 0x20, 0xFF, 0x00.
inline constexpr unsigned valueBackgroundColor = 0x20FF0000;

} // namespace vetla::gui
