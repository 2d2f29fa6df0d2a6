// chesstool random-numbers: writes the Zobrist number resource (assets/randomNumbers).
// The committed resource was made with this command; position keys, and so the
// opening book, are only valid together with it, so it is never regenerated casually.
#include "Command.h"
#include "chess/rules/Zobrist.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string MakeNumberText() {
    std::ostringstream text;
    for (int i = 0; i < Chess::Zobrist::numbersNeeded; i++) {
        text << Chess::Zobrist::RandomUnsigned64BitNumber();
        if (i + 1 < Chess::Zobrist::numbersNeeded) text << ((i + 1) % 6 == 0 ? ",\n" : ", ");
    }
    text << "\n";
    return text.str();
}

int Run(const std::string& outPath) {
    std::string text = MakeNumberText();
    if (outPath.empty()) {
        std::cout << text;
        return 0;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "random-numbers: cannot write " << outPath << "\n";
        return 1;
    }
    std::cerr << "random-numbers: wrote " << Chess::Zobrist::numbersNeeded << " numbers to " << outPath
              << "\n";
    return 0;
}

const bool registered = ChessTool::RegisterCommand([](ChessTool::Command& app) {
    auto sub =
        app.Sub("random-numbers", "Generate the 1050 Zobrist numbers (seed 2361912) as comma-separated text");
    auto outPath = std::make_shared<std::string>();
    sub.Option("--out", *outPath, "File to write (default: standard output)");
    sub.Run([outPath] { return Run(*outPath); });
});

}  // namespace
