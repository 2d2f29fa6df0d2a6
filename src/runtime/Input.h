#pragma once
// Pointer (mouse or first touch) and keyboard input. The platform feeds the current state at any
// time between frames; at the start of each frame the scene derives what went down, what came up
// and what is held. A press and release that both happen between two frames are both seen.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Math.h"

namespace Runtime {

// The editing shortcuts (select all, copy, cut, paste) arrive as keys of their own, whatever
// the platform's chord for them (Ctrl+A, Cmd+A, a long press's menu).
enum class Key { Backspace, Delete, Enter, Escape, Tab, Left, Right, Home, End, SelectAll, Copy, Cut, Paste };

class Input {
public:
    // ---- platform side ----
    // Pointer position in screen pixels (y down) and the button states now.
    void SetPointer(Vec2 screenPosition, bool primaryPressed, bool secondaryPressed) {
        _fedPosition = screenPosition;
        if (primaryPressed && !_fedPrimary) _fedPrimaryDownPosition = screenPosition;
        LatchButton(_fedPrimary, primaryPressed, _pendingPrimaryDown, _pendingPrimaryUp);
        LatchButton(_fedSecondary, secondaryPressed, _pendingSecondaryDown, _pendingSecondaryUp);
    }
    void SetPointerPosition(Vec2 screenPosition) { _fedPosition = screenPosition; }
    // Typed text (UTF-8) for the focused input field.
    void AddText(std::string_view utf8) { _fedText.append(utf8); }
    void AddKey(Key key) { _fedKeys.push_back(key); }
    // Wheel or two-finger scroll, in notches (positive: wheel up, towards the top of the content).
    void AddScroll(float notches) { _fedScroll += notches; }

    // ---- frame side (valid during the frame) ----
    Vec2 PointerPosition() const { return _position; }
    // Where the primary button last went down. A fast drag may have left that place before the
    // frame that sees the press: what was pressed is under this point, not under the pointer.
    Vec2 PrimaryDownPosition() const { return _primaryDownPosition; }
    bool PrimaryDown() const { return _primaryDown; }
    bool PrimaryUp() const { return _primaryUp; }
    bool PrimaryHeld() const { return _primaryHeld; }
    bool SecondaryDown() const { return _secondaryDown; }
    bool SecondaryUp() const { return _secondaryUp; }
    bool SecondaryHeld() const { return _secondaryHeld; }
    const std::string& TypedText() const { return _text; }
    const std::vector<Key>& Keys() const { return _keys; }
    bool KeyPressed(Key key) const {
        for (Key k : _keys)
            if (k == key) return true;
        return false;
    }
    float ScrollDelta() const { return _scroll; }

    // Called by the scene at the start of each frame.
    void BeginFrame() {
        _position = _fedPosition;
        _primaryDownPosition = _fedPrimaryDownPosition;
        _primaryDown = _pendingPrimaryDown;
        _primaryUp = _pendingPrimaryUp;
        _primaryHeld = _fedPrimary;
        _secondaryDown = _pendingSecondaryDown;
        _secondaryUp = _pendingSecondaryUp;
        _secondaryHeld = _fedSecondary;
        _pendingPrimaryDown = _pendingPrimaryUp = _pendingSecondaryDown = _pendingSecondaryUp = false;
        _text = std::move(_fedText);
        _fedText.clear();
        _keys = std::move(_fedKeys);
        _fedKeys.clear();
        _scroll = _fedScroll;
        _fedScroll = 0;
    }

private:
    static void LatchButton(bool& current, bool pressed, bool& pendingDown, bool& pendingUp) {
        if (pressed && !current) pendingDown = true;
        if (!pressed && current) pendingUp = true;
        current = pressed;
    }

    Vec2 _fedPosition{};
    Vec2 _fedPrimaryDownPosition{};
    bool _fedPrimary = false, _fedSecondary = false;
    bool _pendingPrimaryDown = false, _pendingPrimaryUp = false;
    bool _pendingSecondaryDown = false, _pendingSecondaryUp = false;
    std::string _fedText;
    std::vector<Key> _fedKeys;
    float _fedScroll = 0;

    Vec2 _position{};
    Vec2 _primaryDownPosition{};
    bool _primaryDown = false, _primaryUp = false, _primaryHeld = false;
    bool _secondaryDown = false, _secondaryUp = false, _secondaryHeld = false;
    std::string _text;
    std::vector<Key> _keys;
    float _scroll = 0;
};

}  // namespace Runtime
