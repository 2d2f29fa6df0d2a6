#pragma once
// Fills "{0}" or "{0:#,##0.00}"-style placeholders with a number: ',' groups thousands, each
// '0' after the point is a kept digit and each '#' an optional one (trailing zeros dropped).
#include <string>

namespace Torvan::Wallet {

std::string FormatNumber(const std::string& format, double value);
std::string FormatText(const std::string& format, const std::string& value);

}  // namespace Torvan::Wallet
