#pragma once
// A small scene for the tests of the runtime and the Qt renderer together: a chess board of 64
// squares with the pieces of the start position, a title and a button that counts its clicks.
#include <string>

#include "runtime/Math.h"

namespace Runtime {
class Button;
class Camera;
class GameObject;
class Scene;
class SpriteRenderer;
class Text;
}  // namespace Runtime

namespace TestSupport {

class PlaceholderScene {
public:
    // `valuesJson`: an object whose "placeholder" member holds the texts and colours.
    PlaceholderScene(Runtime::Scene& scene, const std::string& valuesJson);

    int Clicks() const { return _clicks; }
    Runtime::Button* GetButton() const { return _button; }
    Runtime::Text* ButtonLabel() const { return _label; }
    Runtime::Camera* GetCamera() const { return _camera; }
    // The sprite renderer of a square ("a1".."h8") and of the piece on it.
    Runtime::SpriteRenderer* SquareRenderer(int square) const { return _squares[square]; }
    Runtime::SpriteRenderer* PieceRenderer(int square) const { return _pieces[square]; }

private:
    void OnClick();

    struct Values {
        std::string title = "Chess Puzzle";
        std::string buttonText = "Tap to start";
        std::string clickedText = "Clicks: {0}";
        Runtime::Color background = Runtime::Color::FromHex(0x1f2a33);
        Runtime::Color buttonColour = Runtime::Color::FromHex(0x2e8b57);
        Runtime::Color textColour = Runtime::Color::White();
    };

    Values _values;
    int _clicks = 0;
    Runtime::Camera* _camera = nullptr;
    Runtime::Button* _button = nullptr;
    Runtime::Text* _label = nullptr;
    Runtime::SpriteRenderer* _squares[64] = {};
    Runtime::SpriteRenderer* _pieces[64] = {};
};

}  // namespace TestSupport
