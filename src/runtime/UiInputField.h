#pragma once
// Single-line text entry.
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/Input.h"
#include "runtime/UiSelectable.h"

namespace Runtime {

class Text;

enum class ContentType { Standard, Integer, Decimal, Alphanumeric };

// Text entry. Typed text reaches it while it has the focus (a click on it gives the focus; a
// click elsewhere, Escape or, on a single-line field, Enter ends the edit). Text goes in at the
// caret; Backspace, Delete, Left, Right, Home and End work as usual. Select all takes the whole
// text (shown under a highlight): what is typed or pasted next replaces it, Backspace or Delete
// clears it, a caret key ends it. Copy, cut and paste go through the UI system's clipboard.
class InputField : public Selectable {
public:
    Text* textComponent = nullptr;
    Text* placeholder = nullptr;
    int characterLimit = 0;  // in characters; 0: no limit
    ContentType contentType = ContentType::Standard;
    // Enter starts a new line instead of ending the edit (a message box).
    bool multiLine = false;
    // The highlight over selected text.
    Color selectionColor{0.3f, 0.55f, 1.0f, 0.4f};
    Signal<const std::string&> onValueChanged{"InputField.onValueChanged", false};
    Signal<const std::string&> onEndEdit{"InputField.onEndEdit", false};

    const std::string& GetText() const { return _text; }
    // Replaces the text (cut to the limit) and puts the caret at its end.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    // Caret position in bytes of the UTF-8 text (always on a character boundary).
    std::size_t Caret() const { return _caret; }
    bool IsFocused() const { return _focused; }
    // The whole text is selected.
    bool AllSelected() const { return _allSelected; }
    void Focus();
    void EndEdit();
    // Typed text and keys while focused (the UI system calls this each frame).
    void ReceiveInput(const std::string& typed, const std::vector<Key>& keys);

protected:
    void LateUpdate() override { UpdateVisuals(); }
    void OnDisable() override;

private:
    friend class UiSystem;
    bool Accepts(const std::string& text, std::size_t caret, const std::string& character) const;
    void Change(std::string text, std::size_t caret);
    void UpdateVisuals();
    void ShowSelection();
    // Inserts at the caret what the field accepts of `typed`.
    void Insert(std::string& text, std::size_t& caret, const std::string& typed) const;
    std::string _text;
    std::size_t _caret = 0;
    bool _focused = false;
    bool _allSelected = false;
    Ref<GameObject> _selection;
};

}  // namespace Runtime
