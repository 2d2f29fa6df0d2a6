/*
 * Edits the text of an entry field while it has the focus. Each batch of typed characters and keys
 * is worked out on a local copy of the text and caret, then committed in one step, so listeners
 * hear of at most one change per batch. Character filtering and the length limit apply to
 * everything typed or pasted, one UTF-8 character at a time. Every change of text, caret or
 * selection ends in a redraw that pushes the state to the text component, the placeholder and the
 * highlight band.
 */
#include "runtime/UiInputField.h"

#include <algorithm>
#include <cctype>

#include "runtime/Scene.h"
#include "runtime/UiSystem.h"
#include "runtime/UiImage.h"
#include "runtime/UiRect.h"
#include "runtime/UiText.h"
#include "runtime/Utf8.h"

namespace Runtime {

namespace {

// Steps back one byte, then over continuation bytes (10xxxxxx) to a lead byte. In "aé" (3 bytes)
// index 3 gives 1, not 2.
std::size_t PrevBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// The length comes from the lead byte, so i must be on a character boundary. Capping at the size
// keeps a character cut off at the end from running past the string.
std::size_t NextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    return std::min(s.size(), i + static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(s[i]))));
}

}  // namespace

void InputField::SetText(std::string text) {
    if (characterLimit > 0 && CodepointCount(text) > static_cast<std::size_t>(characterLimit)) {
        // Counts characters but cuts at a byte index: with a limit of 2, "aéb" advances i to 1,
        // then 3, and keeps "aé".
        std::size_t i = 0, n = 0;
        while (i < text.size() && n < static_cast<std::size_t>(characterLimit)) {
            i = NextBoundary(text, i);
            ++n;
        }
        text.resize(i);
    }
    // Read before the call, since the text is moved away in it.
    std::size_t caret = text.size();
    _allSelected = false;
    Change(std::move(text), caret);
}

void InputField::Change(std::string text, std::size_t caret) {
    _caret = std::min(caret, text.size());
    // An unchanged text still takes the new caret and redraws, but raises no signal.
    if (text == _text) {
        UpdateVisuals();
        return;
    }
    _text = std::move(text);
    UpdateVisuals();
    // Raised last, so handlers see the new text and caret already in place.
    onValueChanged.Invoke(_text);
}

void InputField::SetTextWithoutNotify(std::string text) {
    _allSelected = false;
    _text = std::move(text);
    _caret = _text.size();
    UpdateVisuals();
}

void InputField::Focus() {
    if (IsInteractableNow()) GetScene().Ui().SetFocus(this);
}

void InputField::EndEdit() {
    if (!_focused) return;
    // Cleared before anything else is called, so a nested EndEdit returns at the guard and
    // onEndEdit is raised once per edit.
    _focused = false;
    _allSelected = false;
    // Gives up the focus only if this field still holds it; otherwise another field's focus would
    // be dropped.
    if (GetScene().Ui().Focused() == this) GetScene().Ui().SetFocus(nullptr);
    UpdateVisuals();
    onEndEdit.Invoke(_text);
}

void InputField::OnDisable() {
    EndEdit();
}

// Judges one whole character against the text as it stands at that moment. Bytes of a multi-byte
// character are 0x80 or above, so its first byte never matches a digit, minus or point.
bool InputField::Accepts(const std::string& text, std::size_t caret, const std::string& cp) const {
    unsigned char c = static_cast<unsigned char>(cp[0]);
    const bool newline = cp == "\n";
    if (cp.size() == 1 && (c < 0x20 || c == 0x7F) && !(newline && multiLine)) return false;  // control
    if (characterLimit > 0 && CodepointCount(text) >= static_cast<std::size_t>(characterLimit)) return false;
    bool digit = cp.size() == 1 && c >= '0' && c <= '9';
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

// A refused character is skipped and the rest goes on: "-1a2" into an empty Integer field gives
// "-12".
void InputField::Insert(std::string& text, std::size_t& caret, const std::string& typed) const {
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t end = NextBoundary(typed, i);
        std::string cp = typed.substr(i, end - i);
        i = end;
        if (!Accepts(text, caret, cp)) continue;
        text.insert(caret, cp);
        caret += cp.size();
    }
}

