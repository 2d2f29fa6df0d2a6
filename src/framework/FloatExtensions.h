#pragma once
// The comparison used by server-driven rules: a compared with b by an operand text.
#include <optional>
#include <string_view>

namespace Torvan {

class FloatExtensions {
public:
    // ">", ">=", "<", "<=", "=", and "!-" for "not equal"; any other text, or none, is false.
    static bool CheckOperand(float a, std::optional<std::string_view> operand, float b);
};

}  // namespace Torvan
