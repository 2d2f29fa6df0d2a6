/*
 * Edits one line of UTF-8 text at a byte caret and shows it through a text component. Typed
 * characters and keys arrive in ReceiveInput, which edits a copy and hands the result to Change,
 * the step that stores it and raises onValueChanged. Focus is held both in _focused and in the UI
 * system, so EndEdit and UiSystem::SetFocus call each other and depend on their flags being set
 * first.
 */
#include "runtime/UiInputField.h"

#include <algorithm>
#include <cctype>

#include "runtime/Scene.h"
#include "runtime/UiSystem.h"
#include "runtime/UiText.h"
#include "runtime/Utf8.h"

namespace Runtime {

namespace {

// Steps back over continuation bytes (10xxxxxx) to the first byte of the character. After a
// two-byte character at the start of the text, i = 2 goes to 1, a continuation byte, and then to
// 0.
std::size_t PrevBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::size_t NextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    // The cap keeps a sequence cut short at the end of the string from stepping past it.
    return std::min(s.size(), i + static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(s[i]))));
}

}  // namespace

void InputField::SetText(std::string text) {
    if (characterLimit > 0 && CodepointCount(text) > static_cast<std::size_t>(characterLimit)) {
        std::size_t i = 0, n = 0;
        while (i < text.size() && n < static_cast<std::size_t>(characterLimit)) {
            i = NextBoundary(text, i);
            ++n;
        }
        text.resize(i);
    }
    // Read before the call, since the order in which arguments are evaluated is not fixed and the
    // move could empty the text first.
    std::size_t caret = text.size();
    Change(std::move(text), caret);
}

void InputField::Change(std::string text, std::size_t caret) {
    _caret = std::min(caret, text.size());
    // A caret move alone still needs a redraw, but raises no signal.
    if (text == _text) {
        UpdateVisuals();
        return;
    }
    _text = std::move(text);
    UpdateVisuals();
    onValueChanged.Invoke(_text);
}

void InputField::SetTextWithoutNotify(std::string text) {
    _text = std::move(text);
    _caret = _text.size();
    UpdateVisuals();
}

void InputField::Focus() {
    if (IsInteractableNow()) GetScene().Ui().SetFocus(this);
}

void InputField::EndEdit() {
    if (!_focused) return;
    // Cleared before SetFocus, which calls EndEdit again on the field losing focus. The guard
    // above stops that second call, so onEndEdit is raised once per edit.
    _focused = false;
    if (GetScene().Ui().Focused() == this) GetScene().Ui().SetFocus(nullptr);
    UpdateVisuals();
    onEndEdit.Invoke(_text);
}

void InputField::OnDisable() {
    EndEdit();
}

bool InputField::Accepts(const std::string& text, std::size_t caret, const std::string& cp) const {
    unsigned char c = static_cast<unsigned char>(cp[0]);
    if (cp.size() == 1 && (c < 0x20 || c == 0x7F)) return false;  // control characters
    if (characterLimit > 0 && CodepointCount(text) >= static_cast<std::size_t>(characterLimit)) return false;
    bool digit = cp.size() == 1 && c >= '0' && c <= '9';
    // A minus goes in only at the very start and only once: with "5" and the caret after it, "-"
    // is refused.
    bool leadingMinus = c == '-' && caret == 0 && text.find('-') == std::string::npos;
    switch (contentType) {
        case ContentType::Standard:
            return true;
        case ContentType::Integer:
            return digit || leadingMinus;
        case ContentType::Decimal:
            return digit || leadingMinus || (c == '.' && text.find('.') == std::string::npos);
        case ContentType::Alphanumeric:
            return cp.size() == 1 && std::isalnum(c);
    }
    return true;
}

void InputField::ReceiveInput(const std::string& typed, const std::vector<Key>& keys) {
    if (!_focused) return;
    // All of the frame's input is applied to a copy, so listeners hear of at most one change.
    // Typed text goes in before the keys: "ab" with one Backspace adds just "a".
    std::string next = _text;
    std::size_t caret = std::min(_caret, next.size());
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t end = NextBoundary(typed, i);
        std::string cp = typed.substr(i, end - i);
        i = end;
        if (!Accepts(next, caret, cp)) continue;
        next.insert(caret, cp);
        caret += cp.size();
    }
    bool finish = false;
    for (Key key : keys) {
        switch (key) {
            case Key::Backspace:
                if (caret > 0) {
                    std::size_t prev = PrevBoundary(next, caret);
                    next.erase(prev, caret - prev);
                    caret = prev;
                }
                break;
            case Key::Delete:
                if (caret < next.size()) next.erase(caret, NextBoundary(next, caret) - caret);
                break;
            case Key::Left:
                caret = PrevBoundary(next, caret);
                break;
            case Key::Right:
                caret = NextBoundary(next, caret);
                break;
            case Key::Home:
                caret = 0;
                break;
            case Key::End:
                caret = next.size();
                break;
            case Key::Enter:
            case Key::Escape:
                finish = true;
                break;
            case Key::Tab:
                break;
        }
    }
    // Stored before the edit ends, so onEndEdit carries the final text.
    Change(std::move(next), caret);
    if (finish) EndEdit();
}

void InputField::UpdateVisuals() {
    if (textComponent) {
        textComponent->SetRichText(false);  // what the user types is shown as typed, never as markup
        std::string shown = _text;
        // The caret shows for the first half of each second. It goes into the shown copy only, so
        // _text never holds the bar.
        if (_focused && std::fmod(GetTime().RealtimeSinceStartup(), 1.0) < 0.5)
            shown.insert(std::min(_caret, shown.size()), "|");
        textComponent->SetText(std::move(shown));
    }
    if (placeholder) placeholder->Object().SetActive(_text.empty());
}

}  // namespace Runtime
