#pragma once
// Single-line text entry.
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Input.h"
#include "runtime/UiSelectable.h"

namespace Runtime {

class Text;

enum class ContentType { Standard, Integer, Decimal, Alphanumeric };

// Single-line text entry. Typed text reaches it while it has the focus (a click on it gives the
// focus; a click elsewhere, Enter or Escape ends the edit). Text goes in at the caret; Backspace,
// Delete, Left, Right, Home and End work as usual.
class InputField : public Selectable {
public:
    Text* textComponent = nullptr;
    Text* placeholder = nullptr;
    int characterLimit = 0;  // in characters; 0: no limit
    ContentType contentType = ContentType::Standard;
    Signal<const std::string&> onValueChanged{"InputField.onValueChanged", false};
    Signal<const std::string&> onEndEdit{"InputField.onEndEdit", false};

    const std::string& GetText() const { return _text; }
    // Replaces the text (cut to the limit) and puts the caret at its end.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    // Caret position in bytes of the UTF-8 text (always on a character boundary).
    std::size_t Caret() const { return _caret; }
    bool IsFocused() const { return _focused; }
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
    std::string _text;
    std::size_t _caret = 0;
    bool _focused = false;
};

}  // namespace Runtime
