#pragma once
// An on/off switch of the settings screen: a button whose label and colour show the value it
// reads, and whose press writes the other value. It reads the value again each time it comes
// on screen, so a value changed elsewhere (or kept from an earlier run) is what it shows.
#include <functional>
#include <string>

#include "runtime/Math.h"
#include "runtime/Object.h"

namespace Runtime {
class Button;
class Image;
class Text;
}  // namespace Runtime

namespace Chess::Game {

class SettingSwitch : public Runtime::Component {
public:
    struct Look {
        std::string onLabel = "On";
        std::string offLabel = "Off";
        Runtime::Color onColor = Runtime::Color::White();
        Runtime::Color offColor = Runtime::Color::White();
    };
    SettingSwitch(Runtime::Button* button, Runtime::Text* label, Runtime::Image* fill,
                  std::function<bool()> read, std::function<void(bool)> write, Look look)
        : _button(button), _label(label), _fill(fill), _read(std::move(read)), _write(std::move(write)),
          _look(std::move(look)) {}

    bool IsOn() const { return _read && _read(); }
    void Toggle();
    // Shows the value as it is read now.
    void Refresh();

protected:
    void OnEnable() override { Refresh(); }

private:
    Runtime::Ref<Runtime::Button> _button;
    Runtime::Ref<Runtime::Text> _label;
    Runtime::Ref<Runtime::Image> _fill;
    std::function<bool()> _read;
    std::function<void(bool)> _write;
    Look _look;
};

}  // namespace Chess::Game