void InputField::ReceiveInput(const std::string& typed, const std::vector<Key>& keys) {
    if (!_focused) return;
    std::string next = _text;
    std::size_t caret = std::min(_caret, next.size());
    // Whatever replaces a selection of the whole text starts from nothing.
    auto replaceSelection = [&] {
        // Does nothing without a selection. Emptying the text before an insert also lets a field
        // at its limit be typed over.
        if (!_allSelected) return;
        _allSelected = false;
        next.clear();
        caret = 0;
    };
    if (!typed.empty()) {
        replaceSelection();
        Insert(next, caret, typed);
    }
    bool finish = false;
    for (Key key : keys) {
        switch (key) {
            case Key::Backspace:
                if (_allSelected) {
                    replaceSelection();
                } else if (caret > 0) {
                    std::size_t prev = PrevBoundary(next, caret);
                    next.erase(prev, caret - prev);
                    caret = prev;
                }
                break;
            case Key::Delete:
                if (_allSelected)
                    replaceSelection();
                else if (caret < next.size())
                    next.erase(caret, NextBoundary(next, caret) - caret);
                break;
            case Key::Left:
                // With everything selected, Left drops to the start and Right to the end instead
                // of moving one character.
                caret = _allSelected ? 0 : PrevBoundary(next, caret);
                _allSelected = false;
                break;
            case Key::Right:
                caret = _allSelected ? next.size() : NextBoundary(next, caret);
                _allSelected = false;
                break;
            case Key::Home:
                caret = 0;
                _allSelected = false;
                break;
            case Key::End:
                caret = next.size();
                _allSelected = false;
                break;
            case Key::SelectAll:
                _allSelected = !next.empty();
                caret = next.size();
                break;
            case Key::Copy:
            case Key::Cut:
                // Only a selection is copied; a caret alone copies nothing.
                if (!_allSelected) break;
                // Copies the working text, so edits made earlier in the same batch are included.
                UiSystem::SetClipboardText(next);
                if (key == Key::Cut) replaceSelection();
                break;
            case Key::Paste: {
                std::string pasted = UiSystem::ClipboardText();
                // A single line takes a pasted line break as a blank (an address copied with
                // its line end); a message box keeps it.
                if (!multiLine)
                    for (char& c : pasted)
                        if (c == '\n' || c == '\r') c = ' ';
                // Line breaks are blanks by now, so trimming removes them at the ends too: " 12
                // Main\r\n" becomes "12 Main".
                if (!multiLine) {
                    while (!pasted.empty() && pasted.back() == ' ') pasted.pop_back();
                    std::size_t first = pasted.find_first_not_of(' ');
                    pasted.erase(0, first == std::string::npos ? pasted.size() : first);
                } else {
                    std::erase(pasted, '\r');
                }
                // A paste with nothing left in it keeps the selection.
                if (pasted.empty()) break;
                replaceSelection();
                Insert(next, caret, pasted);
                break;
            }
            case Key::Enter:
                if (multiLine) {
                    replaceSelection();
                    Insert(next, caret, "\n");
                } else {
                    // Only noted here: later keys in the batch still apply, and the text is
                    // committed before onEndEdit reports it.
                    finish = true;
                }
                break;
            case Key::Escape:
                finish = true;
                break;
            case Key::Tab:
                break;
        }
    }
    Change(std::move(next), caret);
    if (finish) EndEdit();
}

void InputField::UpdateVisuals() {
    if (_allSelected && (!_focused || _text.empty())) _allSelected = false;
    if (textComponent) {
        textComponent->SetRichText(false);  // what the user types is shown as typed, never as markup
        std::string shown = _text;
        // The caret bar shows for the first half of each second, and goes into the copy only,
        // never into the stored text.
        if (_focused && !_allSelected && std::fmod(GetTime().RealtimeSinceStartup(), 1.0) < 0.5)
            shown.insert(std::min(_caret, shown.size()), "|");
        textComponent->SetText(std::move(shown));
    }
    if (placeholder) placeholder->Object().SetActive(_text.empty());
    ShowSelection();
}

// The band is created on the first selection, then hidden and reused.
void InputField::ShowSelection() {
    if (!_allSelected && !_selection) return;
    if (!_selection && textComponent) {
        // Over the text, in its own space: a translucent band the size the text takes.
        GameObject* band = GetScene().CreateObject("Selection", &textComponent->Object());
        band->AddComponent<UiRect>();
        // The band must not catch the pointer meant for what lies beneath it.
        band->AddComponent<Image>()->SetRaycastTarget(false);
        _selection = band;
    }
    GameObject* band = _selection.Get();
    if (!band) return;
    band->SetActive(_allSelected);
    if (!_allSelected || !textComponent) return;
    auto* textRect = textComponent->GetComponent<UiRect>();
    auto* rect = band->GetComponent<UiRect>();
    const Vec2 room = textRect ? textRect->RectSize() : Vec2{0, 0};
    // Without a known width the text is measured as if on an almost endless line, and the clamps
    // below are skipped.
    Vec2 size = UiSystem::MeasureText(*textComponent, room.x > 0 ? room.x : 100000.0f);
    if (room.x > 0) size.x = std::min(size.x, room.x);
    if (room.y > 0) size.y = std::min(size.y, room.y);
    // Placed as the text is aligned in its rectangle.
    const int align = static_cast<int>(textComponent->Alignment());
    // Reads the alignment as a 3 by 3 grid, row by row from the top left: 0 gives (0, 1), 4 gives
    // (0.5, 0.5), 8 gives (1, 0).
    const float ax = (align % 3) * 0.5f, ay = 1.0f - (align / 3) * 0.5f;
    // Equal anchors make size the full size, and a pivot at the same fractions puts the band flush
    // with that edge or centre at zero offset.
    rect->SetAnchors({ax, ay}, {ax, ay});
    rect->pivot = {ax, ay};
    rect->size = size;
    rect->SetAnchoredPosition({0, 0});
    band->GetComponent<Image>()->SetColor(selectionColor);
}

}  // namespace Runtime
