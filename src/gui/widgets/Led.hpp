// A named indicator lamp: the name on the left, a square lamp on the right that is green
// when on, grey when off and hidden while no state is known.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Group.H>

class Fl_Box;

namespace vetla::gui {

struct Rectangle {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

class Led : public Fl_Group {
public:
    // The owning page gives the three rectangles; the name is a static string.
    Led(Rectangle group, Rectangle nameBox, Rectangle lampBox, const char* name);

    Led(const Led&) = delete;
    Led& operator=(const Led&) = delete;

    void set(bool lit);
    void clear();

    // The group scales its children; the lamp then takes its new height as its width.
    void resize(int x, int y, int width, int height) override;

    bool isOn() const { return on; }
    bool isKnown() const { return known; }
    bool lampVisible() const;
    Fl_Color lampColor() const;
    Fl_Box* lampWidget() const { return lamp; }
    const char* name() const;

private:
    Fl_Box* textBox = nullptr;
    Fl_Box* lamp = nullptr;
    bool on = false;
    bool known = false;
};

} // namespace vetla::gui
