/*
 * Fills a scene with a chess board in its starting position, a title and a button that counts its
 * clicks. The constructor does all the building in one pass: it reads texts and colours from JSON,
 * then creates the camera, the 64 squares with their pieces, and the canvas. It keeps pointers to
 * the components it may need later. After that only the button's callback runs, which rewrites the
 * label from the stored text and the click count.
 */
#include "app/support/PlaceholderScene.h"

#include <nlohmann/json.hpp>

#include "chess/rules/FenUtility.h"
#include "chess/rules/Piece.h"
#include "framework/Debug.h"
#include "runtime/Input.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace TestSupport {

namespace {

// Builds names such as "piece_white_knight". An empty square matches no case and gives an empty
// name, so the colour worked out for it first does not matter.
std::string PieceSprite(int piece) {
    const char* colour = Chess::Piece::IsColour(piece, Chess::Piece::White) ? "white" : "black";
    switch (Chess::Piece::PieceType(piece)) {
        case Chess::Piece::King:
            return std::string("piece_") + colour + "_king";
        case Chess::Piece::Queen:
            return std::string("piece_") + colour + "_queen";
        case Chess::Piece::Rook:
            return std::string("piece_") + colour + "_rook";
        case Chess::Piece::Bishop:
            return std::string("piece_") + colour + "_bishop";
        case Chess::Piece::Knight:
            return std::string("piece_") + colour + "_knight";
        case Chess::Piece::Pawn:
            return std::string("piece_") + colour + "_pawn";
        default:
            return {};
    }
}

// Squares count from a1 along the ranks: 28 has file 28 % 8 = 4 and rank 28 / 8 = 3, which gives
// "e4". Only 0 to 63 make valid names.
std::string SquareName(int square) {
    return std::string(1, static_cast<char>('a' + square % 8)) + static_cast<char>('1' + square / 8);
}

}  // namespace

