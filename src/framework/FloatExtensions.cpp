/*
 * Compares two floats by an operand matched exactly, so "==" or "> " gives false; equality is
 * tested without any tolerance.
 */
#include "framework/FloatExtensions.h"

namespace Torvan {

bool FloatExtensions::CheckOperand(float a, std::optional<std::string_view> operand, float b) {
    if (!operand) return false;
    std::string_view op = *operand;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == "=") return a == b;
    if (op == "!-") return a != b;
    return false;
}

}  // namespace Torvan
