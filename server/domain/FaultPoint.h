#pragma once
// Named points where the server can be made to kill itself, for the crash tests: when the
// environment variable CHESSPUZZLE_SERVER_FAULT names the point the process sends itself
// SIGKILL there, as a crash or a power cut would end it. Unset (always, outside those tests)
// each point costs one comparison with a cached empty text.
namespace Torvan::Server {

void FaultPoint(const char* name);

}  // namespace Torvan::Server