PlaceholderScene::PlaceholderScene(Runtime::Scene& scene, const std::string& valuesJson) {
    // The last argument turns off exceptions: malformed JSON gives a discarded value, which is not
    // an object, so the values below fall back to an empty object.
    auto doc = nlohmann::json::parse(valuesJson, nullptr, false);
    nlohmann::json values = doc.is_object() && doc.contains("placeholder") && doc["placeholder"].is_object()
                                ? doc["placeholder"]
                                : nlohmann::json::object();
    Runtime::ReadValue(values, "title", _values.title);
    Runtime::ReadValue(values, "buttonText", _values.buttonText);
    Runtime::ReadValue(values, "clickedText", _values.clickedText);
    Runtime::ReadValue(values, "background", _values.background);
    Runtime::ReadValue(values, "buttonColour", _values.buttonColour);
    Runtime::ReadValue(values, "textColour", _values.textColour);

    // The camera shows the board with a margin, above the middle of the portrait screen.
    Runtime::GameObject* cameraObject = scene.CreateObject("Main Camera");
    _camera = cameraObject->AddComponent<Runtime::Camera>();
    _camera->SetOrthographicSize(8.0f);
    _camera->SetBackground(_values.background);
    // Looking 1.5 units below the board's centre is what lifts the board on the screen.
    cameraObject->transform.localPosition = {0, -1.5f, -10};

    // One world unit per square around the origin; a1 (dark) at the lower left.
    Runtime::GameObject* board = scene.CreateObject("Board");
    auto* frame = scene.CreateObject("Frame", board)->AddComponent<Runtime::SpriteRenderer>("board_frame");
    // The squares span 8 units, so 8.4 leaves a border of 0.2 on each side.
    frame->SetSize({8.4f, 8.4f});
    frame->SetSortingOrder(-1);
    auto position = Chess::FenUtility::PositionFromFen(Chess::FenUtility::startFen);
    for (int square = 0; square < 64; ++square) {
        int file = square % 8, rank = square / 8;
        Runtime::GameObject* squareObject = scene.CreateObject(SquareName(square), board);
        // The offset of 3.5 centres the board on the origin: a1 lies at (-3.5, -3.5) and h8 at
        // (3.5, 3.5).
        squareObject->transform.localPosition = {file - 3.5f, rank - 3.5f, 0};
        // An odd sum is light: a1 has 0 + 0 and is dark, h1 has 7 + 0 and is light.
        bool light = (file + rank) % 2 == 1;
        _squares[square] =
            squareObject->AddComponent<Runtime::SpriteRenderer>(light ? "square_light" : "square_dark");
        Runtime::GameObject* pieceObject = scene.CreateObject("Piece", squareObject);
        // Relative to the square, and slightly towards the camera, which stands at z = -10.
        pieceObject->transform.localPosition = {0, 0, -0.1f};
        // Empty squares get a renderer too, so the array is filled for all 64 indexes.
        _pieces[square] =
            pieceObject->AddComponent<Runtime::SpriteRenderer>(PieceSprite(position.squares[square]));
        _pieces[square]->SetSortingOrder(1);
    }

    // The canvas: a title at the top and the button at the bottom.
    Runtime::GameObject* canvasObject = scene.CreateObject("Canvas");
    canvasObject->AddComponent<Runtime::UiRect>();
    canvasObject->AddComponent<Runtime::Canvas>();

    Runtime::GameObject* titleObject = scene.CreateObject("Title", canvasObject);
    auto* titleRect = titleObject->AddComponent<Runtime::UiRect>();
    titleRect->SetAnchors({0, 1}, {1, 1});
    titleRect->pivot = {0.5f, 1};
    // The anchors span the canvas width, so the -80 is relative to it and leaves 40 units free on
    // either side, while the height of 200 is absolute.
    titleRect->size = {-80, 200};
    titleRect->SetAnchoredPosition({0, -60});
    auto* title = titleObject->AddComponent<Runtime::Text>(_values.title);
    title->SetFontSize(96);
    title->SetBold(true);
    title->SetColor(_values.textColour);

    Runtime::GameObject* buttonObject = scene.CreateObject("Button", canvasObject);
    auto* buttonRect = buttonObject->AddComponent<Runtime::UiRect>();
    buttonRect->SetAnchors({0.5f, 0}, {0.5f, 0});
    buttonRect->pivot = {0.5f, 0};
    // Both anchors are the same point, so this size is absolute, unlike the title's.
    buttonRect->size = {640, 170};
    buttonRect->SetAnchoredPosition({0, 180});
    auto* buttonImage = buttonObject->AddComponent<Runtime::Image>("button");
    buttonImage->SetColor(_values.buttonColour);
    _button = buttonObject->AddComponent<Runtime::Button>();
    // The callback holds a plain pointer to this object, which therefore has to outlive any click
    // on the button.
    _button->onClick.Add([this] { OnClick(); });

    Runtime::GameObject* labelObject = scene.CreateObject("Label", buttonObject);
    labelObject->AddComponent<Runtime::UiRect>()->Stretch(10);
    _label = labelObject->AddComponent<Runtime::Text>(_values.buttonText);
    _label->SetFontSize(64);
    _label->SetBold(true);
    _label->SetColor(_values.textColour);
}

// Counts before it writes, so the first click shows 1.
void PlaceholderScene::OnClick() {
    ++_clicks;
    // Works on a copy, so the "{0}" is still in the stored text for the next click.
    std::string text = _values.clickedText;
    auto at = text.find("{0}");
    // Replaces the first "{0}" only, 3 being its length: "Clicked {0}" would read "Clicked 2"
    // after the second click. A text without it is shown unchanged.
    if (at != std::string::npos) text.replace(at, 3, std::to_string(_clicks));
    _label->SetText(text);
    Torvan::Debug::Log("[App] Placeholder button clicked " + std::to_string(_clicks) + " times",
                       Torvan::LogLevel::Message);
}

}  // namespace TestSupport
